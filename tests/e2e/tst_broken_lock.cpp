// The whole application started over what a power cut, a renamed PC or a stray folder left in the
// place of its lock file: with no copy running, it starts (and says in its log that it took the
// lock over) instead of saying it is already running, at every start, for good.

#include "support/AppHarness.h"
#include "support/DemoErpFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

using namespace kalvory::test;

class TestBrokenLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLockNoCopyAnswersForIsTakenOver_data() {
        QTest::addColumn<QByteArray>("content"); // "<dir>" for a folder in the lock file's place
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("another host name") << QByteArray("4242\nkalvory\nthe-old-pc-name\n");
        QTest::newRow("a folder") << QByteArray("<dir>");
    }
    void aLockNoCopyAnswersForIsTakenOver() {
        QFETCH(QByteArray, content);
        DemoErpFixture erp;
        AppHarness app(QStringLiteral(KALVORY_APP_FILE));
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        const QString data = QDir(app.profile()).filePath(QStringLiteral(".local/share/KALVORY/kalvory"));
        const QString lock = QDir(data).filePath(QStringLiteral("kalvory.lock"));
        QVERIFY(QDir().mkpath(data));
        if (content == "<dir>") {
            QVERIFY(QDir().mkpath(lock));
        } else {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }

        app.start(erp.baseUrl());
        QVERIFY2(app.waitForLog(QStringLiteral("Took over the lock")), qPrintable(app.diagnostics()));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /login")), qPrintable(app.diagnostics()));
        QVERIFY(QFileInfo(lock).isFile());
        // The log it writes is this user's only.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(QDir(data).filePath(QStringLiteral("kalvory.log"))).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
    }
};

QTEST_MAIN(TestBrokenLock)
#include "tst_broken_lock.moc"
