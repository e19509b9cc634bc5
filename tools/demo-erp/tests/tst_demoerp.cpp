/*
 * Tests the demo ERP mainly over real HTTP. RunningErp hosts a server inside the test process,
 * with a thread that serves, a client and a temporary state folder; each test or data row that
 * needs one builds its own, so uploads and fault rules do not leak between them. The usual path is
 * to sign in, pass the token to post() or postJson(), and then check the answer or the lines in
 * uploads.jsonl, with saleBody() supplying complete invoices. The check digit and catalogue tests
 * call the generator directly, and the last test starts the built executable as a separate
 * process.
 */
#include "tst_demoerp.h"

#include "catalogue/Catalogue.h"
#include "demo-erp/DemoErp.h"
#include "domain/json/JsonText.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <set>
#include <thread>

namespace json = boost::json;
using namespace kalvory;

namespace {

// The server in this process, on a free port, with its own state folder.
class RunningErp {
public:
    // The state folder, catalogue size, page size and quiet flag are overwritten whatever the
    // given config says; users are filled in only when it has none. The defaults of 25 products at
    // 10 a page make three pages, the last one half full. The result is kept in m_config because
    // restart() builds the next server from it.
    explicit RunningErp(demoerp::DemoErpConfig config = {}, std::uint64_t products = 25, std::uint64_t pageSize = 10) {
        config.stateDir = m_dir.path().toStdString();
        config.products = products;
        config.pageSize = pageSize;
        config.quiet = true;
        if (config.users.empty()) {
            config.users = {{"Anita", "cashier@test.local", "pw-one", {"Batch", "Use New Batch"}},
                            {"Ravi", "orders@test.local", "pw-two", {"Offline Order"}}};
        }
        m_config = std::move(config);
        start();
    }
    // The thread must be joined before its member is destroyed, since destroying a joinable
    // std::thread terminates the process.
    ~RunningErp() { stop(); }

    // A new server process, as it were, on the same state folder.
    void restart() {
        // The new server gets another free port and a new client, so a port or client pointer kept
        // from before the restart is no longer valid.
        stop();
        start();
    }

    // An empty token sends no Authorization header at all, which is what login and the
    // missing-token check need. The result is false when no answer came, so test it before reading
    // the status.
    httplib::Result post(const std::string& endpoint, const std::string& body, const std::string& token = {}) {
        httplib::Headers headers;
        if (!token.empty()) {
            headers.emplace("Authorization", "Bearer " + token);
        }
        return client->Post(("/api/" + endpoint).c_str(), headers, body, "application/json; charset=UTF-8");
    }
    // For answers that are JSON objects: other text makes the parser or as_object() throw. No
    // answer gives an empty object, on which a caller's at() then throws. Use post() when the HTTP
    // status matters or the body may not be JSON.
    json::object postJson(const std::string& endpoint, const std::string& body, const std::string& token = {}) {
        auto res = post(endpoint, body, token);
        if (!res) {
            return {};
        }
        return json::parse(res->body).as_object();
    }
    // For sign-ins expected to succeed, as at() throws when there is no token in the answer. The
    // values go into the JSON text without escaping, so they must not contain quotes or
    // backslashes.
    std::string login(const std::string& email = "cashier@test.local", const std::string& password = "pw-one") {
        auto answer = postJson("login", R"({"email":")" + email + R"(","password":")" + password + R"("})");
        return std::string(answer.at("data").at("token").as_string());
    }
    // Goes through the control endpoint, so it needs config.control left on. The rule then applies
    // to requests sent after this returns.
    bool addFault(const std::string& rule) {
        auto res = client->Post("/__control", rule, "application/json");
        return res && res->status == 200;
    }
    // Reads the file in the state folder, not the server's memory, so lines written before a
    // restart are included. A file that does not exist yet gives an empty list.
    std::vector<std::string> uploadLines() const {
        std::vector<std::string> lines;
        std::ifstream in(m_dir.filePath(QStringLiteral("uploads.jsonl")).toStdString());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    int port = 0;
    std::unique_ptr<httplib::Client> client;

private:
    // bind() comes first, so the port is known before the thread runs and the client can be built
    // with it.
    void start() {
        m_server = std::make_unique<demoerp::DemoErp>(m_config);
        port = m_server->bind(0);
        m_thread = std::thread([this] { m_server->serve(); });
        // Without this wait a test that finishes at once could call stop() before serve() has
        // begun; that stop would be lost and the join would never return.
        m_server->waitUntilServing();
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(10, 0);
    }
    void stop() {
        // Stop first, then join: the thread is inside serve() until stop() ends it. The join also
        // has to be done before start() replaces m_server, which the thread uses.
        m_server->stop();
        m_thread.join();
    }

    demoerp::DemoErpConfig m_config;
    // Declared before m_server, hence destroyed after it, so the state folder is still there while
    // the server is torn down.
    QTemporaryDir m_dir;
    std::unique_ptr<demoerp::DemoErp> m_server;
    std::thread m_thread;
};

// Builds a complete invoice with two item lines. The item lists run in parallel, index 1 being
// item 7 with quantity 2.5 and no unit or batch, so they must keep the same length. Tests take
// this body and remove or change one thing to get a refusal.
std::string saleBody(const std::string& invoiceNumber) {
    json::object o;
    o["is_cancelled"] = 0;
    o["discount"] = 0.0;
    o["round_off"] = 0.26;
    o["grand_total"] = 236.0;
    o["invoice_number"] = invoiceNumber;
    o["item_id"] = json::array{3, 7};
    o["qty"] = json::array{1.0, 2.5};
    o["rate"] = json::array{50.0, 74.74};
    o["unit_sales_rate"] = json::array{59.0, 88.19};
    o["unit_qty"] = json::array{1.0, 2.5};
    o["unit_id"] = json::array{1, nullptr};
    o["batch_id"] = json::array{31, nullptr};
    o["remarks"] = "";
    o["discount_item"] = json::array{0.0, 5.0};
    o["customer_name"] = "Meena";
    o["customer_phone"] = nullptr;
    o["credit_party"] = nullptr;
    o["payment_mode_id"] = json::array{501};
    o["payment_amount"] = json::array{236.0};
    o["pdc_date"] = nullptr;
    o["pdc_amount"] = nullptr;
    o["pdc_bank_name"] = nullptr;
    o["pdc_cheque_no"] = nullptr;
    o["invoice_date"] = "2025-01-05";
    // writeJson keeps doubles recognisable, 1.0 staying "1.0", so the body has the text form that
    // the upload test later compares character by character.
    return kalvory::writeJson(o);
}

} // namespace

void TestDemoErp::checkDigits() {
    // Worked by hand: the digits weighted 1, 3, 1, 3 and so on add up to 89, and 1 is missing to
    // the next multiple of 10.
    QCOMPARE(catalogue::ean13CheckDigit("400638133393"), 1);
    QVERIFY(catalogue::isValidEan13("4006381333931"));
    QVERIFY(!catalogue::isValidEan13("4006381333932"));
    // The argument is the first 14 characters. With 0-9 as 0 to 9 and A-Z as 10 to 35, weighted 1
    // and 2 in turn and each product reduced to its base-36 digit sum, the total is 221. That
    // leaves 5 modulo 36, and 36 - 5 = 31 is 'V'.
    QCOMPARE(catalogue::gstinCheckChar("27AAPFU0939F1Z"), 'V');
}

void TestDemoErp::catalogueIsDeterministicAndWellFormed() {
    const auto a = catalogue::generateCatalogue(300, 7);
    QCOMPARE(json::serialize(a), json::serialize(catalogue::generateCatalogue(300, 7)));
    // Same product, different seed. Without this check a generator that ignored its seed would
    // still pass the comparison above.
    QVERIFY(json::serialize(catalogue::generateProduct(5, 7)) != json::serialize(catalogue::generateProduct(5, 8)));

    std::set<std::string> barcodes;
    // Collected over the whole catalogue, because one product need not show each of these
    // features; the 300 products together must.
    bool futureRate = false, batches = false, cess = false, packUnit = false;
    for (const auto& v : a) {
        const auto& p = v.as_object();
        const std::string barcode(p.at("barcode").as_string());
        QVERIFY2(catalogue::isValidEan13(barcode), barcode.c_str());
        barcodes.insert(barcode);
        QVERIFY(p.at("AdditionalImageUrl").is_array());
        const int gst = static_cast<int>(p.at("gst").as_int64());
        QVERIFY(gst == 0 || gst == 5 || gst == 12 || gst == 18 || gst == 28);
        for (const auto& row : p.at("item_gsts").as_array()) {
            // A comparison of text, which works for dates written year first: "2027-04-01" is
            // greater than "2027" because it goes on longer, and "2026-12-31" is smaller.
            futureRate = futureRate || row.at("starting_from").as_string() > "2027";
        }
        batches = batches || !p.at("batches").as_array().empty();
        cess = cess || p.at("cess").as_int64() > 0;
        packUnit = packUnit || p.at("item_units").as_array().size() > 1;
    }
    // The set drops repeated values, so equal sizes mean that no two products share a barcode.
    QCOMPARE(barcodes.size(), a.size());
    QVERIFY(futureRate && batches && cess && packUnit);
    // The text form keeps doubles apart from integers and stays readable.
    QCOMPARE(kalvory::writeJson(json::array{12.0, 57.48, 5}), std::string("[12.0,57.48,5]"));
}

void TestDemoErp::signInAndTokens() {
    RunningErp erp;
    auto refused = erp.postJson("login", R"({"email":"cashier@test.local","password":"wrong"})");
    QCOMPARE(refused.at("status"), json::value(false));
    QVERIFY(refused.at("msg").is_string());

    // Uses post() because the HTTP status is the point: a wrong password is answered in the
    // envelope with status false, whereas a missing or unknown token gives 401.
    auto noToken = erp.post("get-shops", "{}");
    QVERIFY(noToken);
    QCOMPARE(noToken->status, 401);
    QVERIFY(erp.post("get-shops", "{}", "1|forged")->status == 401);

    // E-mail case does not matter; each user gets their own types and a fresh token.
    const std::string cashier = erp.login("Cashier@Test.local", "pw-one");
    const std::string orders = erp.login("orders@test.local", "pw-two");
    QVERIFY(!cashier.empty() && cashier != orders);
    QCOMPARE(json::serialize(erp.postJson("get-user-types", "{}", cashier).at("data")),
             std::string(R"(["Batch","Use New Batch"])"));
    QCOMPARE(json::serialize(erp.postJson("get-user-types", "{}", orders).at("data")),
             std::string(R"(["Offline Order"])"));

    for (const char* endpoint : {"get-shops", "get-payment-methods", "get-company-details", "get-invoice-number"}) {
        auto answer = erp.postJson(endpoint, "{}", cashier);
        QCOMPARE(answer.at("status"), json::value(true));
        QVERIFY2(answer.at("msg").is_string() && answer.contains("data"), endpoint);
    }
    // No invoice has been uploaded, so this is the default firstInvoiceNumber of DemoErpConfig.
    QCOMPARE(erp.postJson("get-invoice-number", "{}", cashier).at("data"), json::value(1001));

    // Revoked on the control endpoint, every token issued so far is refused, also after a
    // restart on the same state; a new sign-in works again.
    auto revoked = erp.client->Post("/__control/revoke", "{}", "application/json");
    QVERIFY(revoked && revoked->status == 200);
    // The new server starts with empty memory and reads the state folder, so a 401 below shows
    // that the old sign-ins did not come back from disk.
    erp.restart();
    for (const std::string& token : {cashier, orders}) {
        auto refusedNow = erp.post("get-shops", "{}", token);
        QVERIFY(refusedNow);
        QCOMPARE(refusedNow->status, 401);
        // A 401 body carries "message" and not the "msg" of the ERP envelope.
        QCOMPARE(json::parse(refusedNow->body).at("message"), json::value("Unauthenticated."));
    }
    QCOMPARE(erp.postJson("get-shops", "{}", erp.login()).at("status"), json::value(true));
}

void TestDemoErp::productPages() {
    RunningErp erp;
    const std::string token = erp.login();
    std::vector<std::int64_t> ids;
    int page = 1;
    // The break skips ++page, so afterwards page is the number of the last page read. A failed
    // check returns from the test and so ends the loop too.
    for (;; ++page) {
        auto answer = erp.postJson("get-offline-products", R"({"page":)" + std::to_string(page) + "}", token);
        QCOMPARE(answer.at("status"), json::value(true));
        const auto& data = answer.at("data").as_object();
        for (const auto& p : data.at("data").as_array()) {
            ids.push_back(p.at("id").as_int64());
        }
        if (data.at("next_page_url").is_null()) {
            break;
        }
        QVERIFY(data.at("next_page_url").as_string().ends_with("page=" + std::to_string(page + 1)));
    }
    // 25 products at 10 a page come as 10, 10 and 5.
    QCOMPARE(page, 3);
    QCOMPARE(ids.size(), std::size_t(25));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Ids run from 1 to 25 in page order, so a product repeated or skipped at a page border
        // would show here.
        QCOMPARE(ids[i], std::int64_t(i + 1));
    }

    // A page past the end is a normal answer with an empty list and no next page; page 0 is
    // refused.
    auto beyond = erp.postJson("get-offline-products", R"({"page":9})", token);
    QVERIFY(beyond.at("data").at("data").as_array().empty());
    QVERIFY(beyond.at("data").at("next_page_url").is_null());
    QCOMPARE(erp.postJson("get-offline-products", R"({"page":0})", token).at("status"), json::value(false));
}

void TestDemoErp::uploadsAreRecordedAsSent() {
    RunningErp erp;
    const std::string token = erp.login();
    const std::string body = saleBody("1007");
    QCOMPARE(erp.postJson("place-offline-kalvory", body, token).at("status"), json::value(true));

    // A body that lacks a key, or whose lists disagree in length, is refused and not kept.
    json::object broken = json::parse(saleBody("1008")).as_object();
    broken.erase("invoice_date");
    QCOMPARE(erp.postJson("place-offline-kalvory", json::serialize(broken), token).at("status"), json::value(false));
    json::object uneven = json::parse(saleBody("1009")).as_object();
    // Leaves one quantity against two entries in the other item lists.
    uneven["qty"].as_array().pop_back();
    QCOMPARE(erp.postJson("place-offline-kalvory", json::serialize(uneven), token).at("status"), json::value(false));

    const auto lines = erp.uploadLines();
    QCOMPARE(lines.size(), std::size_t(1));
    // The record must equal the request text itself, not a version parsed and written again.
    QCOMPARE(lines[0], body);
    // One past the accepted 1007; the refused 1008 and 1009 have not used up a number.
    QCOMPARE(erp.postJson("get-invoice-number", "{}", token).at("data"), json::value(1008));
}

void TestDemoErp::anInvoiceNumberIsAcceptedOnce() {
    RunningErp erp;
    std::string token = erp.login();
    const std::string body = saleBody("1007");
    const json::object first = erp.postJson("place-offline-kalvory", body, token);
    QCOMPARE(first.at("status"), json::value(true));

    // The same invoice again, also with its keys in another order: the first answer, nothing recorded.
    json::object reordered;
    const json::object original = json::parse(body).as_object();
    // Boost.JSON objects keep insertion order, so inserting from back to front reverses the keys.
    // The iterator is stepped back before use because end() refers to no element.
    for (auto it = original.end(); it != original.begin();) {
        --it;
        reordered[it->key()] = it->value();
    }
    // json::serialize also writes doubles in another form than writeJson, so the second text
    // differs in more than key order, and the server has to compare parsed values to see the same
    // invoice.
    for (const std::string& again : {body, json::serialize(reordered)}) {
        const json::object answer = erp.postJson("place-offline-kalvory", again, token);
        QCOMPARE(answer.at("status"), json::value(true));
        QCOMPARE(answer.at("data"), first.at("data"));
    }

    // Different contents under the same number are refused; a cancellation is different contents.
    json::object cancelled = original;
    cancelled["is_cancelled"] = 1;
    const json::object refused = erp.postJson("place-offline-kalvory", json::serialize(cancelled), token);
    QCOMPARE(refused.at("status"), json::value(false));
    QVERIFY(std::string(refused.at("msg").as_string()).find("1007") != std::string::npos);
    // Still one line after two repeats and a refusal.
    QCOMPARE(erp.uploadLines(), std::vector<std::string>{body});

    // What was accepted before a restart still counts.
    erp.restart();
    token = erp.login();
    // The new server has to know both the number and the contents of the recorded invoice: the
    // same body is accepted, the cancelled one refused. The final count of two lines shows that
    // only 1008 was added.
    QCOMPARE(erp.postJson("place-offline-kalvory", body, token).at("status"), json::value(true));
    QCOMPARE(erp.postJson("place-offline-kalvory", json::serialize(cancelled), token).at("status"), json::value(false));
    QCOMPARE(erp.postJson("place-offline-kalvory", saleBody("1008"), token).at("status"), json::value(true));
    QCOMPARE(erp.uploadLines().size(), std::size_t(2));
}

// None of these rules sets "count", so each hits one request and is then used up. bodyStart is
// compared as a prefix, which leaves the rest of the answer open.
void TestDemoErp::faults_data() {
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<int>("hitOnCall");  // which call of the endpoint is hit (1-based)
    QTest::addColumn<int>("httpStatus"); // expected status when hit; 0 = no answer at all
    QTest::addColumn<QByteArray>("bodyStart");

    // "after":1 lets the first upload through, so the second is hit.
    QTest::newRow("refuse second upload")
        << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"status-false","after":1,"msg":"Duplicate"})")
        << QStringLiteral("place-offline-kalvory") << 2 << 200 << QByteArray(R"({"status":false,"msg":"Duplicate")");
    // The hit depends on the request here: faults() sends the call number as the page, so call 2
    // is the first to match. The rule names no status, and 500 is expected as the default.
    QTest::newRow("html error on page 2")
        << QByteArray(R"({"endpoint":"get-offline-products","match":{"page":2},"mode":"html"})")
        << QStringLiteral("get-offline-products") << 2 << 500 << QByteArray("<!DOCTYPE html>");
    QTest::newRow("malformed json") << QByteArray(R"({"endpoint":"get-shops","mode":"malformed"})")
                                    << QStringLiteral("get-shops") << 1 << 200 << QByteArray(R"({"status":true)");
    // "*" covers login as well, which is why faults() signs in before it adds the rule; otherwise
    // the sign-in would use up the single hit.
    QTest::newRow("refused with a status") << QByteArray(R"({"endpoint":"*","mode":"refuse","http_status":503})")
                                           << QStringLiteral("get-shops") << 1 << 503 << QByteArray(R"({"message":)");
    QTest::newRow("raw answer")
        << QByteArray(R"({"endpoint":"get-company-details","mode":"raw","http_status":422,"body":"{\"errors\":[]}"})")
        << QStringLiteral("get-company-details") << 1 << 422 << QByteArray(R"({"errors":[]})");
    QTest::newRow("dropped connection") << QByteArray(R"({"endpoint":"get-shops","mode":"drop"})")
                                        << QStringLiteral("get-shops") << 1 << 0 << QByteArray();
}

void TestDemoErp::faults() {
    QFETCH(QByteArray, rule);
    QFETCH(QString, endpoint);
    QFETCH(int, hitOnCall);
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, bodyStart);

    RunningErp erp;
    const std::string token = erp.login();
    QVERIFY(erp.addFault(rule.toStdString()));
    // Runs one call past the hit to show that the endpoint recovers.
    for (int call = 1; call <= hitOnCall + 1; ++call) {
        // Each upload gets its own number, 1001 for call 1, so that a call is never answered as a
        // repeat of an earlier invoice. The page reaches 3 at most, which exists in the default
        // catalogue.
        const std::string body = endpoint == QStringLiteral("place-offline-kalvory")
                                     ? saleBody(std::to_string(1000 + call))
                                     : R"({"page":)" + std::to_string(call) + "}";
        auto res = erp.post(endpoint.toStdString(), body, token);
        if (call != hitOnCall) {
            // Before and after the hit the endpoint answers as usual.
            QVERIFY(res);
            QCOMPARE(res->status, 200);
            QCOMPARE(json::parse(res->body).at("status"), json::value(true));
            continue;
        }
        if (httpStatus == 0) {
            // A dropped connection leaves the result without a response, so there is no status or
            // body to compare.
            QVERIFY(!res);
            continue;
        }
        QVERIFY(res);
        QCOMPARE(res->status, httpStatus);
        QVERIFY2(res->body.starts_with(bodyStart.toStdString()), res->body.c_str());
    }
}

void TestDemoErp::delayedAnswer() {
    RunningErp erp;
    const std::string token = erp.login();
    QVERIFY(erp.addFault(R"({"endpoint":"get-invoice-number","mode":"delay","delay_ms":300})"));
    // The arguments are seconds and microseconds, so this is 100 ms, well short of the rule's 300
    // ms.
    erp.client->set_read_timeout(0, 100 * 1000);
    QVERIFY(!erp.post("get-invoice-number", "{}", token)); // not within 100 ms
    erp.client->set_read_timeout(10, 0);
    // The rule's single hit was spent on the call the client gave up on, so this one is answered
    // normally.
    QCOMPARE(erp.postJson("get-invoice-number", "{}", token).at("status"), json::value(true));
}

void TestDemoErp::executablePrintsItsPort() {
    QTemporaryDir state;
    QProcess process;
    // Port 0 avoids a clash with a server already running, which makes the printed line the one
    // way to learn the port.
    process.start(QStringLiteral(KALVORY_DEMO_ERP_EXE),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--products"), QStringLiteral("3"),
                   QStringLiteral("--state-dir"), state.path(), QStringLiteral("--quiet"),
                   QStringLiteral("--user1-password"), QStringLiteral("s3cret")});
    QVERIFY(process.waitForStarted());
    // Waits with the event loop running, because QProcess needs it to take in the output of the
    // child process.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    const auto match = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
    QVERIFY2(match.hasMatch(), qPrintable(line));

    httplib::Client client("127.0.0.1", match.captured(1).toInt());
    // The default e-mail with the new password shows that --user1-password changes that field
    // alone.
    auto res = client.Post("/api/login", R"({"email":"cashier@kalvory.demo","password":"s3cret"})", "application/json");
    QVERIFY(res);
    QCOMPARE(json::parse(res->body).at("status"), json::value(true));

    // On Unix this sends SIGTERM, which the program's waiting thread turns into stop(). A process
    // killed by the signal would be reported as CrashExit, so the two checks below prove an
    // orderly end.
    process.terminate();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// Runs with a QCoreApplication, which gives QProcess its event loop and needs no display.
QTEST_GUILESS_MAIN(TestDemoErp)
