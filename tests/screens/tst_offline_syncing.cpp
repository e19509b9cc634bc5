#include "ScreenFixture.h"

#include "domain/json/JsonText.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "screens/sync/OfflineSyncingController.h"
#include "storage/CatalogueCache.h"
#include "storage/CatalogueGenerations.h"
#include "support/DamagedCatalogue.h"
#include "support/RunTask.h"
#include "support/SampleProducts.h"
#include "widgets/CustomSnackBar.h"
#include "widgets/Dimensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <future>
#include <memory>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;
using Kind = OfflineSyncingController::Kind;
namespace bj = boost::json;

namespace {

// 25 products in pages of 10: three pages.
DemoErpFixture::Options threePages() { return {25, 10, 42}; }

// A fault rule that answers `endpoint` (on the given page, if any) with a JSON text of our own.
std::string rawAnswer(const std::string& endpoint, const std::string& body, int page = 0,
                      const std::string& contentType = "application/json; charset=utf-8") {
    // The body travels as a JSON string inside the rule, so it may hold text that is malformed or
    // of the wrong shape without spoiling the rule itself. Count 0 is also what the rules use that
    // must hold through a whole SYNC ALL.
    bj::object rule{{"endpoint", endpoint},        {"mode", "raw"}, {"http_status", 200},
                    {"content_type", contentType}, {"body", body},  {"count", 0}};
    // Page 0 adds no match, so the rule then answers the endpoint whichever page is asked for.
    // Rows that need the same answer twice rely on this.
    if (page > 0) {
        rule["match"] = bj::object{{"page", page}};
    }
    return writeJson(rule);
}

// One page of the catalogue in the server's form; "last_page" only when given.
std::string productPage(const bj::array& products, const bj::value& nextPageUrl, const bj::value& lastPage = nullptr) {
    bj::object data{{"data", products}, {"next_page_url", nextPageUrl}};
    if (!lastPage.is_null()) {
        data["last_page"] = lastPage;
    }
    return writeJson(bj::object{{"status", true}, {"msg", ""}, {"data", data}});
}

// Parses the sample anew on each call, so a caller may change its product without affecting
// another test's.
bj::object plainProduct(std::int64_t id) {
    bj::object product = parseJson(plainProductJson()).as_object();
    product["id"] = id;
    return product;
}

} // namespace

class TestOfflineSyncing : public QObject {
    Q_OBJECT

    // Signs in through the real client and opens the sync screen.
    static OfflineSyncingController* open(ScreenFixture& f, bool signIn = true) {
        // With signIn false the screen opens with no stored user, which the permissions and badge
        // tests need.
        if (signIn) {
            AuthService auth(f.registry);
            auto call = auth.login(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123"));
            const ApiResult result = runTask(std::move(call));
            // QVERIFY leaves a function with a bare return and so does not fit here, where a
            // pointer is returned. A refused login is reported as null instead, and callers must
            // check the result before using it.
            if (result.failed()) {
                return nullptr;
            }
            // The user has to be stored before the screen opens and syncs start, because requests
            // carry that user's token and the permission sync does nothing without a user.
            auto store = f.storage->setUser(User::fromJson(result.body->at("data").as_object()));
            runTask(std::move(store));
        }
        // The controller is looked up only after the route has been entered. The registry keeps
        // hold of it, so callers get a borrowed pointer that must not outlive the fixture.
        f.router->offAll(route::offlineSyncing);
        return f.registry.find<OfflineSyncingController>();
    }

    // A stored catalogue of three products, 9000 to 9002, for a sync to replace.
    static void storeEarlierCatalogue(ScreenFixture& f) {
        std::vector<Product> earlier(3, Product::fromJson(parseJson(plainProductJson()).as_object()));
        for (std::int64_t i = 0; i < 3; ++i) {
            earlier[std::size_t(i)].id = 9000 + i;
        }
        f.storage->setOfflineProducts(earlier);
        f.storage->flush();
    }

    // Holds a worker at a hook until the test lets it go.
    struct WorkerLatch {
        std::atomic<bool> entered{false};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
    };

    // Reduces the catalogue to its ids, in stored order, so that two states can be compared with
    // ==. A product without an id shows up as -1 instead of being dropped, which keeps the length
    // honest.
    static std::vector<std::int64_t> productIds(ScreenFixture& f) {
        std::vector<std::int64_t> ids;
        for (const auto& p : f.storage->offlineProducts()) {
            ids.push_back(p->id.value_or(-1));
        }
        return ids;
    }

private Q_SLOTS:
    void initTestCase() {
        // Sends QStandardPaths to its test locations, away from the real settings of whoever runs
        // the tests.
        QStandardPaths::setTestModeEnabled(true);
        // Debug lines are switched on so that the search for the token in the captured log covers
        // them too, not just warnings.
        QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=true"));
    }

    void syncAllFillsTheStore() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        // Permissions are exempt because signing in has already stored a user, which may be enough
        // for that kind to count as synced. The other kinds must start out unsynced.
        for (int i = 0; i < OfflineSyncingController::kKinds; ++i) {
            QVERIFY(!sync->isSynced(Kind(i)) || Kind(i) == Kind::Permissions);
        }
        f.screenshot(QStringLiteral("sync-before"));

        std::vector<int> pages;
        // The signal may fire several times during one page, so a page is recorded only when it
        // differs from the last one recorded. Signals 1, 1, 2, 2, 3 give {1, 2, 3}, while a jump
        // back to an earlier page would still show. Page 0 means no page is being downloaded.
        connect(sync, &OfflineSyncingController::stateChanged, this, [&] {
            if (sync->isSyncingProducts() && sync->productsPage() > 0 &&
                (pages.empty() || pages.back() != sync->productsPage())) {
                pages.push_back(sync->productsPage());
            }
        });
        QSignalSpy refreshed(f.link, &SaleCounterLink::offlineDataRefreshRequested);
        // Taken before the sync, to show later that rewriting the user with fresh permissions does
        // not lose the token.
        const QString token = f.storage->accessToken();

        capturedLog().clear();
        const auto previous = qInstallMessageHandler(captureLog);
        runTask(sync->getAll());
        // Restored before the first check, because a failing QCOMPARE returns from the test at
        // once and would leave the capturing handler installed for the tests after it.
        qInstallMessageHandler(previous);

        // The order matters as well as the texts: the kinds are synced one after another in this
        // sequence, and each adds one notice.
        QCOMPARE(f.noticeTexts(), (QStringList{
                                      QStringLiteral("S|Success|Permissions Synced"),
                                      QStringLiteral("S|Success|Ledgers Synced"),
                                      QStringLiteral("S|Success|25 Products Synced"),
                                      QStringLiteral("S|Success|Payment Methods Synced"),
                                      QStringLiteral("S|Success|Company Details Synced"),
                                      QStringLiteral("S|Success|Invoice Number Synced"),
                                  }));
        for (int i = 0; i < OfflineSyncingController::kKinds; ++i) {
            QVERIFY(sync->isSynced(Kind(i)));
            QVERIFY(!sync->isSyncing(Kind(i)));
        }
        QVERIFY(!sync->isSyncingAll());
        QVERIFY(pages == (std::vector<int>{1, 2, 3}));
        // 25 products in pages of 10 arrive as 10, 10 and 5, so exactly three requests are due and
        // no fourth to find out that the list has ended.
        QCOMPARE(f.erp.server().requestCount("get-offline-products"), std::int64_t(3));
        QCOMPARE(refreshed.count(), 1); // once at the end, not once per kind
        QCOMPARE(f.storage->offlineProducts().size(), size_t(25));
        QVERIFY(!f.storage->offlineShops().empty());
        QVERIFY(!f.storage->offlinePaymentMethods().empty());
        QVERIFY(f.storage->offlineCompanyDetails());
        QCOMPARE(f.database->getInvoiceSequence().value_or(-1), std::int64_t(1001));
        QVERIFY(f.storage->user()->user_types);
        QCOMPARE(f.storage->accessToken(), token); // the permission sync kept the token

        // Every request carried the signed-in user's token, and the log never saw it.
        QCOMPARE(QString::fromStdString(f.erp.lastHeader("get-shops", "Authorization").value_or("")),
                 QStringLiteral("Bearer ") + token);
        // Without this check an empty log would let the loop below pass without having looked at a
        // line.
        QVERIFY(!capturedLog().isEmpty());
        for (const QString& line : capturedLog()) {
            QVERIFY2(!line.contains(token), qPrintable(line));
        }

        // The cards show it.
        auto* view = f.router->currentView();
        // These object names tie the test to the view: a card label that is renamed there must be
        // renamed here as well.
        for (const char* name : {"permissionsCardStatus", "ledgersCardStatus", "productsCardStatus",
                                 "paymentMethodsCardStatus", "companyCardStatus", "invoiceNumberCardStatus"}) {
            QCOMPARE(view->findChild<QLabel*>(QString::fromLatin1(name))->text(), QStringLiteral("Synced"));
        }
        f.screenshot(QStringLiteral("sync-after"));
    }

    // A failed kind shows its notices and leaves what was stored before.
    void failedKindKeepsTheStoredData_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("notices");

        const auto refused = [](const char* endpoint) {
            return QStringLiteral(R"({"endpoint":"%1","mode":"status-false","msg":"Server says no"})")
                .arg(QLatin1String(endpoint));
        };
        QTest::newRow("ledgers refused") << int(Kind::Ledgers) << refused("get-shops")
                                         << QStringList{QStringLiteral("E|Error|Server says no"),
                                                        QStringLiteral("E|Error|Failed to sync ledgers")};
        QTest::newRow("permissions refused") << int(Kind::Permissions) << refused("get-user-types")
                                             << QStringList{QStringLiteral("E|Error|Server says no"),
                                                            QStringLiteral("E|Error|Failed to sync permissions")};
        QTest::newRow("permissions refused without a word")
            << int(Kind::Permissions)
            << QString::fromStdString(rawAnswer("get-user-types", R"({"status":false,"data":null})"))
            << QStringList{QStringLiteral("E|Error|Something went wrong"),
                           QStringLiteral("E|Error|Failed to sync permissions")};
        // The ERP's error answers carry "message", not "msg".
        QTest::newRow("ledgers refused with a 4xx")
            << int(Kind::Ledgers)
            << QStringLiteral(
                   R"({"endpoint":"get-shops","mode":"refuse","http_status":422,"msg":"The given data was invalid."})")
            << QStringList{QStringLiteral("E|Error|The given data was invalid."),
                           QStringLiteral("E|Error|Failed to sync ledgers")};
        // Stored, they would give the counter a payment dialog without a mode to pay by.
        QTest::newRow("payment methods without ids")
            << int(Kind::PaymentMethods)
            << QString::fromStdString(
                   rawAnswer("get-payment-methods", R"({"status":true,"msg":"","data":[{"id":null,"name":"Cash"}]})"))
            << QStringList{QStringLiteral("E|Error|The server's payment methods have no ids; the stored ones were "
                                          "kept. Ask the ERP administrator to check the payment methods."),
                           QStringLiteral("E|Error|Failed to sync payment methods")};
        QTest::newRow("payment methods: html page")
            << int(Kind::PaymentMethods) << QStringLiteral(R"({"endpoint":"get-payment-methods","mode":"html"})")
            << QStringList{QStringLiteral("E|Error|Failed to sync payment methods")};
        QTest::newRow("company: connection dropped")
            << int(Kind::Company) << QStringLiteral(R"({"endpoint":"get-company-details","mode":"drop"})")
            << QStringList{QStringLiteral("E|Error|Failed to sync company details")};
        QTest::newRow("company: malformed error body")
            << int(Kind::Company)
            << QString::fromStdString(rawAnswer("get-company-details", R"({"errors":[{"code":5,"message":"x"}]})"))
                   .replace(QStringLiteral("\"http_status\":200"), QStringLiteral("\"http_status\":422"))
            << QStringList{QStringLiteral("E|Error|Failed to sync company details")};
        QTest::newRow("ledgers: a ledger of the wrong kind")
            << int(Kind::Ledgers)
            << QString::fromStdString(rawAnswer("get-shops", R"({"status":true,"msg":"","data":[{"id":"five"}]})"))
            << QStringList{QStringLiteral("E|Error|Failed to sync ledgers")};
        QTest::newRow("products: page 2 refused")
            << int(Kind::Products)
            << QStringLiteral(
                   R"({"endpoint":"get-offline-products","mode":"status-false","msg":"Page gone","match":{"page":2}})")
            << QStringList{QStringLiteral("E|Error|Page gone"), QStringLiteral("E|Error|Failed to sync products")};
        QTest::newRow("products: page 2 not JSON")
            << int(Kind::Products)
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"malformed","match":{"page":2}})")
            << QStringList{QStringLiteral("E|Error|Failed to sync products")};

        bj::object product = parseJson(plainProductJson()).as_object();
        product["gst"] = 18.0; // a rate must be a whole number
        const std::string page3 =
            writeJson(bj::object{{"status", true},
                                 {"msg", ""},
                                 {"data", bj::object{{"data", bj::array{product}}, {"next_page_url", nullptr}}}});
        QTest::newRow("products: \"gst\": 18.0 in page 3")
            << int(Kind::Products) << QString::fromStdString(rawAnswer("get-offline-products", page3, 3))
            << QStringList{QStringLiteral("E|Error|Failed to sync products")};
        QTest::newRow("products: page 3 data not a list")
            << int(Kind::Products)
            << QString::fromStdString(
                   rawAnswer("get-offline-products", R"({"status":true,"data":{"data":{},"next_page_url":null}})", 3))
            << QStringList{QStringLiteral("E|Error|Failed to sync products")};
        QTest::newRow("invoice number refused")
            << int(Kind::InvoiceNumber) << refused("get-invoice-number")
            << QStringList{
                   QStringLiteral("E|Error|Server says no"),
                   QStringLiteral("E|Error|Failed to sync invoice number The server refused get-invoice-number: "
                                  "Server says no")};
        QTest::newRow("invoice number blank")
            << int(Kind::InvoiceNumber)
            << QString::fromStdString(rawAnswer("get-invoice-number", R"({"status":true,"msg":"","data":"  "})"))
            << QStringList{QStringLiteral("E|Error|Invalid invoice number"),
                           QStringLiteral("E|Error|Failed to sync invoice number Invalid invoice number")};
        QTest::newRow("invoice number not whole")
            << int(Kind::InvoiceNumber)
            << QString::fromStdString(rawAnswer("get-invoice-number", R"({"status":true,"msg":"","data":"12a"})"))
            << QStringList{QStringLiteral("E|Error|Failed to sync invoice number Invalid invoice number")};
    }

    void failedKindKeepsTheStoredData() {
        QFETCH(int, kind);
        QFETCH(QString, fault);
        QFETCH(QStringList, notices);

        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        // A first, complete sync of everything.
        runTask(sync->getAll());
        // The comparisons below mean something only if this first sync filled everything, so any
        // error in it ends the row here.
        QCOMPARE(f.notifier->errorCount(), 0);
        f.notifier->notices.clear();
        // Copies of each stored kind, taken while the data is good. All of them are compared after
        // the failure, not just the kind that failed, so a sync that damages another kind's data
        // is caught too.
        const auto ids = productIds(f);
        const auto shops = f.storage->offlineShops();
        const auto methods = f.storage->offlinePaymentMethods();
        const auto company = f.storage->offlineCompanyDetails();
        const auto user = f.storage->user();
        // Differs from the 1001 that the demo server hands out, so a sequence overwritten by the
        // failed sync would be noticed.
        f.database->setInvoiceSequence(4242);

        // Added only now, since the complete sync above has to reach an undisturbed server.
        f.erp.addFault(fault.toStdString());
        runTask(sync->sync(Kind(kind)));

        QCOMPARE(f.noticeTexts(), notices);
        QVERIFY(!sync->isSyncing(Kind(kind)));
        // Still synced after a failure, because the earlier data is still stored and usable.
        QVERIFY(sync->isSynced(Kind(kind)));
        QVERIFY(productIds(f) == ids);
        QVERIFY(f.storage->offlineShops() == shops);
        QVERIFY(f.storage->offlinePaymentMethods() == methods);
        QVERIFY(f.storage->offlineCompanyDetails() == company);
        QVERIFY(f.storage->user() == user);
        QCOMPARE(f.database->getInvoiceSequence().value_or(-1), std::int64_t(4242));
        // The page counter must return to 0 even when the download broke off at page 2 or 3;
        // otherwise the screen would keep a page number with no download behind it.
        QCOMPARE(sync->productsPage(), 0);
    }

    // JSON without a charset in its Content-Type is UTF-8: names in Devanagari and the rupee sign
    // reach the catalogue as the server wrote them.
    void productNamesWithoutACharsetAreUtf8() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        // The name is spelled in UTF-8 bytes, so it does not depend on how the compiler reads the
        // source. The final "5" is a separate literal because a hex escape takes in every hex
        // digit that follows, and \xb9 followed directly by 5 would be read as one escape.
        const std::string name =
            "\xe0\xa4\xaa\xe0\xa4\xbe\xe0\xa4\xb0\xe0\xa4\xb2\xe0\xa5\x87-\xe0\xa4\x9c\xe0\xa5\x80 \xe2\x82\xb9"
            "5";
        bj::object product = plainProduct(77);
        product["name"] = name;
        // Leaves the charset out of the content type, unlike rawAnswer's default. The null next
        // page makes this single product the whole catalogue, hence the count of 1 below.
        f.erp.addFault(rawAnswer("get-offline-products", productPage({product}, nullptr), 1, "application/json"));
        runTask(sync->getProducts());

        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Success|1 Products Synced")});
        const auto products = f.storage->offlineProducts();
        QCOMPARE(products.size(), size_t(1));
        // The expected text is written as a UTF-16 literal, independent of the bytes above, so a
        // wrong decoding cannot cancel itself out.
        QCOMPARE(QString::fromStdString(products[0]->name.value_or("")), QStringLiteral(u"पारले-जी ₹5"));
    }

    // A server whose pages never end stops the download as failed; nothing is stored.
    void endlessProductPagesStop_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("pageLimit"); // 0: the default
        QTest::addColumn<int>("requests");

        const std::string again = "http://erp.test/api/get-offline-products?page=2";
        QTest::newRow("the same next page every time")
            << QString::fromStdString(
                   rawAnswer("get-offline-products", productPage({plainProduct(1)}, bj::value(again.c_str()))))
            << 0 << 2;
        QTest::newRow("an empty next page address every time")
            << QString::fromStdString(rawAnswer("get-offline-products", productPage({plainProduct(1)}, ""))) << 0 << 2;
        // Page 3, which page 1 announced, is asked for while page 2 is read; nothing after it.
        QTest::newRow("an empty page that names a next one")
            << QString::fromStdString(rawAnswer("get-offline-products", productPage({}, bj::value(again.c_str())), 2))
            << 0 << 3;
        // The demo catalogue has three pages; with a limit of two the third is never asked for.
        QTest::newRow("more pages than the limit") << QString() << 2 << 2;
        // The third page says there are three and still names a fourth: the fourth is not asked for.
        const std::string fourth = "http://erp.test/api/get-offline-products?page=4";
        QTest::newRow("more pages than the answer announces")
            << QString::fromStdString(
                   rawAnswer("get-offline-products", productPage({plainProduct(1)}, bj::value(fourth.c_str()), 3), 3))
            << 0 << 3;
    }

    void endlessProductPagesStop() {
        QFETCH(QString, fault);
        QFETCH(int, pageLimit);
        QFETCH(int, requests);

        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        // Fills the store while there is neither a fault nor a lowered limit. With a limit of 2
        // already set, this download of three pages would fail as well.
        runTask(sync->getProducts());
        const auto before = productIds(f);
        QCOMPARE(before.size(), size_t(25));
        f.notifier->notices.clear();

        if (!fault.isEmpty()) {
            f.erp.addFault(fault.toStdString());
        }
        if (pageLimit > 0) {
            sync->setProductPageLimit(pageLimit);
        }
        // The server counts from the start of the fixture, and the first download has already made
        // three requests. A total of 5 afterwards therefore means 2 for this one.
        const auto asked = f.erp.server().requestCount("get-offline-products");
        runTask(sync->getProducts());

        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("E|Error|Failed to sync products")});
        QCOMPARE(f.erp.server().requestCount("get-offline-products") - asked, std::int64_t(requests));
        QVERIFY(productIds(f) == before);
        QVERIFY(!sync->isSyncingProducts());
        // The kind is marked as failed although the earlier 25 products are still stored, and on
        // the card the failure takes precedence over the stored data.
        QVERIFY(sync->hasFailed(Kind::Products));
        QCOMPARE(f.router->currentView()->findChild<QLabel*>(QStringLiteral("productsCardStatus"))->text(),
                 QStringLiteral("Sync failed"));
        f.screenshot(QStringLiteral("sync-products-failed"));
    }

    // An empty product list replaces a stored catalogue only when the cashier says so; with
    // nothing stored there is nothing to ask.
    void emptyProductListAsksFirst_data() {
        QTest::addColumn<bool>("storedBefore");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<int>("productsAfter");
        // The cashier declines, so the sync ends as failed and the 25 products stay. Accepting, in
        // the next row, counts as a success with 0 products.
        QTest::newRow("kept") << true << false << 1 << QStringList{QStringLiteral("E|Error|Failed to sync products")}
                              << 25;
        QTest::newRow("removed") << true << true << 1 << QStringList{QStringLiteral("S|Success|0 Products Synced")}
                                 << 0;
        QTest::newRow("nothing stored") << false << false << 0
                                        << QStringList{QStringLiteral("S|Success|0 Products Synced")} << 0;
    }

    void emptyProductListAsksFirst() {
        QFETCH(bool, storedBefore);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        QFETCH(QStringList, notices);
        QFETCH(int, productsAfter);

        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        if (storedBefore) {
            runTask(sync->getProducts());
        }
        f.notifier->notices.clear();
        f.erp.addFault(rawAnswer("get-offline-products", productPage({}, nullptr)));
        // Set for every row, even the one in which no question is due. There the number of
        // confirmations shows that the answer was not asked for.
        f.dialogs->confirmAnswers = {answer};
        runTask(sync->getProducts());

        QCOMPARE(int(f.dialogs->confirmations.size()), questions);
        if (questions > 0) {
            QCOMPARE(f.dialogs->confirmations[0].title, QStringLiteral("No Products"));
            QCOMPARE(f.dialogs->confirmations[0].confirmLabel, QStringLiteral("Remove Products"));
        }
        QCOMPARE(f.noticeTexts(), notices);
        QCOMPARE(int(f.storage->offlineProducts().size()), productsAfter);
        // An empty catalogue does not count as synced, even when the notice reports success with 0
        // products.
        QCOMPARE(sync->productsSynced(), productsAfter > 0);
    }

    // The disk refuses what a sync downloaded (here: a folder where the key's file belongs). The
    // sync says so and fails, and what the running app shows is what a restart will find.
    void syncThatCannotBeSavedFails_data() {
        // The file column holds the storage key, which is also the file's base name. The invoice
        // number has no row because its sequence is kept in the database, not in a settings file.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("failure");
        QTest::newRow("permissions") << int(Kind::Permissions) << QStringLiteral("CURRENT_USER")
                                     << QStringLiteral("Failed to sync permissions");
        QTest::newRow("ledgers") << int(Kind::Ledgers) << QStringLiteral("OFFLINE_SHOPS")
                                 << QStringLiteral("Failed to sync ledgers");
        QTest::newRow("products") << int(Kind::Products) << QStringLiteral("OFFLINE_PRODUCTS")
                                  << QStringLiteral("Failed to sync products");
        QTest::newRow("payment methods") << int(Kind::PaymentMethods) << QStringLiteral("OFFLINE_PAYMENT_METHODS")
                                         << QStringLiteral("Failed to sync payment methods");
        QTest::newRow("company") << int(Kind::Company) << QStringLiteral("OFFLINE_COMPANY_DETAILS")
                                 << QStringLiteral("Failed to sync company details");
    }

    void syncThatCannotBeSavedFails() {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(QString, failure);

        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        const QString settings = f.dir.filePath(QStringLiteral("settings"));
        // The catalogue lives in its own cache file beside the settings files.
        // A sync writes the catalogue as a new generation of its own: that is the file blocked.
        const QString path =
            Kind(kind) == Kind::Products
                ? CatalogueGenerations(settings + QLatin1Char('/') + file + QStringLiteral(".cache")).next()
                : settings + QLatin1Char('/') + file + QStringLiteral(".json");
        if (Kind(kind) == Kind::Permissions) {
            // The user is on disk already: take the file away under the running app.
            f.storage->flush();
            QVERIFY(QFile::remove(path));
        }
        QVERIFY(QDir().mkpath(path));
        runTask(sync->sync(Kind(kind)));

        const QStringList notices = f.noticeTexts();
        QCOMPARE(notices.size(), 2);
        QVERIFY2(notices[0].startsWith(QStringLiteral("E|Error|Could not save on this computer: ")),
                 qPrintable(notices[0]));
        QCOMPARE(notices[1], QStringLiteral("E|Error|") + failure);
        QVERIFY(!sync->isSynced(Kind(kind)));
        QVERIFY(sync->hasFailed(Kind(kind)));
        auto* view = f.router->currentView();
        const auto cards = view->findChildren<QLabel*>();
        bool shown = false;
        for (const QLabel* label : cards) {
            shown = shown || (label->objectName().endsWith(QStringLiteral("CardStatus")) &&
                              label->text() == QStringLiteral("Sync failed"));
        }
        QVERIFY(shown);

        // What a restart finds: nothing of it, as the screen says.
        f.storage->flush();
        LocalStorageService restarted(std::make_unique<KeyValueStore>(settings), std::make_unique<MemoryTokenVault>());
        restarted.open();
        QCOMPARE(restarted.store().hasData(file), f.storage->store().hasData(file));
        QVERIFY(!f.storage->store().hasData(file));
    }

    // Every notice of a SYNC ALL without a network reaches the screen, one after another, in the
    // real notice widget.
    void syncAllOfflineShowsEveryNotice() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        // The star matches every endpoint, login included, so the rule has to come after open().
        f.erp.addFault(R"({"endpoint":"*","mode":"drop","count":0})");
        f.host.show();
        // Asks the host for its size through a function each time, so the measurements follow the
        // window if it is resized.
        Dimensions dimensions([&f] { return f.host.size(); });
        CustomSnackBar notices(f.host, dimensions);
        QStringList shown;
        connect(&notices, &CustomSnackBar::noticeShown, this, [&shown](const QString& title, const QString& message) {
            shown << title + QLatin1Char('|') + message;
        });
        CommonService common(f.registry);
        // Built by hand beside the screen's own controller, so that the notices go to the real
        // widget instead of the fixture's recorder. Database, storage and dialogs are still the
        // fixture's.
        OfflineSyncingController controller(common, *f.database, *f.storage, notices, *f.dialogs, f.registry,
                                            QString());
        runTask(controller.getAll());

        f.screenshot(QStringLiteral("sync-notices-stacked"));
        // The sync is over long before the last notice appears, as each waits for the one ahead of
        // it. The timeout allows the full display time of an error for each of the six.
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 6, 6 * CustomSnackBar::kErrorMs);
        QCOMPARE(shown.mid(0, 5), (QStringList{
                                      QStringLiteral("Error|Failed to sync permissions"),
                                      QStringLiteral("Error|Failed to sync ledgers"),
                                      QStringLiteral("Error|Failed to sync products"),
                                      QStringLiteral("Error|Failed to sync payment methods"),
                                      QStringLiteral("Error|Failed to sync company details"),
                                  }));
        // The invoice notice ends with the cause of the failure, so only its fixed beginning is
        // compared.
        QVERIFY(shown[5].startsWith(QStringLiteral("Error|Failed to sync invoice number ")));
    }

    void syncAllWithoutAServer() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        f.erp.addFault(R"({"endpoint":"*","mode":"drop","count":0})");
        QSignalSpy refreshed(f.link, &SaleCounterLink::offlineDataRefreshRequested);
        runTask(sync->getAll());
        const QStringList notices = f.noticeTexts();
        QCOMPARE(notices.mid(0, 5), (QStringList{
                                        QStringLiteral("E|Error|Failed to sync permissions"),
                                        QStringLiteral("E|Error|Failed to sync ledgers"),
                                        QStringLiteral("E|Error|Failed to sync products"),
                                        QStringLiteral("E|Error|Failed to sync payment methods"),
                                        QStringLiteral("E|Error|Failed to sync company details"),
                                    }));
        QCOMPARE(notices.size(), 6);
        QVERIFY(f.noticeTexts().value(5).startsWith(QStringLiteral("E|Error|Failed to sync invoice number ")));
        // The refresh is requested once at the end even when all six kinds have failed, the same
        // as after a full success.
        QCOMPARE(refreshed.count(), 1);
        QVERIFY(!sync->isSyncingAll());
        auto* button = f.router->currentView()->findChild<QPushButton*>(QStringLiteral("syncAllButton"));
        QVERIFY(button->isEnabled());
        QCOMPARE(button->accessibleName(), QStringLiteral("SYNC ALL"));
        // There was no earlier sync in this test, so anything found here would have been stored by
        // a failed one.
        QVERIFY(f.storage->offlineProducts().empty());
        QVERIFY(!f.database->hasInvoiceSequence());
    }

    // A sign-in the server no longer accepts stops SYNC ALL at its first request and asks for a
    // new sign-in; nothing stored changes and no "Something went wrong" is shown.
    void refusedSignInAsksToSignInAgain() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        runTask(sync->getAll());
        f.notifier->notices.clear();
        const auto shops = f.storage->offlineShops();
        const auto user = f.storage->user();
        f.erp.revokeSignIns();

        runTask(sync->getAll());

        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral(
                                      "E|Sign In Again|The server no longer accepts this sign-in (it said: "
                                      "Unauthenticated.). Please sign in again; the stored sales stay on this PC.")});
        QCOMPARE(f.router->stack(), QStringList{route::login});
        QCOMPARE(f.erp.server().requestCount("get-shops"), 1); // the first SYNC ALL's only
        QVERIFY(f.storage->offlineShops() == shops);
        QVERIFY(f.storage->hasUser());
        QVERIFY(f.storage->accessToken().isEmpty());
        QCOMPARE(f.storage->user()->name, user->name);
    }

    void storedInvoiceKeepsTheSequence() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        // Sale 7 is stored and the sequence stands at 8. Taking a new number from the server now
        // could clash with the stored sale, so the sync has to refuse.
        f.database->setInvoiceSequence(8);
        f.database->saveSale(QStringLiteral("7"), {});
        QSignalSpy refreshed(f.link, &SaleCounterLink::offlineDataRefreshRequested);
        runTask(sync->getInvoiceNumber());
        QCOMPARE(f.noticeTexts(),
                 QStringList{QStringLiteral("E|Error|Offline sale already exists. Invoice number is already in use.")});
        // The refusal comes before any request is sent. The sequence stays at 8 and still counts
        // as synced, and the refresh is requested all the same.
        QCOMPARE(f.erp.server().requestCount("get-invoice-number"), std::int64_t(0));
        QCOMPARE(f.database->getInvoiceSequence().value_or(-1), std::int64_t(8));
        QVERIFY(sync->invoiceNumberSynced());
        QCOMPARE(refreshed.count(), 1);
    }

    // Invoices 1042 to 1044 were numbered here, uploaded and deleted. The server's number never
    // takes the sequence back over them: a lower one is refused with words for the ERP's
    // administrator, a higher one is taken.
    void theSequenceNeverGoesBackOverIssuedNumbers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("sequenceBefore"); // 0: as the three invoices left it
        QTest::addColumn<qint64>("sequenceAfter");
        QTest::addColumn<QStringList>("notices");
        const QStringList kept{QStringLiteral(
            "E|Invoice number kept|The server's next invoice number is 1042, but this computer has already issued "
            "invoice numbers up to 1044. It goes on from 1045 so that no number is used twice. Ask your ERP "
            "administrator to set the next invoice number for this counter on the server to 1045 or higher.")};
        const QStringList synced{QStringLiteral("S|Success|Invoice Number Synced")};
        QTest::newRow("server answers an issued number") << u"1042"_qs << qint64(0) << qint64(1045) << kept;
        QTest::newRow("sequence already rewound") << u"1042"_qs << qint64(1040) << qint64(1045) << kept;
        QTest::newRow("our sequence ahead of both")
            << u"1042"_qs << qint64(1200) << qint64(1200)
            << QStringList{QString(kept.first()).replace(u"1045"_qs, u"1200"_qs)};
        QTest::newRow("server answers the last issued")
            << u"\"1044\""_qs << qint64(0) << qint64(1045)
            << QStringList{QString(kept.first()).replace(u"is 1042"_qs, u"is 1044"_qs)};
        QTest::newRow("server answers the next one") << u"1045"_qs << qint64(0) << qint64(1045) << synced;
        QTest::newRow("server moved on") << u"2000"_qs << qint64(1200) << qint64(2000) << synced;
    }
    void theSequenceNeverGoesBackOverIssuedNumbers() {
        QFETCH(QString, answer);
        QFETCH(qint64, sequenceBefore);
        QFETCH(qint64, sequenceAfter);
        QFETCH(QStringList, notices);
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        f.database->setInvoiceSequence(1042);
        for (int i = 0; i < 3; ++i) {
            const QString number = QString::number(*f.database->getInvoiceSequence());
            const auto id = f.database->saveSaleAndAdvanceSequence(number, {.grandTotal = 10, .payments = {{1, 10.0}}});
            f.database->deleteSale(id); // accepted by the server
        }
        if (sequenceBefore) {
            f.database->setInvoiceSequence(sequenceBefore);
        }
        f.erp.addFault(
            rawAnswer("get-invoice-number", R"({"status":true,"msg":"","data":)" + answer.toStdString() + "}"));

        runTask(sync->getInvoiceNumber());
        QCOMPARE(f.noticeTexts(), notices);
        QCOMPARE(f.database->getInvoiceSequence().value_or(-1), std::int64_t(sequenceAfter));
        QVERIFY(sync->invoiceNumberSynced());
        QVERIFY(!sync->hasFailed(Kind::InvoiceNumber));
    }

    // "Synced" for the catalogue means the counter can load it: a stored catalogue that does not
    // load says on its card that it must be synced again, and a new sync puts it right.
    void aCatalogueThatDoesNotLoadMustBeSyncedAgain_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("a damaged record") << u"record"_qs;
        QTest::newRow("cut short") << u"short"_qs;
        QTest::newRow("another record layout") << u"layout"_qs;
        QTest::newRow("not a catalogue cache") << u"foreign"_qs;
    }
    void aCatalogueThatDoesNotLoadMustBeSyncedAgain() {
        QFETCH(QString, how);
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        runTask(sync->getProducts());
        QVERIFY(sync->productsSynced());
        QVERIFY(spoilCatalogue(f.storage->offlineProductsPath(), how));

        sync = open(f, false); // the screen opened again
        const auto card = [&] {
            return f.router->currentView()->findChild<QLabel*>(QStringLiteral("productsCardStatus"))->text();
        };
        // A damaged record shows once the records were read through (on a worker).
        QTRY_VERIFY(!sync->productsSynced());
        QVERIFY2(!sync->catalogueProblem().isEmpty(), qPrintable(how));
        QCOMPARE(card(), QStringLiteral("Sync again: the stored catalogue cannot be read"));

        runTask(sync->getProducts());
        QVERIFY(sync->productsSynced());
        QCOMPARE(card(), QStringLiteral("Synced"));
        QCOMPARE(f.storage->offlineProducts().size(), std::size_t(25));
    }

    void permissionsWithoutAUserSayNothing() {
        ScreenFixture f(threePages());
        auto* sync = open(f, false);
        QVERIFY(sync);
        // With no user there is nothing to refresh, so the task ends without a request, a notice
        // or a change of state.
        runTask(sync->getPermissions());
        QVERIFY(f.noticeTexts().isEmpty());
        QVERIFY(!sync->permissionsSynced());
        QVERIFY(!f.storage->hasUser());
        QCOMPARE(f.erp.server().requestCount("get-user-types"), std::int64_t(0));
    }

    void secondProductDownloadIsRefused() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        // Holds back each page by 300 ms, long enough to observe the busy state and to start a
        // second download in the middle of the first.
        f.erp.addFault(R"({"endpoint":"get-offline-products","mode":"delay","delay_ms":300,"count":0})");
        // The task begins running when it is called, not when it is waited for, which is why the
        // busy flag can be checked on the next line. It is kept in a variable so that it can be
        // finished later.
        auto first = sync->getProducts();
        QVERIFY(sync->isSyncingProducts());
        runTask(sync->getProducts()); // returns at once
        QTRY_COMPARE(sync->productsPage(), 2);
        // While page 2 is on its way only page 1 has been counted, hence 10 products beside page
        // number 2.
        QCOMPARE(f.router->currentView()->findChild<QLabel*>(QStringLiteral("productsCardStatus"))->text(),
                 QStringLiteral("Syncing... page 2 (10 products)"));
        f.screenshot(QStringLiteral("sync-busy"));
        runTask(std::move(first));
        // Three requests are what one download needs, so the second call sent none, and it added
        // no notice either.
        QCOMPARE(f.erp.server().requestCount("get-offline-products"), std::int64_t(3));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Success|25 Products Synced")});
    }

    // The next page is asked for while one is read, yet the pages are stored in the server's order,
    // each once, and nothing beyond the last page the server announced is asked for.
    void pagesAreStoredInOrder() {
        ScreenFixture f({60, 5, 42}); // twelve pages
        auto* sync = open(f);
        QVERIFY(sync);
        CommonService api(*f.storage, f.erp.baseUrl());
        std::vector<std::int64_t> expected;
        for (int page = 1; page <= 12; ++page) {
            auto call = api.getProductsPaginated(page);
            for (const auto& product : runTask(std::move(call)).products) {
                expected.push_back(product->id.value_or(-1));
            }
        }
        QCOMPARE(expected.size(), std::size_t(60));
        const auto asked = f.erp.server().requestCount("get-offline-products");
        runTask(sync->getProducts());
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Success|60 Products Synced")});
        QVERIFY(productIds(f) == expected);
        QCOMPARE(f.erp.server().requestCount("get-offline-products") - asked, std::int64_t(12));
    }

    // A page that fails while the next one is already asked for ends the download at once: the
    // page asked ahead is stopped rather than waited for, the failure is the failed page's own, and
    // the catalogue stored before stays.
    void failureWhileTheNextPageDownloads_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("notices");
        bj::object wrong = parseJson(plainProductJson()).as_object();
        wrong["barcode"] = 12345; // a text expected
        QTest::newRow("page 2: a product of the wrong kind")
            << QString::fromStdString(
                   rawAnswer("get-offline-products", productPage(bj::array{plainProduct(1), wrong}, "3", 5), 2))
            << QStringList{QStringLiteral("E|Error|Failed to sync products")};
        QTest::newRow("page 2: refused")
            << QStringLiteral(
                   R"({"endpoint":"get-offline-products","mode":"status-false","msg":"Busy","match":{"page":2}})")
            << QStringList{QStringLiteral("E|Error|Busy"), QStringLiteral("E|Error|Failed to sync products")};
        QTest::newRow("page 2: not JSON")
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"malformed","match":{"page":2}})")
            << QStringList{QStringLiteral("E|Error|Failed to sync products")};
    }

    void failureWhileTheNextPageDownloads() {
        QFETCH(QString, fault);
        QFETCH(QStringList, notices);
        ScreenFixture f({25, 5, 42}); // five pages
        auto* sync = open(f);
        QVERIFY(sync);
        runTask(sync->getProducts());
        const auto before = productIds(f);
        QCOMPARE(before.size(), std::size_t(25));
        f.notifier->notices.clear();

        f.erp.addFault(fault.toStdString());
        // Page 3 is held at the server long enough to be still on its way when page 2 fails.
        f.erp.addFault(R"({"endpoint":"get-offline-products","mode":"delay","delay_ms":3000,"match":{"page":3}})");
        const auto asked = f.erp.server().requestCount("get-offline-products");
        capturedLog().clear();
        const auto previous = qInstallMessageHandler(captureLog);
        runTask(sync->getProducts());
        qInstallMessageHandler(previous);

        QCOMPARE(f.noticeTexts(), notices);
        // Page 3 was asked for ahead and stopped (it may have been stopped before it left), not
        // answered: nothing after it was asked for.
        QVERIFY(f.erp.server().requestCount("get-offline-products") - asked <= 3);
        QVERIFY2(capturedLog().filter(QStringLiteral("Operation canceled")).size() == 1,
                 qPrintable(capturedLog().join(QLatin1Char('\n'))));
        QVERIFY(productIds(f) == before);
        QVERIFY(sync->productsSynced());
        QVERIFY(sync->hasFailed(Kind::Products));
        QVERIFY(!sync->isSyncingProducts());
    }

    // A download that breaks part-way leaves the cached catalogue file exactly as it was and no
    // half-written file beside it; the next complete download replaces it.
    void brokenDownloadLeavesTheCacheFile_data() {
        QTest::addColumn<QString>("fault");
        // With 5 products to a page, two pages or 10 products have already arrived when the
        // connection breaks.
        QTest::newRow("page 3 of 5: connection dropped")
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"drop","match":{"page":3}})");
        QTest::newRow("page 3 of 5: refused") << QStringLiteral(
            R"({"endpoint":"get-offline-products","mode":"status-false","msg":"Busy","match":{"page":3}})");
        QTest::newRow("page 5 of 5: not JSON")
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"malformed","match":{"page":5}})");
        // Read on the worker while page 4 downloads: the failure still ends the whole sync.
        bj::object wrong = parseJson(plainProductJson()).as_object();
        wrong["barcode"] = 12345; // a text expected
        // A good product stands before the wrong one, so the failure appears part-way through the
        // page.
        QTest::newRow("page 3 of 5: a product of the wrong kind") << QString::fromStdString(
            rawAnswer("get-offline-products", productPage(bj::array{parseJson(plainProductJson()), wrong}, "4"), 3));
    }

    void brokenDownloadLeavesTheCacheFile() {
        QFETCH(QString, fault);
        ScreenFixture f({25, 5, 42}); // five pages
        auto* sync = open(f);
        QVERIFY(sync);
        // The catalogue cached before: three products the server does not have.
        std::vector<Product> earlier(3, Product::fromJson(parseJson(plainProductJson()).as_object()));
        for (std::int64_t i = 0; i < 3; ++i) {
            earlier[std::size_t(i)].id = 9000 + i;
        }
        f.storage->setOfflineProducts(earlier);
        sync->refreshSyncStatuses();
        QVERIFY(sync->productsSynced());
        f.storage->flush(); // no settings file half-written while the folder is listed
        const QString path = f.storage->offlineProductsPath();
        const QDir folder = QFileInfo(path).dir();
        const QStringList files = folder.entryList(QDir::Files);
        const auto read = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = read();
        QVERIFY(!before.isEmpty());

        f.erp.addFault(fault.toStdString());
        runTask(sync->getProducts());
        QVERIFY(f.noticeTexts().contains(QStringLiteral("E|Error|Failed to sync products")));
        QCOMPARE(read(), before);
        f.storage->flush();
        QCOMPARE(folder.entryList(QDir::Files), files);
        QVERIFY(productIds(f) == (std::vector<std::int64_t>{9000, 9001, 9002}));
        QVERIFY(sync->productsSynced());

        f.erp.server().clearFaults();
        f.notifier->notices.clear();
        runTask(sync->getProducts());
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Success|25 Products Synced")});
        QCOMPARE(f.storage->offlineProducts().size(), std::size_t(25));
        f.storage->flush();
        // The same files, the catalogue now under the next generation's name and the old one gone.
        QStringList moved = files;
        moved.replaceInStrings(QFileInfo(path).fileName(), QFileInfo(f.storage->offlineProductsPath()).fileName());
        moved.sort();
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name), moved);
        QVERIFY(!QFile::exists(path));
    }

    // The downloaded catalogue is written out on a worker (held here in the middle of it): the
    // window keeps serving events and still has the stored catalogue meanwhile. Left then, the
    // screen goes without a crash and the stored catalogue stays whole; otherwise the new one
    // replaces it once written.
    void catalogueIsWrittenOutOffTheWindowThread_data() {
        QTest::addColumn<bool>("leave");
        QTest::newRow("the screen stays") << false;
        QTest::newRow("the screen is left") << true;
    }

    void catalogueIsWrittenOutOffTheWindowThread() {
        QFETCH(bool, leave);
        ScreenFixture f({25, 5, 42});
        QPointer<OfflineSyncingController> sync = open(f);
        QVERIFY(sync);
        storeEarlierCatalogue(f);
        const QDir folder = QFileInfo(f.storage->offlineProductsPath()).dir();
        // Every file but the catalogue's current generation, whose name a sync moves on.
        const auto otherFiles = [&] {
            QStringList files = folder.entryList(QDir::Files);
            files.removeOne(QFileInfo(f.storage->offlineProductsPath()).fileName());
            return files;
        };
        const QStringList files = otherFiles();

        const auto latch = std::make_shared<WorkerLatch>();
        sync->setBeforeCatalogueFinish([latch] {
            latch->entered = true;
            latch->released.wait();
        });
        auto task = sync->getProducts();
        QTRY_VERIFY(latch->entered.load());
        bool served = false;
        QTimer::singleShot(0, [&served] { served = true; });
        QTRY_VERIFY(served); // the worker is still held: the window thread is not waiting for it
        QVERIFY(sync->isSyncingProducts());
        QVERIFY(productIds(f) == (std::vector<std::int64_t>{9000, 9001, 9002}));
        if (leave) {
            f.router->offAll(route::login);
            QVERIFY(!sync);
        }
        latch->release.set_value();
        runTask(std::move(task));

        if (leave) {
            QVERIFY(productIds(f) == (std::vector<std::int64_t>{9000, 9001, 9002}));
        } else {
            QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Success|25 Products Synced")});
            QCOMPARE(f.storage->offlineProducts().size(), std::size_t(25));
            QVERIFY(sync->productsSynced());
            QVERIFY(!sync->isSyncingProducts());
        }
        f.storage->flush();
        QCOMPARE(otherFiles(), files); // nothing half-written (or old) left beside it
    }

    // Windows refuses to replace a file another thread has open: a sync that is done while the
    // screen's record check is still reading the stored catalogue (held here) waits for the check
    // to let go of the file before it replaces it, rather than failing with "cannot be replaced".
    void syncWaitsForTheRecordCheckToLetGo() {
        ScreenFixture f({25, 5, 42});
        QPointer<OfflineSyncingController> sync = open(f);
        QVERIFY(sync);
        storeEarlierCatalogue(f);

        const auto check = std::make_shared<WorkerLatch>();
        sync->setBeforeCatalogueCheck([check] {
            check->entered = true;
            check->released.wait();
        });
        bool released = false;
        const auto release = [&] {
            if (!released) {
                released = true;
                check->release.set_value();
            }
        };
        const auto releaseAtExit = qScopeGuard(release); // a failed check must not leave the worker held
        sync->refreshSyncStatuses();                     // the stored catalogue's record check starts, and is held
        QTRY_VERIFY(check->entered.load());
        const auto writing = std::make_shared<std::atomic<bool>>(false);
        sync->setBeforeCatalogueFinish([writing] { *writing = true; });
        auto task = sync->getProducts();
        QTRY_VERIFY(writing->load());
        QTest::qWait(300); // far longer than 25 products take to be written and put in place
        QVERIFY(sync->isSyncingProducts());
        QVERIFY(productIds(f) == (std::vector<std::int64_t>{9000, 9001, 9002}));

        release();
        runTask(std::move(task));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Success|25 Products Synced")});
        QCOMPARE(f.storage->offlineProducts().size(), std::size_t(25));
        QVERIFY(!sync->isSyncingProducts());
    }

    void onlineBadge_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("badge");
        QTest::newRow("probe host resolves")
            << QStringLiteral("localhost") << false << true << QStringLiteral("ONLINE");
        // Without a probe host the ERP server itself is asked, internet or not.
        QTest::newRow("the server answers") << QString() << true << true << QStringLiteral("ONLINE");
        QTest::newRow("the server is down") << QString() << false << false << QStringLiteral("OFFLINE");
    }

    void onlineBadge() {
        QFETCH(QString, host);
        QFETCH(bool, serverUp);
        QFETCH(bool, online);
        QFETCH(QString, badge);
        ScreenFixture f(threePages(), host);
        if (!serverUp) {
            f.registry.find<AppConfig>()->apiBaseUrl = QUrl(DemoErpFixture::closedPortUrl());
        }
        auto* sync = open(f, false);
        QTRY_COMPARE(sync->isOnline(), online);
        auto* text = f.router->currentView()->findChild<QLabel*>(QStringLiteral("onlineText"));
        QTRY_COMPARE(text->text(), badge);
    }
};

// Supplies main() with an application object, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file rather than a header.
QTEST_MAIN(TestOfflineSyncing)
#include "tst_offline_syncing.moc"
