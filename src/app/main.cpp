#include "app/AppOptions.h"
#include "app/AppShell.h"
#include "framework/Logging.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Loads SQLite in-process once, so that the first database open at the counter is not the one that
// pays for it.
void prepareSqlite() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK)
        sqlite3_close(db);
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace kalvory;
    // Options first: --help, --version and a refused URL need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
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
    QApplication::setApplicationName(QStringLiteral("kalvory"));
    QApplication::setOrganizationName(QStringLiteral("KALVORY"));
    QApplication::setApplicationDisplayName(QStringLiteral("KALVORY"));
    QApplication::setApplicationVersion(QStringLiteral(KALVORY_VERSION));

    installLogHandler(defaultLogFilePath());

    // The settings store is loaded before anything else runs.
    std::unique_ptr<TokenVault> vault;
    if (options.config.volatileToken)
        vault = std::make_unique<MemoryTokenVault>();
    else
        vault = std::make_unique<KeychainTokenVault>();
    auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(LocalStorageService::defaultFolder()),
                                                         std::move(vault));
    const QStringList quarantined = storage->open();

    prepareSqlite();

    AppShell shell(options.config, std::move(storage), quarantined);
    shell.start();
    return app.exec();
}
