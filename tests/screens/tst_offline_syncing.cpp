#include "ScreenFixture.h"

#include "domain/json/JsonText.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "screens/sync/OfflineSyncingController.h"
#include "support/RunTask.h"
#include "support/SampleProducts.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;
using Kind = OfflineSyncingController::Kind;
namespace bj = boost::json;

namespace {

// 25 products in pages of 10: three pages.
DemoErpFixture::Options threePages() {
    return {25, 10, 42};
}

// A fault rule that answers `endpoint` (on the given page, if any) with a JSON text of our own.
std::string rawAnswer(const std::string& endpoint, const std::string& body, int page = 0) {
    bj::object rule{{"endpoint", endpoint}, {"mode", "raw"}, {"http_status", 200},
                    {"content_type", "application/json; charset=utf-8"}, {"body", body}, {"count", 0}};
    if (page > 0)
        rule["match"] = bj::object{{"page", page}};
    return writeJson(rule);
}

} // namespace

class TestOfflineSyncing : public QObject {
    Q_OBJECT

    // Signs in through the real client and opens the sync screen.
    static OfflineSyncingController* open(ScreenFixture& f, bool signIn = true) {
        if (signIn) {
            AuthService auth(f.registry);
            auto call = auth.login(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123"));
            const ApiResult result = runTask(std::move(call));
            if (result.failed())
                return nullptr;
            auto store = f.storage->setUser(User::fromJson(result.body->at("data").as_object()));
            runTask(std::move(store));
        }
        f.router->offAll(QStringLiteral("/offline-syncing"));
        return f.registry.find<OfflineSyncingController>();
    }

    static std::vector<std::int64_t> productIds(ScreenFixture& f) {
        std::vector<std::int64_t> ids;
        for (const auto& p : f.storage->offlineProducts())
            ids.push_back(p->id.value_or(-1));
        return ids;
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=true"));
    }

    void syncAllFillsTheStore() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        for (int i = 0; i < OfflineSyncingController::kKinds; ++i)
            QVERIFY(!sync->isSynced(Kind(i)) || Kind(i) == Kind::Permissions);
        f.screenshot(QStringLiteral("sync-before"));

        std::vector<int> pages;
        connect(sync, &OfflineSyncingController::stateChanged, this, [&] {
            if (sync->isSyncingProducts() && sync->productsPage() > 0 && (pages.empty() || pages.back() != sync->productsPage()))
                pages.push_back(sync->productsPage());
        });
        QSignalSpy refreshed(f.link, &SaleCounterLink::offlineDataRefreshRequested);
        const QString token = f.storage->accessToken();

        capturedLog().clear();
        const auto previous = qInstallMessageHandler(captureLog);
        runTask(sync->getAll());
        qInstallMessageHandler(previous);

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
        QCOMPARE(QString::fromStdString(f.erp.lastHeader("get-shops", "Authorization").value_or("")), QStringLiteral("Bearer ") + token);
        QVERIFY(!capturedLog().isEmpty());
        for (const QString& line : capturedLog())
            QVERIFY2(!line.contains(token), qPrintable(line));

        // The cards show it.
        auto* view = f.router->currentView();
        for (const char* name : {"permissionsCardStatus", "ledgersCardStatus", "productsCardStatus",
                                 "paymentMethodsCardStatus", "companyCardStatus", "invoiceNumberCardStatus"})
            QCOMPARE(view->findChild<QLabel*>(QString::fromLatin1(name))->text(), QStringLiteral("Synced"));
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
        QTest::newRow("permissions refused")
            << int(Kind::Permissions) << refused("get-user-types")
            << QStringList{QStringLiteral("E|Error|Something went wrong"),
                           QStringLiteral("E|Error|Failed to sync permissions")};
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
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"status-false","msg":"Page gone","match":{"page":2}})")
            << QStringList{QStringLiteral("E|Error|Page gone"), QStringLiteral("E|Error|Failed to sync products")};
        QTest::newRow("products: page 2 not JSON")
            << int(Kind::Products)
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"malformed","match":{"page":2}})")
            << QStringList{QStringLiteral("E|Error|Failed to sync products")};

        bj::object product = parseJson(plainProductJson()).as_object();
        product["gst"] = 18.0; // a rate must be a whole number
        const std::string page3 =
            writeJson(bj::object{{"status", true}, {"msg", ""},
                                 {"data", bj::object{{"data", bj::array{product}}, {"next_page_url", nullptr}}}});
        QTest::newRow("products: \"gst\": 18.0 in page 3")
            << int(Kind::Products) << QString::fromStdString(rawAnswer("get-offline-products", page3, 3))
            << QStringList{QStringLiteral("E|Error|Failed to sync products")};
        QTest::newRow("products: page 3 data not a list")
            << int(Kind::Products)
            << QString::fromStdString(rawAnswer("get-offline-products",
                                                R"({"status":true,"data":{"data":{},"next_page_url":null}})", 3))
            << QStringList{QStringLiteral("E|Error|Failed to sync products")};
        QTest::newRow("invoice number refused")
            << int(Kind::InvoiceNumber) << refused("get-invoice-number")
            << QStringList{QStringLiteral("E|Error|Server says no"),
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
        QCOMPARE(f.notifier->errorCount(), 0);
        f.notifier->notices.clear();
        const auto ids = productIds(f);
        const auto shops = f.storage->offlineShops();
        const auto methods = f.storage->offlinePaymentMethods();
        const auto company = f.storage->offlineCompanyDetails();
        const auto user = f.storage->user();
        f.database->setInvoiceSequence(4242);

        f.erp.addFault(fault.toStdString());
        runTask(sync->sync(Kind(kind)));

        QCOMPARE(f.noticeTexts(), notices);
        QVERIFY(!sync->isSyncing(Kind(kind)));
        QVERIFY(sync->isSynced(Kind(kind)));
        QVERIFY(productIds(f) == ids);
        QVERIFY(f.storage->offlineShops() == shops);
        QVERIFY(f.storage->offlinePaymentMethods() == methods);
        QVERIFY(f.storage->offlineCompanyDetails() == company);
        QVERIFY(f.storage->user() == user);
        QCOMPARE(f.database->getInvoiceSequence().value_or(-1), std::int64_t(4242));
        QCOMPARE(sync->productsPage(), 0);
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
        QCOMPARE(refreshed.count(), 1);
        QVERIFY(!sync->isSyncingAll());
        auto* button = f.router->currentView()->findChild<QPushButton*>(QStringLiteral("syncAllButton"));
        QVERIFY(button->isEnabled());
        QCOMPARE(button->accessibleName(), QStringLiteral("SYNC ALL"));
        QVERIFY(f.storage->offlineProducts().empty());
        QVERIFY(!f.database->hasInvoiceSequence());
    }

    void storedInvoiceKeepsTheSequence() {
        ScreenFixture f(threePages());
        auto* sync = open(f);
        QVERIFY(sync);
        f.database->setInvoiceSequence(8);
        f.database->saveSale(std::nullopt, std::nullopt, QString(), QString(), QStringLiteral("7"), 0, 0, 0, 0, {}, {},
                             std::nullopt);
        QSignalSpy refreshed(f.link, &SaleCounterLink::offlineDataRefreshRequested);
        runTask(sync->getInvoiceNumber());
        QCOMPARE(f.noticeTexts(),
                 QStringList{QStringLiteral("E|Error|Offline sale already exists. Invoice number is already in use.")});
        QCOMPARE(f.erp.server().requestCount("get-invoice-number"), std::int64_t(0));
        QCOMPARE(f.database->getInvoiceSequence().value_or(-1), std::int64_t(8));
        QVERIFY(sync->invoiceNumberSynced());
        QCOMPARE(refreshed.count(), 1);
    }

    void permissionsWithoutAUserSayNothing() {
        ScreenFixture f(threePages());
        auto* sync = open(f, false);
        QVERIFY(sync);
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
        f.erp.addFault(R"({"endpoint":"get-offline-products","mode":"delay","delay_ms":300,"count":0})");
        auto first = sync->getProducts();
        QVERIFY(sync->isSyncingProducts());
        runTask(sync->getProducts()); // returns at once
        QTRY_COMPARE(sync->productsPage(), 2);
        QCOMPARE(f.router->currentView()->findChild<QLabel*>(QStringLiteral("productsCardStatus"))->text(),
                 QStringLiteral("Syncing... page 2 (10 products)"));
        f.screenshot(QStringLiteral("sync-busy"));
        runTask(std::move(first));
        QCOMPARE(f.erp.server().requestCount("get-offline-products"), std::int64_t(3));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Success|25 Products Synced")});
    }

    // A download that breaks part-way leaves the cached catalogue file exactly as it was and no
    // half-written file beside it; the next complete download replaces it.
    void brokenDownloadLeavesTheCacheFile_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("page 3 of 5: connection dropped")
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"drop","match":{"page":3}})");
        QTest::newRow("page 3 of 5: refused")
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"status-false","msg":"Busy","match":{"page":3}})");
        QTest::newRow("page 5 of 5: not JSON")
            << QStringLiteral(R"({"endpoint":"get-offline-products","mode":"malformed","match":{"page":5}})");
    }

    void brokenDownloadLeavesTheCacheFile() {
        QFETCH(QString, fault);
        ScreenFixture f({25, 5, 42}); // five pages
        auto* sync = open(f);
        QVERIFY(sync);
        // The catalogue cached before: three products the server does not have.
        std::vector<Product> earlier(3, Product::fromJson(parseJson(plainProductJson()).as_object()));
        for (std::int64_t i = 0; i < 3; ++i)
            earlier[std::size_t(i)].id = 9000 + i;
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
        QCOMPARE(folder.entryList(QDir::Files), files);
    }

    void onlineBadge_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("badge");
        QTest::newRow("resolves") << QStringLiteral("localhost") << true << QStringLiteral("ONLINE");
        QTest::newRow("no host") << QString() << false << QStringLiteral("OFFLINE");
    }

    void onlineBadge() {
        QFETCH(QString, host);
        QFETCH(bool, online);
        QFETCH(QString, badge);
        ScreenFixture f(threePages(), host);
        auto* sync = open(f, false);
        QTRY_COMPARE(sync->isOnline(), online);
        auto* text = f.router->currentView()->findChild<QLabel*>(QStringLiteral("onlineText"));
        QTRY_COMPARE(text->text(), badge);
    }
};

QTEST_MAIN(TestOfflineSyncing)
#include "tst_offline_syncing.moc"
