#pragma once

// Reading what a whole-app run left behind: the SQLite file, read-only, outside the application.

#include <QString>

#include <sqlite3.h>

#include <optional>

namespace kalvory::test {

// The first column of the first row of `sql` as text, or none (no row, no file, an error).
inline std::optional<QString> queryText(const QString& databaseFile, const char* sql) {
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + databaseFile.toUtf8() + "?mode=ro";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    std::optional<QString> value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        value = text ? QString::fromUtf8(text) : QString();
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

} // namespace kalvory::test
