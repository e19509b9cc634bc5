// kalvory-history-a11y-loop: opens History in the real application again and again, with several
// stored sales and their cards opened, while an AT-SPI client (atspi_walk.py) walks the window's
// tree, and reports the first time the application dies. Best run on an AddressSanitizer build
// (scripts/history-a11y-loop does, inside its own session bus with the accessibility bus).
//
//   kalvory-history-a11y-loop [--loops N] [--restart-every K] [--app PATH] [--walker FILE]
//
// Exit code 0 when the application outlived every loop, 1 when it died, 2 when the run broke.

#include "CrashDriver.h"

#include "support/DemoErpFixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <iostream>

using namespace kalvory::crashtest;

namespace {

// A process counts as gone when its /proc status file cannot be opened, and also when its state is
// Z: a crashed child stays a zombie until its parent collects it, and its /proc entry remains
// until then.
bool isRunning(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return pid > 0 && status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ");
}

// Waits while the application runs on its own; false as soon as it is gone.
bool staysUp(qint64 pid, int ms) {
    // Looks about every 20 to 40 ms. With ms at 0 the loop is skipped and the single check at the
    // end decides.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!isRunning(pid)) {
            return false;
        }
        // Qt events of this process, such as notices about its child processes, are still handled
        // while it waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    // Looks once more, since the application may have died during the last sleep.
    return isRunning(pid);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption loopsOption(QStringLiteral("loops"), QStringLiteral("Times History is opened."),
                                         QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption restartOption(QStringLiteral("restart-every"),
                                           QStringLiteral("Start the application anew every K loops."),
                                           QStringLiteral("K"), QStringLiteral("5"));
    const QCommandLineOption appOption(QStringLiteral("app"), QStringLiteral("The kalvory executable."),
                                       QStringLiteral("PATH"), QStringLiteral(KALVORY_APP_FILE));
    const QCommandLineOption walkerOption(QStringLiteral("walker"), QStringLiteral("The AT-SPI walker script."),
                                          QStringLiteral("FILE"), QStringLiteral(KALVORY_ATSPI_WALKER));
    parser.addOptions({loopsOption, restartOption, appOption, walkerOption});
    parser.process(application);
    const int loops = parser.value(loopsOption).toInt();
    // The modulo below needs a K of at least 1; 0 or unreadable text becomes 1, a fresh start in
    // each loop.
    const int restartEvery = std::max(1, parser.value(restartOption).toInt());
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::cerr << "history-a11y-loop: no session bus (run it through scripts/history-a11y-loop)\n";
        return 2;
    }

    kalvory::test::DemoErpFixture erp;
    CrashDriver driver(parser.value(appOption),
                       User{QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123"), false},
                       erp.baseUrl());
    if (!driver.isReady()) {
        std::cerr << "history-a11y-loop: " << qPrintable(driver.error()) << '\n';
        return 2;
    }
    kalvory::test::AppHarness& app = driver.app();
    // The walker inherits this process's environment, so handing the same bus address to the
    // application puts both on one session bus.
    app.setAppEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    app.setAppEnvironment(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
    // Makes Qt's AT-SPI bridge active without waiting for the desktop to announce an assistive
    // tool.
    app.setAppEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

    QProcess walker;
    walker.setProcessChannelMode(QProcess::MergedChannels);
    // Each start of the walker truncates this file, so at the end it holds only the output of the
    // walker started last.
    walker.setStandardOutputFile(app.profile() + QStringLiteral("/walker.log"));
    // QProcess refuses start() while its process still runs, so the old walker has to be gone
    // before the next one starts. Does nothing when none is running.
    const auto stopWalker = [&walker] {
        if (walker.state() != QProcess::NotRunning) {
            walker.kill();
            walker.waitForFinished(3000);
        }
    };
    int sales = 0;
    for (int loop = 1; loop <= loops; ++loop) {
        // With K = 5 the application starts anew at loops 1, 6, 11 and so on.
        if (loop == 1 || (loop - 1) % restartEvery == 0) {
            // The walker is bound to one process by --pid, so it ends with the application it was
            // watching.
            stopWalker();
            if (loop > 1) {
                driver.killNow();
            }
            if (!driver.start() || !driver.reachCounter()) {
                std::cerr << "history-a11y-loop: the application did not reach the counter\n"
                          << qPrintable(app.diagnostics()) << '\n';
                // An application that is still running but did not get to the counter is a broken
                // run (2); one that is gone is a death (1).
                return isRunning(app.pid()) ? 2 : 1;
            }
            // Several stored sales, made once.
            for (; sales < 4; ++sales) {
                // The count lives outside the loop, so later restarts find it at 4 and store
                // nothing more.
                if (!driver.saveInvoice()) {
                    std::cerr << "history-a11y-loop: could not store a sale\n" << qPrintable(app.diagnostics()) << '\n';
                    return 2;
                }
            }
            walker.start(QStringLiteral("/usr/bin/python3"),
                         {parser.value(walkerOption), QStringLiteral("--pid"), QString::number(app.pid())});
            walker.waitForStarted(5000);
        }
        // Taken before History opens, so a death while the cards are being opened is looked for
        // under the right process.
        const qint64 pid = app.pid();
        // The result is held back until the life check is done: a dead application fails the key
        // presses too, and that must be reported as a death, not as a lost keyboard.
        const bool opened = driver.openHistoryCards(3);
        // The reported crash came about a second after History opened.
        const bool alive = staysUp(pid, 1500);
        if (!alive) {
            std::cout << "history-a11y-loop: the application died in loop " << loop << " of " << loops << "\n"
                      << qPrintable(app.log().right(12000)) << std::endl;
            stopWalker();
            return 1;
        }
        // Here the application is alive but not where the keys should have led. That is no
        // failure: it is replaced and the loop number is used up.
        if (!opened || !driver.backToCounter()) {
            std::cerr << "loop " << loop << ": the keyboard lost its way; starting anew\n";
            sales = std::max(sales, 4);
            driver.killNow();
            stopWalker();
            if (!driver.start() || !driver.reachCounter()) {
                return isRunning(app.pid()) ? 2 : 1;
            }
            // The new application has a new pid and needs its own walker. The restart plan does
            // not shift: with K = 5, a loss in loop 5 starts it here and loop 6 starts it again.
            walker.start(QStringLiteral("/usr/bin/python3"),
                         {parser.value(walkerOption), QStringLiteral("--pid"), QString::number(app.pid())});
            walker.waitForStarted(5000);
            continue;
        }
        std::cerr << "loop " << loop << " ok\n";
    }
    stopWalker();
    QFile walks(app.profile() + QStringLiteral("/walker.log"));
    const QByteArrayList lines = walks.open(QIODevice::ReadOnly) ? walks.readAll().split('\n') : QByteArrayList();
    std::cout << "history-a11y-loop: " << loops << " loops, the application never died; AT-SPI walks in the last run: "
              << (lines.size() > 1 ? lines[lines.size() - 2].toStdString() : std::string("none")) << std::endl;
    return 0;
}
