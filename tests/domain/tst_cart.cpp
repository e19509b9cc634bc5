// The counter's cart as plain values: adding and merging lines, the one price rule a new line and a
// line whose unit changes share, the bill discount by amount or percent with its limits, its
// re-derivation after the lines change, and the round-off.

#include <QtTest>

#include "domain/sale/Cart.h"

using namespace kalvory;
using namespace kalvory::sale;

namespace {

const LocalDateTime kNow = LocalDateTime::parseIso("2025-06-15T10:00:00");

ItemUnits unit(std::optional<std::int64_t> id, std::string qty, std::string price, std::int64_t base = 0) {
    ItemUnits u;
    u.unit_id = id;
    u.unit_qty = std::move(qty);
    u.unit_selling_price = std::move(price);
    u.is_base_unit = base;
    return u;
}

ItemGsts gst(std::int64_t percent) {
    ItemGsts row;
    row.starting_from = "2020-01-01";
    row.gst = percent;
    return row;
}

// Tea: 5 % GST, a standard discount of 10 %, sold by the piece (PCS, 10) or by the box of 12
// (BOX, 110), two batches at MRP 105 and 210 (100 and 200 a piece before tax).
std::shared_ptr<const Product> tea(std::int64_t defaultUnit = 1) {
    auto p = std::make_shared<Product>();
    p->id = 7;
    p->name = "Tea";
    p->default_unit_id = defaultUnit;
    p->standard_disc_percentage = "10";
    p->item_gsts = std::vector{gst(5)};
    p->item_units = std::vector{unit(1, "1", "10", 1), unit(2, "12", "110")};
    Batches first;
    first.id = 70;
    first.name = "Lot A";
    first.mrp = "105";
    Batches second;
    second.id = 71;
    second.name = "Lot B";
    second.mrp = "210";
    p->batches = std::vector{first, second};
    return p;
}

// Soap: 18 % GST, 100 a piece, no discount: one in the cart makes an item total of 118.
std::shared_ptr<const Product> soap() {
    auto p = std::make_shared<Product>();
    p->id = 1;
    p->name = "Soap";
    p->item_gsts = std::vector{gst(18)};
    p->item_units = std::vector{unit(1, "1", "100", 1)};
    return p;
}

const BatchPricingFlags kFromMrp{.useNewBatchMethod = true, .useMarginFromMrp = true};

std::optional<Batches> batchOf(const Product& product, int index) {
    if (index < 0) {
        return std::nullopt;
    }
    return (*product.batches)[static_cast<std::size_t>(index)];
}

// The derived amounts of a line, to compare two lines priced the same way.
QList<double> amounts(const CartProduct& line) {
    return {line.quantity,        line.price,          line.priceInc,
            line.discountPercent, line.discountAmount, line.grossValue,
            line.taxableValue,    line.taxAmount,      line.total};
}

} // namespace

class TestCart : public QObject {
    Q_OBJECT

private slots:
    void newAndReUnitedLinesShareOnePriceRule_data();
    void newAndReUnitedLinesShareOnePriceRule();
    void addMergesBySameItemAndBatch();
    void billDiscountTyped_data();
    void billDiscountTyped();
    void billDiscountFollowsTheLines_data();
    void billDiscountFollowsTheLines();
    void roundOff_data();
    void roundOff();
    void plainValues();
};

void TestCart::newAndReUnitedLinesShareOnePriceRule_data() {
    QTest::addColumn<int>("batch"); // index into Tea's batches, -1 for none
    QTest::addColumn<bool>("newBatchMethod");
    QTest::addColumn<std::int64_t>("unitId");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("discount");

    QTest::newRow("no batch, by the piece") << -1 << true << std::int64_t{1} << 10.0 << 10.0;
    QTest::newRow("no batch, by the box") << -1 << true << std::int64_t{2} << 110.0 << 10.0;
    QTest::newRow("batch from MRP, by the piece") << 0 << true << std::int64_t{1} << 100.0 << 10.0;
    QTest::newRow("batch from MRP, by the box") << 1 << true << std::int64_t{2} << 2400.0 << 10.0;
    // Without the new batch method a batch has no price for any unit.
    QTest::newRow("batch, old method") << 0 << false << std::int64_t{2} << 0.0 << 0.0;
}

void TestCart::newAndReUnitedLinesShareOnePriceRule() {
    QFETCH(int, batch);
    QFETCH(bool, newBatchMethod);
    QFETCH(std::int64_t, unitId);
    QFETCH(double, price);
    QFETCH(double, discount);
    const BatchPricingFlags flags = newBatchMethod ? kFromMrp : BatchPricingFlags{};

    // Added straight in the unit...
    Cart added;
    const auto inUnit = tea(unitId);
    QVERIFY(added.add(inUnit, batchOf(*inUnit, batch), "a", flags, kNow, ""));
    const CartProduct& fresh = added.lines().at(0);
    QCOMPARE(fresh.unitId, std::optional<std::int64_t>(unitId));
    QCOMPARE(fresh.price, price);
    QCOMPARE(fresh.discountPercent, discount);

    // ...and added in the other unit, then switched to it: the same line, to the paisa.
    Cart switched;
    const auto other = tea(unitId == 1 ? 2 : 1);
    QVERIFY(switched.add(other, batchOf(*other, batch), "b", flags, kNow, ""));
    QVERIFY(switched.setUnit("b", (*other->item_units)[static_cast<std::size_t>(unitId - 1)], flags, kNow, ""));
    QCOMPARE(amounts(switched.lines().at(0)), amounts(fresh));
    QCOMPARE(switched.itemTotal(), added.itemTotal());
    QCOMPARE(switched.grandTotal(), added.grandTotal());
}

void TestCart::addMergesBySameItemAndBatch() {
    const auto product = tea();
    Cart cart;
    QVERIFY(cart.add(product, batchOf(*product, 0), "a", kFromMrp, kNow, ""));
    QVERIFY(cart.add(product, batchOf(*product, 0), "unused", kFromMrp, kNow, ""));
    QVERIFY(cart.add(product, batchOf(*product, 1), "b", kFromMrp, kNow, ""));
    QVERIFY(cart.add(product, std::nullopt, "c", kFromMrp, kNow, ""));
    QCOMPARE(cart.lines().size(), std::size_t{3});
    QCOMPARE(cart.lines()[0].cartLineId, std::string("a"));
    QCOMPARE(cart.lines()[0].quantity, 2.0);
    QCOMPARE(cart.lines()[0].total, 2 * 100.0 * 0.9 * 1.05);
    QCOMPARE(cart.lineFor(*product, std::nullopt), &cart.lines()[2]);
    QCOMPARE(cart.line("b"), &cart.lines()[1]);
    QCOMPARE(cart.line("gone"), nullptr);

    // A batch line is priced by its unit's id: a unit without one cannot be priced, and nothing
    // is added.
    auto unitless = std::make_shared<Product>(*product);
    unitless->id = 8;
    unitless->item_units = std::vector{unit(std::nullopt, "1", "10", 1)};
    const Cart before = cart;
    QVERIFY(!cart.add(unitless, batchOf(*unitless, 0), "d", kFromMrp, kNow, ""));
    QVERIFY(cart == before);
    // Without a batch such a unit's own price still applies.
    QVERIFY(cart.add(unitless, std::nullopt, "e", kFromMrp, kNow, ""));
}

void TestCart::billDiscountTyped_data() {
    QTest::addColumn<bool>("asPercent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("typed"); // Cart::Typed
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("roundOff");

    // The item total is 118; before each row a discount of 10 (8.47 %) is in use.
    const int applied = int(Cart::Typed::Applied);
    const int cleared = int(Cart::Typed::Cleared);
    const int ignored = int(Cart::Typed::Ignored);
    const double kept = 10.0 / 118.0 * 100.0;
    QTest::newRow("amount") << false << "59" << applied << 59.0 << 50.0 << 0.0;
    QTest::newRow("amount, rounds up") << false << "18.4" << applied << 18.4 << 18.4 / 118.0 * 100.0 << 0.4;
    QTest::newRow("amount, rounds down") << false << "18.6" << applied << 18.6 << 18.6 / 118.0 * 100.0 << -0.4;
    QTest::newRow("amount beyond the item total") << false << "300" << applied << 118.0 << 100.0 << 0.0;
    QTest::newRow("amount cleared") << false << "" << cleared << 0.0 << 0.0 << 0.0;
    QTest::newRow("amount negative") << false << "-5" << ignored << 10.0 << kept << 0.0;
    QTest::newRow("amount not a number") << false << "ten" << ignored << 10.0 << kept << 0.0;
    QTest::newRow("percent") << true << "25" << applied << 29.5 << 25.0 << 0.5;
    QTest::newRow("percent beyond 100") << true << "150" << applied << 118.0 << 100.0 << 0.0;
    QTest::newRow("percent cleared") << true << "" << cleared << 0.0 << 0.0 << 0.0;
    QTest::newRow("percent negative") << true << "-1" << ignored << 10.0 << kept << 0.0;
}

void TestCart::billDiscountTyped() {
    QFETCH(bool, asPercent);
    QFETCH(QString, text);
    QFETCH(int, typed);
    QFETCH(double, amount);
    QFETCH(double, percent);
    QFETCH(double, roundOff);

    Cart cart;
    QVERIFY(cart.add(soap(), std::nullopt, "s", {}, kNow, ""));
    QCOMPARE(cart.typeBillDiscountAmount("10"), Cart::Typed::Applied);
    const std::string raw = text.toStdString();
    const Cart::Typed outcome = asPercent ? cart.typeBillDiscountPercent(raw) : cart.typeBillDiscountAmount(raw);
    QCOMPARE(int(outcome), typed);
    QCOMPARE(cart.billDiscount(), amount);
    QCOMPARE(cart.billDiscountPercent(), percent);
    QCOMPARE(cart.roundOff() + 1.0, roundOff + 1.0); // compared around 1, so that 0 is not fuzzy
    QCOMPARE(cart.amountBeforeRoundOff(), 118.0 - amount);
    // The bill never goes below zero, and a positive one is a whole number of rupees.
    QVERIFY(cart.grandTotal() >= 0.0);
    QCOMPARE(cart.grandTotal(), std::round(cart.grandTotal()));
}

void TestCart::billDiscountFollowsTheLines_data() {
    QTest::addColumn<QString>("typedAmount");
    QTest::addColumn<double>("quantity"); // the Soap line's quantity after the change
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("percent");

    // Two Soaps make 236; the typed amount is the anchor, limited to the item total in force.
    QTest::newRow("kept, percent follows") << "59" << 4.0 << 59.0 << 12.5;
    QTest::newRow("limited while the total is short") << "300" << 2.0 << 236.0 << 100.0;
    QTest::newRow("applied in full once the total allows") << "300" << 4.0 << 300.0 << 300.0 / 472.0 * 100.0;
    QTest::newRow("unreadable counts as none") << "x" << 4.0 << 0.0 << 0.0;
    QTest::newRow("all lines gone") << "59" << 0.0 << 0.0 << 0.0;
}

void TestCart::billDiscountFollowsTheLines() {
    QFETCH(QString, typedAmount);
    QFETCH(double, quantity);
    QFETCH(double, amount);
    QFETCH(double, percent);
    const std::string typed = typedAmount.toStdString();

    Cart cart;
    QVERIFY(cart.add(soap(), std::nullopt, "s", {}, kNow, ""));
    QVERIFY(cart.add(soap(), std::nullopt, "unused", {}, kNow, ""));
    cart.typeBillDiscountAmount(typed);
    if (quantity > 0.0) {
        QVERIFY(cart.edit("s", LineField::Quantity, QByteArray::number(quantity).toStdString(), kNow, typed));
    } else {
        QVERIFY(cart.remove("s", typed));
        QVERIFY(!cart.remove("s", typed));
    }
    QCOMPARE(cart.billDiscount(), amount);
    QCOMPARE(cart.billDiscountPercent() + 1.0, percent + 1.0);
    QCOMPARE(cart.roundOff() + 1.0, sale::roundOffFor(cart.itemTotal() - amount) + 1.0);
}

void TestCart::roundOff_data() {
    QTest::addColumn<QString>("price"); // Soap's price before tax, typed into its line
    QTest::addColumn<double>("roundOff");

    // 18 % on top: 84.75 makes 100.005, 84.31 makes 99.4858, 84.32 makes 99.4976, 84.33 makes
    // 99.5094. The amount is taken to paise before it is rounded: 99.4976 is 99.50 and goes up.
    QTest::newRow("just above a rupee") << "84.75" << -0.005;
    QTest::newRow("below a half rounds down") << "84.31" << 99.0 - 84.31 * 1.18;
    QTest::newRow("a half in paise rounds up") << "84.32" << 100.0 - 84.32 * 1.18;
    QTest::newRow("above a half rounds up") << "84.33" << 100.0 - 84.33 * 1.18;
    QTest::newRow("free") << "0" << 0.0;
}

void TestCart::roundOff() {
    QFETCH(QString, price);
    QFETCH(double, roundOff);

    Cart cart;
    QVERIFY(cart.add(soap(), std::nullopt, "s", {}, kNow, ""));
    QVERIFY(cart.edit("s", LineField::Price, price.toStdString(), kNow, ""));
    QCOMPARE(cart.roundOff() + 1.0, roundOff + 1.0);
    QCOMPARE(cart.grandTotal(), std::round(cart.grandTotal()));
    QCOMPARE(cart.grandTotal() + 1.0, cart.itemTotal() + roundOff + 1.0);
}

void TestCart::plainValues() {
    Cart cart;
    QVERIFY(cart.add(soap(), std::nullopt, "s", {}, kNow, ""));
    cart.typeBillDiscountPercent("10");

    // A copy stands on its own: changing it leaves the original as it was.
    Cart copy = cart;
    QVERIFY(copy == cart);
    QVERIFY(copy.edit("s", LineField::Quantity, "3", kNow, "11.80"));
    QCOMPARE(cart.lines().at(0).quantity, 1.0);
    QCOMPARE(cart.billDiscount(), 11.8);
    QVERIFY(!(copy == cart));

    // A stored sale comes back as it was stored, not priced again.
    CartProduct stored = cart.lines().at(0);
    stored.total = 999.0;
    Cart restored;
    restored.restore({stored}, 9.0, 0.9, 0.25);
    QCOMPARE(restored.itemTotal(), 999.0);
    QCOMPARE(restored.roundOff(), 0.25);
    QCOMPARE(restored.grandTotal(), 999.0 - 9.0 + 0.25);

    restored.clear();
    QVERIFY(restored == Cart());
}

QTEST_GUILESS_MAIN(TestCart)
#include "tst_cart.moc"
