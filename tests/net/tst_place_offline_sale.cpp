// The upload of one stored sale: the request body the server receives, and when an answer counts
// as accepted. Against the demo ERP server on 127.0.0.1.

#include "domain/json/JsonText.h"
#include "domain/records/OfflineSaleRecord.h"
#include "net/CommonService.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"
#include "support/DemoErpFixture.h"
#include "support/RunTask.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvory;
using kalvory::testing::runTask;
namespace bj = boost::json;

namespace {

// A Qt message handler is a plain function pointer and can't carry state, so the lines it catches
// are kept at file scope. They are read only by onlyBoolTrueIsAccepted, which empties the list
// before each row.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

// Only part of a line reaches the request: price becomes "rate", priceInc becomes
// "unit_sales_rate", and quantity fills both "qty" and "unit_qty". The odd values in the unsent
// fields would show up in the exact text comparison if one of them leaked into the body.
OfflineSaleItemRecord item(std::optional<std::int64_t> productId, double quantity, double price, double priceInc,
                           std::optional<std::int64_t> unitId, std::optional<std::int64_t> batchId, double discount) {
    OfflineSaleItemRecord line;
    line.cart_line_id = "line";
    line.product_id = productId;
    line.item_name = "not sent";
    line.quantity = quantity;
    line.price = price;
    line.price_inc = priceInc;
    line.unit_id = unitId;
    line.batch_id = batchId;
    line.discount_percent = discount;
    line.discount_amount = 99.0; // not sent
    line.total = 12345.0;        // not sent
    return line;
}

// Two lines, two payments, a credit party and a post-dated cheque; cancelled; taken on
// 5 January 2025 at 23:59.
OfflineSaleRecord fullSale() {
    OfflineSaleRecord sale;
    sale.id = 4;
    sale.invoice_number = "INV-7";
    sale.order_number = 3; // not sent
    sale.customer_name = "Asha";
    sale.credit_party_id = 17;
    sale.credit_party_name = "Sharma Traders"; // not sent
    sale.bill_discount_amount = 26.5;          // not sent
    sale.bill_discount_percent = 2.5;
    sale.round_off = -0.48;
    sale.grand_total = 1057.0;
    // The microseconds are not a whole number of milliseconds, so the body must carry all six
    // digits: "2025-02-01T00:00:00.123456".
    sale.pdc_date = LocalDateTime{2025, 2, 1, 0, 0, 0, 123456};
    sale.pdc_amount = 100.25;
    sale.pdc_bank_name = "SBI";
    sale.pdc_cheque_no = "000123";
    // Half a minute before midnight: "invoice_date" must still say 2025-01-05, so a conversion
    // that moved the time forward by even one minute would change the day and fail the comparison.
    sale.created_at = LocalDateTime{2025, 1, 5, 23, 59, 30, 0};
    // This is what the body reports as "is_cancelled":1; bareSale leaves the field at its default
    // and gets 0.
    sale.sale_status = 1;
    // The lines lack different ids, which proves that a gap is sent as null and not skipped:
    // "item_id" is [11,null], "unit_id" [3,null] and "batch_id" [null,9]. The second price, 0.1 +
    // 0.2, is not 0.3 as a double and must be written as 0.30000000000000004.
    sale.items = {item(11, 1.5, 57.48, 67.8264, 3, std::nullopt, 10.0),
                  item(std::nullopt, 2.0, 0.1 + 0.2, 0.35, std::nullopt, 9, 0.0)};
    // Each payment is a mode and an amount; the body splits them into two lists that match by
    // position, [1,5] and [500.0,557.0]. The amounts add up to the grand total of 1057.
    sale.payments = {{1, 500.0}, {5, 557.0}};
    return sale;
}

// No lines, no payments, nothing optional.
OfflineSaleRecord bareSale() {
    OfflineSaleRecord sale;
    // The number also appears in the server's reply, "Invoice 8 synced successfully", which
    // howTheServerTookIt_data expects; change the two together.
    sale.invoice_number = "8";
    sale.created_at = LocalDateTime{2024, 12, 31, 0, 0, 0, 0};
    return sale;
}

} // namespace

// Tests CommonService at three depths: the request body alone, the plain yes or no of
// placeOfflineSale, and the fuller answer of uploadOfflineSale. Each upload test starts its own
// demo server and signs in afresh, so faults and recorded bodies don't carry over from row to row;
// only the local storage is shared.
class TestPlaceOfflineSale : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir so that it is destroyed first: the store is gone before its temporary
    // directory is removed.
    std::unique_ptr<LocalStorageService> m_storage;

    // A client signed in to `erp`.
    std::unique_ptr<CommonService> signedIn(test::DemoErpFixture& erp) {
        auto api = std::make_unique<CommonService>(*m_storage, erp.baseUrl());
        auto login =
            api->postData(QStringLiteral("login"), {{"email", "cashier@kalvory.demo"}, {"password", "cashier123"}});
        const ApiResult result = runTask(std::move(login));
        // A failed login is reported as null, since QVERIFY leaves a function with a bare return
        // and can't be used where a value is due. Callers must check the pointer before using it.
        if (result.failed()) {
            return nullptr;
        }
        // Later requests are recognised by this token, so it has to be set before the client is
        // handed out.
        api->updateHeader(QString::fromStdString(std::string(result.body->at("data").at("token").as_string())));
        return api;
    }

private Q_SLOTS:
    void initTestCase() {
        // onlyBoolTrueIsAccepted looks for the reason of a refusal in the debug log, so debug
        // output is switched on here and not left to each category's default.
        QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=true"));
        m_storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                          std::make_unique<MemoryTokenVault>());
        m_storage->open();
    }

    void requestBody_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QByteArray>("expected");
        // The adjacent raw strings join into one line without spaces. Since text is compared, the
        // order of keys and the spelling of numbers count too: 1057.0 is not the same as 1057.
        QTest::newRow("lines, payments, cheque, cancelled")
            << 0
            << QByteArray(R"({"is_cancelled":1,"discount":2.5,"round_off":-0.48,"grand_total":1057.0,)"
                          R"("invoice_number":"INV-7","item_id":[11,null],"qty":[1.5,2.0],)"
                          R"("rate":[57.48,0.30000000000000004],"unit_sales_rate":[67.8264,0.35],)"
                          R"("unit_qty":[1.5,2.0],"unit_id":[3,null],"batch_id":[null,9],"remarks":"",)"
                          R"("discount_item":[10.0,0.0],"customer_name":"Asha","customer_phone":null,)"
                          R"("credit_party":17,"payment_mode_id":[1,5],"payment_amount":[500.0,557.0],)"
                          R"("pdc_date":"2025-02-01T00:00:00.123456","pdc_amount":100.25,"pdc_bank_name":"SBI",)"
                          R"("pdc_cheque_no":"000123","invoice_date":"2025-01-05"})");
        // With nothing filled in, no key is dropped: lists are sent as [], missing optional values
        // as null, and "remarks" as an empty text.
        QTest::newRow("bare") << 1
                              << QByteArray(
                                     R"({"is_cancelled":0,"discount":0.0,"round_off":0.0,"grand_total":0.0,)"
                                     R"("invoice_number":"8","item_id":[],"qty":[],"rate":[],"unit_sales_rate":[],)"
                                     R"("unit_qty":[],"unit_id":[],"batch_id":[],"remarks":"","discount_item":[],)"
                                     R"("customer_name":null,"customer_phone":null,"credit_party":null,)"
                                     R"("payment_mode_id":[],"payment_amount":[],"pdc_date":null,"pdc_amount":null,)"
                                     R"("pdc_bank_name":null,"pdc_cheque_no":null,"invoice_date":"2024-12-31"})");
    }

    // Keys in the server's order, lists aligned entry by entry, numbers exactly as stored.
    void requestBody() {
        QFETCH(int, which);
        QFETCH(QByteArray, expected);
        const OfflineSaleRecord sale = which == 0 ? fullSale() : bareSale();
        QCOMPARE(QByteArray::fromStdString(writeJson(CommonService::offlineSaleBody(sale))), expected);
    }

    // The fraction has three digits when it is a whole number of milliseconds and six otherwise: 0
    // gives .000, 250000 gives .250, and 250001 gives .250001.
    void chequeDateKeepsItsFraction_data() {
        QTest::addColumn<int>("microsecond");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole second") << 0 << QStringLiteral("2025-02-01T09:30:05.000");
        QTest::newRow("milliseconds") << 250000 << QStringLiteral("2025-02-01T09:30:05.250");
        QTest::newRow("microseconds") << 250001 << QStringLiteral("2025-02-01T09:30:05.250001");
    }

    void chequeDateKeepsItsFraction() {
        QFETCH(int, microsecond);
        QFETCH(QString, expected);
        OfflineSaleRecord sale = bareSale();
        sale.pdc_date = LocalDateTime{2025, 2, 1, 9, 30, 5, microsecond};
        const bj::object body = CommonService::offlineSaleBody(sale);
        QCOMPARE(QString::fromStdString(std::string(body.at("pdc_date").as_string())), expected);
    }

    // The server receives the body byte for byte as written, and accepts it.
    void acceptedUpload() {
        test::DemoErpFixture erp;
        auto api = signedIn(erp);
        QVERIFY(api);
        auto upload = api->placeOfflineSale(fullSale());
        QVERIFY(runTask(std::move(upload)));
        const auto bodies = erp.uploadedBodies();
        // Exactly one body shows that the upload was neither lost nor repeated. The check also has
        // to come before front(), which must not be called on an empty container.
        QCOMPARE(bodies.size(), std::size_t(1));
        QCOMPARE(bodies.front(), writeJson(CommonService::offlineSaleBody(fullSale())));
    }

    void onlyBoolTrueIsAccepted_data() {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("logged"); // the start of the debug-log line that says why
        // The faulty answer is itself JSON placed inside a JSON text, so the rule goes through
        // writeJson, which escapes its quotes.
        const auto raw = [](const char* body) {
            bj::object rule{{"endpoint", "place-offline-kalvory"}, {"mode", "raw"}, {"body", body}};
            return QByteArray::fromStdString(writeJson(rule));
        };
        QTest::newRow("status false") << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"status-false"})")
                                      << QStringLiteral("Offline sale API failed: {\"status\":false");
        QTest::newRow("status as the text true") << raw(R"({"status":"true","msg":"OK","data":null})")
                                                 << QStringLiteral("Offline sale API failed: {\"status\":\"true\"");
        QTest::newRow("status 1") << raw(R"({"status":1,"msg":"OK"})")
                                  << QStringLiteral("Offline sale API failed: {\"status\":1");
        QTest::newRow("no envelope") << raw(R"(["ok"])") << QStringLiteral("Offline sale API failed: [\"ok\"]");
        // In this row and the next there is no JSON answer to quote, so the log line starts with
        // the method's name instead of "Offline sale API failed".
        QTest::newRow("html error page") << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"html"})")
                                         << QStringLiteral("placeOfflineSale : ");
        QTest::newRow("connection dropped") << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"drop"})")
                                            << QStringLiteral("placeOfflineSale : ");
    }

    void onlyBoolTrueIsAccepted() {
        QFETCH(QByteArray, rule);
        QFETCH(QString, logged);
        test::DemoErpFixture erp;
        auto api = signedIn(erp);
        QVERIFY(api);
        erp.addFault(rule.toStdString());
        g_log.clear();
        // The handler is in place only while the upload runs, and the old one is put back before
        // the first check. A failing QVERIFY returns at once and would otherwise leave later
        // messages going into g_log.
        const auto previous = qInstallMessageHandler(captureLog);
        auto upload = api->placeOfflineSale(bareSale());
        const bool accepted = runTask(std::move(upload));
        qInstallMessageHandler(previous);
        QVERIFY(!accepted);
        QVERIFY(erp.uploadedBodies().empty());
        bool found = false;
        for (const QString& line : g_log) {
            found = found || line.startsWith(logged);
        }
        QVERIFY2(found, qPrintable(g_log.join(u'\n')));
    }

    // How the server took an upload decides whether the sale may be held there (its "sent" mark
    // stays) and whether the sign-in must be renewed.
    void howTheServerTookIt_data() {
        using Kind = UploadAnswer::Kind;
        QTest::addColumn<QByteArray>("rule"); // "revoke": every sign-in revoked; "down": nothing listens
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("said");
        // The argument is a run of JSON members without braces: "mode":"drop" becomes
        // {"endpoint":"place-offline-kalvory","mode":"drop"}.
        const auto upload = [](const char* fault) {
            return QByteArray(R"({"endpoint":"place-offline-kalvory",)") + fault + QByteArray("}");
        };
        QTest::newRow("accepted") << QByteArray() << int(Kind::Accepted)
                                  << QStringLiteral("Invoice 8 synced successfully");
        QTest::newRow("status false") << upload(R"("mode":"status-false","msg":"Duplicate")") << int(Kind::Refused)
                                      << QStringLiteral("Duplicate");
        QTest::newRow("422 with message") << upload(R"("mode":"refuse","http_status":422,"msg":"Invalid")")
                                          << int(Kind::Refused) << QStringLiteral("Invalid");
        // The same kind of HTML page counts as refused with 404 but as unknown in the "500 page"
        // row: the HTTP status decides, not the body.
        QTest::newRow("404 page") << upload(R"("mode":"html","http_status":404)") << int(Kind::Refused)
                                  << notOurServerReason();
        // Refused, because without a connection the sale can't have reached a server. In the
        // "connection dropped" row the request may have arrived, so the result there is unknown.
        // The empty text is not compared; the test checks only how the message starts.
        QTest::newRow("nothing listens") << QByteArray("down") << int(Kind::Refused) << QString();
        QTest::newRow("401") << upload(R"("mode":"refuse","http_status":401,"msg":"Unauthenticated.")")
                             << int(Kind::SignInRefused) << QStringLiteral("Unauthenticated.");
        QTest::newRow("revoked sign-in") << QByteArray("revoke") << int(Kind::SignInRefused)
                                         << QStringLiteral("Unauthenticated.");
        QTest::newRow("503") << upload(R"("mode":"refuse","http_status":503)") << int(Kind::Unknown)
                             << QStringLiteral("Service Unavailable");
        QTest::newRow("500 page") << upload(R"("mode":"html")") << int(Kind::Unknown) << notOurServerReason();
        // Text where a boolean belongs is neither a yes nor a no, so the result is unknown,
        // although a real false counts as refused.
        QTest::newRow("status as the text true")
            << QByteArray::fromStdString(writeJson(bj::object{{"endpoint", "place-offline-kalvory"},
                                                              {"mode", "raw"},
                                                              {"body", R"({"status":"true","msg":"OK"})"}}))
            << int(Kind::Unknown) << QStringLiteral("OK");
        QTest::newRow("connection dropped") << upload(R"("mode":"drop")") << int(Kind::Unknown)
                                            << QStringLiteral("No answer from the server (Connection closed).");
    }

    void howTheServerTookIt() {
        QFETCH(QByteArray, rule);
        QFETCH(int, kind);
        QFETCH(QString, said);
        test::DemoErpFixture erp;
        auto api = signedIn(erp);
        QVERIFY(api);
        // The trouble starts only after signing in, which needs a working server and a valid
        // token.
        if (rule == "revoke") {
            erp.revokeSignIns();
        } else if (rule == "down") {
            api->setBaseUrl(test::DemoErpFixture::closedPortUrl());
        } else if (!rule.isEmpty()) {
            erp.addFault(rule.toStdString());
        }
        auto upload = api->uploadOfflineSale(bareSale());
        const UploadAnswer answer = runTask(std::move(upload));
        QCOMPARE(int(answer.kind), kind);
        if (rule == "down") {
            QVERIFY2(answer.said.startsWith(QStringLiteral("No answer from the server")), qPrintable(answer.said));
        } else {
            QCOMPARE(answer.said, said);
        }
        // Only an accepted upload leaves a body on the demo server; in all other rows the count
        // must stay at zero.
        QCOMPARE(erp.uploadedBodies().size(), std::size_t(kind == int(UploadAnswer::Kind::Accepted) ? 1 : 0));
    }
};

// Runs the tests with a QCoreApplication, which needs no display. The .moc file has to be included
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPlaceOfflineSale)
#include "tst_place_offline_sale.moc"
