// The built `kalvory` executable at shop scale, as a cashier meets it: under a virtual X display,
// against the demo ERP (its own process, 500 products a page), signed in with the system keychain
// so that a restart goes straight to the counter.
//  1. first start: sign in by keyboard, SYNC ALL (timed; the process's peak and resident memory
//     after it), then the application is ended;
//  2. three restarts, each timed from process start until a scanned barcode (typed and Return in
//     the counter's barcode field) opens the quantity dialog; peak (VmHWM) and resident (VmRSS)
//     memory of the process at that moment; the best run is quoted.
// Usage: bench_real_app [products] [screenshot.png]   (the screen as the first restart's scan left it)   (default
// 100000; KALVORY_APP and KALVORY_DEMO_ERP name the executables, else they are found beside this one in the build
// tree). Needs Xvfb, xdotool and a Secret Service on the session bus: run it through bench/real-app-100k.sh, which
// provides one. Linux only (/proc). Run it under `nice -n 19`.

#include "BenchSupport.h"
#include "support/AppHarness.h"
#include "support/SyncedCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kalvory;
using kalvory::test::AppHarness;

using kalvory::bench::freePort;
using kalvory::bench::statusKb;

namespace {

QString beside(const char* variable, const QString& relative) {
    const QString named = qEnvironmentVariable(variable);
    return named.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(relative) : named;
}

[[noreturn]] void fail(const AppHarness& app, const char* step) {
    std::fprintf(stderr, "%s failed\n%s\n", step, qPrintable(app.diagnostics()));
    std::exit(1);
}

// Ends the application as a shutdown would (it has stored everything by then). A pid of 0 would
// signal this whole process group: only a running application's own pid is used.
void stop(AppHarness& app) {
    const qint64 pid = app.pid();
    if (pid <= 0) {
        return;
    }
    ::kill(pid_t(pid), SIGTERM);
    app.waitForExit(15000);
    if (app.pid() == pid) {
        ::kill(pid_t(pid), SIGKILL);
    }
    app.waitForExit(5000);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--grab") {
        QGuiApplication gui(argc, argv);
        return gui.primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    QCoreApplication qapp(argc, argv);
    const long products = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const QString screenshot = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (bus.isEmpty()) {
        std::fprintf(stderr, "no session bus: run this through bench/real-app-100k.sh\n");
        return 1;
    }

    QTemporaryDir state;
    const int port = freePort();
    QProcess erp;
    erp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    erp.start(beside("KALVORY_DEMO_ERP", QStringLiteral("../tools/demo-erp/kalvory-demo-erp")),
              {QStringLiteral("--port"), QString::number(port), QStringLiteral("--products"), QString::number(products),
               QStringLiteral("--page-size"), QStringLiteral("500"), QStringLiteral("--state-dir"), state.path(),
               QStringLiteral("--quiet")});
    if (!erp.waitForStarted(10000)) {
        std::fprintf(stderr, "the demo ERP did not start; set KALVORY_DEMO_ERP\n");
        return 1;
    }
    QThread::msleep(500);
    const QString apiUrl = QStringLiteral("http://127.0.0.1:%1/api/").arg(port);
    const QStringList keychain{QStringLiteral("--token-vault"), QStringLiteral("keychain")};

    AppHarness app(beside("KALVORY_APP", QStringLiteral("../src/app/kalvory")));
    if (!app.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(app.error()));
        return 1;
    }
    app.setAppEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);

    // ---- first start: sign in and SYNC ALL --------------------------------------------------------
    app.start(apiUrl, keychain);
    if (!app.signInByKeyboard(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123"))) {
        fail(app, "signing in");
    }
    if (!app.focusOn(QStringLiteral("Sync Offline Data"))) {
        fail(app, "reaching Sync Offline Data");
    }
    app.key(QStringLiteral("space"));
    if (!app.waitForLog(QStringLiteral("route shown: /offline-syncing")) || !app.focusOn(QStringLiteral("SYNC ALL"))) {
        fail(app, "reaching SYNC ALL");
    }
    QElapsedTimer syncing;
    syncing.start();
    app.key(QStringLiteral("space"));
    if (!app.waitForLog(QStringLiteral("Products Synced"), 600000)) {
        fail(app, "the product sync");
    }
    const double productsSynced = double(syncing.elapsed()) / 1e3;
    if (!app.waitForLog(QStringLiteral("Invoice Number Synced"), 120000)) {
        fail(app, "SYNC ALL");
    }
    const double allSynced = double(syncing.elapsed()) / 1e3;
    std::printf("SYNC ALL of %ld products: products synced after %.1f s, everything after %.1f s; "
                "process peak %.1f MB, resident after %.1f MB\n",
                products, productsSynced, allSynced, statusKb("VmHWM", app.pid()) / 1024.0,
                statusKb("VmRSS", app.pid()) / 1024.0);
    std::fflush(stdout);
    stop(app);

    const QString barcode = test::firstPlainBarcode(app.profile());
    if (barcode.isEmpty()) {
        std::fprintf(stderr, "no synced product with a barcode and no batches\n");
        return 1;
    }

    // ---- restarts: process start until a scan opens the quantity dialog --------------------------
    const QString barcodeField = QStringLiteral("Scan barcode or enter barcode");
    double best = 1e100;
    long bestPeak = 0, bestResident = 0;
    for (int run = 0; run < 3; ++run) {
        app.skipWrittenSoFar();
        QElapsedTimer timer;
        timer.start();
        app.start(apiUrl, keychain);
        if (!app.waitForLog(QStringLiteral("route shown: /home"), 120000) || !app.focusWindow() ||
            !app.waitForFocus(barcodeField, 120000)) {
            fail(app, "reaching the counter");
        }
        const double focused = double(timer.elapsed()) / 1e3;
        app.type(barcode);
        app.key(QStringLiteral("Return"));
        if (!app.waitForFocus(QStringLiteral("Enter quantity"), 60000)) {
            fail(app, "the scan");
        }
        const double ready = double(timer.elapsed()) / 1e3;
        const long peak = statusKb("VmHWM", app.pid()), resident = statusKb("VmRSS", app.pid());
        std::printf("run %d: barcode field focused after %.2f s, quantity dialog open after %.2f s; "
                    "peak %.1f MB, resident %.1f MB\n",
                    run + 1, focused, ready, peak / 1024.0, resident / 1024.0);
        std::fflush(stdout);
        if (ready < best) {
            best = ready;
            bestPeak = peak;
            bestResident = resident;
        }
        if (run == 0 && !screenshot.isEmpty()) {
            // This program again, as an X client of the application's display.
            QProcess shot;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), app.display());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            shot.setProcessEnvironment(env);
            shot.setProcessChannelMode(QProcess::ForwardedChannels);
            shot.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--grab"), screenshot});
            shot.waitForFinished(30000);
        }
        stop(app);
    }
    std::printf("%ld products: start to scan-ready %.2f s, peak %.1f MB, resident %.1f MB\n", products, best,
                bestPeak / 1024.0, bestResident / 1024.0);
    erp.terminate();
    erp.waitForFinished(10000);
    return 0;
}
