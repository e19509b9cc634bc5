// The database file itself: where it lives, how it is opened, its schema and the invoice sequence.

#include "OfflineDatabaseFixture.h"

#include "domain/records/CartProduct.h"
#include "framework/LocalTime.h"
#include "storage/OfflineDatabaseSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

using namespace kalvory;
using kalvory::test::OfflineDatabaseFixture;

namespace {

struct Column {
    QString name;
    QString type;
    int notNull;
    QString defaultValue; // as PRAGMA table_info writes it; empty for none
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
    };
    return tables;
}

QString text(const SQLite::Column& column) {
    return column.isNull() ? QString() : QString::fromStdString(column.getString());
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
        QCOMPARE(objects, QStringList({u"table offline_sales"_qs, u"table offline_sale_items"_qs,
                                       u"table offline_sale_payments"_qs, u"index idx_offline_sales_invoice"_qs,
                                       u"index idx_offline_sales_order"_qs, u"index idx_offline_sales_sync"_qs,
                                       u"index idx_offline_sale_items_sale"_qs,
                                       u"index idx_offline_sale_payments_sale"_qs, u"table invoice_sequence"_qs}));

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
        QCOMPARE(f.count("PRAGMA user_version"), static_cast<long long>(OfflineDatabaseSchema::kVersion));
    }

    void everyOpenSetsTheConnectionPragmas() {
        OfflineDatabaseFixture f;
        for (int round = 0; round < 2; ++round) {
            auto& db = f.service->database();
            QCOMPARE(db.execAndGet("PRAGMA foreign_keys").getInt(), 1);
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
        QCOMPARE(f.count("PRAGMA user_version"), static_cast<long long>(OfflineDatabaseSchema::kVersion));
    }

    void theConnectionIsKept() {
        OfflineDatabaseFixture f;
        SQLite::Database* first = &f.service->database();
        QCOMPARE(&f.service->database(), first);
        QVERIFY(f.service->isOpen());
        f.service->close();
        QVERIFY(!f.service->isOpen());
    }

    void closeThenOpenUsesTheLocationConfiguredThen() {
        OfflineDatabaseFixture f;
        f.service->setInvoiceSequence(7);
        f.service->close();
        const QString elsewhere = f.dir.filePath(u"moved/kalvory.db"_qs);
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).path()));
        f.storage->setDatabasePath(u"  "_qs + elsewhere + u"\t"_qs);
        QCOMPARE(f.service->getInvoiceSequence(), std::nullopt);
        QVERIFY(QFile::exists(elsewhere));
    }

    void defaultLocationIsInTheDocumentsFolder() {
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
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        f.storage->setDatabasePath(folder + u"/kalvory.db"_qs);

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
            QCOMPARE(message, expectedStart + QDir::toNativeSeparators(folder));
            QVERIFY(!QFileInfo::exists(folder)); // never created
        }
        QVERIFY(!f.service->isOpen());
    }

    void emptyConfiguredFolderIsUsed() {
        OfflineDatabaseFixture f;
        const QString folder = f.dir.filePath(u"empty"_qs);
        QVERIFY(QDir().mkpath(folder));
        f.storage->setDatabasePath(folder + u"/shop.db"_qs);
        QCOMPARE(f.service->getNextOrderNumber(), 1);
        QVERIFY(QFile::exists(folder + u"/shop.db"_qs));
    }

    void failedOpenIsRetriedAtNextUse() {
        OfflineDatabaseFixture f;
        const QString folder = f.dir.filePath(u"later"_qs);
        f.storage->setDatabasePath(folder + u"/kalvory.db"_qs);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->hasUnsyncedSales());
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(f.service->hasUnsyncedSales(), false);
    }

    void fileThatIsNotADatabaseFailsCleanly() {
        OfflineDatabaseFixture f;
        QFile file(f.dbPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->hasInvoiceSequence());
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
        QCOMPARE(f.count("PRAGMA user_version"), static_cast<long long>(OfflineDatabaseSchema::kVersion));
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
        QCOMPARE(f.count("PRAGMA user_version"), static_cast<long long>(OfflineDatabaseSchema::kVersion));
        const auto fresh = f.service->saveSale(u"2"_qs, {.grandTotal = 105, .lines = {line}});
        QCOMPARE(f.service->getOfflineSaleById(fresh)->items.at(0).gst_percent, std::optional<double>(5.0));

        // Met again (a file whose version was put back by another tool): the columns stay, nothing fails.
        f.service->close();
        f.rawConnection()->exec("PRAGMA user_version = " +
                                std::to_string(OfflineDatabaseSchema::kLineTaxRatesVersion - 1));
        QCOMPARE(f.service->getOfflineSaleById(fresh)->items.at(0).gst_percent, std::optional<double>(5.0));
        QCOMPARE(f.count("PRAGMA user_version"), static_cast<long long>(OfflineDatabaseSchema::kVersion));
    }

    // The upgrade is one transaction: when a step fails, the file keeps its version and layout.
    void aFailedUpgradeLeavesTheFileAsItWas() {
        OfflineDatabaseFixture f;
        f.service->setInvoiceSequence(9);
        f.service->close();
        {
            auto raw = f.rawConnection();
            // A column of that name already there makes the upgrade's ALTER fail half-way.
            raw->exec("ALTER TABLE offline_sales DROP COLUMN upload_sent_at");
            raw->exec("ALTER TABLE offline_sales ADD COLUMN upload_sent_at_ INTEGER");
            raw->exec("ALTER TABLE offline_sales RENAME COLUMN upload_sent_at_ TO upload_sent_at");
            raw->exec("PRAGMA user_version = 1");
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->getInvoiceSequence());
        QVERIFY(!f.service->isOpen());
        auto raw = f.rawConnection();
        QCOMPARE(raw->execAndGet("PRAGMA user_version").getInt(), 1);
        QCOMPARE(raw->execAndGet("SELECT next_invoice_number FROM invoice_sequence").getInt(), 9);
    }

    // A file that is not an offline sales database of this program is refused when it opens, with
    // its path and what is wrong, and is never written: not a byte changes.
    void aFileThatIsNotOursIsRefusedUntouched_data() {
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
                raw->exec("PRAGMA user_version = " + std::to_string(OfflineDatabaseSchema::kVersion + 1));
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

    void invoiceSequence() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        QCOMPARE(s.hasInvoiceSequence(), false);
        QCOMPARE(s.getInvoiceSequence(), std::nullopt);
        s.incrementInvoiceSequence(); // nothing to advance, and no error
        QCOMPARE(s.getInvoiceSequence(), std::nullopt);

        s.setInvoiceSequence(101);
        QCOMPARE(s.hasInvoiceSequence(), true);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(101));
        s.incrementInvoiceSequence();
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(102));
        s.setInvoiceSequence(5);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(5));
        QCOMPARE(f.count("SELECT COUNT(*) FROM invoice_sequence"), 1LL);

        // Written by another tool as a real: truncated.
        s.close();
        f.rawConnection()->exec("UPDATE invoice_sequence SET next_invoice_number = 41.9");
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(41));
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestOfflineDatabase)
#include "tst_offline_database.moc"
