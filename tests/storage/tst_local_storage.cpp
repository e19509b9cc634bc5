#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/PermissionService.h"
#include "storage/TokenVault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <boost/json.hpp>

using namespace kalvory;
namespace json = boost::json;

class TestLocalStorage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    std::unique_ptr<LocalStorageService> openStorage(MemoryTokenVault* vault = nullptr) {
        auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                             std::unique_ptr<TokenVault>(vault ? vault : new MemoryTokenVault));
        storage->open();
        return storage;
    }

    static void writeUserTypes(LocalStorageService& storage, json::value types) {
        json::object user{{"name", "Asha"}, {"email", "asha@example.in"}};
        if (!types.is_null())
            user["user_types"] = std::move(types);
        storage.store().write(LocalStorageService::kCurrentUser, user);
    }

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void valuesSurviveARestart() {
        {
            auto storage = openStorage();
            storage->setDatabasePath(QStringLiteral("  /srv/share/kalvory.db  "));
            storage->savePrinter(QStringLiteral("TM-T82"), std::nullopt);
        }
        auto storage = openStorage();
        QCOMPARE(storage->databasePath(), std::optional<QString>(QStringLiteral("/srv/share/kalvory.db")));
        const auto printer = storage->getConnectedPrinter();
        QVERIFY(printer);
        QCOMPARE(printer->value(QStringLiteral("name")).toString(), QStringLiteral("TM-T82"));
        QVERIFY(printer->contains(QStringLiteral("address")));
        QVERIFY(printer->value(QStringLiteral("address")).isNull());
    }

    void blankDatabasePathRemovesTheKey() {
        auto storage = openStorage();
        storage->setDatabasePath(QStringLiteral("/data/kalvory.db"));
        storage->setDatabasePath(QStringLiteral("   \t "));
        QCOMPARE(storage->databasePath(), std::nullopt);
        storage->flush();
        QVERIFY(!QFile::exists(QDir(m_dir.path()).filePath(QStringLiteral("DATABASE_PATH.json"))));
    }

    void smallWriteLeavesTheCatalogueFileAlone() {
        auto storage = openStorage();
        storage->store().writeRaw(LocalStorageService::kProducts, QByteArray("[{\"id\":1}]"));
        storage->flush();
        const QString catalogue = QDir(m_dir.path()).filePath(QStringLiteral("OFFLINE_PRODUCTS.json"));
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
        broken.write("{\"name\": \"TM-");
        broken.close();

        auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                             std::make_unique<MemoryTokenVault>());
        const QStringList aside = storage->open();
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().contains(QStringLiteral("Printer_key.json.corrupt-")));
        QVERIFY(QFile::exists(aside.first()));
        QCOMPARE(storage->getConnectedPrinter(), std::nullopt);
        QCOMPARE(storage->databasePath(), std::optional<QString>(QStringLiteral("/data/kalvory.db")));
    }

    void largeValueIsReadBackFromDiskAfterItsWrite() {
        auto storage = openStorage();
        QByteArray big = "[";
        for (int i = 0; i < 200000; ++i)
            big += (i ? ",\"" : "\"") + QByteArray::number(i) + "\"";
        big += "]";
        storage->store().writeRaw(LocalStorageService::kProducts, big);
        QCOMPARE(*storage->store().readRaw(LocalStorageService::kProducts), big);
        storage->flush();
        QCoreApplication::processEvents(); // lets the store drop its in-memory copy
        QCOMPARE(*storage->store().readRaw(LocalStorageService::kProducts), big);
    }

    void storedNullCountsAsNoData() {
        auto storage = openStorage();
        storage->store().write(LocalStorageService::kPrinter, json::value(nullptr));
        QVERIFY(!storage->store().hasData(LocalStorageService::kPrinter));
        QCOMPARE(storage->getConnectedPrinter(), std::nullopt);
    }

    void clearAllDataErasesEverythingAndTheToken() {
        auto* vault = new MemoryTokenVault;
        auto storage = openStorage(vault);
        QCoro::waitFor(vault->save(QStringLiteral("secret-token")));
        writeUserTypes(*storage, json::array{"Batch"});
        storage->setDatabasePath(QStringLiteral("/data/kalvory.db"));
        storage->savePrinter(QStringLiteral("BT"), QStringLiteral("00:11"));
        storage->clearAllData();
        QCOMPARE(storage->accessToken(), QString());
        QCOMPARE(vault->load(), QString());
        QCOMPARE(storage->databasePath(), std::nullopt);
        QCOMPARE(storage->getConnectedPrinter(), std::nullopt);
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
        QTest::newRow("all") << QStringLiteral("[\"Offline Order\",\"Batch\",\"Use New Batch\",\"MANUAL BATCH PRICE\","
                                               "\"Use Margin From MRP\",\"Use Margin From PURCHASE\",7]")
                             << QStringLiteral("order batch new manual mrp purchase");
        QTest::newRow("near misses") << QStringLiteral("[\"Use Margin From Purchase\",\"Manual Batch Price\",\"Offline order\"]")
                                     << QString();
    }
    void flagsMatchWholeCaseSensitiveTypes() {
        QFETCH(QString, userTypes);
        QFETCH(QString, expected);
        auto storage = openStorage();
        PermissionService permissions(*storage);
        writeUserTypes(*storage, userTypes.isEmpty() ? json::value(nullptr) : json::parse(userTypes.toStdString()));
        QStringList flags;
        if (permissions.isOrderMode()) flags << QStringLiteral("order");
        if (permissions.useBatch()) flags << QStringLiteral("batch");
        if (permissions.useNewBatchMethod()) flags << QStringLiteral("new");
        if (permissions.useManualBatchPrice()) flags << QStringLiteral("manual");
        if (permissions.useMarginFromMrp()) flags << QStringLiteral("mrp");
        if (permissions.useMarginFromPurchase()) flags << QStringLiteral("purchase");
        QCOMPARE(flags.join(u' '), expected);
    }

    void flagsAreReadAfreshAtEveryQuery() {
        auto storage = openStorage();
        PermissionService permissions(*storage);
        QVERIFY(!permissions.useBatch());
        writeUserTypes(*storage, json::array{"Batch"});
        QVERIFY(permissions.useBatch());
        storage->clearAllData();
        QVERIFY(!permissions.useBatch());
    }
};

QTEST_GUILESS_MAIN(TestLocalStorage)
#include "tst_local_storage.moc"
