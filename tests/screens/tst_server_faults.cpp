// Every way the demo server can misbehave, against the sign-in and each of the six syncs: the
// cashier is always told, nothing stored changes, no busy flag is left set, and the next try
// against a well-behaved server goes through.

#include "ScreenFixture.h"

#include "net/AuthService.h"
#include "net/CommonService.h"
#include "screens/login/LoginController.h"
#include "screens/sync/OfflineSyncingController.h"
#include "support/RunTask.h"

#include <QLabel>
#include <QStandardPaths>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;
using Kind = OfflineSyncingController::Kind;

namespace {

// Shares a column with the Kind values cast to int, so it must differ from each of them.
constexpr int kLogin = -1; // the target column: a sync kind, or the sign-in
// Must stay below the 1200 ms of the delay mode, or that fault would turn into a slow success.
// Normal answers have to fit within it too.
constexpr std::chrono::milliseconds kTimeLimit{300};

// One thing to break: the endpoint that gets the fault and how the failure shows. failure is null
// for the sign-in, which checkSignIn recognises by its notice title instead.
struct Target {
    int id;
    const char* name;
    const char* endpoint;
    const char* failure; // the kind's failure notice
};

// The failure texts are compared as the start of the notice's message, so spacing counts,
// including the space that ends the last one.
const Target kTargets[] = {
    {kLogin, "sign-in", "login", nullptr},
    {int(Kind::Permissions), "permissions", "get-user-types", "Failed to sync permissions"},
    {int(Kind::Ledgers), "ledgers", "get-shops", "Failed to sync ledgers"},
    {int(Kind::Products), "products", "get-offline-products", "Failed to sync products"},
    {int(Kind::PaymentMethods), "payment methods", "get-payment-methods", "Failed to sync payment methods"},
    {int(Kind::Company), "company details", "get-company-details", "Failed to sync company details"},
    {int(Kind::InvoiceNumber), "invoice number", "get-invoice-number", "Failed to sync invoice number "},
};

// Each fault mode of the demo server, as the rest of a rule after its endpoint.
struct Mode {
    const char* name;
    const char* rule;
};

// The rules are pieces of JSON without braces. The raw body is JSON inside a JSON string, hence
// the double escaping; it reads {"status":true,"msg":"","data":null}, a success that brings no
// data.
const Mode kModes[] = {
    {"delay past the time limit", R"("mode":"delay","delay_ms":1200)"},
    {"status-false", R"("mode":"status-false","msg":"Server says no")"},
    {"refuse", R"("mode":"refuse","http_status":503)"},
    {"html", R"("mode":"html")"},
    {"malformed", R"("mode":"malformed")"},
    {"drop", R"("mode":"drop")"},
    {"raw: data null", "\"mode\":\"raw\",\"http_status\":200,"
                       "\"body\":\"{\\\"status\\\":true,\\\"msg\\\":\\\"\\\",\\\"data\\\":null}\""},
};

// What the sync screen's data looks like, to see that a failure changed none of it.
struct Snapshot {
    // Products are compared by id and order only, with -1 for one without an id; the ledgers below
    // are compared whole.
    std::vector<std::int64_t> products;
    std::vector<Ledger> shops;
    std::vector<Ledger> methods;
    std::optional<Company> company;
    std::optional<User> user;
    std::optional<std::int64_t> invoiceSequence;

    // Reads from two places: the invoice sequence comes from the database, the rest from the
    // settings store.
    static Snapshot of(ScreenFixture& f) {
        Snapshot s;
        for (const auto& p : f.storage->offlineProducts()) {
            s.products.push_back(p->id.value_or(-1));
        }
        s.shops = f.storage->offlineShops();
        s.methods = f.storage->offlinePaymentMethods();
        s.company = f.storage->offlineCompanyDetails();
        s.user = f.storage->user();
        s.invoiceSequence = f.database->getInvoiceSequence();
        return s;
    }
    // Compares member by member, so a field added above is covered without a change here, as long
    // as its type can be compared.
    bool operator==(const Snapshot&) const = default;
};

} // namespace

// The helpers stay outside the slots section, so Qt Test does not run them as tests of their own.
class TestServerFaults : public QObject {
    Q_OBJECT

    static LoginController* fillLogin(ScreenFixture& f) {
        // The login route is opened before its controller is looked up in the registry.
        f.router->offAll(route::login);
        auto* login = f.registry.find<LoginController>();
        f.registry.find<AuthService>()->setTimeLimit(kTimeLimit);
        login->emailController.setText(QStringLiteral("cashier@kalvory.demo"));
        login->passwordController.setText(QStringLiteral("cashier123"));
        return login;
    }

    // Fails one sign-in, then repeats it without the fault. The wording depends on the fault, so
    // only the title and a non-empty message are checked.
    static void checkSignIn(ScreenFixture& f, const QString& rule) {
        f.erp.addFault(rule.toStdString());
        auto* login = fillLogin(f);
        runTask(login->login());
        QCOMPARE(f.notifier->notices.size(), size_t(1));
        QCOMPARE(f.notifier->notices[0].title, QStringLiteral("Login Failed"));
        QVERIFY(!f.notifier->notices[0].message.isEmpty());
        QVERIFY(!login->isLoading());
        QVERIFY(!f.storage->hasUser());
        QCOMPARE(f.router->currentPath(), route::login);

        // Nothing is filled in again: the second try uses the same controller and the texts it
        // still holds.
        f.erp.server().clearFaults();
        runTask(login->login());
        QCOMPARE(f.router->currentPath(), route::home);
        QVERIFY(!f.storage->accessToken().isEmpty());
    }

    // Works in three steps: sign in and sync everything without a fault, repeat one sync with the
    // fault, then repeat it without. The rule is added only after the first step, which would
    // otherwise fail.
    static void checkSync(ScreenFixture& f, const Target& target, const QString& rule) {
        auto* login = fillLogin(f);
        runTask(login->login());
        QVERIFY(f.storage->hasUser());
        f.router->offAll(route::offlineSyncing);
        auto* sync = f.registry.find<OfflineSyncingController>();
        // The syncs go through CommonService, which has its own limit apart from the one fillLogin
        // sets on AuthService.
        f.registry.find<CommonService>()->setTimeLimit(kTimeLimit);
        // Fills the store first: with nothing in it, an unchanged snapshot would prove little.
        runTask(sync->getAll());
        QCOMPARE(f.notifier->errorCount(), 0);
        f.notifier->notices.clear();
        f.database->setInvoiceSequence(4242); // what the sync would change, if anything
        // Taken after the sequence is set, so 4242 is among the values that must survive.
        const Snapshot before = Snapshot::of(f);

        f.erp.addFault(rule.toStdString());
        const Kind kind = Kind(target.id);
        runTask(sync->sync(kind));

        const QStringList notices = f.noticeTexts();
        // One other notice may come before the failure, which has to be the last.
        QVERIFY2(!notices.isEmpty() && notices.size() <= 2, qPrintable(notices.join(QLatin1Char('\n'))));
        QVERIFY2(notices.last().startsWith(QStringLiteral("E|Error|") + QLatin1String(target.failure)),
                 qPrintable(notices.last()));
        QVERIFY(Snapshot::of(f) == before);
        QVERIFY(!sync->isSyncing(kind));
        // Failed and synced are separate states, and both hold here: the last try went wrong, but
        // the earlier data remains.
        QVERIFY(sync->hasFailed(kind));
        QVERIFY(sync->isSynced(kind)); // what was there before is still there

        f.erp.server().clearFaults();
        f.notifier->notices.clear();
        runTask(sync->sync(kind));
        QCOMPARE(f.notifier->errorCount(), 0);
        QVERIFY(!sync->hasFailed(kind));
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Crosses 7 targets with 7 modes, giving 49 rows.
    void everyFaultIsReported_data() {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("rule");
        for (const Target& target : kTargets) {
            for (const Mode& mode : kModes) {
                // Products fail on the second page, after the first one arrived.
                const QString after = target.id == int(Kind::Products) ? QStringLiteral(R"("after":1,)") : QString();
                // Products with the html mode give
                // {"endpoint":"get-offline-products","after":1,"mode":"html"}. The "after" piece
                // brings its own comma, so the JSON stays valid when it is empty.
                QTest::addRow("%s, %s", target.name, mode.name)
                    << target.id
                    << QStringLiteral(R"({"endpoint":"%1",%2%3})")
                           .arg(QLatin1String(target.endpoint), after, QLatin1String(mode.rule));
            }
        }
    }

    void everyFaultIsReported() {
        QFETCH(int, target);
        QFETCH(QString, rule);
        // A new fixture for each row, so no fault, notice or stored value carries over to the
        // next.
        ScreenFixture f({25, 10, 42});
        // The row holds only the id, so the endpoint's failure text is looked up again here. The
        // ids must be unique, or one row would run two checks.
        for (const Target& t : kTargets) {
            if (t.id != target) {
                continue;
            }
            if (target == kLogin) {
                checkSignIn(f, rule);
            } else {
                checkSync(f, t, rule);
            }
        }
    }
};

// Builds the application object and runs each row in turn; the moc include serves the class
// declared above.
QTEST_MAIN(TestServerFaults)
#include "tst_server_faults.moc"
