/*
 * Turns the exception that ended an unawaited task into a warning in the given log category.
 */
#include "framework/Spawn.h"

namespace kalvory::detail {

void logEscapedException(QMessageLogger::CategoryFunction category, std::exception_ptr error) {
    try {
        // An exception_ptr can only be examined by throwing it again.
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        qCWarning(category).noquote() << "a task nobody awaited ended with" << e.what();
    } catch (...) {
        qCWarning(category) << "a task nobody awaited ended with an exception of unknown type";
    }
}

} // namespace kalvory::detail
