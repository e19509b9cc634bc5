/*
 * Turns typed server addresses into URLs and sends the connection check to live sockets on this
 * machine, then compares both with tables of expected results. An address goes through
 * serverAddress::fromTyped and then serverAddress::problem, so tidying up the text and accepting
 * it are judged separately. The check's result is judged by its kind, by a fragment of its message
 * and, where the demo server is used, by the requests that server counted. Each test function
 * builds its own servers and network manager, so no state passes between rows.
 */
#include "net/ServerAddress.h"
#include "support/DemoErpFixture.h"
#include "support/RunTask.h"
#include "demo-erp/DemoErp.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QtTest>

using namespace kalvory;
using kalvory::testing::runTask;
using Kind = ServerCheckResult::Kind;

// QTest::addColumn<Kind> and QFETCH keep the value in a QVariant, which needs this declaration. It
// specializes a Qt template, so it has to stay at global scope, ahead of the namespace and the
// first use.
Q_DECLARE_METATYPE(ServerCheckResult::Kind)

namespace {

// Fault rules for the demo server's answer to the check's request.
const char* const kHtmlPage = R"({"endpoint":"get-company-details","mode":"html"})";
// The body is well-formed JSON but an array, so parsing alone must not make the check report
// Reachable.
const char* const kOtherJson = R"({"endpoint":"get-company-details","mode":"raw","body":"[1,2]"})";

} // namespace

// What a shop types into the "Server" field, and what the check finds at the real demo server.
class TestServerAddress : public QObject {
    Q_OBJECT

    static QString text(Kind kind) { return QString::number(int(kind)); }

private Q_SLOTS:
    // The url column holds what fromTyped must return even for refused rows. Refusing is left to
    // problem(), so a refused address keeps its text instead of becoming empty.
    void typedAddresses_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url"); // "" when nothing was typed
        QTest::addColumn<bool>("accepted");
        QTest::newRow("full") << QStringLiteral("https://erp.shop.in/api/")
                              << QStringLiteral("https://erp.shop.in/api/") << true;
        QTest::newRow("spaces from a paste")
            << QStringLiteral("  https://erp.shop.in/api/ \n") << QStringLiteral("https://erp.shop.in/api/") << true;
        // A missing scheme becomes https and a missing path becomes /api/.
        QTest::newRow("bare host") << QStringLiteral("erp.shop.in") << QStringLiteral("https://erp.shop.in/api/")
                                   << true;
        // Parsed as it stands, "erp.shop.in" would be a valid URL scheme and 8443 the path, so the
        // host has to be recognised before the text is read as a URL.
        QTest::newRow("host and port") << QStringLiteral("erp.shop.in:8443")
                                       << QStringLiteral("https://erp.shop.in:8443/api/") << true;
        // The prefix /erp is kept and just the final slash is added.
        QTest::newRow("api without slash")
            << QStringLiteral("https://erp.shop.in/erp/api") << QStringLiteral("https://erp.shop.in/erp/api/") << true;
        // Plain http is accepted for loopback, while the next row refuses it for a private network
        // address.
        QTest::newRow("this machine") << QStringLiteral("http://127.0.0.1:8088")
                                      << QStringLiteral("http://127.0.0.1:8088/api/") << true;
        QTest::newRow("plain http to the LAN")
            << QStringLiteral("http://192.168.1.20/api/") << QStringLiteral("http://192.168.1.20/api/") << false;
        // A path that does not end in api is not completed with /api/; it stays as typed and is
        // refused.
        QTest::newRow("other path") << QStringLiteral("https://erp.shop.in/login")
                                    << QStringLiteral("https://erp.shop.in/login") << false;
        QTest::newRow("query") << QStringLiteral("https://erp.shop.in/api/?x=1")
                               << QStringLiteral("https://erp.shop.in/api/?x=1") << false;
        QTest::newRow("user in url") << QStringLiteral("https://me:pw@erp.shop.in/api/")
                                     << QStringLiteral("https://me:pw@erp.shop.in/api/") << false;
        // Blank input gives an empty URL, whose toString() equals the null QString expected here.
        QTest::newRow("empty") << QStringLiteral("   ") << QString() << false;
    }
    void typedAddresses() {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        const QUrl made = serverAddress::fromTyped(typed);
        QCOMPARE(made.toString(), url);
        QCOMPARE(!serverAddress::problem(made).has_value(), accepted);
    }

    // The says column is a fragment looked for anywhere in the message, so wording around it may
    // change without breaking a row.
    void checkSaysWhatAnswered_data() {
        QTest::addColumn<QString>("address"); // %1 is the demo server's port
        QTest::addColumn<QString>("fault");   // a fault rule for the demo server, or ""
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("the ERP") << QStringLiteral("http://127.0.0.1:%1/api/") << QString() << Kind::Reachable
                                 << QStringLiteral("Reachable");
        // The TCP connection succeeds here and the handshake fails, which must be told apart from
        // an unreachable server.
        QTest::newRow("https to a plain server") << QStringLiteral("https://127.0.0.1:%1/api/") << QString()
                                                 << Kind::TlsError << QStringLiteral("TLS error");
        QTest::newRow("wrong path") << QStringLiteral("http://127.0.0.1:%1/erp/api/") << QString() << Kind::NotErp
                                    << QStringLiteral("HTTP 404");
        QTest::newRow("an HTML error page")
            << QStringLiteral("http://127.0.0.1:%1/api/") << QString::fromLatin1(kHtmlPage) << Kind::NotErp
            << QStringLiteral("HTTP 500 (text/html)");
        QTest::newRow("a JSON answer of another kind")
            << QStringLiteral("http://127.0.0.1:%1/api/") << QString::fromLatin1(kOtherJson) << Kind::NotErp
            << QStringLiteral("Not an ERP answer");
        // The address keeps the %1 placeholder although nothing is contacted, because the test
        // body fills in a port for each row.
        QTest::newRow("plain http to the LAN is not sent")
            << QStringLiteral("http://10.9.9.9:%1/api/") << QString() << Kind::Refused << QStringLiteral("not secure");
    }
    void checkSaysWhatAnswered() {
        QFETCH(QString, address);
        QFETCH(QString, fault);
        QFETCH(Kind, kind);
        QFETCH(QString, says);
        test::DemoErpFixture erp;
        // The fault has to be in place before the check sends its request.
        if (!fault.isEmpty()) {
            erp.addFault(fault.toStdString());
        }
        QNetworkAccessManager network;
        const auto result = runTask(checkServer(network, QUrl(address.arg(erp.port()))));
        QVERIFY2(result.message.contains(says), qPrintable(result.message));
        // Compared as number text, so a mismatch prints both values.
        QCOMPARE(text(result.kind), text(kind));
        // The check carries no credentials and changes nothing; a refused address is never contacted.
        const auto sent = erp.server().requestCount("get-company-details");
        // The wrong path and the HTML page are both NotErp, so the kind alone cannot give the
        // count. The wrong path has no fault and expects 0; the HTML page has one and expects 1.
        QCOMPARE(sent, std::int64_t(kind == Kind::Reachable || !fault.isEmpty() ? 1 : 0));
        if (sent) {
            QVERIFY(!erp.lastHeader("get-company-details", "Authorization"));
        }
    }

    void checkOfNothingListening() {
        QTcpServer closed;
        // Listening and closing again yields a port that was free a moment ago. The number is read
        // before close(), since serverPort() returns 0 once the server stops listening.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QNetworkAccessManager network;
        const auto result = runTask(checkServer(network, QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(port))));
        QCOMPARE(text(result.kind), text(Kind::Unreachable));
        QVERIFY2(result.message.startsWith(QStringLiteral("Not reachable")), qPrintable(result.message));
    }

    void checkGivesUpOnASilentServer() {
        // Accepts the connection and never answers.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QNetworkAccessManager network;
        // The connection itself succeeds, so nothing but the 300 ms limit can end this check. The
        // kind is Unreachable, as for a closed port, and the message tells the two apart.
        const auto result =
            runTask(checkServer(network, QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(silent.serverPort())),
                                std::chrono::milliseconds(300)));
        QCOMPARE(text(result.kind), text(Kind::Unreachable));
        QVERIFY2(result.message.contains(QStringLiteral("no answer")), qPrintable(result.message));
    }
};

QTEST_MAIN(TestServerAddress)
#include "tst_server_address.moc"
