#pragma once

namespace SQLite {
class Database;
}

namespace kalvory {

// The layout of the offline sales file, version 1.
struct OfflineDatabaseSchema {
    static constexpr int kVersion = 1;

    // Creates every table and index when the file is new (user version 0), in one transaction
    // that also sets the user version, so a crash half-way leaves a file that is still new.
    // A file already at version 1 is left alone. Throws SQLite::Exception.
    static void ensure(SQLite::Database& db);
};

} // namespace kalvory
