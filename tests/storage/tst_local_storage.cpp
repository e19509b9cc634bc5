/*
 * Runs the local storage classes against real files in one temporary folder, which is emptied
 * after each test. A test usually opens a service over that folder, changes something through the
 * service or straight through its key-value store, and checks both what reads back and what lies
 * on disk. A restart is played by opening a second service or store on the same folder. Changes
 * show in memory at once but reach the disk later, so a test calls flush() or waits for the
 * returned StoreWrite before it looks at files. The access token stays out of the folder, in a
 * vault held in memory.
 */
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/PermissionService.h"
#include "storage/ScaleLabelSettings.h"
#include "storage/TokenVault.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <boost/json.hpp>

using namespace kalvory;
namespace bj = boost::json;

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, and init() and cleanup() run around every row.
class TestLocalStorage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Takes ownership of the vault: a caller that passes one may use its pointer only while the
    // returned service lives, and must not delete it. Without one, each call gets a new, empty
    // vault.
    std::unique_ptr<LocalStorageService> openStorage(MemoryTokenVault* vault = nullptr) {
        auto storage =
            std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                  std::unique_ptr<TokenVault>(vault ? vault : new MemoryTokenVault));
        // The list that open() returns is dropped here; a test that needs it has to build the
        // service itself.
        storage->open();
        return storage;
    }

    // Stores a user as the signed-in one, replacing any earlier one. Null types leave the
    // "user_types" key out altogether, so the user then has just a name and an email.
    static void writeUserTypes(LocalStorageService& storage, bj::value types) {
        bj::object user{{"name", "Asha"}, {"email", "asha@example.in"}};
        if (!types.is_null()) {
            user["user_types"] = std::move(types);
        }
        storage.store().write(LocalStorageService::kCurrentUser, user);
    }

    // Makes the folder refuse new files, also for root (which ignores the permission bits; the
    // immutable attribute stops it). False when neither works on this file system.
    static bool makeReadOnly(const QString& folder) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        // Tries to create a file instead of reading the permission bits, because the bits do not
        // tell what root can do. The probe is deleted again so that it does not stay among the
        // store's files.
        const auto writable = [&folder] {
            QFile probe(QDir(folder).filePath(QStringLiteral(".probe")));
            const bool ok = probe.open(QIODevice::WriteOnly);
            if (ok) {
                probe.remove();
            }
            return ok;
        };
        if (!writable()) {
            return true;
        }
        // The exit code is not needed: the second probe decides, which also covers a missing
        // chattr command or a file system without the attribute.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
        return !writable();
    }
    static void makeWritable(const QString& folder) {
        // The immutable attribute has to go first, since a folder that carries it refuses a change
        // of its permissions.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    // All tests share m_dir, so the folder is deleted and made again under the same path.
    // Otherwise the next test would load the keys this one left.
    void cleanup() {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void valuesSurviveARestart() {
        {
            // No flush() in this block: the first service is destroyed at its end, and the values
            // must be on disk by then.
            auto storage = openStorage();
            storage->setDatabasePath(QStringLiteral("  /srv/share/kalvory.db  "));
            storage->savePrinter(QStringLiteral("TM-T82"), std::nullopt);
        }
        auto storage = openStorage();
        QCOMPARE(storage->databasePath(), std::optional<QString>(QStringLiteral("/srv/share/kalvory.db")));
        const auto printer = storage->getConnectedPrinter();
        QVERIFY(printer);
        QCOMPARE(printer->value(QStringLiteral("name")).toString(), QStringLiteral("TM-T82"));
        // The key must be there with a null value: a printer saved without an address differs from
        // one whose map lacks the entry.
        QVERIFY(printer->contains(QStringLiteral("address")));
        QVERIFY(printer->value(QStringLiteral("address")).isNull());
    }

    void blankDatabasePathRemovesTheKey() {
        auto storage = openStorage();
        storage->setDatabasePath(QStringLiteral("/data/kalvory.db"));
        storage->setDatabasePath(QStringLiteral("   \t "));
        QCOMPARE(storage->databasePath(), std::nullopt);
        // The getter answers before the disk has caught up, so the file is looked for only after
        // the flush. Each key has its own file, named after the key with ".json" added.
        storage->flush();
        QVERIFY(!QFile::exists(QDir(m_dir.path()).filePath(QStringLiteral("DATABASE_PATH.json"))));
    }

    void smallWriteLeavesTheCatalogueFileAlone() {
        auto storage = openStorage();
        storage->store().writeRaw(LocalStorageService::kProducts, QByteArray("[{\"id\":1}]"));
        storage->flush();
        const QString catalogue = QDir(m_dir.path()).filePath(QStringLiteral("OFFLINE_PRODUCTS.json"));
        // Taken after the flush, so the catalogue's own first write cannot be mistaken for a
        // rewrite.
        const auto before = QFileInfo(catalogue).lastModified();
        QFile::setPermissions(catalogue, QFile::ReadOwner); // a rewrite would now fail and be logged
        storage->savePrinter(QStringLiteral("USB"), QStringLiteral("usb-1"));
        storage->flush();
        QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(catalogue).lastModified(), before);
        QCOMPARE(*storage->store().readRaw(LocalStorageService::kProducts), QByteArray("[{\"id\":1}]"));
    }

    void unreadableFileIsMovedAsideAndTheRestLoads() {
        {
            auto storage = openStorage();
            storage->setDatabasePath(QStringLiteral("/data/kalvory.db"));
        }
        QFile broken(QDir(m_dir.path()).filePath(QStringLiteral("Printer_key.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // JSON that breaks off inside a string, as a half-written file would.
        broken.write("{\"name\": \"TM-");
        broken.close();

        // Built by hand rather than with openStorage(), to get at the list of files moved aside.
        auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                             std::make_unique<MemoryTokenVault>());
        const QStringList aside = storage->open();
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().contains(QStringLiteral("Printer_key.json.corrupt-")));
        QVERIFY(QFile::exists(aside.first()));
        // The damaged key reads as never stored, while the key beside it keeps its value.
        QCOMPARE(storage->getConnectedPrinter(), std::nullopt);
        QCOMPARE(storage->databasePath(), std::optional<QString>(QStringLiteral("/data/kalvory.db")));
    }

    void largeValueIsReadBackFromDiskAfterItsWrite() {
        auto storage = openStorage();
        QByteArray big = "[";
        for (int i = 0; i < 200000; ++i) {
            // Gives ["0","1","2",...]: the first element has no comma before it. With 200000
            // elements that is about 1.7 million bytes.
            big += (i ? ",\"" : "\"") + QByteArray::number(i) + "\"";
        }
        big += "]";
        storage->store().writeRaw(LocalStorageService::kProducts, big);
        QCOMPARE(*storage->store().readRaw(LocalStorageService::kProducts), big);
        storage->flush();
        QCoreApplication::processEvents(); // lets the store drop its in-memory copy
        // The same bytes must come back whether memory or the file answers.
        QCOMPARE(*storage->store().readRaw(LocalStorageService::kProducts), big);
    }

    // A change the disk refuses (read-only folder, disk full) is reported to whoever made it, and
    // memory goes back to what the disk holds: nothing looks saved that a restart would lose.
    void refusedChangeIsReportedAndUndone_data() {
        QTest::addColumn<QByteArray>("value"); // empty: a removal
        QTest::newRow("small value") << QByteArray("[1,2]");
        QByteArray big = "[";
        for (int i = 0; i < 300000; ++i) {
            big += (i ? ",\"" : "\"") + QByteArray::number(i) + "\"";
        }
        QTest::newRow("value read back from disk") << big + "]";
        QTest::newRow("removal") << QByteArray();
    }

    void refusedChangeIsReportedAndUndone() {
        QFETCH(QByteArray, value);
        const QString key = LocalStorageService::kShops;
        KeyValueStore store(m_dir.path());
        store.load();
        // Puts a known value on disk before the folder is locked; this is what the refused change
        // must fall back to.
        StoreWrite first = store.writeRaw(key, "[1]");
        QTRY_VERIFY(first.isFinished());
        first.waitForFinished(); // does not throw: on disk

        if (!makeReadOnly(m_dir.path())) {
            // Also needed before skipping: the attribute or permissions may be partly changed, and
            // cleanup() has to delete the folder.
            makeWritable(m_dir.path());
            QSKIP("this file system cannot make a folder read-only");
        }
        StoreWrite second = value.isEmpty() ? store.remove(key) : store.writeRaw(key, value);
        QCOMPARE(store.readRaw(key), value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value)); // at once
        QTRY_VERIFY(second.isFinished());
        // Comes before the checks below, because a failing check leaves the function at once and
        // cleanup() would then meet a locked folder.
        makeWritable(m_dir.path());
        // Waiting on a failed write rethrows its error, which is how the caller learns of the
        // refusal.
        QVERIFY_THROWS_EXCEPTION(StoreWriteError, second.waitForFinished());
        QCOMPARE(store.readRaw(key), std::optional<QByteArray>("[1]"));

        // A later change that does reach the disk is not undone by the earlier failure.
        StoreWrite third = store.writeRaw(key, "[3]");
        QTRY_VERIFY(third.isFinished());
        third.waitForFinished();
        // A second store has nothing in memory yet, so it shows what the file holds and not what
        // the first store remembers.
        KeyValueStore restarted(m_dir.path());
        restarted.load();
        QCOMPARE(restarted.readRaw(key), std::optional<QByteArray>("[3]"));
    }

    // A key holding JSON null is treated like a key that was never written, so callers need not
    // tell the two apart.
    void storedNullCountsAsNoData() {
        auto storage = openStorage();
        storage->store().write(LocalStorageService::kPrinter, bj::value(nullptr));
        QVERIFY(!storage->store().hasData(LocalStorageService::kPrinter));
        QCOMPARE(storage->getConnectedPrinter(), std::nullopt);
    }

    // Scale label formats read back as written; a stored entry the counter cannot read labels by
    // (edited by hand, or from another version) is left out, and a list that does not fit is
    // never stored.
    void scaleLabelFormatsKeepOnlyUsableEntries() {
        auto storage = openStorage();
        ScaleLabelSettings settings(*storage);
        QVERIFY(settings.formats().empty());
        const sale::ScaleLabelFormat weight{"21", 5, sale::ScaleLabelFormat::Holds::Weight, 5, 3};
        const sale::ScaleLabelFormat price{"22", 5, sale::ScaleLabelFormat::Holds::Price, 4, 2};
        settings.setFormats({weight, price});
        QCOMPARE(settings.formats(), (std::vector{weight, price}));

        // Two formats with the same prefix do not fit together. The whole list is refused and the
        // earlier one stays in force.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, settings.setFormats({weight, weight}));
        QCOMPARE(settings.formats(), (std::vector{weight, price}));

        const bj::object good{
            {"prefix", "23"}, {"item_code_digits", 6}, {"holds", "weight"}, {"value_digits", 4}, {"value_decimals", 3}};
        // One usable entry, then a plain string and an object whose prefix is a number and whose
        // other fields are absent.
        bj::array stored{good, "21", bj::object{{"prefix", 23}}};
        // Each copy differs from the good entry in one field, so its rejection can only come from
        // that field. For example, 7 item code digits make 2 + 7 + 4 = 13 digits, against 12 in
        // the good entry.
        for (const auto& [key, value] :
             std::initializer_list<std::pair<const char*, bj::value>>{{"holds", bj::value("volume")},
                                                                      {"item_code_digits", bj::value(7)},
                                                                      {"value_decimals", bj::value(-1)},
                                                                      {"value_digits", bj::value("4")}}) {
            bj::object wrong = good;
            wrong[key] = value;
            stored.push_back(wrong);
        }
        // Written straight to the store, past the check in setFormats(). Of the seven entries one
        // must survive, and the other six must not make the read fail.
        storage->store().write(ScaleLabelSettings::kKey, stored);
        QCOMPARE(settings.formats(),
                 (std::vector{sale::ScaleLabelFormat{"23", 6, sale::ScaleLabelFormat::Holds::Weight, 4, 3}}));

        // An empty list leaves no data under the key, the same state as before any format was set.
        settings.setFormats({});
        QVERIFY(!storage->store().hasData(ScaleLabelSettings::kKey));
    }

    void clearAllDataErasesEverythingAndTheToken() {
        // The service owns the vault; the pointer is kept to look inside it after the erase.
        auto* vault = new MemoryTokenVault;
        auto storage = openStorage(vault);
        QCoro::waitFor(vault->save(QStringLiteral("secret-token")));
        writeUserTypes(*storage, bj::array{"Batch"});
        storage->setDatabasePath(QStringLiteral("/data/kalvory.db"));
        storage->savePrinter(QStringLiteral("BT"), QStringLiteral("00:11"));
        QCoro::waitFor(storage->clearAllData());
        QCOMPARE(storage->accessToken(), QString());
        QCOMPARE(vault->load(), QString());
        QCOMPARE(storage->databasePath(), std::nullopt);
        QCOMPARE(storage->getConnectedPrinter(), std::nullopt);
        // The removals must have reached the disk before the folder is listed.
        storage->flush();
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.json")}, QDir::Files), QStringList());
    }

    void flagsMatchWholeCaseSensitiveTypes_data() {
        QTest::addColumn<QString>("userTypes"); // JSON, or empty for no "user_types" key
        QTest::addColumn<QString>("expected");  // flags that are true, in a fixed order
        QTest::newRow("no user_types") << QString() << QString();
        QTest::newRow("null user_types") << QStringLiteral("null") << QString();
        QTest::newRow("Batch") << QStringLiteral("[\"Batch\"]") << QStringLiteral("batch");
        QTest::newRow("batch lower case") << QStringLiteral("[\"batch\"]") << QString();
        QTest::newRow("Batch with a blank") << QStringLiteral("[\"Batch \"]") << QString();
        QTest::newRow("order only") << QStringLiteral("[\"Offline Order\"]") << QStringLiteral("order");
        // The trailing 7 is no string: it must be passed over without spoiling the entries before
        // it.
        QTest::newRow("all") << QStringLiteral("[\"Offline Order\",\"Batch\",\"Use New Batch\",\"MANUAL BATCH PRICE\","
                                               "\"Use Margin From MRP\",\"Use Margin From PURCHASE\",7]")
                             << QStringLiteral("order batch new manual mrp purchase");
        // Each entry differs from a valid type in letter case alone, so no flag may be set.
        QTest::newRow("near misses") << QStringLiteral(
                                            "[\"Use Margin From Purchase\",\"Manual Batch Price\",\"Offline order\"]")
                                     << QString();
    }
    void flagsMatchWholeCaseSensitiveTypes() {
        QFETCH(QString, userTypes);
        QFETCH(QString, expected);
        auto storage = openStorage();
        PermissionService permissions(*storage);
        writeUserTypes(*storage, userTypes.isEmpty() ? bj::value(nullptr) : bj::parse(userTypes.toStdString()));
        // Flags are collected in the order of the checks below, which the expected strings have to
        // follow: order, batch, new, manual, mrp, purchase.
        QStringList flags;
        if (permissions.isOrderMode()) {
            flags << QStringLiteral("order");
        }
        if (permissions.useBatch()) {
            flags << QStringLiteral("batch");
        }
        if (permissions.useNewBatchMethod()) {
            flags << QStringLiteral("new");
        }
        if (permissions.useManualBatchPrice()) {
            flags << QStringLiteral("manual");
        }
        if (permissions.useMarginFromMrp()) {
            flags << QStringLiteral("mrp");
        }
        if (permissions.useMarginFromPurchase()) {
            flags << QStringLiteral("purchase");
        }
        QCOMPARE(flags.join(u' '), expected);
    }

    // One PermissionService gives three different answers as the stored user appears and is
    // erased. Keeping the flags from an earlier query would break this. With no user stored, the
    // flag is false.
    void flagsAreReadAfreshAtEveryQuery() {
        auto storage = openStorage();
        PermissionService permissions(*storage);
        QVERIFY(!permissions.useBatch());
        writeUserTypes(*storage, bj::array{"Batch"});
        QVERIFY(permissions.useBatch());
        QCoro::waitFor(storage->clearAllData());
        QVERIFY(!permissions.useBatch());
    }
};

// Runs without a GUI but with a QCoreApplication, whose event loop the waits above depend on. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestLocalStorage)
#include "tst_local_storage.moc"
