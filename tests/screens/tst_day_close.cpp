// The day's close over real parts: a real offline database, the real upload to the demo ERP
// server on 127.0.0.1, the report printed through the receipt printing (a fake printer facility),
// scripted dialogs and notices.

#include "HistoryFixture.h"

#include "domain/records/ItemGsts.h"
#include "domain/sale/DayClose.h"
#include "screens/dayclose/DayCloseBinding.h"
#include "screens/dayclose/DayCloseController.h"
#include "screens/dayclose/DayCloseView.h"
#include "support/PrintedLines.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace kalvory;
using kalvory::test::HistoryFixture;
using kalvory::testing::runTask;

namespace {

constexpr std::int64_t kCash = 1, kUpi = 5, kCard = 7;

std::shared_ptr<const Product> taxed(std::int64_t id, const std::string& name, std::int64_t gst, std::int64_t cess) {
    auto p = std::make_shared<Product>();
    p->id = id;
    p->item_code = "P" + std::to_string(id);
    p->name = name;
    ItemGsts row;
    row.gst = gst;
    row.cess = cess;
    row.starting_from = "2025-04-01";
    p->item_gsts = std::vector<ItemGsts>{row};
    return p;
}

const auto kRice = taxed(1, "Rice", 5, 0);
const auto kSoap = taxed(2, "Soap", 18, 0);
const auto kCola = taxed(3, "Cola", 28, 12);

// One unit of `taxable` rupees taxed at the product's GST and cess.
CartProduct line(const std::shared_ptr<const Product>& item, double taxable) {
    const double percent = double(*item->item_gsts->front().gst + *item->item_gsts->front().cess);
    const double tax = taxable * percent / 100.0;
    return CartProduct(*item->name + std::to_string(taxable), item, std::nullopt, std::nullopt, 1, std::nullopt, 1,
                       taxable, taxable + tax, 0, 0, taxable, taxable, tax, taxable + tax);
}

QDateTime at(int hour, int minute) { return QDateTime(QDate(2026, 12, 15), QTime(hour, minute)); }

const DayCloseReport::ModeLine* mode(const DayCloseReport& r, std::int64_t id) {
    for (const auto& m : r.modes) {
        if (m.modeId == id) {
            return &m;
        }
    }
    return nullptr;
}

} // namespace

class TestDayClose : public QObject {
    Q_OBJECT

    static DayCloseController* openDayClose(HistoryFixture& f) {
        DayCloseBinding::dependencies(f.registry);
        auto* controller = f.registry.find<DayCloseController>();
        controller->reload();
        return controller;
    }

    static void prepare(HistoryFixture& f) {
        f.storage->setOfflinePaymentMethods({Ledger::withIdAndName(kCash, "Cash"), Ledger::withIdAndName(kUpi, "UPI"),
                                             Ledger::withIdAndName(kCard, "Card")});
        Company company;
        company.name = "Kalvory Stores";
        company.gst = "33AAACK1234A1Z5"; // Tamil Nadu
        f.storage->setOfflineCompanyDetails(company);
        // Sharma Stores in the same state (billed CGST and SGST), Gupta Traders in Karnataka (IGST).
        Ledger sharma = Ledger::withIdAndName(501, std::string("Sharma Stores"));
        sharma.gst = "33AABCS5678B1Z2";
        Ledger gupta = Ledger::withIdAndName(502, std::string("Gupta Traders"));
        gupta.gst = " 29AABCG9012C1Z9";
        f.storage->setOfflineShops({sharma, gupta});
    }

private Q_SLOTS:
    // A day worked by hand. The shift opens at 09:00 with 2000.00 in the drawer.
    //
    //  time   bill  lines (taxable @ rate)              total   paid                    then
    //  08:30  1000  rice 40.00 @5 %                      42.00  cash 42.00             (before the shift: not in it)
    //  09:10  1001  rice 200.00 @5 %                    210.00  cash 210.00
    //  09:20  1002  soap 100.00 @18 %, cola 50.00 @28+12 185.00  UPI 100.00, cash 85.00  (118 + 70 − 3.00 bill
    //  discount) 09:30  1003  rice 100.00 @5 %                    105.00  cash 105.00            cancelled 09:40  1004
    //  soap 50.00 @18 %                     59.00  cash 20.00, Sharma Stores owes 39.00 09:50  1005  rice 300.00 @5 %
    //  315.00  card 315.00            deleted by the cashier 10:00  1006  cola 25.00, soap 10.25 @18 %         47.00
    //  Gupta Traders owes it all (47.095 rounded off) 10:10  upload: 1000-1004 and 1006 go to the server and leave the
    //  PC 10:15  1007  soap 200.25 @18 %                   236.00  UPI 236.00            (236.295 rounded off) 10:20
    //  cash in 500.00 "Change float"; 10:30 cash out 150.50 "Paid milk supplier" 11:00  close, counted: cash 2650.00,
    //  UPI 336.00, card not counted
    //
    // Bills 1001-1007 less the deleted 1005: 6, numbers 1001 - 1007, cancelled 1003 (105.00).
    // Sales: 210 + 185 + 59 + 47 + 236 = 737.00; bill discount 3.00.
    // Cash: sales 210 + 85 + 20 = 315.00; expected 2000 + 315 + 500 − 150.50 = 2664.50;
    //   counted 2650.00: short by 14.50. UPI: 100 + 236 = 336.00, counted 336.00: 0.00. Card: 0.00.
    // Tax, each bill as it printed: the company is in Tamil Nadu (33), so is Sharma Stores (1004:
    // CGST and SGST, each half of the GST rounded to the paisa on its own); Gupta Traders is in
    // Karnataka (29), so 1006 printed its whole GST, rounded once, as IGST.
    //   5 %: taxable 200.00, CGST 5.00, SGST 5.00.
    //   18 %: taxable 100 + 50 + 10.25 + 200.25 = 360.50; CGST 9.00 + 4.50 + 18.02 (of 36.045)
    //         = 31.52, SGST the same; IGST 1.84 (1006: 10.25 × 18 % is 1.845 as a double, a
    //         hair under, so 1.84).
    //   28 %: taxable 75.00; CGST 7.00 (1002), SGST 7.00; IGST 7.00 (1006); cess 6.00 + 3.00 = 9.00.
    //   Total: taxable 635.50, CGST 43.52, SGST 43.52, IGST 8.84, cess 9.00.
    // Credit: Gupta Traders 1 bill 47.00, Sharma Stores 1 bill 39.00; total 86.00.
    void theCloseMatchesTheDayWorkedByHand() {
        HistoryFixture f;
        prepare(f);
        QVERIFY(f.signIn());
        OfflineDatabaseService& db = *f.database;
        f.clock->set(at(8, 30));
        db.saveSale(u"1000"_s, {.grandTotal = 42, .lines = {line(kRice, 40)}, .payments = {{kCash, 42.0}}});

        f.clock->set(at(9, 0));
        auto* close = openDayClose(f);
        QVERIFY(close->startShift(u"2000"_s));

        f.clock->set(at(9, 10));
        db.saveSale(u"1001"_s, {.grandTotal = 210, .lines = {line(kRice, 200)}, .payments = {{kCash, 210.0}}});
        f.clock->set(at(9, 20));
        db.saveSale(u"1002"_s, {.billDiscountAmount = 3,
                                .grandTotal = 185,
                                .lines = {line(kSoap, 100), line(kCola, 50)},
                                .payments = {{kUpi, 100.0}, {kCash, 85.0}}});
        f.clock->set(at(9, 30));
        db.cancelSale(
            db.saveSale(u"1003"_s, {.grandTotal = 105, .lines = {line(kRice, 100)}, .payments = {{kCash, 105.0}}}));
        f.clock->set(at(9, 40));
        db.saveSale(u"1004"_s, {.creditPartyId = 501,
                                .creditPartyName = "Sharma Stores",
                                .grandTotal = 59,
                                .lines = {line(kSoap, 50)},
                                .payments = {{kCash, 20.0}}});
        f.clock->set(at(9, 50));
        db.deleteSale(
            db.saveSale(u"1005"_s, {.grandTotal = 315, .lines = {line(kRice, 300)}, .payments = {{kCard, 315.0}}}));
        f.clock->set(at(10, 0));
        db.saveSale(u"1006"_s, {.creditPartyId = 502,
                                .creditPartyName = "Gupta Traders",
                                .grandTotal = 47,
                                .roundOff = -0.095,
                                .lines = {line(kCola, 25), line(kSoap, 10.25)}});

        f.clock->set(at(10, 10));
        auto* history = f.open();
        auto upload = history->syncSalesToCloud();
        runTask(std::move(upload));
        QVERIFY(db.getOfflineSales().empty());
        QCOMPARE(f.erp.uploadedBodies().size(), std::size_t(6));

        f.clock->set(at(10, 15));
        db.saveSale(
            u"1007"_s,
            {.grandTotal = 236, .roundOff = -0.295, .lines = {line(kSoap, 200.25)}, .payments = {{kUpi, 236.0}}});
        f.clock->set(at(10, 20));
        QVERIFY(close->recordCashMove(true, u"500"_s, u"Change float"_s));
        f.clock->set(at(10, 30));
        QVERIFY(close->recordCashMove(false, u"150.50"_s, u"Paid milk supplier"_s));

        f.clock->set(at(11, 0));
        f.dialogs->confirmAnswers = {true};
        auto closing = close->closeShift({{kCash, u"2650"_s}, {kUpi, u"336.00"_s}, {kCard, u""_s}});
        QVERIFY(runTask(std::move(closing)));
        QVERIFY(!close->openShift());
        QVERIFY(close->report());
        const DayCloseReport& r = *close->report();

        QVERIFY(r.closed);
        QCOMPARE(r.billCount, 6);
        QCOMPARE(r.firstNumber, std::optional<std::string>("1001"));
        QCOMPARE(r.lastNumber, std::optional<std::string>("1007"));
        QCOMPARE(r.cancelledNumbers, std::vector<std::string>{"1003"});
        QCOMPARE(r.cancelledTotal, 105.0);
        QCOMPARE(r.deletedNumbers, std::vector<std::string>{"1005"});
        QCOMPARE(r.salesTotal, 737.0);
        QCOMPARE(r.billDiscount, 3.0);

        QCOMPARE(r.modes.size(), std::size_t(3));
        QCOMPARE(r.modes[0].modeId, kCash);
        QCOMPARE(r.modes[0].sales, 315.0);
        QCOMPARE(r.modes[0].expected, 2664.5);
        QCOMPARE(r.modes[0].counted, std::optional<double>(2650.0));
        QCOMPARE(r.modes[0].difference, std::optional<double>(-14.5));
        QCOMPARE(mode(r, kUpi)->expected, 336.0);
        QCOMPARE(mode(r, kUpi)->difference, std::optional<double>(0.0));
        QCOMPARE(mode(r, kCard)->expected, 0.0);
        QCOMPARE(mode(r, kCard)->counted, std::nullopt);
        QCOMPARE(r.openingCash, 2000.0);
        QCOMPARE(r.cashIn, 500.0);
        QCOMPARE(r.cashOut, 150.5);

        QCOMPARE(r.taxes, (std::vector<JournalTax>{{5, false, 200.0, 5.0, 5.0, 0.0, 0.0},
                                                   {18, false, 360.5, 31.52, 31.52, 0.0, 1.84},
                                                   {28, false, 75.0, 7.0, 7.0, 9.0, 7.0}}));
        QCOMPARE(r.taxTotal, (JournalTax{0, false, 635.5, 43.52, 43.52, 9.0, 8.84}));

        QCOMPARE(r.credit.size(), std::size_t(2));
        QCOMPARE(r.credit[0].name, std::string("Gupta Traders"));
        QCOMPARE(r.credit[0].amount, 47.0);
        QCOMPARE(r.credit[1].name, std::string("Sharma Stores"));
        QCOMPARE(r.credit[1].bills, 1);
        QCOMPARE(r.credit[1].amount, 39.0);
        QCOMPARE(r.creditTotal, 86.0);

        // Kept as it was at the close: the screen shows the same after a restart, and a bill
        // stored afterwards is not in it.
        f.clock->set(at(11, 5));
        db.saveSale(u"1008"_s, {.grandTotal = 10, .lines = {line(kRice, 9.52)}, .payments = {{kCash, 10.0}}});
        db.close();
        close->reload();
        QCOMPARE(close->report()->salesTotal, 737.0);
        QCOMPARE(close->report()->modes[0].difference, std::optional<double>(-14.5));

        // Printed on the receipt printer with the same figures.
        const Printer printer{u"Counter"_s, u"Counter"_s, PrinterConnection::Usb};
        f.facility->setPrinters({printer});
        f.dialogs->printerAnswers = {0};
        auto print = close->printReport();
        QCOMPARE(runTask(std::move(print)), PrintResult::Started);
        QTRY_COMPARE(f.facility->jobs().size(), 1);
        const QByteArray bytes = f.facility->jobs().front().bytes;
        const QStringList printed = testing::printedTexts(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const QString all = printed.join(u'\n');
        for (const QString& figure :
             {u"DAY CLOSE"_s, u"1001 - 1007"_s, u"737.00"_s, u"2664.50"_s, u"2650.00"_s, u"-14.50"_s, u"635.50"_s,
              u"43.52"_s, u"IGST"_s, u"8.84"_s, u"Gupta Traders"_s, u"86.00"_s}) {
            QVERIFY2(all.contains(figure), qPrintable(figure + u" not in:\n"_s + all));
        }
        // A report opens no cash drawer.
        QVERIFY(!bytes.contains(QByteArray("\x1b\x70\x30", 3)));

        // The screen shows the kept report.
        DayCloseView view(f.registry);
        view.resize(1280, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.reportTable()->findItems(u"1001 - 1007"_s, Qt::MatchExactly).size() == 1);
        QVERIFY(view.reportTable()->findItems(u"-14.50"_s, Qt::MatchExactly).size() == 1);
        // The day billed another state: the tax table gains its IGST column.
        QCOMPARE(view.reportTable()->columnCount(), 6);
        QVERIFY(view.reportTable()->findItems(u"IGST"_s, Qt::MatchExactly).size() == 1);
        QVERIFY(view.reportTable()->findItems(u"8.84"_s, Qt::MatchExactly).size() == 1);
        testing::saveScreenshot(view, u"30b-dayclose-closed"_s);
    }

    // Amounts the cashier mistypes are refused with a notice and change nothing; the shift stays
    // as it was and the cashier can correct and retry.
    void mistypedAmountsAreRefused_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reason");
        QTest::newRow("opening cash in words") << u"open"_s << u"two thousand"_s << QString();
        QTest::newRow("negative opening cash") << u"open"_s << u"-50"_s << QString();
        QTest::newRow("three decimals") << u"open"_s << u"10.005"_s << QString();
        QTest::newRow("cash in of nothing") << u"in"_s << u"0"_s << u"Float"_s;
        QTest::newRow("cash out without a reason") << u"out"_s << u"100"_s << u"  "_s;
        QTest::newRow("cash out blank") << u"out"_s << u""_s << u"Supplier"_s;
        QTest::newRow("counted in words") << u"close"_s << u"lots"_s << QString();
    }
    void mistypedAmountsAreRefused() {
        QFETCH(QString, action);
        QFETCH(QString, amount);
        QFETCH(QString, reason);
        HistoryFixture f;
        prepare(f);
        auto* close = openDayClose(f);
        if (action != u"open") {
            QVERIFY(close->startShift(u"100"_s));
        }
        const auto shiftBefore = f.database->getOpenShift();
        f.notifier->notices.clear();
        f.dialogs->confirmAnswers = {true};
        bool done = true;
        if (action == u"open") {
            done = close->startShift(amount);
        } else if (action == u"close") {
            auto closing = close->closeShift({{kCash, amount}});
            done = runTask(std::move(closing));
        } else {
            done = close->recordCashMove(action == u"in", amount, reason);
        }
        QVERIFY(!done);
        QCOMPARE(f.notifier->notices.size(), std::size_t(1));
        QVERIFY(f.notifier->texts().front().startsWith(u"E|"_s));
        QCOMPARE(f.database->getOpenShift().has_value(), shiftBefore.has_value());
        if (shiftBefore) {
            QVERIFY(f.database->getCashMoves(shiftBefore->id).empty());
        }
        QVERIFY(f.dialogs->confirmations.empty());
        QVERIFY(close->startShift(u"100"_s) || action != u"open");
    }

    // The screen: every control named, reached by Tab alone, Enter in the opening cash opens the
    // shift, Escape goes back to the counter.
    void theScreenWorksByKeyboard() {
        HistoryFixture f;
        prepare(f);
        f.open();
        DayCloseBinding::dependencies(f.registry);
        DayCloseView view(f.registry);
        view.resize(1280, 800);
        view.show();
        QApplication::setActiveWindow(&view);
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto* opening = view.findChild<QLineEdit*>(u"openingCashField"_s);
        QVERIFY(opening && opening->isVisible());
        opening->setFocus();
        QTest::keyClicks(opening, u"1500"_s);
        QTest::keyClick(opening, Qt::Key_Return);
        QVERIFY(f.database->getOpenShift());
        QCOMPARE(f.database->getOpenShift()->openingCash, 1500.0);
        QTRY_VERIFY(view.findChild<QLineEdit*>(u"countedField_%1"_s.arg(kCash))->isVisible());

        // Every control the cashier can reach has a name, and Tab goes round all of them.
        QWidget* start = view.findChild<QLineEdit*>(u"cashMoveAmountField"_s);
        start->setFocus();
        QSet<QWidget*> visited;
        QWidget* w = start;
        for (int i = 0; i < 40; ++i) {
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            visited.insert(w);
            QTest::keyClick(w, Qt::Key_Tab);
            w = QApplication::focusWidget();
            QVERIFY(w);
            if (w == start) {
                break;
            }
        }
        for (const char* name : {"cashMoveReasonField", "cashInButton", "cashOutButton", "closeShiftButton",
                                 "dayCloseReport", "printReportButton", "backButton"}) {
            QVERIFY2(visited.contains(view.findChild<QWidget*>(QString::fromLatin1(name))), name);
        }
        QVERIFY(view.reportTable()->rowCount() > 10);
        testing::saveScreenshot(view, u"30b-dayclose"_s);

        QCOMPARE(f.router->stack(), (QStringList{route::home, route::history}));
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(f.router->stack(), QStringList{route::home});
    }
};

QTEST_MAIN(TestDayClose)
#include "tst_day_close.moc"
