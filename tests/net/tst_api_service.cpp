/*
 * Checks how ApiService turns HTTP answers and network trouble into a single ApiResult, first by
 * decoding raw bytes directly, then by real calls to a demo server started inside the test. Status
 * 1 stands for a call that failed, while an HTTP error with a readable body keeps its own status.
 * Most server tests follow one order: start the fixture, open a store without a token, sign in,
 * and hand the token to updateHeader before calling a protected endpoint. The log tests swap in a
 * message handler that fills a shared list, and put the old one back before they check the text.
 */
#include "framework/AppConfig.h"
#include "framework/ServiceRegistry.h"
#include "net/ApiService.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"
#include "support/DemoErpFixture.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

using namespace kalvory;
namespace bj = boost::json;

namespace {

// Everything the debug log received while the test ran, to check what must never appear there.
QStringList g_log;
// Qt takes a plain function pointer as message handler, so nothing can be captured and the lines
// have to go to a global list.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

// Compared as text, so key order and number format count as well: 105.0 has to be logged as 105.0.
// Only values that are present become ***, and the two nulls stay null.
const char* const kMaskedBody = "====> API Body: {\"customer_name\":\"***\",\"customer_phone\":\"***\","
                                "\"credit_party\":null,\"grand_total\":105.0,"
                                "\"walk_ins\":[{\"customer_name\":null,\"mobile\":\"***\"}]}";

} // namespace

class TestApiService : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;

    // A settings store of its own; with a token, a signed-in user and that token in the vault.
    std::unique_ptr<LocalStorageService> storageWithToken(const QString& token) {
        // QTemporaryDir deletes its folder when destroyed. Keeping it in the test object lets the
        // folder outlive the storage that is returned and still works in it.
        m_dirs.push_back(std::make_unique<QTemporaryDir>());
        const QString folder = m_dirs.back()->path();
        auto vault = std::make_unique<MemoryTokenVault>();
        if (!token.isEmpty()) {
            // Saving is asynchronous. Waiting here makes sure the token is in the vault before the
            // vault is moved into the storage.
            QCoro::waitFor(vault->save(token));
            KeyValueStore store(folder);
            store.load();
            store.write(LocalStorageService::kCurrentUser,
                        bj::object{{"name", "Anita"}, {"email", "cashier@kalvory.demo"}, {"user_types", bj::array{}}});
            // A second KeyValueStore is opened on the same folder below, so the user has to be on
            // disk by then. The block also ends this first store's life before the second one
            // exists.
            store.flush();
        }
        auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(folder), std::move(vault));
        // Opened before it is handed out, so that an ApiService built on it finds the stored token
        // from the start.
        storage->open();
        return storage;
    }

    static ApiResult call(ApiService& api, const QString& endpoint, bj::object body = {}) {
        // Runs an event loop until the coroutine is done, which lets the tests read as plain
        // sequential code.
        return QCoro::waitFor(api.postData(endpoint, std::move(body)));
    }

    // Returns the token and leaves the service's own header as it was; the caller passes the token
    // to updateHeader. The empty string is for a failed call only. A readable answer without
    // data.token makes at() throw, so use this with credentials the server accepts.
    static QString signIn(ApiService& api) {
        const ApiResult result =
            call(api, QStringLiteral("login"), {{"email", "cashier@kalvory.demo"}, {"password", "cashier123"}});
        if (result.failed()) {
            return {};
        }
        return QString::fromUtf8(std::string(result.body->at("data").at("token").as_string()));
    }

private Q_SLOTS:
    // The log tests look for debug messages, so these categories are switched on whatever their
    // default is.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=true")); }

    void handleResponse_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expectedStatus"); // 1: the call failed
        QTest::addColumn<QByteArray>("expectedBody");
        QTest::addColumn<bool>("hasBodyText");

        const QByteArray utf8 = "application/json; charset=utf-8";
        QTest::newRow("empty list") << 200 << utf8 << QByteArray("[]") << 200 << QByteArray("[]") << true;
        QTest::newRow("text with an error status")
            << 500 << utf8 << QByteArray("\"down\"") << 500 << QByteArray("\"down\"") << true;
        // A bare null would leave the caller with no value, so the raw text becomes a JSON string
        // instead, with the blanks around it kept.
        QTest::newRow("literal null gives its text")
            << 200 << utf8 << QByteArray(" null ") << 200 << QByteArray("\" null \"") << true;
        // A well-formed error list keeps its status and body but sets no body text, unlike the
        // object with only a status further down.
        QTest::newRow("error list") << 422 << utf8 << QByteArray(R"({"errors":[{"code":"E1","message":"bad"}]})") << 422
                                    << QByteArray(R"({"errors":[{"code":"E1","message":"bad"}]})") << false;
        // One value of the wrong type costs the whole answer: the 422 is replaced by 1 and no body
        // is kept.
        QTest::newRow("error list with a number code")
            << 422 << utf8 << QByteArray(R"({"errors":[{"code":5,"message":"bad"}]})") << 1 << QByteArray() << false;
        QTest::newRow("later error entry not an object")
            << 422 << utf8 << QByteArray(R"({"errors":[{"code":null},7]})") << 1 << QByteArray() << false;
        QTest::newRow("message object") << 401 << utf8 << QByteArray(R"({"message":"Unauthenticated."})") << 401
                                        << QByteArray(R"({"message":"Unauthenticated."})") << false;
        QTest::newRow("message not text")
            << 401 << utf8 << QByteArray(R"({"message":5})") << 1 << QByteArray() << false;
        // Fits neither the error list nor the message form, so it is passed on as an ordinary
        // body, with its 500 and with body text.
        QTest::newRow("other object with an error status")
            << 500 << utf8 << QByteArray(R"({"status":false})") << 500 << QByteArray(R"({"status":false})") << true;
        // The charset is fine here; it is the body that is not JSON. The 500 is lost as well,
        // because a failed call reports 1.
        QTest::newRow("html page") << 500 << QByteArray("text/html; charset=UTF-8")
                                   << QByteArray("<!DOCTYPE html><html></html>") << 1 << QByteArray() << false;
        QTest::newRow("truncated json") << 200 << utf8 << QByteArray(R"({"status":true,"data":[)") << 1 << QByteArray()
                                        << false;
        // JSON is UTF-8 unless the header says otherwise: "पारले ₹5" arrives as the server wrote it.
        const QByteArray devanagari = "\"\xe0\xa4\xaa\xe0\xa4\xbe\xe0\xa4\xb0\xe0\xa4\xb2\xe0\xa5\x87 \xe2\x82\xb9"
                                      "5\"";
        QTest::newRow("no charset reads UTF-8")
            << 200 << QByteArray("application/json") << devanagari << 200 << devanagari << true;
        QTest::newRow("no charset, byte order mark skipped")
            << 200 << QByteArray("application/json") << QByteArray("\xef\xbb\xbf[\"caf\xc3\xa9\"]") << 200
            << QByteArray("[\"caf\xc3\xa9\"]") << true;
        // In UTF-8 the byte E9 starts a three-byte sequence, and the quote after it cannot
        // continue one. There is no fallback to Latin-1.
        QTest::newRow("no charset, not UTF-8")
            << 200 << QByteArray("application/json") << QByteArray("\"caf\xe9\"") << 1 << QByteArray() << false;
        // The same bytes as in the row above, now decoded by the header: E9 is é, which is written
        // back as C3 A9.
        QTest::newRow("Latin-1 when the header says so")
            << 200 << QByteArray("application/json; charset=ISO-8859-1") << QByteArray("\"caf\xe9\"") << 200
            << QByteArray("\"caf\xc3\xa9\"") << true;
        QTest::newRow("invalid UTF-8") << 200 << utf8 << QByteArray("\"caf\xe9\"") << 1 << QByteArray() << false;
        // The body is plain ASCII and would be valid JSON in UTF-8, so the unknown charset name
        // alone makes the call fail.
        QTest::newRow("unknown charset") << 200 << QByteArray("application/json; charset=x-nonesuch")
                                         << QByteArray("{}") << 1 << QByteArray() << false;
    }

    void handleResponse() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, bytes);
        QFETCH(int, expectedStatus);
        QFETCH(QByteArray, expectedBody);
        QFETCH(bool, hasBodyText);

        // Decoding needs neither a service object nor a network, which is why each row can be
        // given as bare bytes.
        const ApiResult result = ApiService::handleResponse(status, contentType, bytes);
        QCOMPARE(result.statusCode, expectedStatus);
        QCOMPARE(result.failed(), expectedStatus == 1);
        if (!result.failed()) {
            QCOMPARE(QByteArray::fromStdString(bj::serialize(*result.body)), expectedBody);
        }
        QCOMPARE(result.bodyText.has_value(), hasBodyText);

        // Read into an arena (as product pages are), the answer is the same and its whole tree
        // lives in the arena, so that dropping the arena frees it in one step.
        bj::monotonic_resource arena;
        // The storage_ptr made from a raw pointer does not own the arena. The arena is declared
        // first so that it is destroyed after the result whose tree lives in it.
        const ApiResult inArena =
            decodeApiAnswer(RawAnswer{std::nullopt, status, contentType, bytes}, bj::storage_ptr(&arena));
        QCOMPARE(inArena.statusCode, expectedStatus);
        QCOMPARE(inArena.failed(), expectedStatus == 1);
        if (!inArena.failed()) {
            QCOMPARE(QByteArray::fromStdString(bj::serialize(*inArena.body)), expectedBody);
            // Compares addresses, because a copy in default storage would serialize to the same
            // text and pass the check above.
            QVERIFY(inArena.body->storage().get() == &arena);
        }
    }

    void headersFollowTheToken() {
        auto storage = storageWithToken(QStringLiteral("7|abc"));
        ApiService api(*storage, QStringLiteral("http://127.0.0.1:1/api/"));
        const QList<QPair<QByteArray, QByteArray>> signedIn{{"Content-Type", "application/json; charset=UTF-8"},
                                                            {"Authorization", "Bearer 7|abc"}};
        QCOMPARE(api.mainHeaders(), signedIn);
        // An empty token does not remove the header: it stays in second place, as "Bearer " with
        // its trailing blank.
        api.updateHeader(QString());
        QCOMPARE(api.mainHeaders().at(1).second, QByteArray("Bearer "));

        // Built from the registry: the stored token and the configured base URL.
        ServiceRegistry registry;
        // The registry takes over both objects and is declared before the service, so they are
        // still there while the service uses them.
        registry.put(storageWithToken(QStringLiteral("8|def")), ServiceRegistry::Lifetime::Permanent);
        registry.put(std::make_unique<AppConfig>(AppConfig{QUrl(QStringLiteral("https://erp.test/api/")), {}, false}),
                     ServiceRegistry::Lifetime::Service);
        ApiService fromRegistry(registry);
        QCOMPARE(fromRegistry.baseUrl(), QStringLiteral("https://erp.test/api/"));
        QCOMPARE(fromRegistry.token(), QStringLiteral("8|def"));
    }

    // Sign-in without a token, then calls with it; the server sees exactly the headers we mean.
    void talksToTheServer() {
        test::DemoErpFixture erp;
        auto storage = storageWithToken({});
        ApiService api(*storage, erp.baseUrl());

        const QString token = signIn(api);
        QVERIFY(!token.isEmpty());
        // "Bearer " and nothing else; the trailing blank is not part of a header value on arrival.
        QCOMPARE(erp.lastHeader("login", "Authorization"), std::optional<std::string>("Bearer"));
        QCOMPARE(erp.lastHeader("login", "Content-Type"),
                 std::optional<std::string>("application/json; charset=UTF-8"));

        // Signing in did not change the header, so this call still goes out without a token. The
        // refusal is a readable answer and therefore arrives as 401, not as 1.
        const ApiResult refused = call(api, QStringLiteral("get-shops"));
        QCOMPARE(refused.statusCode, 401);
        QCOMPARE(bj::serialize(*refused.body), std::string(R"({"message":"Unauthenticated."})"));

        // The same endpoint now answers 200, so the token is what made the difference.
        api.updateHeader(token);
        const ApiResult shops = call(api, QStringLiteral("get-shops"));
        QCOMPARE(shops.statusCode, 200);
        QCOMPARE(shops.body->at("status"), bj::value(true));
        QVERIFY(shops.body->at("data").is_array());
        QCOMPARE(erp.lastHeader("get-shops", "Authorization"),
                 std::optional<std::string>("Bearer " + token.toStdString()));
    }

    void failuresBecomeOneResult_data() {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("reason"); // the start of what the caller is told
        const QString notOurs = QStringLiteral("The answer did not come from the ERP server");
        QTest::newRow("html page") << QByteArray(R"({"endpoint":"get-shops","mode":"html"})") << notOurs;
        QTest::newRow("malformed json") << QByteArray(R"({"endpoint":"get-shops","mode":"malformed"})") << notOurs;
        QTest::newRow("connection dropped")
            << QByteArray(R"({"endpoint":"get-shops","mode":"drop"})") << QStringLiteral("No answer from the server (");
        // Once unescaped, the body is valid JSON, but its code is the number 1 instead of text.
        // The caller is therefore told that the answer could not be read, not that it came from
        // elsewhere.
        QTest::newRow("malformed error body")
            << QByteArray("{\"endpoint\":\"get-shops\",\"mode\":\"raw\",\"http_status\":422,"
                          "\"body\":\"{\\\"errors\\\":[{\\\"code\\\":1,\\\"message\\\":\\\"x\\\"}]}\"}")
            << QStringLiteral("The server's answer could not be read.");
    }

    void failuresBecomeOneResult() {
        QFETCH(QByteArray, rule);
        QFETCH(QString, reason);
        test::DemoErpFixture erp;
        // The rule names get-shops, so the login that follows still works although the fault is
        // already set.
        erp.addFault(rule.toStdString());
        auto storage = storageWithToken({});
        ApiService api(*storage, erp.baseUrl());
        api.updateHeader(signIn(api));

        const ApiResult result = call(api, QStringLiteral("get-shops"));
        QCOMPARE(result.statusCode, 1);
        QVERIFY(result.failed());
        // Only the start is compared, since the text after the opening bracket depends on the kind
        // of network error.
        QVERIFY2(result.failureReason.startsWith(reason), qPrintable(result.failureReason));
        // The next call is unaffected.
        QCOMPARE(call(api, QStringLiteral("get-shops")).statusCode, 200);
    }

    void noServerListening() {
        QTcpServer probe; // a port that was free a moment ago
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // Read before close(), after which the port number is 0. Closing leaves nobody listening
        // there, so the connection is refused.
        const quint16 port = probe.serverPort();
        probe.close();
        auto storage = storageWithToken({});
        ApiService api(*storage, QStringLiteral("http://127.0.0.1:%1/api/").arg(port));
        const ApiResult result = call(api, QStringLiteral("get-shops"));
        QCOMPARE(result.statusCode, 1);
        QVERIFY2(result.failureReason.startsWith(QStringLiteral("No answer from the server (")),
                 qPrintable(result.failureReason));
    }

    void timeLimitEndsTheCall() {
        test::DemoErpFixture erp;
        erp.addFault(R"({"endpoint":"get-invoice-number","mode":"delay","delay_ms":3000})");
        auto storage = storageWithToken({});
        ApiService api(*storage, erp.baseUrl());
        api.updateHeader(signIn(api));
        // Set after the sign-in, so that the short limit applies to the delayed call alone.
        api.setTimeLimit(std::chrono::milliseconds(300));

        QElapsedTimer clock;
        clock.start();
        const ApiResult result = call(api, QStringLiteral("get-invoice-number"));
        QVERIFY(result.failed());
        QCOMPARE(result.failureReason, QStringLiteral("The server did not answer in time."));
        // The bound lies between the limit of 300 ms and the delay of 3000 ms, with room for a
        // slow machine, so a call that sat out the delay would fail here.
        QVERIFY2(clock.elapsed() < 2500, "the call waited for the answer instead of giving up");
    }

    // The token goes over TLS only, or to this machine.
    void plainHttpToAnotherHostIsNotSent() {
        auto storage = storageWithToken(QStringLiteral("9|secret"));
        ApiService api(*storage, QStringLiteral("http://erp.example.invalid/api/"));
        QCOMPARE(call(api, QStringLiteral("get-shops")).statusCode, 1);
        // A base that is no URL ends in the same status 1, so the caller has one kind of failure
        // to handle.
        ApiService bad(*storage, QStringLiteral("not a url"));
        QCOMPARE(call(bad, QStringLiteral("get-shops")).statusCode, 1);
    }

    void logKeepsSecretsOut() {
        test::DemoErpFixture erp;
        auto storage = storageWithToken({});
        ApiService api(*storage, erp.baseUrl());
        // The list is shared with the other log test, so lines left from an earlier run must go
        // first.
        g_log.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        const QString token = signIn(api);
        api.updateHeader(token);
        call(api, QStringLiteral("get-offline-products"), {{"page", 1}});
        // Put back before the checks, so that Qt Test reports their outcome through its own
        // handler.
        qInstallMessageHandler(previous);

        // An empty string is contained in any text, so without this the token check below would
        // fail for a misleading reason.
        QVERIFY(!token.isEmpty());
        const QString log = g_log.join(QLatin1Char('\n'));
        // These two lines must be present; otherwise an empty log would pass the checks for absent
        // text.
        QVERIFY(log.contains(QStringLiteral("====> API Call: login")));
        QVERIFY(log.contains(QStringLiteral("====> API Body: {\"page\":1}")));
        QVERIFY(!log.contains(QStringLiteral("cashier123")));
        QVERIFY(!log.contains(token));
        QVERIFY(!log.contains(QStringLiteral("Authorization")));
    }

    // Customers' names and phone numbers in a request body stay out of the debug log, at any depth;
    // the rest of the body is logged as it was sent, and null stays null (a walk-in sale).
    void logMasksCustomers() {
        test::DemoErpFixture erp;
        auto storage = storageWithToken({});
        ApiService api(*storage, erp.baseUrl());
        g_log.clear();
        const auto previous = qInstallMessageHandler(captureLog);
        // No sign-in and no look at the result: only what is logged about the request matters
        // here. The second phone number sits in an object inside an array, to reach the nested
        // case.
        call(api, QStringLiteral("place-offline-kalvory"),
             {{"customer_name", "Priya Nair"},
              {"customer_phone", "9876543210"},
              {"credit_party", nullptr},
              {"grand_total", 105.0},
              {"walk_ins", bj::array{bj::object{{"customer_name", nullptr}, {"mobile", "9123456780"}}}}});
        qInstallMessageHandler(previous);

        const QString log = g_log.join(QLatin1Char('\n'));
        QVERIFY(!log.contains(QStringLiteral("Priya")));
        QVERIFY(!log.contains(QStringLiteral("9876543210")));
        QVERIFY(!log.contains(QStringLiteral("9123456780")));
        // The absence checks above would also pass if the body were not logged at all; this one
        // demands the complete masked line.
        QVERIFY2(log.contains(QLatin1String(kMaskedBody)), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestApiService)
#include "tst_api_service.moc"
