#include "app/AppOptions.h"
#include "app/AppShell.h"
#include "framework/Logging.h"
#include "framework/ServiceRegistry.h"
#include "storage/InstanceLock.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"
#include "widgets/AccessibleScrollArea.h"
#include "widgets/Theme.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcessEnvironment>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Loads SQLite in-process once, so that the first database open at the counter is not the one that
// pays for it.
void prepareSqlite() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
        sqlite3_close(db);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace kalvory;
    // Options first: --help, --version and a refused URL need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const AppOptions options = parseAppOptions(arguments, QProcessEnvironment::systemEnvironment().toStringList());
    switch (options.action) {
    case AppOptions::Action::ShowHelp:
    case AppOptions::Action::ShowVersion:
        std::fputs(qPrintable(options.message + u'\n'), stdout);
        return 0;
    case AppOptions::Action::Fail:
        std::fputs(qPrintable(QStringLiteral("kalvory: ") + options.message + u'\n'), stderr);
        return 2;
    case AppOptions::Action::Run:
        break;
    }

    QApplication app(argc, argv);
    // After the application object, which installs Qt's descriptions: ours are asked first.
    AccessibleScrollArea::install();
    QApplication::setApplicationName(QStringLiteral("kalvory"));
    QApplication::setOrganizationName(QStringLiteral("KALVORY"));
    QApplication::setApplicationDisplayName(QStringLiteral("KALVORY"));
    QApplication::setApplicationVersion(QStringLiteral(KALVORY_VERSION));
    theme::installApplicationStyleSheet();

    installLogHandler(defaultLogFilePath());

    // One running copy per user profile: a second start brings the first one forward.
    auto instance = std::make_unique<InstanceLock>(InstanceLock::defaultFolder());
    if (const auto outcome = instance->acquire(); outcome != InstanceLock::Outcome::Acquired) {
        if (outcome == InstanceLock::Outcome::Running) {
            QMessageBox::information(nullptr, QStringLiteral("KALVORY"),
                                     QStringLiteral("KALVORY is already running for this user."));
        }
        return 0;
    }

    // The settings store is loaded before anything else runs.
    std::unique_ptr<TokenVault> vault;
    if (options.config.volatileToken) {
        vault = std::make_unique<MemoryTokenVault>();
    } else {
        vault = std::make_unique<KeychainTokenVault>();
    }
    auto storage = std::make_unique<LocalStorageService>(
        std::make_unique<KeyValueStore>(LocalStorageService::defaultFolder()), std::move(vault));
    const QStringList quarantined = storage->open();

    prepareSqlite();

    AppShell shell(options.config, std::move(storage), quarantined);
    QMainWindow& window = shell.window();
    QObject::connect(instance.get(), &InstanceLock::showRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    shell.registry().put(std::move(instance), ServiceRegistry::Lifetime::Permanent);
    shell.start();
    return app.exec();
}
