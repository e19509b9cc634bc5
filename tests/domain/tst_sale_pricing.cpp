// The counter's arithmetic: tax rows by date, line pricing, round-off, bill discount, batch pricing,
// cheque dates and the catalogue look-ups.

#include "domain/sale/BatchPricing.h"
#include "domain/sale/CartPricing.h"
#include "domain/sale/CatalogueIndex.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::sale;

namespace {

// The optional arguments let a case tell a missing date, rate or cess from an empty or zero one,
// and the tax rate cases depend on that difference.
ItemGsts gstRow(std::optional<std::string> from, std::optional<std::int64_t> gst, std::optional<std::int64_t> cess) {
    ItemGsts row;
    row.starting_from = std::move(from);
    row.gst = gst;
    row.cess = cess;
    return row;
}

// Quantity and price go in as text, the form the record holds them in. Without a fourth argument
// the unit is not marked as the base unit.
ItemUnits unit(std::int64_t id, std::string qty, std::string price, std::int64_t base = 0) {
    ItemUnits u;
    u.unit_id = id;
    u.unit_qty = std::move(qty);
    u.unit_selling_price = std::move(price);
    u.is_base_unit = base;
    return u;
}

Batches batch(std::int64_t id, std::string mrp, std::string purchase) {
    Batches b;
    b.id = id;
    b.name = "B" + std::to_string(id);
    b.mrp = std::move(mrp);
    b.purchase_price = std::move(purchase);
    return b;
}

// A fixed moment keeps the date cases independent of the machine's clock. Ten in the morning
// leaves room on the same day for a row that has begun (midnight) and one that has not (11:00).
const LocalDateTime kNow = LocalDateTime::parseIso("2025-06-15T10:00:00");

// One line of a bill: price before tax, quantity, line discount percent, GST plus cess percent.
struct BillLine {
    double price;
    double quantity;
    double discount;
    double rate;
};
using Bill = std::vector<BillLine>;

} // namespace

// Lets Qt Test carry a whole bill in one data column. The macro specialises a template of Qt's, so
// it has to stand at global scope, outside the unnamed namespace that defines the type.
Q_DECLARE_METATYPE(Bill)

class TestSalePricing : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. Where a slot has a partner ending in _data,
    // the partner fills a table first and the test then runs once for each row of it.
    void taxRate_data();
    void taxRate();
    void calculateLine_data();
    void calculateLine();
    void roundOff_data();
    void roundOff();
    void roundOffOfWholeBills_data();
    void roundOffOfWholeBills();
    void billDiscount();
    void selectedUnit();
    void batchPrice_data();
    void batchPrice();
    void pdcDate_data();
    void pdcDate();
    void search();
    void foldedKeys_data();
    void foldedKeys();
    void searchFoldsUnicode();
    void barcodeMatchesScan();
    void barcodeMatchesScanInALargeCatalogue();
};

void TestSalePricing::taxRate_data() {
    QTest::addColumn<std::vector<ItemGsts>>("rows");
    QTest::addColumn<double>("rate");
    QTest::newRow("no rows") << std::vector<ItemGsts>{} << 0.0;
    QTest::newRow("only future row") << std::vector{gstRow("2025-06-16", 18, 0)} << 0.0;
    // The first two rows have started by 15 June and the July one has not. The later of the two
    // started rows applies: 12 GST + 1 cess = 13.
    QTest::newRow("latest started row wins")
        << std::vector{gstRow("2024-01-01", 5, 0), gstRow("2025-01-01", 12, 1), gstRow("2025-07-01", 28, 0)} << 13.0;
    // On equal dates the order of the rows decides, so the result is 5 and not 18. Reordering a
    // product's rows can therefore change its tax.
    QTest::newRow("same date: first wins")
        << std::vector{gstRow("2025-01-01", 5, 0), gstRow("2025-01-01", 18, 0)} << 5.0;
    QTest::newRow("missing cess counts 0") << std::vector{gstRow("2025-01-01", 18, std::nullopt)} << 18.0;
    // The three skipped rows all carry 28, so wrongly accepting one would show in the rate. The
    // last row also proves that a date with a time part is readable.
    QTest::newRow("unreadable and empty dates skipped")
        << std::vector{gstRow("soon", 28, 0), gstRow("", 28, 0), gstRow(std::nullopt, 28, 0),
                       gstRow("2025-01-01T00:00:00", 12, 0)}
        << 12.0;
    // The comparison includes the time of day: 11:00 is still ahead of the fixed 10:00, so a row
    // dated today does not count yet.
    QTest::newRow("starts later today") << std::vector{gstRow("2025-06-15T11:00:00", 18, 0)} << 0.0;
    // A date without a time starts at midnight, ten hours before the fixed moment, so the row
    // applies: 18 + 2 = 20.
    QTest::newRow("started at midnight today") << std::vector{gstRow("2025-06-15", 18, 2)} << 20.0;
}

void TestSalePricing::taxRate() {
    QFETCH(std::vector<ItemGsts>, rows);
    QFETCH(double, rate);
    Product p;
    p.item_gsts = rows;
    QCOMPARE(getTaxRate(p, kNow), rate);
}

void TestSalePricing::calculateLine_data() {
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("taxable");
    QTest::addColumn<double>("tax");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("priceInc");
    // 100 x 2 = 200, less 10 % = 180 taxable; 18 % of that is 32.40, total 212.40. The last figure
    // is the price of one unit with tax, 100 + 18 = 118, which neither the line discount nor the
    // quantity touches.
    QTest::newRow("plain 18%") << 100.0 << 2.0 << 10.0 << 18.0 << 180.0 << 32.4 << 212.4 << 118.0;
    // The discount is held to 100 % for the calculation, so the line comes to zero instead of
    // going negative.
    QTest::newRow("discount 150 priced as 100") << 100.0 << 1.0 << 150.0 << 18.0 << 0.0 << 0.0 << 0.0 << 118.0;
    QTest::newRow("negative discount priced as 0") << 50.0 << 1.0 << -5.0 << 0.0 << 50.0 << 0.0 << 50.0 << 50.0;
    // With nothing sold the line amounts are zero, yet the unit price with tax is still worked
    // out: 100 + 5 % = 105.
    QTest::newRow("quantity 0") << 100.0 << 0.0 << 0.0 << 5.0 << 0.0 << 0.0 << 0.0 << 105.0;
}

void TestSalePricing::calculateLine() {
    QFETCH(double, price);
    QFETCH(double, quantity);
    QFETCH(double, discount);
    QFETCH(double, rate);
    CartProduct line;
    line.price = price;
    line.quantity = quantity;
    line.discountPercent = discount;
    // The sale:: prefix is needed: inside this class the plain name means the test slot, which
    // hides the free function.
    sale::calculateLine(line, rate);
    // QTEST compares with the current row's value in the column of that name, so these columns
    // need no QFETCH.
    QTEST(line.taxableValue, "taxable");
    QTEST(line.taxAmount, "tax");
    QTEST(line.total, "total");
    QTEST(line.priceInc, "priceInc");
    QCOMPARE(line.discountPercent, discount); // kept as stored
}

void TestSalePricing::roundOff_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("roundOff");
    // The result is the amount to add, not the rounded figure: 99.5 + 0.5 = 100.
    QTest::newRow("half goes up") << 99.5 << 0.5;
    QTest::newRow("below half goes down") << 99.49 << 99.0 - 99.49;
    // Tells half-up from half-to-even rounding: to even, 10.5 would go down to 10 and give -0.5.
    // The 99.5 case cannot tell them apart, as both ways end at 100.
    QTest::newRow("10.50") << 10.5 << 0.5;
    QTest::newRow("whole") << 100.0 << 0.0;
    QTest::newRow("zero") << 0.0 << 0.0;
    // An amount below zero gets no round-off at all; rounding it to -12 would have given 0.4.
    QTest::newRow("negative") << -12.4 << 0.0;
}

void TestSalePricing::roundOff() {
    QFETCH(double, amount);
    QFETCH(double, roundOff);
    QCOMPARE(roundOffFor(amount), roundOff);
}

// Bills as the counter totals them: every line priced on its own and not rounded, the line totals
// added up in order, the bill discount taken off. The expected figures are worked out by hand in
// exact decimals (the working is beside each row); in binary several of these sums land a hair
// below the .50 they are.
void TestSalePricing::roundOffOfWholeBills_data() {
    QTest::addColumn<Bill>("bill");
    QTest::addColumn<double>("billDiscount");
    QTest::addColumn<double>("exactAmount"); // before round-off, in exact decimals
    QTest::addColumn<double>("grandTotal");
    // 352.80 + 1045.70 = 1398.50
    QTest::newRow("two lines without GST ending .50")
        << Bill{{50.40, 7, 0, 0}, {104.57, 10, 0, 0}} << 0.0 << 1398.50 << 1399.0;
    // 1438.65 + 28 % = 1841.472; 24.60 + 18 % = 29.028; sum 1870.500
    QTest::newRow("GST 28 and 18 ending .50") << Bill{{159.85, 9, 0, 28}, {8.20, 3, 0, 18}} << 0.0 << 1870.50 << 1871.0;
    // 131.40 + 12 % = 147.168; 966.60 + 18 % = 1140.588; 271.20 + 12 % = 303.744; sum 1591.500
    QTest::newRow("three lines ending .50")
        << Bill{{21.90, 6, 0, 12}, {80.55, 12, 0, 18}, {67.80, 4, 0, 12}} << 0.0 << 1591.50 << 1592.0;
    // 147.44 - 10 % = 132.696, + 13 % = 149.94648; 179.12 - 5 % = 170.164, + 18 % = 200.79352;
    // sum 350.74, less 25.25 = 325.49
    QTest::newRow("cess, line and bill discounts ending .49")
        << Bill{{36.86, 4, 10, 13}, {44.78, 4, 5, 18}} << 25.25 << 325.49 << 325.0;
    // 24.48 + 13 % = 27.6624; 261.60 - 5 % = 248.52, + 13 % = 280.8276; sum 308.49, less 10 = 298.49
    QTest::newRow("cess and bill discount ending .49")
        << Bill{{12.24, 2, 0, 13}, {43.60, 6, 5, 13}} << 10.0 << 298.49 << 298.0;
    // 106.92 + 13 % = 120.8196; 18.72 - 10 % = 16.848, + 5 % = 17.6904; sum 138.51
    QTest::newRow("cess and line discount ending .51")
        << Bill{{35.64, 3, 0, 13}, {3.12, 6, 10, 5}} << 0.0 << 138.51 << 139.0;
    // 1870.50 as above, less 70 = 1800.50
    QTest::newRow("GST and a bill discount ending .50")
        << Bill{{159.85, 9, 0, 28}, {8.20, 3, 0, 18}} << 70.0 << 1800.50 << 1801.0;
}

void TestSalePricing::roundOffOfWholeBills() {
    QFETCH(Bill, bill);
    QFETCH(double, billDiscount);
    QFETCH(double, exactAmount);
    QFETCH(double, grandTotal);
    double itemTotal = 0.0;
    for (const BillLine& l : bill) {
        CartProduct line;
        line.price = l.price;
        line.quantity = l.quantity;
        line.discountPercent = l.discount;
        sale::calculateLine(line, l.rate);
        // Totals are added unrounded, in bill order. Rounding each line first, or changing the
        // order, would give a different binary sum and miss the near-.50 cases these bills are
        // built for.
        itemTotal += line.total;
    }
    const double amount = itemTotal - billDiscount;
    // The binary sum may differ from the decimal figure in its last digits, so a tiny tolerance is
    // allowed here. On failure 17 digits are printed, enough to show the exact double.
    QVERIFY2(qAbs(amount - exactAmount) < 1e-9, qPrintable(QString::number(amount, 'g', 17)));
    const double roundOff = roundOffFor(amount);
    // Compared with == on purpose: QCOMPARE accepts doubles that are nearly equal, and the payable
    // amount has to be a whole number exactly.
    QVERIFY2(amount + roundOff == grandTotal,
             qPrintable(QString::number(amount + roundOff, 'g', 17))); // to the last digit
    // The round-off itself may carry the sum's tiny binary error, hence the tolerance. For the .49
    // bill it is about 325 - 325.49 = -0.49.
    QVERIFY(qAbs(roundOff - (grandTotal - exactAmount)) < 1e-9);
}

void TestSalePricing::billDiscount() {
    const auto a = discountFromAmount(50, 200);
    QCOMPARE(a.amount, 50.0);
    QCOMPARE(a.percent, 25.0);
    // A discount larger than the bill is cut to the bill, and the percentage follows the cut
    // amount: 200 of 200 is 100 %, not 150 %.
    const auto capped = discountFromAmount(300, 200);
    QCOMPARE(capped.amount, 200.0);
    QCOMPARE(capped.percent, 100.0);
    // On a zero total there is nothing to discount and no percentage to divide out, so both
    // figures are 0.
    const auto empty = discountFromAmount(30, 0);
    QCOMPARE(empty.amount, 0.0);
    QCOMPARE(empty.percent, 0.0);
    // The percentage is capped before the amount is taken: 150 becomes 100, which is the full 400.
    const auto p = billDiscountFromPercent(150, 400);
    QCOMPARE(p.amount, 400.0);
    QCOMPARE(p.percent, 100.0);
}

void TestSalePricing::selectedUnit() {
    Product p;
    // A product without units gives a null pointer, so callers have to check before reading the
    // unit.
    QVERIFY(getSelectedUnit(p) == nullptr);
    // The base unit is neither first in the list nor the default, so each step of the choice
    // (default, then base, then first) gives a different id.
    p.item_units = std::vector{unit(1, "1", "10"), unit(2, "12", "110", 1), unit(3, "6", "60")};
    p.default_unit_id = 3;
    QCOMPARE(getSelectedUnit(p)->unit_id, 3);
    p.default_unit_id = 99; // names no unit: base unit
    QCOMPARE(getSelectedUnit(p)->unit_id, 2);
    // The default id is still 99 here, so both earlier choices fail and the first unit is taken.
    // The base unit look-up falls back the same way.
    p.item_units = std::vector{unit(1, "1", "10"), unit(3, "6", "60")}; // no base unit marked: first
    QCOMPARE(getSelectedUnit(p)->unit_id, 1);
    QCOMPARE(getBaseUnit(p)->unit_id, 1);
}

void TestSalePricing::batchPrice_data() {
    QTest::addColumn<BatchPricingFlags>("flags");
    QTest::addColumn<QString>("margin");
    // Qt Test wants the streamed value to have exactly the column's type, which is why the rows
    // spell out std::int64_t{1} instead of a plain 1.
    QTest::addColumn<std::int64_t>("unitId");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("discount");
    // The flags are given by position. As the rows below show, they are: use the new batch, manual
    // price, price from MRP, price from purchase price.
    const BatchPricingFlags mrp{true, false, true, false};
    const BatchPricingFlags purchase{true, false, false, true};
    const BatchPricingFlags both{true, false, true, true};
    const BatchPricingFlags manual{true, true, true, true};
    const BatchPricingFlags noNew{false, true, true, true};
    // The MRP of 118 includes 18 % tax, so the price before tax is 118 / 1.18 = 100. The discount
    // of 10 is the product's standard one.
    QTest::newRow("mrp, no margin") << mrp << QString() << std::int64_t{1} << 100.0 << 10.0;
    // From the MRP the margin is taken out by division: 100 / 1.25 = 80, not 100 less 25 %.
    QTest::newRow("mrp, margin 25") << mrp << QStringLiteral("25") << std::int64_t{1} << 80.0 << 10.0;
    QTest::newRow("mrp, unit of 12") << mrp << QString() << std::int64_t{12} << 1200.0 << 10.0;
    // From the purchase price the margin is added: 50 x 1.25 = 62.50, times 12 pieces = 750. No
    // tax is taken out of the purchase price.
    QTest::newRow("purchase, unit of 12, margin 25")
        << purchase << QStringLiteral("25") << std::int64_t{12} << 750.0 << 10.0;
    QTest::newRow("both margins: mrp wins") << both << QString() << std::int64_t{1} << 100.0 << 10.0;
    // The stored row for unit 12 already prices the whole unit, so 75.50 is not multiplied by 12
    // and the margin is ignored. Its discount of 120 is cut to 100.
    QTest::newRow("manual, not multiplied, discount capped")
        << manual << QStringLiteral("25") << std::int64_t{12} << 75.5 << 100.0;
    // The stored row is for unit 12, so unit 1 finds no price and gets 0, while the discount falls
    // back to the standard 10.
    QTest::newRow("manual, no row for unit") << manual << QString() << std::int64_t{1} << 0.0 << 10.0;
    // With the first flag off the other three have no effect, and the discount is 0 too, not the
    // standard 10.
    QTest::newRow("without Use New Batch") << noNew << QString() << std::int64_t{1} << 0.0 << 0.0;
    // The product under test ends up with units 1 and 12. An id outside that list gives zero for
    // both price and discount.
    QTest::newRow("unit not listed") << mrp << QString() << std::int64_t{7} << 0.0 << 0.0;
    // An unreadable margin counts as none, so the purchase price of 50 stands as it is.
    QTest::newRow("margin not a number") << purchase << QStringLiteral("lots") << std::int64_t{1} << 50.0 << 10.0;
}

void TestSalePricing::batchPrice() {
    QFETCH(BatchPricingFlags, flags);
    QFETCH(QString, margin);
    QFETCH(std::int64_t, unitId);
    Product p;
    p.item_units = std::vector{unit(1, "1", "10", 1), unit(12, "12", "110"), unit(7, "", "")};
    p.item_units->pop_back();
    // A null QString leaves the margin unset, which is a different input from a margin text that
    // cannot be read.
    if (!margin.isNull()) {
        p.margin = margin.toStdString();
    }
    p.standard_disc_percentage = "10";
    // The row's batch id matches the batch priced below, so the unit id alone decides whether the
    // manual cases find it.
    StockItemBatchUnits row;
    row.batch_id = 5;
    row.unit_id = 12;
    row.unit_selling_price = "75.50";
    row.batch_discount_percentage = "120";
    p.stock_item_batch_units = std::vector{row};
    const auto result = getBatchPriceAndDiscount(batch(5, "118", "50"), unitId, p, flags, 18.0);
    QTEST(result.price, "price");
    QTEST(result.discountPercent, "discount");
}

void TestSalePricing::pdcDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iso"); // empty: none
    QTest::newRow("plain") << QStringLiteral("07-11-2025") << QStringLiteral("2025-11-07T00:00:00");
    // February 2025 has 28 days, so day 31 runs three days over and lands on 3 March instead of
    // being refused.
    QTest::newRow("rolls over") << QStringLiteral("31-02-2025") << QStringLiteral("2025-03-03T00:00:00");
    // A month past 12 carries into the next year: month 13 of 2025 is January 2026.
    QTest::newRow("month 13") << QStringLiteral("01-13-2025") << QStringLiteral("2026-01-01T00:00:00");
    QTest::newRow("slashes") << QStringLiteral("7/11/2025") << QString();
    QTest::newRow("two parts") << QStringLiteral("07-11") << QString();
    QTest::newRow("word") << QStringLiteral("07-nov-2025") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestSalePricing::pdcDate() {
    QFETCH(QString, text);
    QFETCH(QString, iso);
    const auto date = parsePdcDate(text.toStdString());
    if (iso.isEmpty()) {
        QVERIFY(!date);
    } else {
        // The first 19 characters are the date and time down to the seconds; anything after them
        // is left out of the comparison.
        QCOMPARE(QString::fromStdString(date.value().toIsoText()).left(19), iso);
    }
}

namespace {
std::shared_ptr<const Product> product(std::int64_t id, std::string code, std::string name,
                                       std::optional<std::string> barcode, std::optional<std::string> internal = {}) {
    Product p;
    p.id = id;
    p.item_code = std::move(code);
    p.name = std::move(name);
    p.barcode = std::move(barcode);
    p.internal_barcode = std::move(internal);
    return std::make_shared<const Product>(std::move(p));
}
// Keeps the list's order, so comparing these ids checks the order of the results as well as their
// content.
std::vector<std::int64_t> ids(const ProductList& list) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(*list[i]->id);
    }
    return out;
}
} // namespace

void TestSalePricing::search() {
    const CatalogueIndex index({product(1, "AB1", "Soap", "111"), product(2, "X", "Tab Salt", std::nullopt),
                                product(3, "Y", "Rice", "9ab"), product(4, "A", "B", "A", "B")});
    // The query is trimmed and matched inside any key regardless of case: "ab" is in code AB1, in
    // the name Tab Salt and in barcode 9ab.
    QCOMPARE(ids(index.search("  ab ")), (std::vector<std::int64_t>{1, 2, 3}));
    // A query of blanks finds the whole catalogue, in its given order.
    QCOMPARE(ids(index.search("   ")), (std::vector<std::int64_t>{1, 2, 3, 4}));
    QCOMPARE(ids(index.search("zz")), std::vector<std::int64_t>{});
    // Keys do not run into each other: "ab" is not found across code "A" and name "B".
    QCOMPARE(ids(index.search("TAB s")), std::vector<std::int64_t>{2});
}

void TestSalePricing::foldedKeys_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("ASCII") << QByteArray("Rice BAG 5kg") << QByteArray("rice bag 5kg");
    // Every byte next to the capital letters, in long runs and short tails alike.
    QTest::newRow("ASCII around A-Z") << QByteArray("@AZ[`az{\x7f\x01~ QRSTUVWXYZ@[MNOP?")
                                      << QByteArray("@az[`az{\x7f\x01~ qrstuvwxyz@[mnop?");
    QTest::newRow("ASCII, then more than ASCII")
        << QByteArray("ABCDEFGHIJKLMNOPÉCLAIR") << QByteArray("abcdefghijklmnopéclair");
    QTest::newRow("Latin accents") << QByteArray("ÉCLAIR Crème BRÛLÉE") << QByteArray("éclair crème brûlée");
    QTest::newRow("Greek and Cyrillic") << QByteArray("ΣΟΦΊΑ Чай") << QByteArray("σοφία чай");
    // The capital folds to the single letter ß and not to "ss", so a query typed with "ss" has a
    // different key.
    QTest::newRow("capital sharp s") << QByteArray("STRAẞE") << QByteArray("straße");
    // Full Unicode lowercasing turns this capital into an i followed by a combining dot. The key
    // holds a plain i, so a query typed as "inci" matches.
    QTest::newRow("dotted capital I, one letter") << QByteArray("İNCİ") << QByteArray("inci");
    QTest::newRow("full-width letters") << QByteArray("ＡＢ１") << QByteArray("ａｂ１");
    QTest::newRow("Devanagari has no case") << QByteArray("हल्दी पाउडर") << QByteArray("हल्दी पाउडर");
    QTest::newRow("Tamil has no case") << QByteArray("மஞ்சள் TUBE") << QByteArray("மஞ்சள் tube");
    // Stray and cut-off bytes are copied unchanged while the ASCII letters around them still fold.
    // The literal is split before B because a hex escape would otherwise swallow it as another
    // digit.
    QTest::newRow("bytes that are not UTF-8 stay") << QByteArray("A\xff\xc3"
                                                                 "B\xe2\x82")
                                                   << QByteArray("a\xff\xc3"
                                                                 "b\xe2\x82");
    // These two bytes are an overlong encoding of the letter A. They are not decoded, so they stay
    // as they are and do not become an a.
    QTest::newRow("overlong form stays") << QByteArray("\xc1\x81Z") << QByteArray("\xc1\x81z");
}

void TestSalePricing::foldedKeys() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, key);
    QCOMPARE(QByteArray::fromStdString(sale::lowerKey(text.toStdString())), key);
}

// Search keys and the query fold alike: what the cashier types finds the product whichever case
// either was written in, and item codes and barcodes fold the same way.
void TestSalePricing::searchFoldsUnicode() {
    const CatalogueIndex index({product(1, "ÉC-1", "Éclair au Chocolat", "ÄB-77"),
                                product(2, "H1", "हल्दी पाउडर", std::nullopt), product(3, "X", "ОВСЯНКА", std::nullopt),
                                product(4, "Y", "eclair plain", std::nullopt)});
    QCOMPARE(ids(index.search("éclair")), std::vector<std::int64_t>{1});
    QCOMPARE(ids(index.search(" ÉCLAIR ")), std::vector<std::int64_t>{1});
    QCOMPARE(ids(index.search("éc-1")), std::vector<std::int64_t>{1});
    QCOMPARE(ids(index.search("ECLAIR")), std::vector<std::int64_t>{4}); // an unaccented E is another letter
    QCOMPARE(ids(index.search("हल्दी")), std::vector<std::int64_t>{2});
    QCOMPARE(ids(index.search("овсянка")), std::vector<std::int64_t>{3});
    // Search accepts part of a barcode, while the look-up below needs the whole code.
    QCOMPARE(ids(index.search("äb-7")), std::vector<std::int64_t>{1});
    QCOMPARE(*index.findByBarcode("äb-77")->id, 1);
}

void TestSalePricing::barcodeMatchesScan() {
    // Holds the awkward inputs: a stored code with a leading blank, an empty barcode, and two
    // codes shared between one product's barcode and another's internal barcode, in different
    // case.
    std::vector<std::shared_ptr<const Product>> list{product(1, "a", "a", "ABC123"), product(2, "b", "b", " XYZ"),
                                                     product(3, "c", "c", "other", "abc123"),
                                                     product(4, "d", "d", "", "INT9"), product(5, "e", "e", "int9")};
    const CatalogueIndex index(list);
    // A plain linear search that defines the right answer for the index. It trims the query but
    // not the stored codes, so the product stored as " XYZ" is not found by "xyz" or even by "
    // XYZ".
    const auto scan = [&](std::string_view text) -> std::shared_ptr<const Product> {
        const std::string q = lowerKey(trimmed(text));
        // Without this check an empty scan would match product 4, whose barcode is an empty
        // string.
        if (q.empty()) {
            return nullptr;
        }
        for (const auto& p : list) {
            if ((p->barcode && lowerKey(*p->barcode) == q) ||
                (p->internal_barcode && lowerKey(*p->internal_barcode) == q)) {
                return p;
            }
        }
        return nullptr;
    };
    for (std::string_view text : {"abc123", " ABC123 ", "abc12", "xyz", " XYZ", "int9", "INT9", "", "other"}) {
        // Shared pointers are compared, so the index has to return the very same product object
        // and not just an equal one.
        QCOMPARE(index.findByBarcode(text), scan(text));
    }
    // Products 1 and 3 share this code; the one earlier in the list wins.
    QCOMPARE(*index.findByBarcode("abc123")->id, 1);
    // List order counts for more than the kind of code: product 4 matches by its internal barcode
    // and still comes before product 5, which has the code as its main one.
    QCOMPARE(*index.findByBarcode("int9")->id, 4);
    // The start of a code is not enough, unlike in search.
    QVERIFY(!index.findByBarcode("abc12"));
}

// Thousands of codes, many of them shared by products far apart (in other cases, or as one
// product's barcode and another's internal barcode): every look-up, present or absent, answers as
// the scan does, whatever the codes' places in the look-up table.
void TestSalePricing::barcodeMatchesScanInALargeCatalogue() {
    std::vector<std::shared_ptr<const Product>> list;
    for (std::int64_t i = 0; i < 5000; ++i) {
        const std::string code = "890" + std::to_string(i % 1700);
        std::optional<std::string> barcode = i % 3 == 0 ? code : "ÄB" + std::to_string(i);
        std::optional<std::string> internal;
        // These internal codes point 11 places ahead and use the other case: product 14 gets
        // "äb25", which folds to the same key as product 25's barcode "ÄB25".
        if (i % 7 == 0) {
            internal = "äb" + std::to_string(i + 11);
        } else if (i % 5 == 0) {
            internal = "INT" + std::to_string(i / 5);
        }
        // Takes the barcode away from some products, leaving them with an internal code or, like
        // product 22, with no code at all.
        if (i % 11 == 0) {
            barcode.reset();
        }
        list.push_back(product(i, "c", "n", barcode, internal));
    }
    const CatalogueIndex index(list);
    // The keys are folded once, in list order, so that the many scans below do not fold 5000
    // products again for every text.
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> folded;
    for (const auto& p : list) {
        folded.emplace_back(p->barcode ? std::optional(lowerKey(*p->barcode)) : std::nullopt,
                            p->internal_barcode ? std::optional(lowerKey(*p->internal_barcode)) : std::nullopt);
    }
    const auto scan = [&](std::string_view text) -> std::shared_ptr<const Product> {
        const std::string q = lowerKey(trimmed(text));
        for (std::size_t i = 0; i < list.size(); ++i) {
            // An empty optional is not equal to any string, so products lacking a code are passed
            // over without a separate check.
            if (folded[i].first == q || folded[i].second == q) {
                return list[i];
            }
        }
        return nullptr;
    };
    // Runs past the last product so that absent codes are tried too. At i = 18, "äb18" and "ÄB18"
    // both lead to product 7 through its internal code, while "8900" followed by a number matches
    // nothing, since no code is built with that extra zero.
    for (std::int64_t i = 0; i < 5200; i += 3) {
        for (const std::string& text : {"890" + std::to_string(i), "äb" + std::to_string(i), "ÄB" + std::to_string(i),
                                        "int" + std::to_string(i), "8900" + std::to_string(i)}) {
            QCOMPARE(index.findByBarcode(text), scan(text));
        }
    }
}

// Runs the tests under a core application without a GUI, so no display is needed. The moc include
// after it is required because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSalePricing)
#include "tst_sale_pricing.moc"
