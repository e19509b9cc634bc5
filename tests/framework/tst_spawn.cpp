/*
 * Starts coroutines with `spawn` and nobody awaiting them, and checks that an exception escaping
 * one ends up as a single warning in the right logging category. A message handler installed
 * around every test collects the log into a shared list and passes each message on. The coroutine
 * under test reports through a flag that it reached its end, so a test can wait for it and then
 * read the list.
 */
#include "framework/Logging.h"
#include "framework/Spawn.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

using namespace kalvory;
using namespace std::chrono_literals;

namespace {

struct Logged {
    QtMsgType type;
    QString category;
    QString message;
};
QList<Logged> g_logged;
QtMessageHandler g_previous = nullptr;

void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The context's category is a raw pointer that may be null, so it is copied into a QString,
    // with an empty one for null.
    g_logged.append({type, QString::fromLatin1(context.category ? context.category : ""), message});
    g_previous(type, context, message);
}

enum class Ending { Value, StdException, OtherThrow };

// `finished` is written just before the ending is chosen, so it turns true even when the coroutine
// throws. The bool it points to must outlive the coroutine.
QCoro::Task<int> work(Ending ending, bool suspends, bool* finished) {
    if (suspends) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10ms);
        co_await timer;
    }
    *finished = true;
    switch (ending) {
    case Ending::Value:
        co_return 7;
    case Ending::StdException:
        throw std::runtime_error("printer went away");
    case Ending::OtherThrow:
        // An int carries no message to log, so the warning can say no more than "unknown type".
        throw 42;
    }
    co_return 0;
}

} // namespace

// Lets QtTest carry the enum through `addColumn` and QFETCH.
Q_DECLARE_METATYPE(Ending)

class TestSpawn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        g_logged.clear();
        g_previous = qInstallMessageHandler(record);
    }
    // Puts the earlier handler back, so `record` is never installed on top of itself by the next
    // `init`.
    void cleanup() { qInstallMessageHandler(g_previous); }

    void escapingExceptionIsLogged_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("suspends");
        QTest::addColumn<bool>("printingCategory");
        QTest::addColumn<QString>("expected"); // empty: nothing is logged

        QTest::newRow("value, at once") << Ending::Value << false << false << QString();
        QTest::newRow("value, after waiting") << Ending::Value << true << false << QString();
        QTest::newRow("exception at once")
            << Ending::StdException << false << false << QStringLiteral("printer went away");
        QTest::newRow("exception after waiting")
            << Ending::StdException << true << false << QStringLiteral("printer went away");
        QTest::newRow("exception on the caller's category")
            << Ending::StdException << true << true << QStringLiteral("printer went away");
        QTest::newRow("not a std::exception") << Ending::OtherThrow << true << false << QStringLiteral("unknown type");
    }
    void escapingExceptionIsLogged() {
        QFETCH(Ending, ending);
        QFETCH(bool, suspends);
        QFETCH(bool, printingCategory);
        QFETCH(QString, expected);

        bool finished = false;
        if (printingCategory) {
            // The category is passed as its accessor function; without it, the warning is expected
            // under `lcApp`.
            spawn(work(ending, suspends, &finished), &lcPrinting);
        } else {
            spawn(work(ending, suspends, &finished));
        }
        // spawn() returns at the task's first suspension; the caller goes on.
        QCOMPARE(finished, !suspends);
        QVERIFY(QTest::qWaitFor([&] { return finished; }, 5000));
        QTest::qWait(20); // anything the task's end logs has been logged by now

        QList<Logged> warnings;
        // `record` keeps messages of every type, so other output is filtered out before counting.
        for (const Logged& entry : std::as_const(g_logged)) {
            if (entry.type == QtWarningMsg) {
                warnings.append(entry);
            }
        }
        if (expected.isEmpty()) {
            QVERIFY(warnings.isEmpty());
            return;
        }
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().message.contains(expected), qPrintable(warnings.first().message));
        QCOMPARE(warnings.first().category,
                 QString::fromLatin1(printingCategory ? lcPrinting().categoryName() : lcApp().categoryName()));
    }

    // The program is still running and its event loop still turns after a task ended badly.
    void programGoesOn() {
        bool finished = false;
        spawn(work(Ending::StdException, true, &finished));
        QVERIFY(QTest::qWaitFor([&] { return finished; }, 5000));
        bool ticked = false;
        // A zero timer fires only from a running event loop, so `ticked` proves the loop survived
        // the exception.
        QTimer::singleShot(0, this, [&] { ticked = true; });
        QVERIFY(QTest::qWaitFor([&] { return ticked; }, 5000));
    }
};

QTEST_GUILESS_MAIN(TestSpawn)

#include "tst_spawn.moc"
