/*
 * Checks how the service registry and the widget router share the life of controllers and
 * services. The router opens routes whose bindings register lazy factories and whose views look
 * the controllers up, which is what creates them. The test types write their creation, callbacks
 * and end into one global event list, and the tests compare that list with what the registry still
 * holds. The list is shared by the whole file, so init() has to empty it before each test.
 */
#include "framework/Controller.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "widgets/WidgetRouter.h"

#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

using namespace kalvory;

namespace {

// Records the lifecycle of every instance, so tests can see what was created and closed.
QStringList g_events;

// Logs both ends of its life, so a test can tell an instance that was replaced or dropped from one
// that is still held.
struct Service {
    // The parameter has the same name as the member and has been moved from by now, so the text is
    // taken from the member through this->.
    explicit Service(QString name) : name(std::move(name)) { g_events << QStringLiteral("new ") + this->name; }
    ~Service() { g_events << QStringLiteral("delete ") + name; }
    QString name;
};

// A second interface of a service, for the registry's aliases.
struct Printing {
    virtual ~Printing() = default;
};
// Printing is the second base, so a pointer to it can differ in address from the object's own. The
// alias test therefore compares against a static_cast to Printing.
struct ServiceThatPrints final : Service, Printing {
    ServiceThatPrints() : Service(QStringLiteral("printing api")) {}
};

class CartController final : public Controller {
public:
    CartController() { g_events << QStringLiteral("cart created"); }
    void onInit() override { g_events << QStringLiteral("cart init"); }
    void onReady() override { g_events << QStringLiteral("cart ready"); }
    void onClose() override { g_events << QStringLiteral("cart closed"); }
    // Serves as a marker: a test sets it to 3, and reading 0 later proves that the controller is a
    // new one.
    int lines = 0;
};

class LoginController final : public Controller {
public:
    void onClose() override { g_events << QStringLiteral("login closed"); }
};

} // namespace

class TestRegistryRouter : public QObject {
    Q_OBJECT

    ServiceRegistry* m_registry = nullptr;
    QStackedWidget* m_host = nullptr;
    // Built with references to the registry and the host, so it has to be deleted before both.
    WidgetRouter* m_router = nullptr;

    // The route table for all tests here. Splash and history have neither binding nor view, so
    // they take part in the stack without creating a controller; home and login each have both.
    std::vector<RouteDefinition> routes() {
        auto homeBinding = [](ServiceRegistry& r) {
            // Registers the factory without running it. The first find() runs it, and the service
            // is put before the controller is made, which gives the order "new api", then "cart
            // created".
            r.lazyPut<CartController>([&r] {
                // Runs again each time a new cart controller is made. The registry keeps the
                // service it already has, and the extra one built here is deleted.
                r.put(std::make_unique<Service>(QStringLiteral("api")), ServiceRegistry::Lifetime::Service);
                return std::make_unique<CartController>();
            });
        };
        auto homeView = [](ServiceRegistry& r) -> QWidget* {
            // This lookup is made for its effect: it makes the lazy controller exist by the time
            // the page does.
            r.find<CartController>();
            return new QLabel(QStringLiteral("home"));
        };
        auto loginBinding = [](ServiceRegistry& r) {
            r.lazyPut<LoginController>([] { return std::make_unique<LoginController>(); });
        };
        auto loginView = [](ServiceRegistry& r) -> QWidget* {
            r.find<LoginController>();
            return new QLabel(QStringLiteral("login"));
        };
        return {
            {route::splash, {}, {}},
            {route::home, homeBinding, homeView},
            {route::login, loginBinding, loginView},
            {route::history, {}, {}},
        };
    }

private Q_SLOTS:
    void init() {
        // Deleting the previous test's registry can log further events, so the list is cleared
        // here and not at the end of a test.
        g_events.clear();
        m_registry = new ServiceRegistry;
        m_host = new QStackedWidget;
        m_router = new WidgetRouter(*m_registry, *m_host, routes());
    }
    void cleanup() {
        // Reverse order of creation, because the router refers to the other two.
        delete m_router;
        delete m_host;
        delete m_registry;
    }

    void firstRegistrationIsKept() {
        auto* first =
            m_registry->put(std::make_unique<Service>(QStringLiteral("first")), ServiceRegistry::Lifetime::Permanent);
        auto* kept =
            m_registry->put(std::make_unique<Service>(QStringLiteral("second")), ServiceRegistry::Lifetime::Permanent);
        // The second put() returns the instance already registered. Its own argument is deleted
        // during the call, as the "delete second" event shows.
        QCOMPARE(kept, first);
        QCOMPARE(m_registry->find<Service>()->name, QStringLiteral("first"));
        QCOMPARE(g_events, (QStringList{QStringLiteral("new first"), QStringLiteral("new second"),
                                        QStringLiteral("delete second")}));
    }

    // One object under a second type: found there, and the entry's end (here with a route that
    // went) never deletes it; its owner's entry still has it.
    void aliasFindsTheOwnedInstanceWithoutOwningIt() {
        // Registered under its own type: Service has no virtual destructor to delete it through.
        auto* owned = m_registry->put<ServiceThatPrints>(std::make_unique<ServiceThatPrints>(),
                                                         ServiceRegistry::Lifetime::Service);
        // Set after the owner was registered and before the alias is made, so the alias belongs to
        // route 7 while the owner's entry has the Service lifetime.
        m_registry->setCurrentRoute(7);
        QCOMPARE(m_registry->alias<Printing>(*owned), static_cast<Printing*>(owned));
        QCOMPARE(m_registry->find<Printing>(), static_cast<Printing*>(owned));
        m_registry->disposeRoute(7);
        QVERIFY(!m_registry->isRegistered<Printing>());
        QCOMPARE(m_registry->find<ServiceThatPrints>(), owned);
        // No delete event: disposing the route removed the alias entry and left the object itself
        // alone.
        QCOMPARE(g_events, QStringList{QStringLiteral("new printing api")});
    }

    void lookupOfUnregisteredTypeThrows() {
        QVERIFY_THROWS_EXCEPTION(ServiceRegistry::NotRegistered, m_registry->find<Service>());
        QCOMPARE(m_registry->tryFind<Service>(), nullptr);
    }

    void lazyControllerIsCreatedAtFirstLookupAndReadyAfterTheFrame() {
        m_router->offAll(route::home);
        // Compared directly after the call, before the event loop runs again, so the exact list
        // also proves that "cart ready" has not happened yet.
        QCOMPARE(g_events,
                 (QStringList{QStringLiteral("new api"), QStringLiteral("cart created"), QStringLiteral("cart init")}));
        QTRY_VERIFY(g_events.contains(QStringLiteral("cart ready")));
    }

    void replaceAllDisposesRouteControllersButNotServices() {
        m_router->offAll(route::home);
        auto* cart = m_registry->find<CartController>();
        auto* api = m_registry->find<Service>();
        cart->lines = 3;
        m_router->offAll(route::splash);
        QVERIFY(g_events.contains(QStringLiteral("cart closed")));
        QVERIFY(!m_registry->isRegistered<CartController>());
        // The route that caused the service to be made is gone, yet the service stays because of
        // its Service lifetime.
        QVERIFY(m_registry->isCreated<Service>());

        g_events.clear();
        m_router->offAll(route::home);
        QCOMPARE(m_registry->find<CartController>()->lines, 0); // a fresh controller, empty cart
        QCOMPARE(m_registry->find<Service>(), api);             // the factory's new client was dropped, the first stays
        QCOMPARE(m_router->stack(), QStringList{route::home});
    }

    void secondPushOfARouteSharesItsControllerAndPopKeepsIt() {
        m_router->offAll(route::home);
        auto* cart = m_registry->find<CartController>();
        (void)m_router->push(route::history);
        bool popped = false;
        QVariant result;
        auto openForEditing = [&]() -> QCoro::Task<void> { // kept alive: the coroutine uses its captures
            // The co_await ends when this pushed route is popped, and yields the value given to
            // pop(), here true.
            result = co_await m_router->push(route::home);
            popped = true;
        };
        auto editing = openForEditing();
        QCOMPARE(m_registry->find<CartController>(), cart);
        QCOMPARE(m_router->stack(), (QStringList{route::home, route::history, route::home}));
        m_router->pop(true);
        QTRY_VERIFY(popped);
        QCOMPARE(result, QVariant(true));
        // The controller was created for the first home page, which is still at the bottom of the
        // stack, so popping the second one must not close it.
        QVERIFY(!g_events.contains(QStringLiteral("cart closed")));
        QCOMPARE(m_registry->find<CartController>(), cart);
        QCOMPARE(m_router->currentPath(), route::history);
    }

    void poppingTheRouteThatCreatedAControllerClosesIt() {
        m_router->offAll(route::splash);
        (void)m_router->push(route::login);
        QVERIFY(m_registry->isCreated<LoginController>());
        m_router->pop();
        // Exactly one, so the close callback runs neither twice nor not at all.
        QCOMPARE(g_events.count(QStringLiteral("login closed")), 1);
        QVERIFY(!m_registry->isRegistered<LoginController>());
        m_router->pop(); // nothing below "/splash": ignored
        QCOMPARE(m_router->currentPath(), route::splash);
    }

    void unknownRouteChangesNothing() {
        m_router->offAll(route::home);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, m_router->offAll(QStringLiteral("/nowhere")));
        // The throw must come before the old routes are removed; otherwise the stack would be
        // empty or changed here.
        QCOMPARE(m_router->stack(), QStringList{route::home});
    }
};

QTEST_MAIN(TestRegistryRouter)
#include "tst_registry_router.moc"
