#pragma once

// A real offline database in a temporary folder, with the settings store beside it and a clock
// that stands still until a test moves it.

#include "framework/Clock.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/TokenVault.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace kalvory::test {

struct OfflineDatabaseFixture {
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 3, 14), QTime(10, 15, 30, 250))};
    std::unique_ptr<LocalStorageService> storage;
    std::unique_ptr<OfflineDatabaseService> service;

    OfflineDatabaseFixture() {
        storage = std::make_unique<LocalStorageService>(
            std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings"))),
            std::make_unique<MemoryTokenVault>());
        storage->open();
        storage->setDatabasePath(dbPath());
        service = std::make_unique<OfflineDatabaseService>(*storage, clock);
    }

    QString dbPath() const { return dir.filePath(QStringLiteral("kalvory.db")); }

    // A second, independent connection for looking at the file the way another tool would.
    std::unique_ptr<SQLite::Database> rawConnection() const {
        auto db = std::make_unique<SQLite::Database>(dbPath().toStdString(), SQLite::OPEN_READWRITE);
        db->exec("PRAGMA foreign_keys = ON");
        return db;
    }

    long long count(const std::string& sql) { return service->database().execAndGet(sql).getInt64(); }
};

} // namespace kalvory::test
