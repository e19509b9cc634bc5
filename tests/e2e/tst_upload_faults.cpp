// "Sync To Cloud" in the real application, with three stored invoices, against every fault the
// demo server can put on the upload: the application stays up, shows no success, keeps every
// invoice the server did not accept, and the server never holds one twice. A sign-in the server
// no longer accepts leads to signing in again. Then a clean run sends all three once.

#include "E2eChecks.h"
#include "support/AppHarness.h"
#include "support/DemoErpFixture.h"
#include "support/SyncedCatalogue.h"

#include "demo-erp/DemoErp.h"

#include <boost/json.hpp>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <map>
#include <memory>
#include <set>

using namespace kalvory::test;

namespace {

// A raw answer to the upload, JSON-escaped into a rule.
QByteArray rawAnswer(const std::string& body) {
    // The body goes in as a plain string value, so serialize escapes its quotes: {"status":"true"}
    // ends up as text inside the rule instead of as nested JSON. The result is a whole rule, ready
    // for addFault.
    boost::json::object rule{
        {"endpoint", "place-offline-kalvory"}, {"mode", "raw"}, {"content_type", "application/json"}, {"body", body}};
    return QByteArray::fromStdString(boost::json::serialize(rule));
}

// group_concat over an empty table yields no numbers, and SkipEmptyParts keeps an empty text from
// becoming one empty entry, so a table without sales gives an empty set. A set also folds repeats:
// its size counts distinct invoice numbers, not rows.
std::set<std::string> storedInvoiceNumbers(const QString& db) {
    const QString all =
        queryText(db, "SELECT group_concat(invoice_number, ',') FROM offline_sales").value_or(QString());
    std::set<std::string> numbers;
    for (const QString& n : all.split(u',', Qt::SkipEmptyParts)) {
        numbers.insert(n.toStdString());
    }
    return numbers;
}

// Counts uploaded bodies per invoice number over the whole life of the server. A number the server
// never recorded has no entry at all, rather than a zero. A body that is not JSON, or lacks
// invoice_number, throws here.
std::map<std::string, int> acceptedTimes(const DemoErpFixture& erp) {
    std::map<std::string, int> times;
    for (const std::string& body : erp.uploadedBodies()) {
        ++times[std::string(boost::json::parse(body).at("invoice_number").as_string())];
    }
    return times;
}

// Whether the process is still there and no zombie (a crash leaves one until it is reaped).
bool isRunning(qint64 pid) {
    // Opening the file fails once the process is gone. A zombie still has one, so its state line
    // must be read too; the kernel puts a tab between "State:" and the letter.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return pid > 0 && status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ");
}

} // namespace

class TestUploadFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoErpFixture> m_erp;
    // Declared after the server, so that even without cleanupTestCase the application is destroyed
    // before the server it talks to.
    std::unique_ptr<AppHarness> m_app;
    // The invoice numbers read once after the three sales. Every later check compares against this
    // set, so no test may change it.
    std::set<std::string> m_stored;

private Q_SLOTS:
    // Signs in, syncs, sells three invoices at the counter and opens History.
    void initTestCase() {
        m_erp = std::make_unique<DemoErpFixture>();
        m_app = std::make_unique<AppHarness>(QStringLiteral(KALVORY_APP_FILE));
        AppHarness& app = *m_app;
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        app.start(m_erp->baseUrl());
#define CHECK(condition) QVERIFY2(condition, qPrintable(app.diagnostics()))
        CHECK(app.signInByKeyboard(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123")));
        CHECK(app.syncAllByKeyboard());

        const QString barcode = firstPlainBarcode(m_app->profile());
        QVERIFY(!barcode.isEmpty());
        const QString field = QStringLiteral("Scan barcode or enter barcode");
        for (int sale = 1; sale <= 3; ++sale) {
            CHECK(app.focusOn(field));
            app.type(barcode);
            app.key(QStringLiteral("Return"));
            CHECK(app.waitForFocus(QStringLiteral("Enter quantity")));
            app.type(QString::number(sale));
            app.key(QStringLiteral("Return"));
            CHECK(app.waitForFocus(field));
            app.key(QStringLiteral("ctrl+s"));
            CHECK(app.waitForFocus(QStringLiteral("Cash")));
            CHECK(app.focusOn(QStringLiteral("Cash"), QStringLiteral("fullPaymentRadio")));
            app.key(QStringLiteral("space"));
            CHECK(app.focusOn(QStringLiteral("Save"), QStringLiteral("saveButton")));
            app.key(QStringLiteral("space"));
            CHECK(app.waitForLog(QStringLiteral("Offline sale saved successfully")));
            CHECK(app.waitForLog(QStringLiteral("notice: \"Invoice saved\"")));
        }
        m_stored = storedInvoiceNumbers(app.defaultDatabasePath());
        QCOMPARE(m_stored.size(), std::size_t(3));
        CHECK(app.focusOn(QStringLiteral("History")));
        app.key(QStringLiteral("space"));
        CHECK(app.waitForLog(QStringLiteral("route shown: /history")));
#undef CHECK
    }

    void faultKeepsEveryInvoice_data() {
        QTest::addColumn<QByteArray>("rule");
        // A refusal whose message alone is 8 MB.
        const std::string huge =
            "{\"status\":false,\"msg\":\"" + std::string(8 * 1024 * 1024, 'x') + "\",\"data\":null}";
        QTest::newRow("refused with 503")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"refuse","http_status":503})");
        QTest::newRow("connection dropped mid-body")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"drop"})");
        QTest::newRow("html error page") << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"html"})");
        QTest::newRow("malformed json") << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"malformed"})");
        // Valid JSON with the right keys, but the status is the string "true" and not the boolean;
        // it must not pass for success.
        QTest::newRow("status as text") << rawAnswer(R"({"status":"true","msg":"OK","data":{}})");
        QTest::newRow("status false") << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"status-false"})");
        QTest::newRow("huge body") << rawAnswer(huge);
        QTest::newRow("not an object") << rawAnswer(R"([true])");
    }

    // The first upload meets the fault: the run stops with an error notice, nothing is deleted.
    void faultKeepsEveryInvoice() {
        QFETCH(QByteArray, rule);
        AppHarness& app = *m_app;
        // A failed check in an earlier row returns before the clearing at the end, so its rule
        // could still be in place.
        m_erp->server().clearFaults();
        m_erp->addFault(rule.toStdString());
        // The bodies are never reset between rows, so the comparison is with the state just before
        // this upload.
        const auto acceptedBefore = acceptedTimes(*m_erp);
        QVERIFY2(app.focusOn(QStringLiteral("Sync To Cloud")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("notice: \"Sync "), 60000), qPrintable(app.diagnostics()));
        // The match above can come while the line is still being written; waiting for its end
        // makes the text cut out below complete.
        QVERIFY2(app.waitForLog(QStringLiteral("\n")), qPrintable(app.diagnostics()));
        // Takes what follows the last "Sync " notice, up to the line's end. A success would read:
        // Complete" - "3 sales uploaded successfully.", which is why the check below looks only at
        // the start.
        const QString notice = app.log().section(QStringLiteral("notice: \"Sync "), -1).section(u'\n', 0, 0);
        QVERIFY2(isRunning(app.pid()), qPrintable(QStringLiteral("the application ended\n") + app.diagnostics()));
        QVERIFY2(!notice.startsWith(QStringLiteral("Complete")),
                 qPrintable(QStringLiteral("success shown: ") + notice));
        QCOMPARE(storedInvoiceNumbers(app.defaultDatabasePath()), m_stored);
        QCOMPARE(acceptedTimes(*m_erp), acceptedBefore);
        m_erp->server().clearFaults();
    }

    // The server stops accepting the sign-in (a revoked token): the upload asks to sign in again
    // instead of failing at every try, the invoices stay as they were, and after signing in again
    // the run below sends them.
    void aRefusedSignInSignsInAgain() {
        AppHarness& app = *m_app;
#define CHECK(condition) QVERIFY2(condition, qPrintable(app.diagnostics()))
        const char* marked = "SELECT COUNT(*) FROM offline_sales WHERE upload_sent_at IS NOT NULL";
        const auto markedBefore = queryText(app.defaultDatabasePath(), marked); // the faults' unanswered sends
        m_erp->revokeSignIns();
        CHECK(app.focusOn(QStringLiteral("Sync To Cloud")));
        app.key(QStringLiteral("space"));
        CHECK(app.waitForLog(QStringLiteral("route shown: /login"), 60000));
        CHECK(app.waitForLog(QStringLiteral("notice: \"Sign In Again\" - \"The server no longer accepts this sign-in "
                                            "(it said: Unauthenticated.)")));
        QCOMPARE(storedInvoiceNumbers(app.defaultDatabasePath()), m_stored);
        QCOMPARE(queryText(app.defaultDatabasePath(), marked), markedBefore);
        CHECK(app.focusOn(QStringLiteral("Email")));
        app.type(QStringLiteral("cashier@kalvory.demo"));
        CHECK(app.focusOn(QStringLiteral("Password")));
        app.type(QStringLiteral("cashier123"));
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForLog(QStringLiteral("route shown: /home")));
        CHECK(app.focusOn(QStringLiteral("History")));
        app.key(QStringLiteral("space"));
        CHECK(app.waitForLog(QStringLiteral("route shown: /history")));
#undef CHECK
    }

    // With the server well again, every invoice goes once and leaves the device.
    void cleanRunSendsEachOnce() {
        AppHarness& app = *m_app;
        QVERIFY2(app.focusOn(QStringLiteral("Sync To Cloud")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(
            app.waitForLog(QStringLiteral("notice: \"Sync Complete\" - \"3 sales uploaded successfully.\""), 60000),
            qPrintable(app.diagnostics()));
        QVERIFY(storedInvoiceNumbers(app.defaultDatabasePath()).empty());
        std::map<std::string, int> once;
        for (const std::string& n : m_stored) {
            once[n] = 1;
        }
        // Map equality checks three things together: no number missing, none unknown, and each
        // counted exactly once. Since the count covers the fault rows too, an invoice accepted
        // there and sent again now would show 2.
        QCOMPARE(acceptedTimes(*m_erp), once);
    }

    // The uploaded invoices stay listed for reprinting (Ctrl+U), and a Sync To Cloud then sends
    // none of them again.
    void uploadedBillsStayListed() {
        AppHarness& app = *m_app;
#define CHECK(condition) QVERIFY2(condition, qPrintable(app.diagnostics()))
        const auto accepted = acceptedTimes(*m_erp);
        app.key(QStringLiteral("ctrl+u"));
        CHECK(app.waitForLog(QStringLiteral("history lists 3 uploaded bills")));
        CHECK(app.focusOn(QStringLiteral("Sync To Cloud")));
        app.key(QStringLiteral("space"));
        CHECK(app.waitForLog(QStringLiteral("notice: \"Sync Complete\" - \"No offline sales to sync.\""), 60000));
        QCOMPARE(acceptedTimes(*m_erp), accepted);
        app.key(QStringLiteral("ctrl+u"));
        CHECK(app.waitForLog(QStringLiteral("history lists 0 stored sales")));
#undef CHECK
    }

    void cleanupTestCase() {
        // The application goes first, so it never runs without its server.
        m_app.reset();
        m_erp.reset();
    }
};

QTEST_GUILESS_MAIN(TestUploadFaults)
#include "tst_upload_faults.moc"
