// The sale counter's binding: the controller is made at its first look-up, from the run's
// services, and a second "/home" route over the first finds the same controller.

#include "HomeFixture.h"

#include "net/CommonService.h"
#include "printing/FakePrinterFacility.h"
#include "screens/common/SaleCounterLink.h"
#include "screens/home/counter/HomeBinding.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;

class TestHomeBinding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void controllerIsMadeLazilyAndShared() {
        QTemporaryDir dir;
        ServiceRegistry registry;
        QStackedWidget host;
        using Lifetime = ServiceRegistry::Lifetime;
        auto* storage = registry.put(std::make_unique<LocalStorageService>(
                                         std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings"))),
                                         std::make_unique<MemoryTokenVault>()),
                                     Lifetime::Service);
        storage->open();
        storage->setDatabasePath(dir.filePath(QStringLiteral("kalvory.db")));
        registry.put(std::make_unique<PermissionService>(*storage), Lifetime::Service);
        registry.put<Clock>(std::make_unique<FixedClock>(QDateTime(QDate(2025, 6, 15), QTime(9, 0))),
                            Lifetime::Service);
        registry.put(std::make_unique<OfflineDatabaseService>(*storage, *registry.find<Clock>()), Lifetime::Permanent);
        testing::FakeDialogs::installIn(registry, Lifetime::Service);
        registry.put<Notifier>(std::make_unique<testing::FakeNotifier>(), Lifetime::Service);
        auto* link = registry.put(std::make_unique<SaleCounterLink>(), Lifetime::Service);
        registry.put<PrinterFacility>(std::make_unique<FakePrinterFacility>(), Lifetime::Service);
        const auto view = [](ServiceRegistry& r) -> QWidget* {
            r.find<HomeController>(); // the screen looks its controller up while it is built
            return new QWidget;
        };
        auto* router = static_cast<WidgetRouter*>(registry.put<Router>(
            std::make_unique<WidgetRouter>(
                registry, host, std::vector<RouteDefinition>{{route::home, &HomeBinding::dependencies, view}}),
            Lifetime::Service));
        QVERIFY(!registry.isCreated<HomeController>());
        router->offAll(route::home);
        QVERIFY(registry.isCreated<HomeController>());
        QPointer<HomeController> first = registry.find<HomeController>();
        QVERIFY(registry.isCreated<CommonService>());
        QVERIFY(first->products().empty());
        // After a sync the sync screen asks the counter to read the master data again.
        storage->setOfflineProducts(sampleProducts());
        link->requestOfflineDataRefresh();
        QCOMPARE(first->products().size(), sampleProducts().size());

        auto pushed = router->push(route::home);
        QCOMPARE(registry.find<HomeController>(), first.data());
        router->pop();
        QVERIFY(first); // the route below still shows it
        router->offAll(route::home);
        QVERIFY(!first); // replaced: a fresh controller
        QVERIFY(registry.find<HomeController>());
    }
};

QTEST_MAIN(TestHomeBinding)
#include "tst_home_binding.moc"
