/*
 * Navigates through a small route table and judges the registry and router by what gets created,
 * kept and destroyed. A route's binding registers a lazy controller, its view looks that
 * controller up and so creates it, and leaving the route disposes of it. Controllers and services
 * append to a shared event list, which the tests compare in order. Registry, widget host and
 * router are rebuilt around every test, so no navigation carries over.
 */
#include "framework/Controller.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"

#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

using namespace kalvory;

namespace {

// Records the lifecycle of every instance, so tests can see what was created and closed.
QStringList g_events;

struct Service {
    // The parameter hides the member and has already been moved from when the body runs, so the
    // event has to read `this->name`.
    explicit Service(QString name) : name(std::move(name)) { g_events << QStringLiteral("new ") + this->name; }
    ~Service() { g_events << QStringLiteral("delete ") + name; }
    QString name;
};

class CartController final : public Controller {
public:
    CartController() { g_events << QStringLiteral("cart created"); }
    void onInit() override { g_events << QStringLiteral("cart init"); }
    void onReady() override { g_events << QStringLiteral("cart ready"); }
    void onClose() override { g_events << QStringLiteral("cart closed"); }
    // A mark the tests set on one instance: finding 0 again after writing 3 proves that a new
    // controller was made.
    int lines = 0;
};

// Records nothing but its closing, so a test can count disposals without creation events in the
// way.
class LoginController final : public Controller {
public:
    void onClose() override { g_events << QStringLiteral("login closed"); }
};

} // namespace

class TestRegistryRouter : public QObject {
    Q_OBJECT

    ServiceRegistry* m_registry = nullptr;
    QStackedWidget* m_host = nullptr;
    Router* m_router = nullptr;

    // "/splash" and "/history" have neither binding nor view, so visiting them adds no events and
    // no controllers of their own.
    std::vector<RouteDefinition> routes() {
        auto homeBinding = [](ServiceRegistry& r) {
            // The factory runs at the first lookup, not at registration. It puts the service
            // before building the controller, hence "new api" ahead of "cart created". On a later
            // visit to "/home" it builds another service, which the registry drops in favour of
            // the one it holds.
            r.lazyPut<CartController>([&r] {
                r.put(std::make_unique<Service>(QStringLiteral("api")), ServiceRegistry::Lifetime::Service);
                return std::make_unique<CartController>();
            });
        };
        auto homeView = [](ServiceRegistry& r) -> QWidget* {
            // Called for its side effect: this lookup is what runs the lazy factory.
            r.find<CartController>();
            return new QLabel(QStringLiteral("home"));
        };
        auto loginBinding = [](ServiceRegistry& r) { r.lazyPut<LoginController>([] { return std::make_unique<LoginController>(); }); };
        auto loginView = [](ServiceRegistry& r) -> QWidget* {
            r.find<LoginController>();
            return new QLabel(QStringLiteral("login"));
        };
        return {
            {QStringLiteral("/splash"), {}, {}},
            {QStringLiteral("/home"), homeBinding, homeView},
            {QStringLiteral("/login"), loginBinding, loginView},
            {QStringLiteral("/history"), {}, {}},
        };
    }

private Q_SLOTS:
    void init() {
        // Tearing down the previous test's registry can append "delete" events, so the list is
        // emptied before anything new is built.
        g_events.clear();
        m_registry = new ServiceRegistry;
        m_host = new QStackedWidget;
        m_router = new Router(*m_registry, *m_host, routes());
    }
    void cleanup() {
        // The router was built on references to the other two objects, so it goes first.
        delete m_router;
        delete m_host;
        delete m_registry;
    }

    void firstRegistrationIsKept() {
        auto* first = m_registry->put(std::make_unique<Service>(QStringLiteral("first")), ServiceRegistry::Lifetime::Permanent);
        // The second service is fully constructed before `put` can refuse it, which is why "new
        // second" is followed by "delete second". The caller gets the pointer to the first.
        auto* kept = m_registry->put(std::make_unique<Service>(QStringLiteral("second")), ServiceRegistry::Lifetime::Permanent);
        QCOMPARE(kept, first);
        QCOMPARE(m_registry->find<Service>()->name, QStringLiteral("first"));
        QCOMPARE(g_events, (QStringList{QStringLiteral("new first"), QStringLiteral("new second"), QStringLiteral("delete second")}));
    }

    void lookupOfUnregisteredTypeThrows() {
        QVERIFY_THROWS_EXCEPTION(ServiceRegistry::NotRegistered, m_registry->find<Service>());
        QCOMPARE(m_registry->tryFind<Service>(), nullptr);
    }

    void lazyControllerIsCreatedAtFirstLookupAndReadyAfterTheFrame() {
        m_router->offAll(QStringLiteral("/home"));
        // The exact comparison also shows that "cart ready" has not happened yet; it arrives once
        // QTRY_VERIFY lets the event loop run.
        QCOMPARE(g_events, (QStringList{QStringLiteral("new api"), QStringLiteral("cart created"), QStringLiteral("cart init")}));
        QTRY_VERIFY(g_events.contains(QStringLiteral("cart ready")));
    }

    void replaceAllDisposesRouteControllersButNotServices() {
        m_router->offAll(QStringLiteral("/home"));
        auto* cart = m_registry->find<CartController>();
        // After the next `offAll`, `cart` points to a disposed controller and must not be used,
        // while `api` is still good and is compared by address below.
        auto* api = m_registry->find<Service>();
        cart->lines = 3;
        m_router->offAll(QStringLiteral("/splash"));
        QVERIFY(g_events.contains(QStringLiteral("cart closed")));
        QVERIFY(!m_registry->isRegistered<CartController>());
        QVERIFY(m_registry->isCreated<Service>());

        g_events.clear();
        m_router->offAll(QStringLiteral("/home"));
        QCOMPARE(m_registry->find<CartController>()->lines, 0); // a fresh controller, empty cart
        QCOMPARE(m_registry->find<Service>(), api); // the factory's new client was dropped, the first stays
        QCOMPARE(m_router->stack(), QStringList{QStringLiteral("/home")});
    }

    void secondPushOfARouteSharesItsControllerAndPopKeepsIt() {
        m_router->offAll(QStringLiteral("/home"));
        auto* cart = m_registry->find<CartController>();
        (void)m_router->push(QStringLiteral("/history"));
        bool popped = false;
        QVariant result;
        auto openForEditing = [&]() -> QCoro::Task<void> { // kept alive: the coroutine uses its captures
            result = co_await m_router->push(QStringLiteral("/home"));
            popped = true;
        };
        // A QCoro task starts at once and runs to its first suspension, so the push has already
        // taken place when this line is done.
        auto editing = openForEditing();
        QCOMPARE(m_registry->find<CartController>(), cart);
        QCOMPARE(m_router->stack(), (QStringList{QStringLiteral("/home"), QStringLiteral("/history"), QStringLiteral("/home")}));
        // The value given to `pop` becomes the result of the awaited push. The cart belongs to the
        // lower "/home" entry, so removing the upper one leaves it open.
        m_router->pop(true);
        QTRY_VERIFY(popped);
        QCOMPARE(result, QVariant(true));
        QVERIFY(!g_events.contains(QStringLiteral("cart closed")));
        QCOMPARE(m_registry->find<CartController>(), cart);
        QCOMPARE(m_router->currentPath(), QStringLiteral("/history"));
    }

    void poppingTheRouteThatCreatedAControllerClosesIt() {
        m_router->offAll(QStringLiteral("/splash"));
        (void)m_router->push(QStringLiteral("/login"));
        QVERIFY(m_registry->isCreated<LoginController>());
        m_router->pop();
        QCOMPARE(g_events.count(QStringLiteral("login closed")), 1);
        QVERIFY(!m_registry->isRegistered<LoginController>());
        m_router->pop(); // nothing below "/splash": ignored
        QCOMPARE(m_router->currentPath(), QStringLiteral("/splash"));
    }

    void unknownRouteChangesNothing() {
        m_router->offAll(QStringLiteral("/home"));
        // The path is rejected before the stack is touched, so the old "/home" entry survives the
        // failed call.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, m_router->offAll(QStringLiteral("/nowhere")));
        QCOMPARE(m_router->stack(), QStringList{QStringLiteral("/home")});
    }
};

// The host and the views are widgets, which need a QApplication; the GUI-less main would not
// provide one.
QTEST_MAIN(TestRegistryRouter)
#include "tst_registry_router.moc"
