#include "framework/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvory;

class TestLogging : public QObject {
    Q_OBJECT

    static QByteArray line(int n) {
        return QByteArrayLiteral("line ") + QByteArray::number(n).rightJustified(5, '0') + '\n';
    }

    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    // The log never grows past a few files of a bounded size; the newest lines are in the file
    // itself, the next older ones in ".1", and the oldest are gone.
    void logRotates_data() {
        QTest::addColumn<int>("kept");
        QTest::newRow("three kept") << 3;
        QTest::newRow("one kept") << 1;
    }

    void logRotates() {
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logs/kalvory.log"));
        constexpr qint64 maxBytes = 1000; // 90 lines of 11 bytes each, a little under 1 KB a file
        {
            RotatingLogFile log(path, maxBytes, kept);
            QVERIFY(log.open());
            for (int n = 0; n < 2000; ++n) {
                log.write(line(n));
            }
        }
        QStringList files = QDir(dir.filePath(QStringLiteral("logs"))).entryList(QDir::Files, QDir::Name);
        QStringList expected{QStringLiteral("kalvory.log")};
        for (int n = 1; n <= kept; ++n) {
            expected << QStringLiteral("kalvory.log.%1").arg(n);
        }
        QCOMPARE(files, expected);
        for (const QString& name : files) {
            QVERIFY2(QFileInfo(dir.filePath(QStringLiteral("logs/") + name)).size() < maxBytes + 11, qPrintable(name));
        }

        // Nothing lost between the files that are kept, and in order.
        QByteArray all;
        for (int n = kept; n >= 1; --n) {
            all += contents(path + QStringLiteral(".%1").arg(n));
        }
        all += contents(path);
        QVERIFY(all.endsWith(line(1999)));
        const QList<QByteArray> lines = all.trimmed().split('\n');
        const int first = lines.first().mid(5).toInt();
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(lines[i] + '\n', line(first + i));
        }
        QVERIFY(first > 0); // the oldest went
    }

    // A log already full from an earlier run is moved aside before the new run writes.
    void fullLogFromEarlierRunIsRotatedAtOpen() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kalvory.log"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(2000, 'x'));
        }
        RotatingLogFile log(path, 1000, 2);
        QVERIFY(log.open());
        log.write(line(1));
        QCOMPARE(contents(path), line(1));
        QCOMPARE(contents(path + QStringLiteral(".1")).size(), 2000);
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
