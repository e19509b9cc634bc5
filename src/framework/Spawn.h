#pragma once

#include "framework/Logging.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <utility>

namespace kalvory {

namespace detail {

// Writes why a task that nobody waits for ended with an exception.
void logEscapedException(QMessageLogger::CategoryFunction category, std::exception_ptr error);

template <typename T>
QCoro::Task<> watchSpawned(QCoro::Task<T> task, QMessageLogger::CategoryFunction category) {
    try {
        co_await std::move(task);
    } catch (...) {
        logEscapedException(category, std::current_exception());
    }
}

} // namespace detail

// Lets a started task run on without anyone awaiting it (a button's action, a load started while a
// screen opens). A task's exception otherwise surfaces only where it is awaited; here nobody awaits
// it, so one that escapes is written to `category`'s log as a warning, and the program goes on.
// A task that outlives its owner must still check its own `QPointer self` after every suspension.
template <typename T>
void spawn(QCoro::Task<T> task, QMessageLogger::CategoryFunction category = &lcApp) {
    auto watcher = detail::watchSpawned(std::move(task), category);
    Q_UNUSED(watcher); // keeps running once dropped, until the task it waits for has ended
}

} // namespace kalvory
