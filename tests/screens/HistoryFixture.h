#pragma once

// The history screen over real parts: the demo ERP server on 127.0.0.1, a settings store and an
// offline database in a temporary folder, the real router with the sale counter ("/home") below
// the history ("/history"), a fake printer facility and scripted dialogs and notices.

#include "demo-erp/DemoErp.h"
#include "framework/AppConfig.h"
#include "framework/Clock.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "printing/FakePrinterFacility.h"
#include "screens/common/SaleCounterLink.h"
#include "screens/history/HistoryBinding.h"
#include "screens/history/HistoryController.h"
#include "screens/home/counter/HomeBinding.h"
#include "screens/home/counter/HomeController.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/PermissionService.h"
#include "storage/TokenVault.h"
#include "support/DemoErpFixture.h"
#include "support/FakeDialogs.h"
#include "support/RunTask.h"
#include "support/Screenshots.h"
#include "widgets/WidgetRouter.h"

#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kalvory::test {

struct HistoryFixture {
    using ViewFactory = std::function<QWidget*(ServiceRegistry&)>;

    // Declared first and so destroyed last: the registry, with the settings and the database in
    // it, is gone before the folder is deleted.
    QTemporaryDir dir;
    DemoErpFixture erp;
    QStackedWidget host;
    ServiceRegistry registry;
    FixedClock* clock = nullptr;
    testing::FakeNotifier* notifier = nullptr;
    testing::FakeDialogs* dialogs = nullptr;
    FakePrinterFacility* facility = nullptr;
    LocalStorageService* storage = nullptr;
    OfflineDatabaseService* database = nullptr;
    WidgetRouter* router = nullptr;

    // `probeHost` empty: the ERP server itself tells whether the PC is online. `historyView`
    // builds the history's screen (a bare widget by default, for controller tests); `moreRoutes`
    // are the other screens a test opens over the counter.
    explicit HistoryFixture(QString probeHost = QStringLiteral("localhost"), ViewFactory historyView = {},
                            std::vector<RouteDefinition> moreRoutes = {}) {
        host.resize(1280, 800);
        using Lifetime = ServiceRegistry::Lifetime;
        QDir(dir.path()).mkdir(QStringLiteral("db"));
        auto settings = std::make_unique<LocalStorageService>(
            std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings"))),
            std::make_unique<MemoryTokenVault>());
        settings->open();
        settings->setDatabasePath(databasePath());
        storage = registry.put(std::move(settings), Lifetime::Service);
        registry.put(std::make_unique<PermissionService>(*storage), Lifetime::Service);
        clock = static_cast<FixedClock*>(registry.put<Clock>(
            std::make_unique<FixedClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0))), Lifetime::Service));
        database = registry.put(std::make_unique<OfflineDatabaseService>(*storage, *clock), Lifetime::Permanent);
        registry.put(std::make_unique<SaleCounterLink>(), Lifetime::Service);
        registry.put(std::make_unique<AppConfig>(AppConfig{QUrl(erp.baseUrl()), probeHost, true}), Lifetime::Service);
        notifier = static_cast<testing::FakeNotifier*>(
            registry.put<Notifier>(std::make_unique<testing::FakeNotifier>(), Lifetime::Service));
        dialogs = &testing::FakeDialogs::installIn(registry, Lifetime::Service);
        facility = static_cast<FakePrinterFacility*>(
            registry.put<PrinterFacility>(std::make_unique<FakePrinterFacility>(), Lifetime::Permanent));
        const ViewFactory bare = [](ServiceRegistry&) -> QWidget* { return new QWidget; };
        std::vector<RouteDefinition> routes{
            {route::login, {}, bare},
            {route::home, &HomeBinding::dependencies, bare},
            {route::history, &HistoryBinding::dependencies, historyView ? historyView : bare},
        };
        for (RouteDefinition& more : moreRoutes) {
            routes.push_back(std::move(more));
        }
        router = static_cast<WidgetRouter*>(
            registry.put<Router>(std::make_unique<WidgetRouter>(registry, host, std::move(routes)), Lifetime::Service));
    }

    QString databasePath() const { return dir.filePath(QStringLiteral("db/kalvory.db")); }

    // Signs in through the real client: "cashier" (direct invoices) or "orders" (Offline Order).
    bool signIn(const QString& who = QStringLiteral("cashier")) {
        AuthService auth(registry);
        auto call = auth.login(who + QStringLiteral("@kalvory.demo"), who + QStringLiteral("123"));
        const ApiResult result = testing::runTask(std::move(call));
        // failed() is asked first so that the body is read only after a call that succeeded; an
        // answer whose status is false counts as a refused login too.
        if (result.failed() || !result.body->at("status").as_bool()) {
            return false;
        }
        // Waits until the user is stored, so a history opened next starts in that user's mode.
        auto store = storage->setUser(User::fromJson(result.body->at("data").as_object()));
        testing::runTask(std::move(store));
        return true;
    }

    // The counter, then the history over it, as the application opens them.
    HistoryController* open() {
        router->offAll(route::home);
        // Called for its effect alone: a bare view does not ask for its controller, so the fixture
        // does, before the history covers the counter.
        registry.find<HomeController>();
        auto push = router->push(route::history);
        Q_UNUSED(push);
        auto* history = registry.find<HistoryController>();
        // Notices raised while opening are dropped, so a test sees only what its own actions
        // caused.
        notifier->notices.clear();
        return history;
    }
    HomeController* home() { return registry.tryFind<HomeController>(); }

    // Derives the amounts from price and quantity at 18 % tax. Price 57.48 and quantity 3 give a
    // taxed price of 67.8264, a net amount of 172.44, tax of 31.0392 and a total of 203.4792. The
    // discount fills its own two fields and leaves these totals as they are.
    static CartProduct line(std::int64_t productId, const std::string& name, double quantity, double price,
                            double discountPercent = 0.0) {
        auto product = std::make_shared<Product>();
        product->id = productId;
        product->name = name;
        product->item_code = "C" + std::to_string(productId);
        CartProduct cart(std::to_string(productId) + "-line", product, std::nullopt, std::nullopt, 1, std::nullopt,
                         quantity, price, price * 1.18, discountPercent, price * quantity * discountPercent / 100.0,
                         price * quantity, price * quantity, price * quantity * 0.18, price * quantity * 1.18);
        return cart;
    }

    // A stored invoice with two lines and a cash payment; `variant` changes its amounts.
    std::int64_t storeInvoice(const QString& number, int variant = 0, const PaymentAmounts& payments = {{1, 100.0}}) {
        // Variant 1 gives a bill discount of 2.5, a grand total of 237 and a first quantity of
        // 2.5, so invoices can be told apart by content. The grand total is a set figure, not the
        // sum of the lines. 0.1 + 0.2 makes 0.30000000000000004 as a double, a price that takes 17
        // digits to write in full.
        return database->saveSale(
            number, {.customerName = QStringLiteral("Asha %1").arg(variant).toStdString(),
                     .billDiscountAmount = 1.5 + variant,
                     .billDiscountPercent = 0.5,
                     .grandTotal = 236.0 + variant,
                     .roundOff = -0.25,
                     .lines = {line(11, "Soap", 1.5 + variant, 57.48), line(12, "Rice Bag", 2, 0.1 + 0.2)},
                     .payments = payments});
    }
    // Returns the id of the stored row, which is what the database lookups take; it need not equal
    // the order number.
    std::int64_t storeOrder(std::int64_t orderNumber) {
        return database->saveOrder(
            orderNumber, {.customerName = "Ravi", .grandTotal = 200.0, .lines = {line(11, "Soap", 3, 57.48)}});
    }

    QStringList noticeTexts() const { return notifier->texts(); }

    // Saves what the screen shows when KALVORY_SCREENSHOTS names a folder.
    void screenshot(const QString& name) {
        host.show();
        testing::saveScreenshot(host, name);
    }
};

} // namespace kalvory::test
