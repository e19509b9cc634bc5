// One running copy per profile: the lock file, the request to come forward, a lock left by a
// killed copy, and the hand-over at a restart.

#include "storage/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace kalvory;
using namespace std::chrono_literals;

namespace {

// The first copy, answering on a thread of its own (a second copy in another process would ask
// while this one's event loop runs).
class FirstCopy final {
public:
    explicit FirstCopy(const QString& folder) {
        // The lock is made and used on the worker thread.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, folder] {
                m_lock = std::make_unique<InstanceLock>(folder);
                outcome = m_lock->acquire();
                QObject::connect(m_lock.get(), &InstanceLock::showRequested, m_lock.get(), [this] { ++shown; });
            },
            Qt::BlockingQueuedConnection);
    }
    ~FirstCopy() { end(); }
    FirstCopy(const FirstCopy&) = delete;
    FirstCopy& operator=(const FirstCopy&) = delete;

    void end() {
        if (!m_thread.isRunning()) {
            return;
        }
        QMetaObject::invokeMethod(
            &m_context, [this] { m_lock.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    InstanceLock::Outcome outcome = InstanceLock::Outcome::Running;
    std::atomic<int> shown{0};

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<InstanceLock> m_lock;
};

} // namespace

class TestInstanceLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSecondCopyBringsTheFirstForward() {
        QTemporaryDir data;
        FirstCopy first(data.path());
        QCOMPARE(first.outcome, InstanceLock::Outcome::Acquired);
        QVERIFY(QFile::exists(data.filePath(InstanceLock::kFileName)));

        InstanceLock second(data.path());
        QCOMPARE(second.acquire(2000ms, 200ms), InstanceLock::Outcome::ShownOther);
        QTRY_COMPARE(first.shown.load(), 1);
        QVERIFY(!second.isHeld());

        // Once the first copy has ended, a new start is the running copy.
        first.end();
        InstanceLock third(data.path());
        QCOMPARE(third.acquire(), InstanceLock::Outcome::Acquired);
    }

    // Another profile (another data folder) is another copy.
    void profilesDoNotMeet() {
        QTemporaryDir one;
        QTemporaryDir two;
        FirstCopy first(one.path());
        InstanceLock other(two.path());
        QCOMPARE(other.acquire(), InstanceLock::Outcome::Acquired);
        QVERIFY(other.socketName() != InstanceLock(one.path()).socketName());
        QCOMPARE(first.shown.load(), 0);
    }

    // A copy that was killed left its lock file (and possibly its socket) behind.
    void aLockLeftByAKilledCopyIsTakenOver() {
        QTemporaryDir data;
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QFile file(data.filePath(InstanceLock::kFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(deadPid) + "\nkalvory\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        file.close();

        InstanceLock next(data.path());
        QCOMPARE(next.acquire(1000ms, 200ms), InstanceLock::Outcome::Acquired);
        QVERIFY(next.isHeld());
    }

    // What a power cut, another program, a renamed PC or a stray folder leave in the lock file's
    // place. Nothing answers on the socket, so the start takes the lock over instead of refusing
    // every start from then on.
    void aLockNobodyAnswersForIsTakenOver_data() {
        QTest::addColumn<QByteArray>("content"); // the file's bytes; "<dir>" for a folder
        QTest::addColumn<QByteArray>("inside");  // a file inside that folder, when it has one
        QTest::newRow("empty (power cut after creating it)") << QByteArray() << QByteArray();
        QTest::newRow("not a lock file") << QByteArray("\x7f\x45garbage\nnot a pid\n") << QByteArray();
        QTest::newRow("another host name (renamed PC)")
            << QByteArray::number(QCoreApplication::applicationPid()) + "\nkalvory\nsome-old-pc-name\n"
            << QByteArray();
        QTest::newRow("read-only (another user's)") << QByteArray("<read-only>") << QByteArray();
        QTest::newRow("an empty folder") << QByteArray("<dir>") << QByteArray();
        QTest::newRow("a folder with a file in it") << QByteArray("<dir>") << QByteArray("left.txt");
    }
    void aLockNobodyAnswersForIsTakenOver() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, inside);
        QTemporaryDir data;
        const QString lockPath = data.filePath(InstanceLock::kFileName);
        if (content == "<dir>") {
            QVERIFY(QDir().mkpath(lockPath));
            if (!inside.isEmpty()) {
                QFile stray(QDir(lockPath).filePath(QString::fromLatin1(inside)));
                QVERIFY(stray.open(QIODevice::WriteOnly));
            }
        } else {
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content == "<read-only>" ? QByteArray("4242\nkalvory\nelsewhere\n") : content);
            file.close();
            if (content == "<read-only>") {
                QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther));
            }
        }

        InstanceLock next(data.path());
        QCOMPARE(next.acquire(300ms, 200ms), InstanceLock::Outcome::Acquired);
        QVERIFY(next.isHeld());
        QVERIFY(QFileInfo(lockPath).isFile());
        // Whatever sat in the folder is kept beside the lock, not thrown away.
        if (!inside.isEmpty()) {
            const QStringList kept = QDir(data.path()).entryList({QStringLiteral("kalvory.lock.*")}, QDir::Dirs);
            QCOMPARE(kept.size(), 1);
            QVERIFY(QFile::exists(QDir(data.filePath(kept.first())).filePath(QString::fromLatin1(inside))));
        }
        // And a second start still finds this copy.
        InstanceLock second(data.path());
        QVERIFY(second.acquire(100ms, 100ms) != InstanceLock::Outcome::Acquired);
    }

    // A copy that holds the lock and does not answer (hung) is reported, not waited for forever.
    void aCopyThatDoesNotAnswerIsReported() {
        QTemporaryDir data;
        InstanceLock first(data.path());
        QCOMPARE(first.acquire(), InstanceLock::Outcome::Acquired);
        // This thread is the first copy's and is busy asking, so nobody answers.
        InstanceLock second(data.path());
        QCOMPARE(second.acquire(300ms, 200ms), InstanceLock::Outcome::Running);
        QVERIFY(first.isHeld());
    }

    // A restart hands the lock to the copy it starts; a restart that never started takes it back.
    void aRestartHandsTheLockOver() {
        QTemporaryDir data;
        InstanceLock running(data.path());
        QCOMPARE(running.acquire(), InstanceLock::Outcome::Acquired);
        running.handOver();
        QVERIFY(!running.isHeld());
        QVERIFY(running.takeBack());
        QVERIFY(running.isHeld());

        running.handOver();
        InstanceLock successor(data.path());
        QCOMPARE(successor.acquire(300ms, 200ms), InstanceLock::Outcome::Acquired);
        QVERIFY(!running.takeBack());
    }
};

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instance_lock.moc"
