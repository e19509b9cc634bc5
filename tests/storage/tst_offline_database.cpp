// The database file itself: where it lives, how it is opened, its schema and the invoice sequence.

#include "OfflineDatabaseFixture.h"
#include "support/ReadOnlyPath.h"

#include "domain/records/CartProduct.h"
#include "framework/LocalTime.h"
#include "storage/DatabaseConnection.h"
#include "storage/OfflineDatabaseSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

#include <functional>

using namespace kalvory;
using kalvory::test::OfflineDatabaseFixture;
using kalvory::test::ReadOnlyPath;

namespace {

struct Column {
    QString name;
    QString type;
    int notNull;
    QString defaultValue; // as PRAGMA table_info writes it; empty for none
    // Place in the primary key counted from 1, or 0 for a column outside it.
    int primaryKey;
};

// Written out by hand, independent of the code that creates the schema.
const QList<QPair<QString, QList<Column>>>& expectedTables() {
    static const QList<QPair<QString, QList<Column>>> tables = {
        {QStringLiteral("offline_sales"),
         {{u"id"_qs, u"INTEGER"_qs, 0, {}, 1},
          {u"document_type"_qs, u"TEXT"_qs, 1, u"'invoice'"_qs, 0},
          {u"invoice_number"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"order_number"_qs, u"INTEGER"_qs, 0, {}, 0},
          {u"order_date"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"customer_name"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"customer_phone"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"credit_party_id"_qs, u"INTEGER"_qs, 0, {}, 0},
          {u"credit_party_name"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"bill_discount_amount"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"bill_discount_percent"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"round_off"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"grand_total"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"pdc_date"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"pdc_amount"_qs, u"REAL"_qs, 0, {}, 0},
          {u"pdc_bank_name"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"pdc_cheque_no"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"created_at"_qs, u"TEXT"_qs, 1, {}, 0},
          {u"sync_status"_qs, u"INTEGER"_qs, 1, u"0"_qs, 0},
          {u"sale_status"_qs, u"INTEGER"_qs, 1, u"0"_qs, 0},
          {u"sync_error"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"upload_sent_at"_qs, u"TEXT"_qs, 0, {}, 0}}},
        {QStringLiteral("offline_sale_items"),
         {{u"id"_qs, u"INTEGER"_qs, 0, {}, 1},
          {u"sale_id"_qs, u"INTEGER"_qs, 1, {}, 0},
          {u"cart_line_id"_qs, u"TEXT"_qs, 1, {}, 0},
          {u"product_id"_qs, u"INTEGER"_qs, 0, {}, 0},
          {u"item_code"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"barcode"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"internal_barcode"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"item_name"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"hsn_code"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"rack_name"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"batch_id"_qs, u"INTEGER"_qs, 0, {}, 0},
          {u"batch_name"_qs, u"TEXT"_qs, 0, {}, 0},
          {u"unit_id"_qs, u"INTEGER"_qs, 0, {}, 0},
          {u"price_slab_id"_qs, u"INTEGER"_qs, 0, {}, 0},
          {u"quantity"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"price"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"price_inc"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"discount_percent"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"discount_amount"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"gross_value"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"taxable_value"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"tax_amount"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"total"_qs, u"REAL"_qs, 1, u"0"_qs, 0},
          {u"gst_percent"_qs, u"REAL"_qs, 0, {}, 0},
          {u"cess_percent"_qs, u"REAL"_qs, 0, {}, 0}}},
        {QStringLiteral("offline_sale_payments"),
         {{u"id"_qs, u"INTEGER"_qs, 0, {}, 1},
          {u"sale_id"_qs, u"INTEGER"_qs, 1, {}, 0},
          {u"payment_mode_id"_qs, u"INTEGER"_qs, 1, {}, 0},
          {u"amount"_qs, u"REAL"_qs, 1, u"0"_qs, 0}}},
        {QStringLiteral("invoice_sequence"),
         {{u"id"_qs, u"INTEGER"_qs, 0, {}, 1}, {u"next_invoice_number"_qs, u"INTEGER"_qs, 1, {}, 0}}},
        {QStringLiteral("issued_invoice_numbers"),
         {{u"id"_qs, u"INTEGER"_qs, 0, {}, 1}, {u"highest"_qs, u"INTEGER"_qs, 1, {}, 0}}},
    };
    return tables;
}

// The schema version a new file gets: the one place the tests name it.
constexpr long long kVersion = OfflineDatabaseSchema::kVersion;

// A NULL becomes a null QString, which compares equal to an empty one. That lets a column without
// a default match the {} in the expected tables.
QString text(const SQLite::Column& column) {
    return column.isNull() ? QString() : QString::fromStdString(column.getString());
}

QString failureOf(const std::function<void()>& operation, bool* explained = nullptr) {
    try {
        operation();
    } catch (const DatabaseError& e) {
        if (explained) {
            *explained = e.isExplained();
        }
        return e.message();
    }
    return {};
}

} // namespace

class TestOfflineDatabase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // The default location is the user's documents folder: point the profile at a temporary one.
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
        // Windows' documents folder cannot be redirected (see defaultLocationIsInTheDocumentsFolder):
        // the tests of the default location use this profile's own folder there and remove it when
        // done, so they run only where no KALVORY folder was there before them (a shop's sales).
        m_profileHasItsOwn = QFileInfo::exists(QFileInfo(OfflineDatabaseService::defaultDatabaseFile()).absolutePath());
    }

    void newFileGetsTheSchema() {
        OfflineDatabaseFixture f;
        auto& db = f.service->database();

        QStringList objects;
        SQLite::Statement master(db,
                                 "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
        while (master.executeStep()) {
            objects << text(master.getColumn(0)) + u' ' + text(master.getColumn(1));
        }
        QCOMPARE(objects,
                 QStringList({u"table offline_sales"_qs, u"table offline_sale_items"_qs,
                              u"table offline_sale_payments"_qs, u"index idx_offline_sales_invoice"_qs,
                              u"index idx_offline_sales_order"_qs, u"index idx_offline_sales_sync"_qs,
                              u"index idx_offline_sale_items_sale"_qs, u"index idx_offline_sale_payments_sale"_qs,
                              u"table invoice_sequence"_qs, u"table issued_invoice_numbers"_qs,
                              u"trigger issued_invoice_number_stored"_qs, u"trigger issued_invoice_number_rewritten"_qs,
                              u"table sale_journal"_qs, u"index idx_sale_journal_created"_qs, u"table shifts"_qs,
                              u"index idx_shifts_one_open"_qs, u"table shift_cash_moves"_qs,
                              u"index idx_shift_cash_moves_shift"_qs, u"table held_bills"_qs}));

        for (const auto& [table, columns] : expectedTables()) {
            SQLite::Statement info(db, "PRAGMA table_info(" + table.toStdString() + ")");
            int i = 0;
            while (info.executeStep()) {
                QVERIFY2(i < columns.size(), qPrintable(table));
                const Column& want = columns[i];
                QCOMPARE(text(info.getColumn("name")), want.name);
                QCOMPARE(text(info.getColumn("type")), want.type);
                QCOMPARE(info.getColumn("notnull").getInt(), want.notNull);
                QCOMPARE(text(info.getColumn("dflt_value")), want.defaultValue);
                QCOMPARE(info.getColumn("pk").getInt(), want.primaryKey);
                ++i;
            }
            QCOMPARE(i, columns.size());
        }

        const auto indexColumns = [&](const char* index) {
            QStringList names;
            SQLite::Statement info(db, std::string("PRAGMA index_info(") + index + ")");
            while (info.executeStep()) {
                names << text(info.getColumn("name"));
            }
            return names.join(u',');
        };
        QCOMPARE(indexColumns("idx_offline_sales_invoice"), u"invoice_number"_qs);
        QCOMPARE(indexColumns("idx_offline_sales_order"), u"document_type,order_date,order_number"_qs);
        QCOMPARE(indexColumns("idx_offline_sales_sync"), u"sync_status"_qs);
        QCOMPARE(indexColumns("idx_offline_sale_items_sale"), u"sale_id"_qs);
        QCOMPARE(indexColumns("idx_offline_sale_payments_sale"), u"sale_id"_qs);

        for (const char* table : {"offline_sale_items", "offline_sale_payments"}) {
            SQLite::Statement keys(db, std::string("PRAGMA foreign_key_list(") + table + ")");
            QVERIFY(keys.executeStep());
            QCOMPARE(text(keys.getColumn("table")), u"offline_sales"_qs);
            QCOMPARE(text(keys.getColumn("from")), u"sale_id"_qs);
            QCOMPARE(text(keys.getColumn("to")), u"id"_qs);
            QCOMPARE(text(keys.getColumn("on_delete")), u"CASCADE"_qs);
            QVERIFY(!keys.executeStep());
        }
        QCOMPARE(f.count("PRAGMA user_version"), kVersion);
    }

    void everyOpenSetsTheConnectionPragmas() {
        OfflineDatabaseFixture f;
        // The second round runs on a new connection, after close(). SQLite keeps foreign_keys,
        // busy_timeout and synchronous per connection and not in the file, so setting them only
        // when the file is created would fail here.
        for (int round = 0; round < 2; ++round) {
            auto& db = f.service->database();
            QCOMPARE(db.execAndGet("PRAGMA foreign_keys").getInt(), 1);
            // In milliseconds: a statement that meets a lock held by another connection tries for
            // up to five seconds before it fails.
            QCOMPARE(db.execAndGet("PRAGMA busy_timeout").getInt(), 5000);
            QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA journal_mode").getString()), u"delete"_qs);
            QCOMPARE(db.execAndGet("PRAGMA synchronous").getInt(), 2); // FULL
            f.service->close();
        }
    }

    void reopeningRunsNoSchemaStep() {
        OfflineDatabaseFixture f;
        f.service->database();
        f.service->close();
        // A change a schema step would undo (or trip over) if it ran again.
        f.rawConnection()->exec("DROP INDEX idx_offline_sales_sync");

        QVERIFY(!f.service->isOpen());
        QCOMPARE(f.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_offline_sales_sync'"), 0LL);
        QCOMPARE(f.count("PRAGMA user_version"), kVersion);
    }

    void theConnectionIsKept() {
        OfflineDatabaseFixture f;
        SQLite::Database* first = &f.service->database();
        // Compares addresses: a second call must return the same connection, not an equal one.
        QCOMPARE(&f.service->database(), first);
        QVERIFY(f.service->isOpen());
        f.service->close();
        QVERIFY(!f.service->isOpen());
    }

    void closeThenOpenUsesTheLocationConfiguredThen() {
        OfflineDatabaseFixture f;
        // Marks the first file with a 7. When the sequence is empty later on, the service must be
        // reading another file.
        f.service->setInvoiceSequence(7);
        f.service->close();
        const QString elsewhere = f.dir.filePath(u"moved/kalvory.db"_qs);
        // The test makes the folder itself, because the service refuses a configured folder that
        // is missing.
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).path()));
        // The blanks and the tab around the path must be trimmed, or the file would not appear
        // under the expected name.
        f.storage->setDatabasePath(u"  "_qs + elsewhere + u"\t"_qs);
        QCOMPARE(f.service->getInvoiceSequence(), std::nullopt);
        QVERIFY(QFile::exists(elsewhere));
    }

    void defaultLocationIsInTheDocumentsFolder() {
#ifdef Q_OS_WIN
        // Windows' documents folder comes from the user's known folders, which no environment
        // variable redirects: the test would use the real profile. The whole-app run under Wine
        // checks the default path instead.
        QSKIP("the documents folder cannot be redirected for a test on Windows");
#endif
        OfflineDatabaseFixture f;
        f.storage->clearDatabasePath();
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(documents.startsWith(m_home.path()), qPrintable(documents)); // never the real profile
        QVERIFY(!QDir(documents).exists());

        const QString expected = QDir(documents).filePath(u"kalvory/kalvory.db"_qs);
        QCOMPARE(f.service->resolveDatabasePath(), expected);
        QVERIFY(!f.service->hasInvoiceSequence());
        QVERIFY(QFile::exists(expected));
        f.service->close();
        QDir(documents).removeRecursively();
    }

    void configuredFolderIsChecked_data() {
        QTest::addColumn<QString>("folderName");
        // When true, a plain file is placed at the folder's path, so the path exists but is no
        // folder.
        QTest::addColumn<bool>("makeAFile");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("missing") << u"not-there"_qs << false << u"Database folder is not accessible:\n"_qs;
        // A file where the folder should be cannot be listed (a chmod would not stop root).
        QTest::newRow("not listable") << u"plain-file"_qs << true << u"Unable to access database folder:\n"_qs;
    }

    void configuredFolderIsChecked() {
        QFETCH(QString, folderName);
        QFETCH(bool, makeAFile);
        QFETCH(QString, expectedStart);
        OfflineDatabaseFixture f;
        const QString folder = f.dir.filePath(folderName);
        if (makeAFile) {
            QFile file(folder);
            // Opening it for writing is enough to create it, and it closes at the end of the
            // block.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        f.storage->setDatabasePath(folder + u"/kalvory.db"_qs);

        // Stays empty if nothing is thrown, and the check of its start then fails as well.
        QString message;
        try {
            f.service->getNextOrderNumber();
        } catch (const DatabaseError& e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(expectedStart + QDir::toNativeSeparators(folder)), qPrintable(message));
        if (makeAFile) {
            // The folder, a blank line, then why the listing failed.
            QVERIFY2(message.contains(u"\n\n"_qs) && !message.endsWith(u"\n\n"_qs), qPrintable(message));
        } else {
            // For a missing folder the message ends with the path; there is no reason to add.
            QCOMPARE(message, expectedStart + QDir::toNativeSeparators(folder));
            QVERIFY(!QFileInfo::exists(folder)); // never created
        }
        QVERIFY(!f.service->isOpen());
    }

    // The write-ahead log (one sync per commit) where the file is this user's alone on a disk of
    // this PC; a location chosen in Settings may be a share and keeps the rollback journal. Either
    // way a stored sale survives the close, and a closed database is the one file: nothing is
    // left beside it that a copy of the file would miss.
    void theJournalFollowsTheLocation_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("journal");
        QTest::newRow("the default location") << u"default"_qs << u"wal"_qs;
        QTest::newRow("the default location named in Settings") << u"named"_qs << u"wal"_qs;
        QTest::newRow("a location chosen in Settings") << u"chosen"_qs << u"delete"_qs;
    }
    void theJournalFollowsTheLocation() {
        QFETCH(QString, where);
        QFETCH(QString, journal);
        if (m_profileHasItsOwn) {
            QSKIP(kProfileHasItsOwn);
        }
        OfflineDatabaseFixture f;
        const QString ours = OfflineDatabaseService::defaultDatabaseFile();
        const auto cleanUp = qScopeGuard([&] {
            f.service->close();
            QDir(QFileInfo(ours).absolutePath()).removeRecursively();
        });
        if (where == u"default"_qs) {
            f.storage->clearDatabasePath();
        } else if (where == u"named"_qs) {
            QVERIFY(QDir().mkpath(QFileInfo(ours).absolutePath()));
            f.storage->setDatabasePath(QDir::toNativeSeparators(ours));
        }
        const QString file = where == u"chosen"_qs ? f.dbPath() : ours;
        QCOMPARE(f.service->resolveDatabasePath(), QDir::toNativeSeparators(file));

        const auto saleId = f.service->saveSale(u"1001"_qs, {.customerName = "Asha", .grandTotal = 236});
        QCOMPARE(QString::fromStdString(f.service->database().execAndGet("PRAGMA journal_mode").getString()), journal);
        QCOMPARE(f.service->database().execAndGet("PRAGMA synchronous").getInt(), 2); // FULL
        f.service->close();
        for (const char* beside : {"-wal", "-shm", "-journal"}) {
            QVERIFY2(!QFile::exists(file + QLatin1String(beside)), beside);
        }
        QCOMPARE(f.service->getOfflineSaleById(saleId)->customer_name, std::optional<std::string>("Asha"));
    }

    // The log's index is shared memory, which only programs of one PC can share: a folder another
    // machine serves is never taken for a disk of this PC. (On Linux "//server/share" is no share,
    // only a folder that is not there: refused as well.)
    void onlyADiskOfThisPcTakesTheLog_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("local");
        QTest::newRow("a folder on this PC's disk") << u"here"_qs << true;
        QTest::newRow("a share named by its server") << u"//kalvory-server/shop/kalvory.db"_qs << false;
#ifdef Q_OS_WIN
        QTest::newRow("a share named natively") << u"\\\\kalvory-server\\shop\\kalvory.db"_qs << false;
        QTest::newRow("a share in the long-path form") << u"\\\\?\\UNC\\kalvory-server\\shop\\kalvory.db"_qs << false;
#else
        QTest::newRow("a file system that is no disk") << u"/proc/kalvory.db"_qs << false;
#endif
    }
    void onlyADiskOfThisPcTakesTheLog() {
        QFETCH(QString, path);
        QFETCH(bool, local);
        QTemporaryDir here;
        QVERIFY(here.isValid());
        if (path == u"here"_qs) {
            path = QDir::toNativeSeparators(here.filePath(u"kalvory.db"_qs));
        }
        QCOMPARE(DatabaseConnection::isOnLocalDisk(path), local);
    }

    // A program of this PC that holds the file in the write-ahead log keeps it there; a connection
    // that must use the rollback journal (the file reached by a path chosen in Settings) refuses to
    // share the log's memory rather than use it.
    void theRollbackJournalIsNotForcedOnAFileHeldInTheLog() {
        OfflineDatabaseFixture f;
        f.service->setInvoiceSequence(7);
        f.service->close();
        auto raw = f.rawConnection();
        QCOMPARE(raw->execAndGet("PRAGMA journal_mode = WAL").getString(), std::string("wal"));
        raw->exec("UPDATE invoice_sequence SET next_invoice_number = 8");

        QVERIFY(!failureOf([&] { f.service->hasInvoiceSequence(); }).isEmpty());
        QVERIFY(!f.service->isOpen());
        raw.reset();
        QCOMPARE(f.service->getInvoiceSequence(), std::optional<std::int64_t>(8));
        QCOMPARE(QString::fromStdString(f.service->database().execAndGet("PRAGMA journal_mode").getString()),
                 u"delete"_qs);
    }

    // A folder without entries must not be taken for one that cannot be listed.
    void emptyConfiguredFolderIsUsed() {
        OfflineDatabaseFixture f;
        const QString folder = f.dir.filePath(u"empty"_qs);
        QVERIFY(QDir().mkpath(folder));
        f.storage->setDatabasePath(folder + u"/shop.db"_qs);
        // Numbering starts at 1 in a database without orders.
        QCOMPARE(f.service->getNextOrderNumber(), 1);
        QVERIFY(QFile::exists(folder + u"/shop.db"_qs));
    }

    void failedOpenIsRetriedAtNextUse() {
        OfflineDatabaseFixture f;
        const QString folder = f.dir.filePath(u"later"_qs);
        f.storage->setDatabasePath(folder + u"/kalvory.db"_qs);
        // The folder is not there yet, so the open fails. The failure must not be remembered: the
        // same call works once the folder exists.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->hasUnsyncedSales());
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(f.service->hasUnsyncedSales(), false);
    }

    void fileThatIsNotADatabaseFailsCleanly() {
        OfflineDatabaseFixture f;
        QFile file(f.dbPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file of this size without the SQLite header at its start; an empty file would not do,
        // as SQLite takes that for a new database.
        file.write(QByteArray(4096, 'x'));
        file.close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->hasInvoiceSequence());
        // A failed open must leave no connection behind, or the next use would skip the checks.
        QVERIFY(!f.service->isOpen());
    }

    // A file of the first layout (no upload mark) is brought up to date at open: its sales read
    // as never sent, a mark can be set and survives a reopen, and the next open changes nothing.
    void aVersionOneFileIsUpgraded() {
        OfflineDatabaseFixture f;
        const auto saleId =
            f.service->saveSale(u"1001"_qs, {.customerName = "Asha", .grandTotal = 236, .payments = {{1, 236.0}}});
        const auto before = f.service->getOfflineSaleById(saleId);
        f.service->close();
        {
            auto raw = f.rawConnection();
            raw->exec("ALTER TABLE offline_sales DROP COLUMN upload_sent_at");
            raw->exec("PRAGMA user_version = 1");
        }

        const auto after = f.service->getOfflineSaleById(saleId);
        QCOMPARE(after, before);
        QVERIFY(!after->isAwaitingUploadConfirmation());
        QCOMPARE(f.count("PRAGMA user_version"), kVersion);
        f.service->markUploadSent(saleId);
        f.service->close();
        const auto marked = f.service->getOfflineSaleById(saleId);
        QCOMPARE(marked->upload_sent_at, std::optional(toLocalDateTime(f.clock.now())));
        QCOMPARE(f.service->countUnsyncedSales(), std::int64_t(1)); // sent is not yet uploaded
        QVERIFY(f.service->hasUnsyncedSales());
    }

    // A file from before the line tax rates: its lines read back without them (their receipts fall
    // back to the combined rate), new lines get them, and the step is safe to meet again.
    void aFileWithoutLineTaxRatesIsUpgraded() {
        OfflineDatabaseFixture f;
        auto milk = std::make_shared<Product>();
        milk->id = 5;
        ItemGsts five;
        five.gst = 5;
        five.cess = 0;
        five.starting_from = "2025-01-01";
        milk->item_gsts = std::vector<ItemGsts>{five};
        CartProduct line(u"l1"_qs.toStdString(), milk, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, 100,
                         105, 0, 0, 100, 100, 5, 105);
        const auto old = f.service->saveSale(u"1"_qs, {.grandTotal = 105, .lines = {line}});
        f.service->close();
        {
            auto raw = f.rawConnection();
            raw->exec("ALTER TABLE offline_sale_items DROP COLUMN gst_percent");
            raw->exec("ALTER TABLE offline_sale_items DROP COLUMN cess_percent");
            raw->exec("PRAGMA user_version = " + std::to_string(OfflineDatabaseSchema::kLineTaxRatesVersion - 1));
        }
        const auto before = f.service->getOfflineSaleById(old);
        QCOMPARE(before->items.at(0).gst_percent, std::nullopt);
        QCOMPARE(before->items.at(0).cess_percent, std::nullopt);
        QCOMPARE(f.count("PRAGMA user_version"), kVersion);
        const auto fresh = f.service->saveSale(u"2"_qs, {.grandTotal = 105, .lines = {line}});
        QCOMPARE(f.service->getOfflineSaleById(fresh)->items.at(0).gst_percent, std::optional<double>(5.0));

        // Met again (a file whose version was put back by another tool): the columns stay, nothing fails.
        f.service->close();
        f.rawConnection()->exec("PRAGMA user_version = " +
                                std::to_string(OfflineDatabaseSchema::kLineTaxRatesVersion - 1));
        QCOMPARE(f.service->getOfflineSaleById(fresh)->items.at(0).gst_percent, std::optional<double>(5.0));
        QCOMPARE(f.count("PRAGMA user_version"), kVersion);
    }

    // The upgrade is one transaction: when a step fails, the file keeps its version and layout,
    // also the part an earlier step had already changed.
    void aFailedUpgradeLeavesTheFileAsItWas() {
        OfflineDatabaseFixture f;
        f.service->setInvoiceSequence(9);
        f.service->close();
        {
            auto raw = f.rawConnection();
            raw->exec("ALTER TABLE offline_sales DROP COLUMN upload_sent_at");
            raw->exec("DROP TABLE issued_invoice_numbers");
            // A view of that name: the step that fills the table fails after the column was added.
            raw->exec("CREATE VIEW issued_invoice_numbers AS SELECT 1 AS id, 0 AS highest");
            raw->exec("PRAGMA user_version = 1");
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->getInvoiceSequence());
        QVERIFY(!f.service->isOpen());
        auto raw = f.rawConnection();
        QCOMPARE(raw->execAndGet("PRAGMA user_version").getInt(), 1);
        QCOMPARE(raw->execAndGet("SELECT next_invoice_number FROM invoice_sequence").getInt(), 9);
        QCOMPARE(raw->execAndGet("SELECT COUNT(*) FROM pragma_table_info('offline_sales') "
                                 "WHERE name = 'upload_sent_at'")
                     .getInt(),
                 0);
    }

    // A file that already has a step's changes but is marked older (a copy put back, a tool that
    // reset the mark) opens: every step is safe to run twice, and nothing stored is lost.
    void aFileMarkedOlderThanItIsOpens_data() {
        QTest::addColumn<int>("markedVersion");
        for (int version = 1; version < kVersion; ++version) {
            QTest::addRow("marked %d", version) << version;
        }
    }
    void aFileMarkedOlderThanItIsOpens() {
        QFETCH(int, markedVersion);
        OfflineDatabaseFixture f;
        const auto saleId =
            f.service->saveSale(u"1001"_qs, {.customerName = "Asha", .grandTotal = 236, .payments = {{1, 236.0}}});
        f.service->markUploadSent(saleId);
        const auto before = f.service->getOfflineSaleById(saleId);
        const HeldBillRow held = f.service->holdBill({.label = "Asha", .format = 1, .bill = "{}", .lineCount = 2});
        f.service->close();
        f.rawConnection()->exec("PRAGMA user_version = " + std::to_string(markedVersion));

        QCOMPARE(f.service->getOfflineSaleById(saleId), before);
        QCOMPARE(f.service->heldBills().size(), std::size_t(1));
        QCOMPARE(f.service->heldBills().front().id, held.id);
        QCOMPARE(f.count("PRAGMA user_version"), kVersion);
        QCOMPARE(f.service->highestIssuedInvoiceNumber(), std::optional<std::int64_t>(1001));
    }

    // A file that is not an offline sales database of this program is refused when it opens, with
    // its path and what is wrong, and is never written: not a byte changes.
    void aFileThatIsNotOursIsRefusedUntouched_data() {
        // Selects how the test body prepares the file; reason is how the explanation after the
        // path must begin.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not SQLite") << u"text"_qs << u"It is not a database file"_qs;
        QTest::newRow("cut short") << u"truncated"_qs << u"It is damaged"_qs;
        QTest::newRow("a table missing") << u"missing"_qs << u"The table invoice_sequence is missing"_qs;
        QTest::newRow("newer version") << u"newer"_qs << u"It was written by a newer version of KALVORY"_qs;
        QTest::newRow("another program's") << u"foreign"_qs << u"It holds tables of another program"_qs;
    }

    void aFileThatIsNotOursIsRefusedUntouched() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        OfflineDatabaseFixture f;
        if (kind == u"text") {
            QFile file(f.dbPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("date,amount\n2026-03-14,236\n");
        } else if (kind == u"foreign") {
            SQLite::Database db(f.dbPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
        } else {
            f.service->setInvoiceSequence(1);
            f.service->close();
            auto raw = f.rawConnection();
            // Enough rows for a few dozen pages, so that cutting the file loses some of them.
            raw->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                      "INSERT INTO offline_sales (invoice_number, customer_name, created_at) "
                      "SELECT 1000 + i, printf('%.400c', 'x'), '2026-03-14T10:15:30.250' FROM n");
            if (kind == u"missing") {
                raw->exec("DROP TABLE invoice_sequence");
            } else if (kind == u"newer") {
                raw->exec("PRAGMA user_version = " + std::to_string(kVersion + 1));
            }
        }
        if (kind == u"truncated") {
            QFile file(f.dbPath());
            QVERIFY(file.resize(file.size() / 2));
        }
        const QByteArray before = [&] {
            QFile file(f.dbPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());

        QString message;
        try {
            f.service->hasUnsyncedSales();
        } catch (const DatabaseError& e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(u"The offline database file cannot be used:\n"_qs +
                                    QDir::toNativeSeparators(f.dbPath()) + u"\n\n"_qs + reason),
                 qPrintable(message));
        QVERIFY(!f.service->isOpen());
        QFile file(f.dbPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QVERIFY(!QFile::exists(f.dbPath() + u"-journal"_qs));
    }

    // A file or folder that can be read but not written, or a folder where the file should be,
    // is reported when the database opens, in words that say what and where, and the next use
    // after it was put right works.
    void aFileThatCannotBeWrittenIsReportedAtOpen_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("atDefault");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("read-only file") << u"file"_qs << false << u"The offline database file is read-only:\n"_qs;
        QTest::newRow("read-only folder")
            << u"folder"_qs << false << u"The folder of the offline database is read-only:\n"_qs;
        // Where the write-ahead log is kept, which needs two files of its own beside the database.
        QTest::newRow("read-only file, default location")
            << u"file"_qs << true << u"The offline database file is read-only:\n"_qs;
        QTest::newRow("read-only folder, default location")
            << u"folder"_qs << true << u"The folder of the offline database is read-only:\n"_qs;
        QTest::newRow("a folder in the way")
            << u"in the way"_qs << false << u"A folder is in the way of the offline database:\n"_qs;
    }
    void aFileThatCannotBeWrittenIsReportedAtOpen() {
        QFETCH(QString, kind);
        QFETCH(bool, atDefault);
        QFETCH(QString, expectedStart);
        if (atDefault && m_profileHasItsOwn) {
            QSKIP(kProfileHasItsOwn);
        }
        OfflineDatabaseFixture f;
        const QString file = atDefault ? OfflineDatabaseService::defaultDatabaseFile() : f.dbPath();
        const auto cleanUp = qScopeGuard([&] {
            if (atDefault) {
                f.service->close();
                QDir(QFileInfo(file).absolutePath()).removeRecursively();
            }
        });
        if (atDefault) {
            f.storage->clearDatabasePath();
        }
        const auto saleId = f.service->saveSale(u"1001"_qs, {.customerName = "Asha", .grandTotal = 236});
        f.service->close();
        QString where = file;
        std::unique_ptr<ReadOnlyPath> readOnly;
        if (kind == u"file") {
            readOnly = std::make_unique<ReadOnlyPath>(file);
        } else if (kind == u"folder") {
            where = QFileInfo(file).absolutePath();
            readOnly = std::make_unique<ReadOnlyPath>(where);
        } else {
            where = f.dir.filePath(u"shop"_qs);
            QVERIFY(QDir().mkpath(where));
            f.storage->setDatabasePath(where);
        }
        if (readOnly && !readOnly->holds()) {
            QSKIP("writes go through here (root without an immutable flag, or a Windows folder)");
        }

        bool explained = false;
        const QString message = failureOf([&] { f.service->hasUnsyncedSales(); }, &explained);
        QVERIFY2(message.startsWith(expectedStart + QDir::toNativeSeparators(where) + u"\n\n"_qs), qPrintable(message));
        QVERIFY(explained);
        QVERIFY(!f.service->isOpen());

        readOnly.reset();
        if (atDefault) {
            f.storage->clearDatabasePath();
        } else {
            f.storage->setDatabasePath(f.dbPath());
        }
        QCOMPARE(f.service->getOfflineSaleById(saleId)->customer_name, std::optional<std::string>("Asha"));
    }

    // Another connection in the middle of a write does not make the open fail: the write check
    // gives way to it rather than waiting and reporting the file locked.
    void anOpenWhileAnotherConnectionWritesGoesAhead() {
        OfflineDatabaseFixture f;
        f.service->setInvoiceSequence(7);
        f.service->close();
        auto raw = f.rawConnection();
        raw->exec("BEGIN IMMEDIATE");
        raw->exec("UPDATE invoice_sequence SET next_invoice_number = 8");
        QCOMPARE(f.service->getInvoiceSequence(), std::optional<std::int64_t>(7));
        raw->exec("COMMIT");
        QCOMPARE(f.service->getInvoiceSequence(), std::optional<std::int64_t>(8));
    }

    // A disk that fills up is named as full, with the file, when a sale cannot be stored; the
    // sale after space was freed is stored.
    void aFullDiskIsNamed_data() {
        QTest::addColumn<bool>("atDefault");
        QTest::newRow("a location chosen in Settings") << false;
        QTest::newRow("the default location") << true; // the write-ahead log
    }
    void aFullDiskIsNamed() {
        QFETCH(bool, atDefault);
#ifdef _WIN32
        QSKIP("needs a small file system of its own (root mounts one on Linux)");
#else
        if (::geteuid() != 0) {
            QSKIP("needs a small file system of its own (root mounts one)");
        }
#endif
        QTemporaryDir mountPoint;
        if (QProcess::execute(u"mount"_qs,
                              {u"-t"_qs, u"tmpfs"_qs, u"-o"_qs, u"size=1m"_qs, u"tmpfs"_qs, mountPoint.path()}) != 0) {
            QSKIP("cannot mount a small file system here");
        }
        const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_qs, {u"-l"_qs, mountPoint.path()}); });
        OfflineDatabaseFixture f;
        QString path = mountPoint.filePath(u"kalvory.db"_qs);
        if (atDefault) {
            // The small file system mounted where the default location's folder goes.
            path = OfflineDatabaseService::defaultDatabaseFile();
            const QString folder = QFileInfo(path).absolutePath();
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QProcess::execute(u"mount"_qs, {u"--bind"_qs, mountPoint.path(), folder}) == 0);
            f.storage->clearDatabasePath();
        } else {
            f.storage->setDatabasePath(path);
        }
        const auto unbind = qScopeGuard([&] {
            f.service->close();
            if (atDefault) {
                QProcess::execute(u"umount"_qs, {u"-l"_qs, QFileInfo(path).absolutePath()});
                QDir(QFileInfo(path).absolutePath()).removeRecursively();
            }
        });
        f.service->saveSale(u"1001"_qs, {.customerName = "Asha", .grandTotal = 236});
        QCOMPARE(QString::fromStdString(f.service->database().execAndGet("PRAGMA journal_mode").getString()),
                 atDefault ? u"wal"_qs : u"delete"_qs);
        QFile filler(mountPoint.filePath(u"filler"_qs));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();

        const std::string longName(64 * 1024, 'n');
        bool explained = false;
        const QString message = failureOf(
            [&] { f.service->saveSale(u"1002"_qs, {.customerName = longName, .grandTotal = 1}); }, &explained);
        QVERIFY2(message.startsWith(u"The disk holding the offline database is full:\n"_qs +
                                    QDir::toNativeSeparators(path) + u"\n\n"_qs),
                 qPrintable(message));
        QVERIFY(explained);
        QVERIFY(QFile::remove(filler.fileName()));
        f.service->saveSale(u"1002"_qs, {.customerName = longName, .grandTotal = 1});
        QCOMPARE(f.service->countUnsyncedSales(), std::int64_t(2));
    }

    // A stored location that is not a full path is refused, not resolved against the folder the
    // program happened to start in.
    void aRelativeStoredLocationIsRefused_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("a file name") << u"kalvory.db"_qs;
        QTest::newRow("a folder and a file") << u"shop/kalvory.db"_qs;
        QTest::newRow("dot") << u"./kalvory.db"_qs;
        QTest::newRow("home shorthand") << u"~/kalvory.db"_qs;
    }
    void aRelativeStoredLocationIsRefused() {
        QFETCH(QString, stored);
        OfflineDatabaseFixture f;
        QDir().mkpath(f.dir.filePath(u"shop"_qs));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(f.dir.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        f.storage->setDatabasePath(stored);

        bool explained = false;
        const QString message = failureOf([&] { f.service->hasUnsyncedSales(); }, &explained);
        QVERIFY2(message.startsWith(u"The stored database location is not a full path:\n"_qs + stored),
                 qPrintable(message));
        QVERIFY(explained);
        QVERIFY(!QFile::exists(f.dir.filePath(u"kalvory.db"_qs)));
        QVERIFY(!QFile::exists(f.dir.filePath(u"shop/kalvory.db"_qs)));
    }

    // The highest invoice number given out stays known after the invoices are uploaded and
    // deleted, whichever way the number was written, and a lower one stored later does not lower it.
    void theHighestIssuedNumberOutlivesTheSales() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        QCOMPARE(s.highestIssuedInvoiceNumber(), std::nullopt);
        s.setInvoiceSequence(1042);
        QCOMPARE(s.highestIssuedInvoiceNumber(), std::nullopt); // a sequence alone issues nothing
        const auto first = s.saveSaleAndAdvanceSequence(u"1042"_qs, {.grandTotal = 10, .payments = {{1, 10.0}}});
        const auto order = s.saveOrder(1, {.grandTotal = 5});
        QCOMPARE(s.highestIssuedInvoiceNumber(), std::optional<std::int64_t>(1042));
        s.convertOrderToInvoiceAndAdvanceSequence(order, u"1043"_qs, {.grandTotal = 5, .payments = {{1, 5.0}}});
        QCOMPARE(s.highestIssuedInvoiceNumber(), std::optional<std::int64_t>(1043));
        s.deleteSale(first);
        s.deleteSale(order);
        s.close();
        QCOMPARE(s.countUnsyncedSales(), std::int64_t(0));
        QCOMPARE(s.highestIssuedInvoiceNumber(), std::optional<std::int64_t>(1043));
        s.saveSale(u"17"_qs, {.grandTotal = 1});
        QCOMPARE(s.highestIssuedInvoiceNumber(), std::optional<std::int64_t>(1043));
    }

    // A file from before the highest number was kept: its stored invoices and the numbers below
    // its sequence count as given out.
    void anOlderFileKnowsWhatItIssued_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<qint64>("sequence"); // 0: never set
        QTest::addColumn<qint64>("highest");  // 0: none
        QTest::newRow("stored invoices") << QStringList{u"1001"_qs, u"1007"_qs} << qint64(0) << qint64(1007);
        QTest::newRow("uploaded, sequence left") << QStringList{} << qint64(1045) << qint64(1044);
        QTest::newRow("both") << QStringList{u"1050"_qs} << qint64(1045) << qint64(1050);
        QTest::newRow("nothing yet") << QStringList{} << qint64(0) << qint64(0);
    }
    void anOlderFileKnowsWhatItIssued() {
        QFETCH(QStringList, stored);
        QFETCH(qint64, sequence);
        QFETCH(qint64, highest);
        OfflineDatabaseFixture f;
        f.service->database();
        for (const QString& number : stored) {
            f.service->saveSale(number, {.grandTotal = 1});
        }
        if (sequence) {
            f.service->setInvoiceSequence(sequence);
        }
        f.service->close();
        {
            auto raw = f.rawConnection();
            raw->exec("DROP TABLE issued_invoice_numbers");
            raw->exec("PRAGMA user_version = 2");
        }
        QCOMPARE(f.service->highestIssuedInvoiceNumber(),
                 highest ? std::optional<std::int64_t>(highest) : std::optional<std::int64_t>());
    }

    void invoiceSequence() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        QCOMPARE(s.hasInvoiceSequence(), false);
        // No sequence is reported as nullopt, so it cannot be mistaken for a stored number.
        QCOMPARE(s.getInvoiceSequence(), std::nullopt);
        s.incrementInvoiceSequence(); // nothing to advance, and no error
        QCOMPARE(s.getInvoiceSequence(), std::nullopt);

        s.setInvoiceSequence(101);
        QCOMPARE(s.hasInvoiceSequence(), true);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(101));
        s.incrementInvoiceSequence();
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(102));
        // Setting a lower number is allowed: 102 is replaced by 5.
        s.setInvoiceSequence(5);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(5));
        // After two calls of setInvoiceSequence() there is still one row: the second replaced the
        // first instead of adding to it.
        QCOMPARE(f.count("SELECT COUNT(*) FROM invoice_sequence"), 1LL);

        // Written by another tool as a real: truncated.
        s.close();
        // An INTEGER column in SQLite still stores 41.9 as a real, because converting it would
        // lose the fraction. Reading must give 41, where rounding would give 42.
        f.rawConnection()->exec("UPDATE invoice_sequence SET next_invoice_number = 41.9");
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(41));
    }

private:
    static constexpr const char* kProfileHasItsOwn = "this profile's documents folder holds a KALVORY folder already";
    QTemporaryDir m_home;
    bool m_profileHasItsOwn = false;
};

QTEST_GUILESS_MAIN(TestOfflineDatabase)
#include "tst_offline_database.moc"
