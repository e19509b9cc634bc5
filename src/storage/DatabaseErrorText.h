#pragma once

// What the database engine's failures mean for the offline database file, in words a cashier can
// act on, and the wrapper every operation of the offline database runs inside.

#include "storage/DatabaseError.h"

#include <SQLiteCpp/Exception.h>

#include <QString>

#include <exception>
#include <string>

namespace kalvory {

// The engine's error for the file at `path`, in words that say what is wrong and where (read-only
// file or folder, a full disk, a folder in the way, a disk error); the engine's own text for
// anything that is not about the file or its disk.
DatabaseError explainDatabaseError(const SQLite::Exception& e, const QString& path);

// Runs one database operation and turns whatever it throws into DatabaseError, in plain words for
// the file at `path` where the engine's error is about the file or its disk.
template <class F>
auto databaseCall(const QString& path, F&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const DatabaseError&) {
        throw;
    } catch (const SQLite::Exception& e) {
        throw explainDatabaseError(e, path);
    } catch (const std::exception& e) {
        throw DatabaseError(std::string(e.what()));
    }
}

} // namespace kalvory
