/*
 * Runs the real login and syncing screens in a router against a local server, with bare pages for
 * the splash and home routes they can lead to. The constructor registers the services and then the
 * router, but opens no page; a test navigates to its first screen itself. The server options and
 * the probe host are chosen at construction, before any screen exists. Log capture stands apart
 * from the fixture: it works once a test installs captureLog as Qt's message handler.
 */
#pragma once

// A registry wired like the running application's, with the demo ERP server on 127.0.0.1, a real
// settings store and offline database in a temporary folder, and scripted dialogs and notices.

#include "demo-erp/DemoErp.h"
#include "framework/AppConfig.h"
#include "framework/Clock.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "screens/common/SaleCounterLink.h"
#include "screens/login/LoginBinding.h"
#include "screens/login/LoginView.h"
#include "screens/sync/OfflineSyncingBinding.h"
#include "screens/sync/OfflineSyncingView.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/TokenVault.h"
#include "support/DemoErpFixture.h"
#include "support/FakeDialogs.h"
#include "support/Screenshots.h"
#include "widgets/WidgetRouter.h"

#include <QDir>
#include <QStackedWidget>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kalvory::test {

// Every log message while a test runs, to check what must never reach the debug log.
inline QStringList& capturedLog() {
    // One list for the whole process, created on first use. It outlives each fixture, so a test
    // that checks it has to clear what earlier tests left there.
    static QStringList log;
    return log;
}
// Has the signature qInstallMessageHandler() expects. While installed it takes the place of the
// usual output, so messages of every type land in the list and are not printed.
inline void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { capturedLog() << message; }

struct ScreenFixture {
    QTemporaryDir dir;
    DemoErpFixture erp;
    QStackedWidget host;
    ServiceRegistry registry;
    testing::FakeNotifier* notifier = nullptr;
    testing::FakeDialogs* dialogs = nullptr;
    LocalStorageService* storage = nullptr;
    OfflineDatabaseService* database = nullptr;
    SaleCounterLink* link = nullptr;
    WidgetRouter* router = nullptr;

    explicit ScreenFixture(DemoErpFixture::Options options = {}, QString probeHost = QStringLiteral("localhost"))
        : erp(options) {
        host.resize(1280, 800);
        using Lifetime = ServiceRegistry::Lifetime;
        auto settings = std::make_unique<LocalStorageService>(
            std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings"))),
            std::make_unique<MemoryTokenVault>());
        settings->open();
        settings->setDatabasePath(databasePath());
        storage = registry.put(std::move(settings), Lifetime::Service);
        // This clock runs, unlike the fixed one of the history and counter fixtures, so tests here
        // cannot expect a set date or time.
        auto* clock = registry.put<Clock>(std::make_unique<SystemClock>(), Lifetime::Service);
        database = registry.put(std::make_unique<OfflineDatabaseService>(*storage, *clock), Lifetime::Permanent);
        link = registry.put(std::make_unique<SaleCounterLink>(), Lifetime::Service);
        registry.put(std::make_unique<AppConfig>(AppConfig{QUrl(erp.baseUrl()), probeHost, true}), Lifetime::Service);
        notifier = static_cast<testing::FakeNotifier*>(
            registry.put<Notifier>(std::make_unique<testing::FakeNotifier>(), Lifetime::Service));
        dialogs = &testing::FakeDialogs::installIn(registry, Lifetime::Service);
        router = static_cast<WidgetRouter*>(
            registry.put<Router>(std::make_unique<WidgetRouter>(registry, host, routes()), Lifetime::Service));
    }

    QString databasePath() const { return dir.filePath(QStringLiteral("kalvory.db")); }
    // The cast is valid only because the constructor gives the settings a MemoryTokenVault; change
    // both together.
    MemoryTokenVault& vault() { return static_cast<MemoryTokenVault&>(storage->vault()); }

    // The empty second field means that no binding runs, so opening such a route creates no
    // controller.
    static RouteDefinition plain(const QString& path) {
        return {path, {}, [](ServiceRegistry&) -> QWidget* { return new QWidget; }};
    }
    // Only these four paths exist here. A test whose screen leads to another page needs a route
    // for it added to this list.
    static std::vector<RouteDefinition> routes() {
        return {
            plain(route::splash),
            plain(route::home),
            {route::login, &LoginBinding::dependencies,
             [](ServiceRegistry& registry) -> QWidget* { return new LoginView(registry); }},
            {route::offlineSyncing, &OfflineSyncingBinding::dependencies,
             [](ServiceRegistry& registry) -> QWidget* { return new OfflineSyncingView(registry); }},
        };
    }

    QStringList noticeTexts() const { return notifier->texts(); }

    // Saves what the screen shows when KALVORY_SCREENSHOTS names a folder.
    void screenshot(const QString& name) {
        host.show();
        testing::saveScreenshot(host, name);
    }
};

} // namespace kalvory::test
