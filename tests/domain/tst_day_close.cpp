// The day's close as a pure function of journal entries and cash moves, and its paper form.

#include "domain/receipt/DayCloseReceipt.h"
#include "domain/sale/DayClose.h"
#include "domain/escpos/EscPosReader.h"
#include "support/PrintedLines.h"

#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace kalvory;

namespace {

const LocalDateTime kOpen = LocalDateTime::parseIso("2026-12-15T09:00:00");
const LocalDateTime kUntil = LocalDateTime::parseIso("2026-12-15T18:00:00");

JournalEntry bill(std::string number, double total, std::vector<JournalPayment> payments, int minute = 30) {
    JournalEntry e;
    e.saleId = std::stoll(number);
    e.number = number;
    e.createdAt = LocalDateTime::parseIso("2026-12-15T10:" + std::string(minute < 10 ? "0" : "") +
                                          std::to_string(minute) + ":00");
    e.grandTotal = total;
    e.payments = std::move(payments);
    return e;
}

DayCloseInput day(std::vector<JournalEntry> entries) {
    DayCloseInput in;
    in.openedAt = kOpen;
    in.until = kUntil;
    in.entries = std::move(entries);
    in.modes = {{1, "Cash"}, {5, "UPI"}};
    in.cashModeId = 1;
    return in;
}

} // namespace

class TestDayCloseReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Amounts are added in paise: ten bills of 0.10 make 1.00, not 0.9999999999999999.
    void amountsAddUpExactly() {
        std::vector<JournalEntry> entries;
        for (int i = 0; i < 10; ++i) {
            JournalEntry e = bill(std::to_string(100 + i), 0.1, {{1, 0.1}});
            e.taxes = {{5, false, 0.1, 0.01, 0.01, 0}};
            entries.push_back(e);
        }
        const DayCloseReport r = dayCloseReport(day(entries));
        // Exactly: QCOMPARE would take doubles a rounding apart as equal.
        QVERIFY(r.salesTotal == 1.0);
        QVERIFY(r.modes[0].expected == 1.0);
        QVERIFY(r.taxTotal.taxable == 1.0);
        QVERIFY(r.taxTotal.cgst == 0.1);
    }

    // Which bills count, and how: a table of one-bill days.
    void whatABillCountsAs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("bills");
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("cash");
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("orders");
        QTest::newRow("paid in cash") << u"plain"_s << 1 << 50.0 << 50.0 << 0 << 0 << 0;
        QTest::newRow("cancelled: a number used, no money") << u"cancelled"_s << 1 << 0.0 << 0.0 << 1 << 0 << 0;
        QTest::newRow("deleted: not a bill") << u"deleted"_s << 0 << 0.0 << 0.0 << 0 << 1 << 0;
        QTest::newRow("uploaded: still the shift's") << u"uploaded"_s << 1 << 50.0 << 50.0 << 0 << 0 << 0;
        QTest::newRow("an order takes no money") << u"order"_s << 0 << 0.0 << 0.0 << 0 << 0 << 1;
        QTest::newRow("before the shift") << u"early"_s << 0 << 0.0 << 0.0 << 0 << 0 << 0;
        QTest::newRow("at the close: the next shift's") << u"late"_s << 0 << 0.0 << 0.0 << 0 << 0 << 0;
    }
    void whatABillCountsAs() {
        QFETCH(QString, kind);
        QFETCH(int, bills);
        QFETCH(double, sales);
        QFETCH(double, cash);
        QFETCH(int, cancelled);
        QFETCH(int, deleted);
        QFETCH(int, orders);
        JournalEntry e = bill("7", 50, {{1, 50.0}});
        if (kind == u"cancelled") {
            e.cancelled = true;
        } else if (kind == u"deleted") {
            e.deletedAt = kUntil;
        } else if (kind == u"uploaded") {
            e.uploadedAt = kUntil;
        } else if (kind == u"order") {
            e.kind = JournalEntry::kOrder;
            e.payments.clear();
        } else if (kind == u"early") {
            e.createdAt = LocalDateTime::parseIso("2026-12-15T08:59:59.999");
        } else if (kind == u"late") {
            e.createdAt = kUntil;
        }
        const DayCloseReport r = dayCloseReport(day({e}));
        QCOMPARE(r.billCount, bills);
        QCOMPARE(r.salesTotal, sales);
        QCOMPARE(r.modes[0].sales, cash);
        QCOMPARE(int(r.cancelledNumbers.size()), cancelled);
        QCOMPARE(int(r.deletedNumbers.size()), deleted);
        QCOMPARE(r.orderCount, orders);
    }

    // Numbers run from the lowest to the highest as numbers ("9" before "10"); a bill paid in a
    // mode the shop no longer lists is still counted, named by its id; without a cash mode the
    // cash line holds the opening and the moves alone; a credit party owes what was not paid.
    void numbersModesAndCredit() {
        JournalEntry first = bill("10", 100, {{1, 60.0}});
        first.creditPartyId = 501;
        first.creditPartyName = "Sharma Stores";
        first.cheque = 15;
        JournalEntry second = bill("9", 30, {{9, 30.0}}, 40);
        JournalEntry third = bill("11", 20, {{5, 20.0}}, 50);
        DayCloseInput in = day({first, second, third});
        in.openingCash = 500;
        in.moves = {{1, kOpen, CashMove::Direction::Out, 120.25, "Bank"}};
        in.counted = {{1, 440.0}};
        const DayCloseReport r = dayCloseReport(in);
        QCOMPARE(r.firstNumber, std::optional<std::string>("9"));
        QCOMPARE(r.lastNumber, std::optional<std::string>("11"));
        // Cash: 500 + 60 − 120.25 = 439.75; counted 440.00 is 0.25 over.
        QCOMPARE(r.modes[0].expected, 439.75);
        QCOMPARE(r.modes[0].difference, std::optional<double>(0.25));
        QCOMPARE(r.modes.back().name, std::string("Mode 9"));
        QCOMPARE(r.modes.back().expected, 30.0);
        // 100 − 60 paid − 15 by cheque.
        QCOMPARE(r.credit.size(), std::size_t(1));
        QCOMPARE(r.credit[0].amount, 25.0);
        QCOMPARE(r.cheques, 15.0);

        in.cashModeId.reset();
        const DayCloseReport noCash = dayCloseReport(in);
        QVERIFY(!noCash.hasCashMode);
        QCOMPARE(noCash.modes[0].expected, 379.75);
        QCOMPARE(noCash.modes[1].name, std::string("Cash")); // the shop's mode, not the drawer's line
        QCOMPARE(noCash.modes[1].expected, 60.0);
        QCOMPARE(cashModeOf({{3, "UPI"}, {4, "Cash in hand"}, {1, "Cashless"}}), std::optional<std::int64_t>(4));
        QCOMPARE(cashModeOf({{1, "Cashless"}}), std::nullopt);
    }

    // Each bill's tax counts as the bill printed it: IGST, the whole GST rounded once, for a credit
    // party whose GSTIN names another state than the company's; else CGST and SGST, each half
    // rounded on its own. The day also holds an intrastate credit bill, so a mixed day adds up.
    //   tested bill, 5 % of 5.00: GST 0.25 whole; halves 0.125 → 0.13 each.
    //   intrastate bill, 5 % of 100.00: CGST 2.50, SGST 2.50.
    //   interstate: CGST 2.50, SGST 2.50, IGST 0.25.  otherwise: CGST 2.63, SGST 2.63, IGST 0.
    void eachBillsTaxAsItPrinted_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("buyer"); // empty: the party has no GSTIN on the list
        QTest::addColumn<bool>("credit");
        QTest::addColumn<bool>("interState");
        QTest::newRow("buyer in another state") << u"33AAACK1234A1Z5"_s << u"29AABCG9012C1Z9"_s << true << true;
        QTest::newRow("buyer in the same state") << u"33AAACK1234A1Z5"_s << u"33AABCS5678B1Z2"_s << true << false;
        QTest::newRow("buyer without a GSTIN") << u"33AAACK1234A1Z5"_s << QString() << true << false;
        QTest::newRow("buyer's GSTIN names no state") << u"33AAACK1234A1Z5"_s << u"URP"_s << true << false;
        QTest::newRow("company without a GSTIN") << QString() << u"29AABCG9012C1Z9"_s << true << false;
        QTest::newRow("no credit party") << u"33AAACK1234A1Z5"_s << u"29AABCG9012C1Z9"_s << false << false;
    }
    void eachBillsTaxAsItPrinted() {
        QFETCH(QString, company);
        QFETCH(QString, buyer);
        QFETCH(bool, credit);
        QFETCH(bool, interState);
        JournalEntry tested = bill("20", 5.25, {{1, 5.25}});
        tested.taxes = {{5, false, 5, 0.13, 0.13, 0, 0.25}};
        if (credit) {
            tested.creditPartyId = 502;
        }
        JournalEntry local = bill("21", 105, {}, 40);
        local.creditPartyId = 501;
        local.taxes = {{5, false, 100, 2.5, 2.5, 0, 5}};
        DayCloseInput in = day({tested, local});
        in.gstins.company = company.toStdString();
        in.gstins.parties[501] = "33AABCS5678B1Z2";
        if (!buyer.isEmpty()) {
            in.gstins.parties[502] = buyer.toStdString();
        }
        const DayCloseReport r = dayCloseReport(in);
        const JournalTax expected =
            interState ? JournalTax{5, false, 105, 2.5, 2.5, 0, 0.25} : JournalTax{5, false, 105, 2.63, 2.63, 0, 0};
        QCOMPARE(r.taxes, std::vector<JournalTax>{expected});
        QVERIFY(r.taxTotal.cgst == expected.cgst && r.taxTotal.igst == expected.igst);
        QCOMPARE(r.hasIgst(), interState);

        // The IGST column only on a day that has some, on the screen's rows and on paper alike.
        const auto sections = dayCloseSections(r);
        const auto tax =
            std::find_if(sections.begin(), sections.end(), [](const ReportSection& s) { return s.title == "Tax"; });
        QVERIFY(tax != sections.end());
        const std::vector<std::string> heading =
            interState ? std::vector<std::string>{"Rate", "Taxable", "CGST", "SGST", "IGST", "Cess"}
                       : std::vector<std::string>{"Rate", "Taxable", "CGST", "SGST", "Cess"};
        QCOMPARE(tax->heading, heading);
        for (const auto& row : tax->rows) {
            QCOMPARE(row.size(), heading.size());
        }
        Company shop;
        shop.name = "Kalvory Stores";
        for (const int dots : {576, 384}) {
            const escpos::Paper paper{dots};
            const QStringList lines = testing::printedTexts(dayCloseReceipt(shop, dayCloseReport(in), paper));
            const QString all = lines.join(u'\n');
            QCOMPARE(all.contains(u"IGST"_s), interState);
            QVERIFY2(all.contains(interState ? u"0.25"_s : u"2.63"_s), qPrintable(all));
            for (const QString& line : lines) {
                QVERIFY2(line.size() <= paper.charsPerLine(escpos::Font::B), qPrintable(line));
            }
        }
    }

    // A closed shift's report is kept as JSON and read back unchanged.
    void theKeptReportReadsBackTheSame() {
        JournalEntry e = bill("5", 118, {{1, 100.0}, {5, 18.0}});
        e.taxes = {{18, false, 100, 9, 9, 0, 18}, {12, true, 0, 0, 0, 0}};
        e.creditPartyId = 3;
        DayCloseInput in = day({e, bill("6", 10, {{1, 10.0}})});
        in.entries[1].cancelled = true;
        in.moves = {{4, kOpen, CashMove::Direction::In, 200, "Float \"start\""}};
        in.counted = {{1, 300.0}};
        in.closed = true;
        const std::string json = dayCloseReportToJson(dayCloseReport(in));
        QCOMPARE(dayCloseReportToJson(dayCloseReportFromJson(json)), json);
        QVERIFY_THROWS_EXCEPTION(std::exception, dayCloseReportFromJson("{\"opened_at\": 1}"));

        // IGST is kept; a report kept before IGST was counted apart reads as IGST 0.
        in.gstins = {"33AAACK1234A1Z5", {{3, "29AABCG9012C1Z9"}}};
        const DayCloseReport interState = dayCloseReport(in);
        QCOMPARE(dayCloseReportFromJson(dayCloseReportToJson(interState)).taxTotal.igst, 18.0);
        std::string old = dayCloseReportToJson(interState);
        for (std::size_t at = old.find(",\"igst\":"); at != std::string::npos; at = old.find(",\"igst\":")) {
            old.erase(at, old.find_first_of(",}", at + 1) - at);
        }
        QVERIFY(old.find("igst") == std::string::npos);
        const DayCloseReport kept = dayCloseReportFromJson(old);
        QCOMPARE(kept.taxTotal.igst, 0.0);
        QVERIFY(!kept.hasIgst());
        QCOMPARE(kept.taxTotal.taxable, interState.taxTotal.taxable);
        QVERIFY_THROWS_EXCEPTION(std::exception, dayCloseReportFromJson("not json"));
    }

    // On paper, on an 80 mm and a 58 mm roll: the figures are there, no drawer is opened.
    void thePrintedReport_data() {
        QTest::addColumn<int>("dots");
        QTest::newRow("80 mm") << 576;
        QTest::newRow("58 mm") << 384;
    }
    void thePrintedReport() {
        QFETCH(int, dots);
        JournalEntry e = bill("1001", 1180, {{1, 1000.0}, {5, 180.0}});
        e.taxes = {{18, false, 1000, 90, 90, 0}};
        DayCloseInput in = day({e});
        in.openingCash = 2000;
        in.counted = {{1, 2990.0}};
        in.closed = true;
        Company company;
        company.name = "Kalvory Stores";
        const escpos::Bytes bytes = dayCloseReceipt(company, dayCloseReport(in), escpos::Paper{dots});
        const QString all = testing::printedTexts(bytes).join(u'\n');
        for (const QString& figure : {u"Kalvory Stores"_s, u"DAY CLOSE"_s, u"1001"_s, u"3000.00"_s, u"2990.00"_s,
                                      u"-10.00"_s, u"1000.00"_s, u"90.00"_s, u"18%"_s}) {
            QVERIFY2(all.contains(figure), qPrintable(figure + u" not in:\n"_s + all));
        }
        const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        QVERIFY(!raw.contains(QByteArray("\x1b\x70\x30", 3)));

        // Every heading and figure stays a character apart from its neighbour, and no figure is on a
        // line without what it is, the widest table (IGST, six-figure amounts) included: on 58 mm
        // "Counted" and "Difference" once ran together and the tax rows fell apart into bare numbers.
        JournalEntry wide = bill("1002", 150000, {{1, 150000.0}}, 45);
        wide.creditPartyId = 7;
        wide.taxes = {{28, false, 117187.5, 16406.25, 16406.25, 1171.88, 32812.5}};
        in.entries.push_back(wide);
        in.gstins = {"33AAACK1234A1Z5", {{7, "29AABCG9012C1Z9"}}};
        in.counted = {{1, 152990.0}, {5, 100000.0}};
        const escpos::Paper paper{dots};
        const escpos::PrintedDocument printed =
            escpos::EscPosReader(paper).read(dayCloseReceipt(company, dayCloseReport(in), paper));
        for (const escpos::PrintedLine& line : printed.lines()) {
            std::vector<std::pair<int, int>> inked; // the dots each span's visible text covers
            for (const escpos::PrintedSpan& span : line.spans) {
                const std::size_t first = span.text.find_first_not_of(' ');
                if (first != std::string::npos) {
                    const std::size_t last = span.text.find_last_not_of(' ');
                    inked.emplace_back(span.x + int(first) * span.charWidth(),
                                       span.x + int(last + 1) * span.charWidth());
                }
            }
            std::string shown;
            for (const escpos::PrintedSpan& span : line.spans) {
                shown += span.text;
            }
            const bool figure = shown.find_first_of("0123456789") != std::string::npos;
            QVERIFY2(!figure || shown.find_first_not_of(" 0123456789.,+-") != std::string::npos, line.text().c_str());
            std::sort(inked.begin(), inked.end());
            for (std::size_t i = 1; i < inked.size(); ++i) {
                QVERIFY2(inked[i].first - inked[i - 1].second >= escpos::Geometry::charWidth(escpos::Font::B, 1),
                         line.text().c_str());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestDayCloseReport)
#include "tst_day_close.moc"
