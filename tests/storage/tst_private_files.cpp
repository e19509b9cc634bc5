// Who may read what the program writes: the sales database, the settings files and the log hold
// customers' names and phones, so they are this user's only, whatever the user's umask lets
// other programs do.

#include "framework/Logging.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/TokenVault.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kalvory;

namespace {

// The mode bits as the file system holds them, "none" for a missing path.
QString modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("none");
    }
    return QString::number(info.st_mode & 0777, 8).rightJustified(4, u'0');
}

void writeFile(const QString& path, const QByteArray& data, QFile::Permissions permissions) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

constexpr QFile::Permissions kEveryoneReads =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther; // 0644

std::unique_ptr<LocalStorageService> storageIn(const QString& folder) {
    auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(folder),
                                                         std::make_unique<MemoryTokenVault>());
    storage->open();
    return storage;
}

} // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
#ifdef Q_OS_WIN
        QSKIP("the profile's access rules keep these files private on Windows");
#endif
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_DOCUMENTS_DIR");
        // The usual umask, which leaves new files readable by everyone.
        ::umask(022);
    }

    // Everything made new: each folder it creates 0700, each file 0600, the database's journal too.
    void whatIsCreatedIsThisUsersOnly() {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("data/kalvory/settings"));
        auto storage = storageIn(settings);
        storage->setServerUrl(QStringLiteral("https://erp.example.test/api/"));
        storage->setOfflineShops({Ledger::withIdAndName(501, "Sharma Stores")});
        Product product;
        product.id = 1;
        storage->setOfflineProducts(std::vector<Product>{product});
        storage->flush();
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("data"))), u"0700"_qs);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("data/kalvory"))), u"0700"_qs);
        QCOMPARE(modeOf(settings), u"0700"_qs);
        const QStringList files = QDir(settings).entryList(QDir::Files);
        QVERIFY(files.size() >= 3);
        for (const QString& name : files) {
            QCOMPARE(modeOf(QDir(settings).filePath(name)) + u' ' + name, u"0600 "_qs + name);
        }

        // The default location of the database, in a documents folder that is not there yet.
        OfflineDatabaseService database(*storage);
        database.setInvoiceSequence(1042);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(modeOf(QDir(documents).filePath(QStringLiteral("kalvory"))), u"0700"_qs);
        const QString db = QDir(documents).filePath(QStringLiteral("kalvory/kalvory.db"));
        QCOMPARE(modeOf(db), u"0600"_qs);
        // At the default location the sales are written to the log beside the file first, and the
        // log's index sits beside it too.
        QCOMPARE(modeOf(db + QStringLiteral("-wal")), u"0600"_qs);
        QCOMPARE(modeOf(db + QStringLiteral("-shm")), u"0600"_qs);
        database.close();
        // At a location chosen in Settings, the rollback journal.
        const QString chosen = dir.filePath(QStringLiteral("chosen/kalvory.db"));
        QVERIFY(QDir().mkpath(QFileInfo(chosen).absolutePath()));
        storage->setDatabasePath(chosen);
        database.setInvoiceSequence(1042);
        {
            SQLite::Database raw(chosen.toStdString(), SQLite::OPEN_READWRITE);
            raw.exec("BEGIN IMMEDIATE");
            raw.exec("UPDATE invoice_sequence SET next_invoice_number = 1043");
            QCOMPARE(modeOf(chosen + QStringLiteral("-journal")), u"0600"_qs);
            raw.exec("ROLLBACK");
        }
        database.close();
        storage->clearDatabasePath();
        QDir(documents).removeRecursively();

        // The log, and the file started after it was rotated.
        const QString log = dir.filePath(QStringLiteral("logs/kalvory.log"));
        RotatingLogFile file(log, 64, 2);
        QVERIFY(file.open());
        file.write(QByteArray(80, 'x'));
        file.write("after\n");
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("logs"))), u"0700"_qs);
        QCOMPARE(modeOf(log), u"0600"_qs);
        QCOMPARE(modeOf(log + QStringLiteral(".1")), u"0600"_qs);
    }

    // What an earlier version left readable by everyone, in places that are the program's own,
    // is this user's only from the next start. A database location chosen in Settings may be
    // shared on purpose: an existing file there keeps its mode, a new one is private.
    void whatWasLeftReadableIsTightenedWhereItIsOurs() {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("settings"));
        writeFile(QDir(settings).filePath(QStringLiteral("OFFLINE_SHOPS.json")), "[]", kEveryoneReads);
        QVERIFY(QFile::setPermissions(settings,
                                      kEveryoneReads | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)); // 0755
        auto storage = storageIn(settings);
        QCOMPARE(modeOf(settings), u"0700"_qs);
        QCOMPARE(modeOf(QDir(settings).filePath(QStringLiteral("OFFLINE_SHOPS.json"))), u"0600"_qs);

        const QString log = dir.filePath(QStringLiteral("kalvory.log"));
        writeFile(log, "earlier\n", kEveryoneReads);
        RotatingLogFile file(log, 1 << 20, 2);
        QVERIFY(file.open());
        QCOMPARE(modeOf(log), u"0600"_qs);

        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString defaultDb = QDir(documents).filePath(QStringLiteral("kalvory/kalvory.db"));
        {
            OfflineDatabaseService first(*storage);
            first.setInvoiceSequence(1);
        }
        QVERIFY(QFile::setPermissions(defaultDb, kEveryoneReads));
        {
            OfflineDatabaseService again(*storage);
            QVERIFY(again.hasInvoiceSequence());
        }
        QCOMPARE(modeOf(defaultDb), u"0600"_qs);
        QDir(documents).removeRecursively();

        const QString shared = dir.filePath(QStringLiteral("share/kalvory.db"));
        QVERIFY(QDir().mkpath(QFileInfo(shared).absolutePath()));
        storage->setDatabasePath(shared);
        {
            OfflineDatabaseService created(*storage);
            created.setInvoiceSequence(1);
        }
        QCOMPARE(modeOf(shared), u"0600"_qs);
        QVERIFY(QFile::setPermissions(shared, kEveryoneReads));
        {
            OfflineDatabaseService existing(*storage);
            QVERIFY(existing.hasInvoiceSequence());
        }
        QCOMPARE(modeOf(shared), u"0644"_qs);
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
