// The history controller over real parts: listing, cancelling, deleting, handing sales to the
// counter, and uploading the stored invoices to the demo ERP server.

#include "HistoryFixture.h"

#include <SQLiteCpp/Database.h>

#include "domain/json/JsonText.h"
#include "framework/LocalTime.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;
namespace bj = boost::json;

namespace {

// Keeps the order of the list and writes "-" for a sale without an invoice number, so one
// comparison checks both the order and which entries are plain orders.
std::vector<std::string> invoiceNumbers(const std::vector<OfflineSaleRecord>& sales) {
    std::vector<std::string> out;
    for (const auto& s : sales) {
        out.push_back(s.invoice_number.value_or("-"));
    }
    return out;
}

// A parsed JSON number may be held as an integer or as a double, depending on how it was written:
// 2 comes back as an integer and 1.5 as a double. Asking for the wrong kind would throw, so both
// are brought to double here.
double number(const bj::value& v) { return v.is_double() ? v.get_double() : double(v.to_number<std::int64_t>()); }

// The uploaded body says what the stored sale holds, field by field.
void compareBodyWithSale(const bj::object& body, const OfflineSaleRecord& sale) {
    // The sale must have an invoice number, since it is read without a check. A failed comparison
    // leaves only this helper, not the test that called it.
    QCOMPARE(std::string(body.at("invoice_number").as_string()), *sale.invoice_number);
    QCOMPARE(body.at("is_cancelled").as_int64(), sale.sale_status);
    // Read as doubles without number(), so the kind is checked as well: a grand total of 236.0 has
    // to arrive as a double and not as the integer 236.
    QCOMPARE(body.at("discount").as_double(), sale.bill_discount_percent);
    QCOMPARE(body.at("round_off").as_double(), sale.round_off);
    QCOMPARE(body.at("grand_total").as_double(), sale.grand_total);
    // at() needs the key to be there, so a sale without a customer has to send an explicit null
    // rather than leave the field out.
    QCOMPARE(body.at("customer_name"), sale.customer_name ? bj::value(*sale.customer_name) : bj::value(nullptr));
    QCOMPARE(std::string(body.at("invoice_date").as_string()), sale.created_at.toDayText());
    const auto& items = sale.items;
    // The items travel as parallel arrays in which entry i of each belongs to item i. The lengths
    // are compared first, so the indexing in the loop below stays in range.
    for (const char* key :
         {"item_id", "qty", "rate", "unit_sales_rate", "unit_qty", "unit_id", "batch_id", "discount_item"}) {
        QCOMPARE(body.at(key).as_array().size(), items.size());
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        QCOMPARE(body.at("item_id").as_array()[i].as_int64(), *items[i].product_id);
        QCOMPARE(number(body.at("qty").as_array()[i]), items[i].quantity);
        QCOMPARE(number(body.at("unit_qty").as_array()[i]), items[i].quantity);
        QCOMPARE(number(body.at("rate").as_array()[i]), items[i].price);
        QCOMPARE(number(body.at("unit_sales_rate").as_array()[i]), items[i].price_inc);
        QCOMPARE(number(body.at("discount_item").as_array()[i]), items[i].discount_percent);
        QCOMPARE(body.at("unit_id").as_array()[i].as_int64(), *items[i].unit_id);
        // The lines made by the fixture carry no batch, and each must still take up a null entry
        // to keep the arrays in step.
        QVERIFY(body.at("batch_id").as_array()[i].is_null());
    }
    // Payments are parallel arrays too. A sale without payments must still send both of them,
    // empty.
    QCOMPARE(body.at("payment_mode_id").as_array().size(), sale.payments.size());
    QCOMPARE(body.at("payment_amount").as_array().size(), sale.payments.size());
    for (std::size_t i = 0; i < sale.payments.size(); ++i) {
        QCOMPARE(body.at("payment_mode_id").as_array()[i].as_int64(), sale.payments[i].payment_mode_id);
        QCOMPARE(number(body.at("payment_amount").as_array()[i]), sale.payments[i].amount);
    }
}

// The sales as the history's list holds them: headers without lines and payments.
std::vector<OfflineSaleRecord> withoutLines(std::vector<OfflineSaleRecord> sales) {
    for (OfflineSaleRecord& sale : sales) {
        sale.items.clear();
        sale.payments.clear();
    }
    return sales;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

    // Runs a task that waits on the counter: pops "/home" with `saved` once it is shown, then
    // waits for the task to end.
    static bool runOverCounter(HistoryFixture& f, QCoro::Task<> task, bool saved) {
        bool done = false;
        // The task and the flag are parameters, not captures: parameters are kept in the
        // coroutine's own frame, while captures would belong to the lambda object.
        auto body = [](QCoro::Task<> t, bool& finished) -> QCoro::Task<> {
            co_await std::move(t);
            finished = true;
        };
        auto runner = body(std::move(task), done);
        // Three pages mean home, history and the counter pushed on top. `done` ends the wait as
        // well, for a task that finishes without opening the counter.
        if (!QTest::qWaitFor([&] { return f.router->stack().size() == 3 || done; })) {
            return false;
        }
        // This also counts as success, so a caller that needs the counter to have been shown must
        // check that itself.
        if (done) {
            return true;
        }
        // Popping hands `saved` to the task waiting on the counter. The task still has work to do
        // after that, such as reloading the list, hence the second wait.
        f.router->pop(saved);
        return QTest::qWaitFor([&] { return done; });
    }

private Q_SLOTS:
    void initTestCase() {
        // Moves Qt's standard paths to test locations, so a run does not touch the files of
        // whoever starts it.
        QStandardPaths::setTestModeEnabled(true);
        // Switches the debug messages on, so that the code which writes them runs in these tests
        // too.
        QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=true"));
    }

    void listsNewestFirst() {
        HistoryFixture f;
        // The clock stands still, so all three sales carry the same time and the expected order
        // cannot come from the time alone.
        f.storeInvoice(QStringLiteral("1001"));
        f.storeOrder(1);
        f.storeInvoice(QStringLiteral("1002"));
        auto* history = f.open();
        QVERIFY(history);
        QCOMPARE(invoiceNumbers(history->sales()), (std::vector<std::string>{"1002", "-", "1001"}));
        QVERIFY(!history->isLoading());
        QVERIFY(f.noticeTexts().isEmpty());
    }

    void uploadsEveryInvoiceAsStored() {
        HistoryFixture f;
        QVERIFY(f.signIn());
        // The three invoices have two payments, none and one, and the middle one is cancelled, so
        // the comparison below covers each of these shapes.
        f.storeInvoice(QStringLiteral("1001"), 0, {{1, 100.0}, {5, 36.5}});
        const auto cancelled = f.storeInvoice(QStringLiteral("1002"), 1, {});
        f.database->cancelSale(cancelled);
        f.storeInvoice(QStringLiteral("1003"), 2);
        // Read before the run, because uploaded sales leave the database. Ascending ids give the
        // order in which the bodies are expected to arrive.
        const auto stored = f.database->getOfflineSales(QStringLiteral("id ASC"));
        auto* history = f.open();
        // Created after open(), so it counts only the changes made by the run: one when it starts
        // and one when it ends.
        QSignalSpy syncing(history, &HistoryController::isSyncingChanged);

        auto run = history->syncSalesToCloud();
        runTask(std::move(run));

        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|3 sales uploaded successfully.")});
        QVERIFY(f.database->getOfflineSales().empty());
        QVERIFY(history->sales().empty());
        QCOMPARE(syncing.count(), 2);
        QVERIFY(!history->isSyncing());
        const auto bodies = f.erp.uploadedBodies();
        QCOMPARE(bodies.size(), stored.size()); // oldest first, one request each
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            compareBodyWithSale(parseJson(bodies[i]).as_object(), stored[i]);
        }
        // A cancelled invoice is uploaded like the others and carries its status along; index 1 is
        // invoice 1002.
        QCOMPARE(parseJson(bodies[1]).at("is_cancelled").as_int64(), 1);
    }

    void failureStopsTheRun_data() {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("said");   // what the notice adds to "Please try again."
        QTest::addColumn<bool>("mayBeHeld"); // the failed invoice stays marked as perhaps on the server
        const auto raw = [](const char* answer) {
            bj::object rule{{"endpoint", "place-offline-kalvory"}, {"mode", "raw"}, {"after", 1}, {"body", answer}};
            return QByteArray::fromStdString(writeJson(rule));
        };
        QTest::newRow("refused") << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"status-false",)"
                                               R"("msg":"Invoice 1002 is already recorded with different contents",)"
                                               R"("after":1})")
                                 << QStringLiteral("\nThe server said: Invoice 1002 is already recorded with "
                                                   "different contents")
                                 << false;
        QTest::newRow("refused with a 4xx and \"message\"")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"refuse","http_status":422,)"
                          R"("msg":"The given data was invalid.","after":1})")
            << QStringLiteral("\nThe server said: The given data was invalid.") << false;
        QTest::newRow("status as the text true")
            << raw(R"({"status":"true","msg":"OK","data":null})") << QStringLiteral("\nThe server said: OK") << true;
        QTest::newRow("timeout")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":1500,"after":1})")
            << QStringLiteral("\nThe server did not answer in time.") << true;
        QTest::newRow("connection dropped")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"drop","after":1})")
            << QStringLiteral("\nNo answer from the server (Connection closed).") << true;
        QTest::newRow("html error page")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"html","after":1})")
            << QStringLiteral("\nThe answer did not come from the ERP server (it is not JSON).") << true;
        QTest::newRow("malformed body")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"malformed","after":1})")
            << QStringLiteral("\nThe answer did not come from the ERP server (it is not JSON).") << true;
    }

    // The second of three invoices fails: the first is gone, the second and third stay exactly
    // as they were, and the notice names the second and says what the server said. A definite
    // refusal takes back the second's "sent" mark; an answer that leaves it open keeps it.
    void failureStopsTheRun() {
        QFETCH(QByteArray, rule);
        QFETCH(QString, said);
        QFETCH(bool, mayBeHeld);
        HistoryFixture f;
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"), 0);
        f.storeInvoice(QStringLiteral("1002"), 1);
        f.storeInvoice(QStringLiteral("1003"), 2);
        auto kept = f.database->getOfflineSales();
        kept.pop_back(); // 1001 goes
        if (mayBeHeld) {
            kept[1].upload_sent_at = toLocalDateTime(f.clock->now());
        }
        auto* history = f.open();
        f.registry.find<CommonService>()->setTimeLimit(std::chrono::milliseconds(300));
        f.erp.addFault(rule.toStdString());

        auto run = history->syncSalesToCloud();
        runTask(std::move(run));

        QCOMPARE(f.noticeTexts(),
                 QStringList{QStringLiteral("E|Sync Stopped|Failed to upload invoice 1002. Please try again.") + said});
        QCOMPARE(f.database->getOfflineSales(), kept);
        QCOMPARE(history->sales(), withoutLines(kept));
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(1));
        QCOMPARE(f.erp.server().requestCount("place-offline-kalvory"), 2); // 1003 was never sent
        QVERIFY(!history->isSyncing());
    }

    // A run longer than one commit's worth of marks: the invoice whose answer never came, well
    // into the run, was marked before it left and stays marked; those after it, never sent, are
    // not left marked (they can still be changed); all before it are gone. The next run settles it.
    // The last invoice of a commit's marks as the one without an answer: the next ones are not
    // left marked either.
    void aLongRunMarksEachInvoiceBeforeItLeaves_data() {
        QTest::addColumn<int>("failing"); // the index of the invoice without an answer
        QTest::newRow("inside the second commit's marks") << 20;
        QTest::newRow("the last of the first commit's marks") << 15;
    }

    void aLongRunMarksEachInvoiceBeforeItLeaves() {
        QFETCH(int, failing);
        HistoryFixture f;
        QVERIFY(f.signIn());
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 40; ++i) {
            ids.push_back(f.storeInvoice(QString::number(1001 + i), i));
        }
        auto* history = f.open();
        f.registry.find<CommonService>()->setTimeLimit(std::chrono::milliseconds(300));
        f.erp.addFault(R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":1200,"after":)" +
                       std::to_string(failing) + "}");

        runTask(history->syncSalesToCloud());
        QCOMPARE(f.noticeTexts(),
                 QStringList{QStringLiteral("E|Sync Stopped|Failed to upload invoice %1. Please try again.\nThe server "
                                            "did not answer in time.")
                                 .arg(1001 + failing)});
        QCOMPARE(f.database->getOfflineSales().size(), ids.size() - std::size_t(failing));
        QVERIFY(f.database->getOfflineSaleById(ids[std::size_t(failing)])->isAwaitingUploadConfirmation());
        for (std::size_t i = std::size_t(failing) + 1; i < ids.size(); ++i) {
            QVERIFY2(!f.database->getOfflineSaleById(ids[i])->isAwaitingUploadConfirmation(),
                     qPrintable(QString::number(i)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.erp.uploadedBodies().size(), std::size_t(failing) + 1, 10000);

        f.notifier->notices.clear();
        runTask(history->syncSalesToCloud());
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|%1 sales uploaded successfully.")
                                                  .arg(ids.size() - std::size_t(failing))});
        QVERIFY(f.database->getOfflineSales().empty());
        QCOMPARE(f.erp.uploadedBodies().size(), ids.size());
    }

    // No connection at all, or a sign-in refused: this send cannot have reached the server, so
    // it marks nothing. A send of an earlier run that never heard back may still have, so its
    // mark stays.
    void aSendThatReachedNoServer_data() {
        QTest::addColumn<bool>("revoked"); // else: the server is down
        QTest::addColumn<bool>("sentEarlier");
        QTest::newRow("server down") << false << false;
        QTest::newRow("server down, sent by an earlier run") << false << true;
        QTest::newRow("sign-in refused") << true << false;
        QTest::newRow("sign-in refused, sent by an earlier run") << true << true;
    }

    void aSendThatReachedNoServer() {
        QFETCH(bool, revoked);
        QFETCH(bool, sentEarlier);
        HistoryFixture f{QStringLiteral("localhost")};
        QVERIFY(f.signIn());
        const auto id = f.storeInvoice(QStringLiteral("1001"));
        if (sentEarlier) {
            f.database->markUploadSent(id);
        }
        auto* history = f.open();
        if (revoked) {
            f.erp.revokeSignIns();
        } else {
            f.registry.find<CommonService>()->setBaseUrl(DemoErpFixture::closedPortUrl());
        }
        runTask(history->syncSalesToCloud());
        QCOMPARE(f.noticeTexts().size(), 1);
        QVERIFY2(
            f.noticeTexts().front().startsWith(
                revoked ? QStringLiteral("E|Sign In Again|")
                        : QStringLiteral("E|Sync Stopped|Failed to upload invoice 1001. Please try again.\nNo answer")),
            qPrintable(f.noticeTexts().front()));
        QCOMPARE(f.database->getOfflineSaleById(id)->isAwaitingUploadConfirmation(), sentEarlier);
    }

    // A sign-in the server no longer accepts (a revoked token): the run stops at once, nothing
    // stored changes, and the sign-in screen asks for a new sign-in. Signed in again to the same
    // server, the next run uploads everything.
    void aRefusedSignInAsksToSignInAgain() {
        HistoryFixture f;
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"), 0);
        f.storeInvoice(QStringLiteral("1002"), 1);
        const auto stored = f.database->getOfflineSales();
        auto* history = f.open();
        f.erp.revokeSignIns();

        runTask(history->syncSalesToCloud());

        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral(
                                      "E|Sign In Again|The server no longer accepts this sign-in (it said: "
                                      "Unauthenticated.). Please sign in again; the stored sales stay on this PC.")});
        QCOMPARE(f.router->stack(), QStringList{route::login});
        QVERIFY(!f.registry.isRegistered<HistoryController>());
        QCOMPARE(f.database->getOfflineSales(), stored); // the refused one is not marked as sent either
        QCOMPARE(f.erp.server().requestCount("place-offline-kalvory"), 1);
        QVERIFY(f.storage->hasUser());
        QVERIFY(f.storage->accessToken().isEmpty());
        QVERIFY(f.registry.find<CommonService>()->token().isEmpty());

        QVERIFY(f.signIn());
        history = f.open();
        f.notifier->notices.clear();
        runTask(history->syncSalesToCloud());
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|2 sales uploaded successfully.")});
        QVERIFY(f.database->getOfflineSales().empty());
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(2));
    }

    // The server stores an invoice but answers after the client gave up. The invoice stays on the
    // PC marked as sent, the history says so, and the next run sends it first: the server holds
    // it once, and both invoices leave the PC.
    void anUnansweredUploadIsHeldOnceByTheServer() {
        HistoryFixture f;
        QVERIFY(f.signIn());
        const auto first = f.storeInvoice(QStringLiteral("1001"), 0);
        const auto second = f.storeInvoice(QStringLiteral("1002"), 1);
        auto* history = f.open();
        f.registry.find<CommonService>()->setTimeLimit(std::chrono::milliseconds(300));
        f.erp.addFault(R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":1200})");

        runTask(history->syncSalesToCloud());
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("E|Sync Stopped|Failed to upload invoice 1001. Please try "
                                                             "again.\nThe server did not answer in time.")});
        QTRY_COMPARE_WITH_TIMEOUT(f.erp.uploadedBodies().size(), std::size_t(1), 10000); // it did arrive
        QVERIFY(f.database->getOfflineSaleById(first)->isAwaitingUploadConfirmation());
        QVERIFY(!f.database->getOfflineSaleById(second)->isAwaitingUploadConfirmation());
        QVERIFY(history->sales().back().isAwaitingUploadConfirmation()); // the list shows it

        f.notifier->notices.clear();
        runTask(history->syncSalesToCloud());
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|2 sales uploaded successfully.")});
        QVERIFY(f.database->getOfflineSales().empty());
        std::vector<std::string> held;
        for (const auto& body : f.erp.uploadedBodies()) {
            held.push_back(std::string(parseJson(body).at("invoice_number").as_string()));
        }
        QCOMPARE(held, (std::vector<std::string>{"1001", "1002"}));
    }

    // A sale marked as sent by a run that never heard back goes before older ones that were not.
    void aSentButUnconfirmedSaleGoesFirst() {
        HistoryFixture f;
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"), 0);
        const auto later = f.storeInvoice(QStringLiteral("1002"), 1);
        // Sets the mark without sending anything, which leaves the invoice as a run cut off after
        // sending would leave it.
        f.database->markUploadSent(later);
        auto* history = f.open();
        runTask(history->syncSalesToCloud());
        const auto bodies = f.erp.uploadedBodies();
        QCOMPARE(bodies.size(), std::size_t(2));
        // By age 1001 would come first; the mark puts 1002 ahead of it.
        QCOMPARE(parseJson(bodies[0]).at("invoice_number").as_string(), "1002");
        QVERIFY(f.database->getOfflineSales().empty());
    }

    // A run killed after sending the first of its marks leaves the whole commit's marks (here
    // 1001 to 1003). When the server certainly does not hold the sale it refuses, none after it was
    // sent since: their marks go too, and the next run sends the oldest first again. An answer
    // that leaves it open keeps them all (a power cut may have brought back accepted ones).
    void marksLeftByAKilledRun_data() {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QStringList>("markedAfter");
        QTest::addColumn<int>("heldAfter"); // invoices the server holds after the first run
        QTest::newRow("the first refused")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"status-false","count":1})") << QStringList{}
            << 0;
        QTest::newRow("the second refused")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"status-false","after":1,"count":1})")
            << QStringList{} << 1;
        QTest::newRow("no answer in time")
            << QByteArray(R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":1200,"count":1})")
            << QStringList{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")} << 1;
    }

    void marksLeftByAKilledRun() {
        QFETCH(QByteArray, rule);
        QFETCH(QStringList, markedAfter);
        QFETCH(int, heldAfter);
        HistoryFixture f;
        QVERIFY(f.signIn());
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 4; ++i) {
            ids.push_back(f.storeInvoice(QString::number(1001 + i), i));
        }
        f.database->markUploadSent({ids[0], ids[1], ids[2]});
        auto* history = f.open();
        f.registry.find<CommonService>()->setTimeLimit(std::chrono::milliseconds(300));
        f.erp.addFault(rule.toStdString());

        runTask(history->syncSalesToCloud());
        QCOMPARE(f.noticeTexts().size(), 1);
        QVERIFY2(f.noticeTexts().front().startsWith(QStringLiteral("E|Sync Stopped|")),
                 qPrintable(f.noticeTexts().front()));
        QStringList marked;
        for (const OfflineSaleRecord& sale : f.database->getOfflineSales(QStringLiteral("id ASC"))) {
            if (sale.isAwaitingUploadConfirmation()) {
                marked << QString::fromStdString(sale.invoice_number.value_or(""));
            }
        }
        QCOMPARE(marked, markedAfter);
        // The late answer's invoice is held by then, as it would be after a crash.
        QTRY_COMPARE_WITH_TIMEOUT(f.erp.uploadedBodies().size(), std::size_t(heldAfter), 10000);

        f.notifier->notices.clear();
        runTask(history->syncSalesToCloud());
        QVERIFY(f.database->getOfflineSales().empty());
        std::vector<std::string> held;
        for (const auto& body : f.erp.uploadedBodies()) {
            held.push_back(std::string(parseJson(body).at("invoice_number").as_string()));
        }
        QCOMPARE(held, (std::vector<std::string>{"1001", "1002", "1003", "1004"}));
    }

    // While an upload runs the card actions change nothing, and each invoice is sent as it is
    // stored when its turn comes, not as it was read when the run started.
    void anUploadSendsEachInvoiceAsItIsThen() {
        HistoryFixture f;
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"), 0);
        const auto second = f.storeInvoice(QStringLiteral("1002"), 1);
        auto* history = f.open();
        // Keeps the first upload open for 600 ms, time enough for the actions below. The client's
        // limit is left alone here, so the upload still succeeds.
        f.erp.addFault(R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":600})");
        // Every question would be answered with yes. If an action got as far as asking, it would
        // go through and the checks below would catch it.
        f.dialogs->confirmAnswers = {true, true, true};

        auto run = history->syncSalesToCloud();
        // Runs the event loop until the first request has reached the server. From here on 1001 is
        // under way and 1002 is still waiting for its turn.
        QTRY_COMPARE(f.erp.server().requestCount("place-offline-kalvory"), 1);
        QVERIFY(history->isSyncing());
        // A copy, so that it can be compared with the stored sale after the two actions.
        const OfflineSaleRecord listed = *f.database->getOfflineSaleById(second);
        runTask(history->cancelSale(listed));
        runTask(history->editSale(listed));
        QVERIFY(f.dialogs->confirmations.empty());
        QCOMPARE(f.router->stack().size(), qsizetype(2)); // no counter pushed for editing
        QCOMPARE(f.database->getOfflineSaleById(second), listed);
        // A change that does reach the file meanwhile is what the server gets.
        f.database->cancelSale(second);
        runTask(std::move(run));

        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|2 sales uploaded successfully.")});
        const auto bodies = f.erp.uploadedBodies();
        QCOMPARE(bodies.size(), std::size_t(2));
        // The invoice had status 0 when the run began. A 1 here shows that it was read from the
        // database again just before it was sent.
        QCOMPARE(parseJson(bodies[1]).at("is_cancelled").as_int64(), 1);
    }

    void nothingToUpload_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        // Both rows end with a success notice, but the wording differs: orders that stay behind
        // are mentioned, an empty history is not an error.
        QTest::newRow("orders only, order mode")
            << QStringLiteral("orders") << QStringLiteral("No invoices to sync. Orders will remain on this device.");
        QTest::newRow("empty, invoices") << QStringLiteral("cashier") << QStringLiteral("No offline sales to sync.");
    }

    void nothingToUpload() {
        QFETCH(QString, user);
        QFETCH(QString, message);
        HistoryFixture f;
        QVERIFY(f.signIn(user));
        if (user == u"orders") {
            f.storeOrder(1);
            f.storeOrder(2);
        }
        const auto before = f.database->getOfflineSales();
        auto* history = f.open();
        auto run = history->syncSalesToCloud();
        runTask(std::move(run));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|") + message});
        // The count is kept for this endpoint, so the sign-in request does not disturb it.
        QCOMPARE(f.erp.server().requestCount("place-offline-kalvory"), 0);
        QCOMPARE(f.database->getOfflineSales(), before);
        QVERIFY(!history->isSyncing());
    }

    // An order-mode user uploads the converted order and keeps the plain one.
    void orderModeUploadsOnlyInvoices() {
        HistoryFixture f;
        QVERIFY(f.signIn(QStringLiteral("orders")));
        const auto first = f.storeOrder(1);
        f.storeOrder(2);
        // The conversion keeps the row and gives it an invoice number, which makes it eligible for
        // upload. The order stored second has none and has to stay.
        f.database->convertOrderToInvoice(first, QStringLiteral("1001"),
                                          {.customerName = "Ravi",
                                           .grandTotal = 200.0,
                                           .lines = {HistoryFixture::line(11, "Soap", 3, 57.48)},
                                           .payments = {{1, 200.0}}});
        auto* history = f.open();
        QVERIFY(history->isOrderMode());
        auto run = history->syncSalesToCloud();
        runTask(std::move(run));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|1 sales uploaded successfully.")});
        QCOMPARE(history->sales().size(), std::size_t(1));
        QCOMPARE(history->sales().front().order_number, std::optional<std::int64_t>(2));
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(1));
    }

    // The ERP server does not answer a connection: nothing is read or sent.
    void offlineSendsNothing() {
        HistoryFixture f{QString()};
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"));
        f.registry.find<AppConfig>()->apiBaseUrl = QUrl(DemoErpFixture::closedPortUrl());
        auto* history = f.open();
        auto run = history->syncSalesToCloud();
        runTask(std::move(run));
        QCOMPARE(f.noticeTexts(),
                 QStringList{
                     QStringLiteral("E|No Internet Connection|Please check your internet connection and try again.")});
        QCOMPARE(f.erp.server().requestCount("place-offline-kalvory"), 0);
        QCOMPARE(f.database->getOfflineSales().size(), std::size_t(1));
        QVERIFY(!f.database->getOfflineSales().front().isAwaitingUploadConfirmation());
        QVERIFY(!history->isSyncing());
    }

    void checkInternetConnection_data() {
        QTest::addColumn<QString>("probeHost");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<bool>("online");
        // Without a probe host the ERP server itself is asked: a shop network without internet
        // still uploads to its own server.
        QTest::newRow("the server answers") << QString() << true << true;
        QTest::newRow("the server is down") << QString() << false << false;
        QTest::newRow("probe host resolves") << QStringLiteral("localhost") << false << true;
    }

    void checkInternetConnection() {
        QFETCH(QString, probeHost);
        QFETCH(bool, serverUp);
        QFETCH(bool, online);
        HistoryFixture f{probeHost};
        if (!serverUp) {
            f.registry.find<AppConfig>()->apiBaseUrl = QUrl(DemoErpFixture::closedPortUrl());
        }
        auto check = f.open()->checkInternetConnection();
        QCOMPARE(runTask(std::move(check)), online);
    }

    // An upload started and not confirmed may be on the server as it was sent: the sale is not
    // changed under it, and the notice says why and what settles it.
    void aSentButUnconfirmedSaleIsNotChanged_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("words");
        QTest::newRow("edit") << QStringLiteral("edit") << QStringLiteral("edited");
        QTest::newRow("cancel") << QStringLiteral("cancel") << QStringLiteral("cancelled");
        QTest::newRow("delete") << QStringLiteral("delete") << QStringLiteral("deleted");
        QTest::newRow("convert") << QStringLiteral("convert") << QStringLiteral("converted to an invoice");
    }

    void aSentButUnconfirmedSaleIsNotChanged() {
        QFETCH(QString, action);
        QFETCH(QString, words);
        HistoryFixture f;
        QVERIFY(f.signIn(action == u"convert" ? QStringLiteral("orders") : QStringLiteral("cashier")));
        const bool order = action == u"convert" || action == u"delete";
        const auto id = order ? f.storeOrder(7) : f.storeInvoice(QStringLiteral("1001"));
        auto* history = f.open();
        const OfflineSaleRecord listed = history->sales().front(); // read before the mark
        f.database->markUploadSent(id);
        const OfflineSaleRecord marked = *f.database->getOfflineSaleById(id);
        f.dialogs->confirmAnswers = {true};

        // A counter opened over the history anyway is left unsaved, so that the checks below run.
        if (action == u"edit") {
            QVERIFY(runOverCounter(f, history->editSale(listed), false));
        } else if (action == u"cancel") {
            QVERIFY(runOverCounter(f, history->cancelSale(listed), false));
        } else if (action == u"delete") {
            QVERIFY(runOverCounter(f, history->deleteSale(listed), false));
        } else {
            QVERIFY(runOverCounter(f, history->convertOrderToInvoice(listed), false));
        }

        const QString reference = HistoryController::saleReference(listed);
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("E|Sent, Not Confirmed|Invoice %1 was sent to the server, "
                                                             "which has not confirmed it yet, so it cannot be %2 now. "
                                                             "The next Sync To Cloud settles it.")
                                                  .arg(reference, words)});
        QVERIFY(f.dialogs->confirmations.empty());
        QCOMPARE(f.router->stack(), (QStringList{route::home, route::history})); // no counter over it
        QVERIFY(!f.home()->isEditing());
        QCOMPARE(f.database->getOfflineSaleById(id), std::optional(marked));
    }

    void cancelAsksFirst_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("dismissed") << false;
    }

    void cancelAsksFirst() {
        QFETCH(bool, confirmed);
        HistoryFixture f;
        const auto id = f.storeInvoice(QStringLiteral("1001"));
        auto* history = f.open();
        // One scripted answer for one question; the size check below makes sure that no second one
        // was asked.
        f.dialogs->confirmAnswers = {confirmed};
        auto cancel = history->cancelSale(history->sales().front());
        runTask(std::move(cancel));

        QCOMPARE(f.dialogs->confirmations.size(), std::size_t(1));
        QCOMPARE(f.dialogs->confirmations[0].title, QStringLiteral("Cancel Sale"));
        QCOMPARE(f.dialogs->confirmations[0].confirmLabel, QStringLiteral("Cancel Sale"));
        QCOMPARE(f.dialogs->confirmations[0].message,
                 QStringLiteral("Are you sure you want to cancel invoice 1001?\n\n"
                                "The invoice will remain in history with Cancelled status."));
        const auto stored = f.database->getOfflineSaleById(id);
        QVERIFY(stored); // a cancelled invoice stays
        QCOMPARE(stored->sale_status, confirmed ? 1 : 0);
        // The list must follow the database, so this fails if the sale was changed in storage
        // without reloading what the screen shows.
        QCOMPARE(history->sales().front().sale_status, confirmed ? 1 : 0);
        QCOMPARE(f.noticeTexts(),
                 confirmed ? QStringList{QStringLiteral("S|Sale Cancelled|Invoice 1001 cancelled successfully.")}
                           : QStringList{});
    }

    void deleteNamesTheOrder_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("dismissed") << false;
    }

    void deleteNamesTheOrder() {
        QFETCH(bool, confirmed);
        HistoryFixture f;
        QVERIFY(f.signIn(QStringLiteral("orders")));
        const auto id = f.storeOrder(3);
        auto* history = f.open();
        f.dialogs->confirmAnswers = {confirmed};
        auto remove = history->deleteSale(history->sales().front());
        runTask(std::move(remove));

        QCOMPARE(f.dialogs->confirmations.size(), std::size_t(1));
        QCOMPARE(f.dialogs->confirmations[0].title, QStringLiteral("Delete Sale"));
        QCOMPARE(f.dialogs->confirmations[0].confirmLabel, QStringLiteral("Delete"));
        QCOMPARE(f.dialogs->confirmations[0].message,
                 QStringLiteral("Are you sure you want to delete order 3 of 15-12-2026?\n\n"
                                "The sale, its items and payment details will be permanently removed."));
        QCOMPARE(f.database->getOfflineSaleById(id).has_value(), !confirmed);
        QCOMPARE(history->sales().size(), confirmed ? std::size_t(0) : std::size_t(1));
        QCOMPARE(f.noticeTexts(),
                 confirmed ? QStringList{QStringLiteral("S|Sale Deleted|Order 3 of 15-12-2026 deleted successfully.")}
                           : QStringList{});
    }

    void saleReference_data() {
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<int>("order"); // 0: none
        QTest::addColumn<QString>("expected");
        QTest::newRow("invoice") << QStringLiteral("1001") << 0 << QStringLiteral("1001");
        // A converted order keeps its order number, but the invoice number takes precedence.
        QTest::newRow("converted order") << QStringLiteral("1001") << 4 << QStringLiteral("1001");
        QTest::newRow("order") << QString() << 4 << QStringLiteral("order 4 of 09-03-2026");
        // Two spaces count as no number, so the reference falls back to the order.
        QTest::newRow("blank invoice number") << QStringLiteral("  ") << 4 << QStringLiteral("order 4 of 09-03-2026");
        // With neither number the row id is the last resort, 12 as set in the test, and the day is
        // added as it is for orders.
        QTest::newRow("neither") << QString() << 0 << QStringLiteral("sale 12 of 09-03-2026");
    }

    void saleReference() {
        QFETCH(QString, invoice);
        QFETCH(int, order);
        QFETCH(QString, expected);
        OfflineSaleRecord sale;
        sale.id = 12;
        // Tells a null string from a blank one: QString() leaves the number unset, while the two
        // spaces are stored as they are. That keeps the two rows apart.
        if (!invoice.isNull()) {
            sale.invoice_number = invoice.toStdString();
        }
        if (order) {
            sale.order_number = order;
        }
        // Day and month are padded to two digits, so 9 March gives 09-03-2026, and the time of day
        // does not appear in the reference.
        sale.created_at = LocalDateTime{2026, 3, 9, 18, 5, 0, 0};
        QCOMPARE(HistoryController::saleReference(sale), expected);
    }

    // The database folder disappears while the screen is open: every action reports the
    // database failure in its own notice, the list keeps what it showed, nothing crashes.
    void databaseFolderGone() {
        HistoryFixture f;
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"));
        f.storeOrder(2);
        auto* history = f.open();
        const auto shown = history->sales();
        f.database->close();
        QVERIFY(QDir(f.dir.filePath(QStringLiteral("db"))).removeRecursively());

        auto load = history->loadSales();
        runTask(std::move(load));
        f.dialogs->confirmAnswers = {true, true};
        auto cancel = history->cancelSale(shown[1]);
        runTask(std::move(cancel));
        auto remove = history->deleteSale(shown[0]);
        runTask(std::move(remove));
        auto sync = history->syncSalesToCloud();
        runTask(std::move(sync));

        QCOMPARE(f.noticeTexts(), (QStringList{
                                      QStringLiteral("E|History|Unable to load sales history."),
                                      QStringLiteral("E|Cancellation Failed|Unable to cancel invoice 1001."),
                                      QStringLiteral("E|Delete Failed|Unable to delete order 2 of 15-12-2026."),
                                      QStringLiteral("E|Sync Failed|Unable to sync offline sales."),
                                      QStringLiteral("E|History|Unable to load sales history."),
                                  }));
        QCOMPARE(history->sales(), shown);
        QVERIFY(!history->isLoading());
        QVERIFY(!history->isSyncing());
        QCOMPARE(f.erp.server().requestCount("place-offline-kalvory"), 0);
    }

    void handsTheSaleToTheCounter_data() {
        QTest::addColumn<bool>("convert");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("reloads");
        // An edit reloads the list only after a save. A conversion left without saving reloads it
        // all the same, as the third row expects.
        QTest::newRow("edit, left without saving") << false << false << false;
        QTest::newRow("edit, saved") << false << true << true;
        QTest::newRow("convert, left without saving") << true << false << true;
    }

    void handsTheSaleToTheCounter() {
        QFETCH(bool, convert);
        QFETCH(bool, saved);
        QFETCH(bool, reloads);
        HistoryFixture f;
        QVERIFY(f.signIn(QStringLiteral("orders")));
        const auto id = f.storeOrder(5);
        auto* history = f.open();
        // Attached after open(), so the first load of the list is not counted.
        QSignalSpy reloaded(history, &HistoryController::salesChanged);
        // A copy, because a reload during the action replaces the list that front() refers to.
        const OfflineSaleRecord sale = history->sales().front();

        bool sawCounter = false;
        // The checks have to run at the moment the counter appears, because runOverCounter() pops
        // it soon afterwards. `sawCounter` limits them to the first time.
        QMetaObject::Connection watch = connect(f.router, &Router::routeChanged, this, [&](const QString& path) {
            if (path != route::home || sawCounter) {
                return;
            }
            sawCounter = true;
            // The same counter below the history now edits the stored sale.
            QCOMPARE(f.router->stack(), (QStringList{route::home, route::history, route::home}));
            QVERIFY(f.home()->isEditing());
            QCOMPARE(f.home()->editingSaleId(), std::optional<std::int64_t>(id));
            QCOMPARE(f.home()->isConvertingOrderToInvoice(), convert);
        });
        auto action = convert ? history->convertOrderToInvoice(sale) : history->editSale(sale);
        QVERIFY(runOverCounter(f, std::move(action), saved));
        // The lambda refers to local variables of this test, so it is detached once the action has
        // ended.
        disconnect(watch);
        QVERIFY(sawCounter);
        QCOMPARE(f.router->stack(), (QStringList{route::home, route::history}));
        QCOMPARE(reloaded.count(), reloads ? 1 : 0);
    }

    // A converted order can only be converted by the counter: a second conversion of an invoice
    // does nothing and does not leave the history.
    void convertingAnInvoiceDoesNothing() {
        HistoryFixture f;
        QVERIFY(f.signIn(QStringLiteral("orders")));
        f.storeInvoice(QStringLiteral("1001"));
        auto* history = f.open();
        auto action = history->convertOrderToInvoice(history->sales().front());
        // Run directly and not through runOverCounter(): the action has to end by itself, without
        // a counter to pop.
        runTask(std::move(action));
        QCOMPARE(f.router->stack(), (QStringList{route::home, route::history}));
        QVERIFY(!f.home()->isEditing());
    }

    // The list holds the sales without their lines; what an action prints is the sale as stored
    // when it runs, lines included, not as the list last read it.
    void theListHoldsHeadersAndActionsReadTheStoredSale() {
        HistoryFixture f;
        f.storage->setOfflineCompanyDetails(Company{});
        const Printer printer{QStringLiteral("Counter"), QStringLiteral("Counter"), PrinterConnection::Usb};
        f.facility->setPrinters({printer});
        f.storage->savePrinter(printer.name, printer.address);
        const auto id = f.storeInvoice(QStringLiteral("1001"));
        f.storeOrder(4);
        auto* history = f.open();
        QTRY_VERIFY(history->isPrinterConnected());
        QCOMPARE(history->sales().size(), std::size_t(2));
        QCOMPARE(history->sales(), withoutLines(f.database->getOfflineSales()));
        QCOMPARE(history->itemCount(0), std::size_t(1)); // the order
        QCOMPARE(history->itemCount(1), std::size_t(2));

        f.database->updateSale(
            id, {.grandTotal = 300.0,
                 .lines = {HistoryFixture::line(11, "Soap", 1, 57.48), HistoryFixture::line(13, "Toor Dal", 1, 120.0)},
                 .payments = {{1, 300.0}}});
        auto print = history->printSale(history->sales()[1]);
        runTask(std::move(print));
        QCOMPARE(f.facility->jobs().size(), 1);
        QVERIFY(f.facility->jobs().front().bytes.contains("Toor Dal"));
        QVERIFY(!f.facility->jobs().front().bytes.contains("Rice Bag"));
    }

    // After a real upload the journal keeps the bills: the history shows them on request, marked
    // uploaded, with their lines; a reprint is marked DUPLICATE (CANCELLED for a cancelled one), a
    // preview shows the same, and nothing is sent to the server again.
    void uploadedBillsAreKeptForReprint() {
        HistoryFixture f;
        QVERIFY(f.signIn());
        f.storage->setOfflineCompanyDetails(Company{});
        const Printer printer{QStringLiteral("Counter"), QStringLiteral("Counter"), PrinterConnection::Usb};
        f.facility->setPrinters({printer});
        f.storage->savePrinter(printer.name, printer.address);
        f.storeInvoice(QStringLiteral("1001"));
        const auto cancelled = f.storeInvoice(QStringLiteral("1002"), 1);
        f.database->cancelSale(cancelled);
        auto* history = f.open();
        QTRY_VERIFY(history->isPrinterConnected());
        runTask(history->syncSalesToCloud());
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(2));
        QVERIFY(history->sales().empty()); // the stored sales: none left

        QSignalSpy shown(history, &HistoryController::showsUploadedChanged);
        runTask(history->setShowsUploaded(true));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(history->sales().size(), std::size_t(2));
        QCOMPARE(*history->sales()[0].invoice_number, std::string("1002")); // newest first
        QCOMPARE(*history->sales()[1].invoice_number, std::string("1001"));
        QVERIFY(history->sales()[0].isCancelled());
        for (std::size_t row = 0; row < 2; ++row) {
            QVERIFY(HistoryController::isUploaded(history->sales()[row]));
            QCOMPARE(history->itemCount(row), std::size_t(2));
            QVERIFY(history->sales()[row].items.empty()); // the list holds headers only
        }
        const std::optional<OfflineSaleRecord> kept = history->keptSale(history->sales()[1]);
        QVERIFY(kept);
        QCOMPARE(kept->items.size(), std::size_t(2));
        QCOMPARE(kept->grand_total, 236.0);

        runTask(history->printSale(history->sales()[1]));
        runTask(history->printSale(history->sales()[0]));
        QCOMPARE(f.facility->jobs().size(), 2);
        QVERIFY(f.facility->jobs()[0].bytes.contains("DUPLICATE"));
        QVERIFY(f.facility->jobs()[0].bytes.contains("1001"));
        QVERIFY(f.facility->jobs()[0].bytes.contains("Rice Bag"));
        QVERIFY(f.facility->jobs()[1].bytes.contains("CANCELLED"));
        runTask(history->previewSale(history->sales()[1]));
        QCOMPARE(f.dialogs->previews.size(), std::size_t(1));
        QVERIFY(f.dialogs->previews.front().bytes.contains("DUPLICATE"));

        // Nothing about them goes to the server again.
        f.notifier->notices.clear();
        runTask(history->syncSalesToCloud());
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(2));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|No offline sales to sync.")});
        QCOMPARE(history->sales().size(), std::size_t(2)); // still the uploaded bills

        runTask(history->setShowsUploaded(false));
        QVERIFY(history->sales().empty());
    }

    // An uploaded bill is never edited, converted, cancelled or deleted: each is refused with a
    // notice, before any question, and nothing changes.
    void uploadedBillsRefuseChanges_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("word");
        QTest::newRow("edit") << QStringLiteral("edit") << QStringLiteral("edited");
        QTest::newRow("cancel") << QStringLiteral("cancel") << QStringLiteral("cancelled");
        QTest::newRow("delete") << QStringLiteral("delete") << QStringLiteral("deleted");
        QTest::newRow("convert") << QStringLiteral("convert") << QStringLiteral("converted to an invoice");
    }
    void uploadedBillsRefuseChanges() {
        QFETCH(QString, action);
        QFETCH(QString, word);
        HistoryFixture f;
        QVERIFY(f.signIn(QStringLiteral("orders")));
        // An order turned into an invoice, uploaded: it still has its order number.
        const auto id = f.storeOrder(3);
        f.database->convertOrderToInvoice(id, QStringLiteral("2001"),
                                          {.customerName = "Ravi",
                                           .grandTotal = 200.0,
                                           .lines = {HistoryFixture::line(11, "Soap", 3, 57.48)},
                                           .payments = {{1, 200.0}}});
        auto* history = f.open();
        runTask(history->syncSalesToCloud());
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(1));
        runTask(history->setShowsUploaded(true));
        QCOMPARE(history->sales().size(), std::size_t(1));
        OfflineSaleRecord bill = history->sales().front();
        // As if the list said it were still an order, which would offer every action.
        bill.document_type = OfflineSaleRecord::kOrder;
        f.notifier->notices.clear();
        if (action == u"edit") {
            runTask(history->editSale(bill));
        } else if (action == u"cancel") {
            runTask(history->cancelSale(bill));
        } else if (action == u"delete") {
            runTask(history->deleteSale(bill));
        } else {
            runTask(history->convertOrderToInvoice(bill));
        }
        QCOMPARE(f.notifier->notices.size(), std::size_t(1));
        QCOMPARE(f.notifier->notices.front().title, QStringLiteral("Uploaded"));
        QVERIFY2(f.notifier->notices.front().message.endsWith(QStringLiteral("cannot be ") + word + u'.'),
                 qPrintable(f.notifier->notices.front().message));
        QVERIFY(f.dialogs->confirmations.empty());
        QCOMPARE(f.router->stack(), (QStringList{route::home, route::history}));
        QVERIFY(!f.home()->isEditing());
        const auto entries = f.database->getJournalEntries(LocalDateTime::date(2026, 1, 1));
        QCOMPARE(entries.size(), std::size_t(1));
        QVERIFY(entries.front().uploadedAt && !entries.front().deletedAt && !entries.front().cancelled);
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(1));
    }

    // The list goes back 30 days, to the start of that day; older bills stay in the journal but
    // are not shown.
    void uploadedBillsOfTheLast30DaysOnly() {
        HistoryFixture f;
        QVERIFY(f.signIn());
        const QDateTime today = f.clock->now();
        f.clock->set(today.addDays(-31));
        f.storeInvoice(QStringLiteral("901"));
        f.clock->set(QDateTime(today.date().addDays(-30), QTime(0, 0)));
        f.storeInvoice(QStringLiteral("902"));
        f.clock->set(today.addDays(-3));
        f.storeInvoice(QStringLiteral("903"));
        f.clock->set(today);
        auto* history = f.open();
        runTask(history->syncSalesToCloud());
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(3));
        runTask(history->setShowsUploaded(true));
        QStringList numbers;
        for (const OfflineSaleRecord& bill : history->sales()) {
            numbers << QString::fromStdString(bill.invoice_number.value_or(""));
        }
        QCOMPARE(numbers, (QStringList{QStringLiteral("903"), QStringLiteral("902")}));
        QCOMPARE(f.database->getJournalEntries(LocalDateTime::date(2026, 1, 1)).size(), std::size_t(3));

        // A record that cannot be read does not hide the others.
        f.notifier->notices.clear();
        f.database->database().exec("UPDATE sale_journal SET record = '{\"id\":' WHERE number = '903'");
        runTask(history->loadSales());
        QCOMPARE(history->sales().size(), std::size_t(1));
        QCOMPARE(*history->sales().front().invoice_number, std::string("902"));
        QVERIFY(f.noticeTexts().isEmpty());
    }

    void printsOnTheSavedPrinter() {
        HistoryFixture f;
        f.storage->setOfflineCompanyDetails(Company{});
        const Printer printer{QStringLiteral("Counter"), QStringLiteral("Counter"), PrinterConnection::Usb};
        f.facility->setPrinters({printer});
        // Saved under the same name and address as the printer the facility offers, so the history
        // can find it again when it opens. Both steps come before open() for that reason.
        f.storage->savePrinter(printer.name, printer.address);
        f.storeInvoice(QStringLiteral("1001"));
        auto* history = f.open();
        // The connection may be made only after open() has returned, so the test waits for it
        // before printing.
        QTRY_VERIFY(history->isPrinterConnected());
        auto print = history->printSale(history->sales().front());
        runTask(std::move(print));
        QCOMPARE(f.facility->jobs().size(), 1);
        // With the saved printer connected, no sheet for choosing one may appear. The count below
        // shows that printing neither adds nor removes a sale.
        QVERIFY(f.dialogs->printerSheets.empty());
        QCOMPARE(f.database->getOfflineSales().size(), std::size_t(1));
    }
};

// Supplies main() with the application object that the widgets need. The include after it brings
// in the generated code for the class above, which is required because Q_OBJECT is used in a
// source file.
QTEST_MAIN(TestHistory)
#include "tst_history.moc"
