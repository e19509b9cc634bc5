// Typing into a cart line's fields: what each field takes, what it refuses, and the line it leaves
// once recomputed. Expected totals are worked by hand.

#include "domain/sale/LineEdit.h"
#include "domain/sale/CartPricing.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::sale;

// Qt Test calls edit() once for each row of edit_data(). The row gives the field, the typed text
// and the tax rate, while the starting line is built afresh inside edit(), so no row sees the
// change made by another.
class TestLineEdit : public QObject {
    Q_OBJECT

private slots:
    void edit_data();
    void edit();
    void discountAmountWithoutGross();
};

// Every row starts from the same line: 2 at 100 before tax, 10 % discount, priced at `rate`
// (GST plus cess). Gross 200, discount 20, taxable 180.
void TestLineEdit::edit_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("total");
    // The "field" column holds an int, so the enumerators are cast here and edit() casts the
    // number back to LineField.
    const int quantity = int(LineField::Quantity), price = int(LineField::Price), priceInc = int(LineField::PriceInc),
              percent = int(LineField::DiscountPercent), amount = int(LineField::DiscountAmount);

    // Price with tax back to the price before tax: 236 / 1.18 = 200; 113 / 1.13 = 100.
    QTest::newRow("price with GST 18") << priceInc << u"236"_qs << 18.0 << true << 200.0 << 2.0 << 10.0 << 424.8;
    QTest::newRow("price with GST 12 + cess 1")
        << priceInc << u"113"_qs << 13.0 << true << 100.0 << 2.0 << 10.0 << 203.4;
    QTest::newRow("price with tax at zero rate")
        << priceInc << u"150"_qs << 0.0 << true << 150.0 << 2.0 << 10.0 << 270.0;
    // A cleared field is applied as zero, whereas the negative price in the next row is refused
    // and leaves the line at 180 * 1.18 = 212.40.
    QTest::newRow("price with tax cleared") << priceInc << u""_qs << 18.0 << true << 0.0 << 2.0 << 10.0 << 0.0;
    QTest::newRow("price with tax negative") << priceInc << u"-1"_qs << 18.0 << false << 100.0 << 2.0 << 10.0 << 212.4;

    // Gross 350 less 10 % is 315, and 315 * 1.05 = 330.75.
    QTest::newRow("quantity") << quantity << u"3.5"_qs << 5.0 << true << 100.0 << 3.5 << 10.0 << 330.75;
    // A typed 0 is refused and the quantity stays 2, yet clearing the field, as in the next row,
    // is applied and leaves quantity 0.
    QTest::newRow("quantity 0 refused") << quantity << u"0"_qs << 5.0 << false << 100.0 << 2.0 << 10.0 << 189.0;
    QTest::newRow("quantity cleared") << quantity << u""_qs << 5.0 << true << 100.0 << 0.0 << 10.0 << 0.0;
    QTest::newRow("quantity past the limit")
        << quantity << u"1000001"_qs << 5.0 << false << 100.0 << 2.0 << 10.0 << 189.0;

    QTest::newRow("price") << price << u"80"_qs << 18.0 << true << 80.0 << 2.0 << 10.0 << 169.92;
    // One stray letter refuses the whole text; the leading 12 is not taken.
    QTest::newRow("price not a number") << price << u"12a"_qs << 18.0 << false << 100.0 << 2.0 << 10.0 << 212.4;
    QTest::newRow("price past the limit") << price << u"1000000001"_qs << 0.0 << false << 100.0 << 2.0 << 10.0 << 180.0;

    QTest::newRow("discount 0 %") << percent << u"0"_qs << 18.0 << true << 100.0 << 2.0 << 0.0 << 236.0;
    QTest::newRow("discount 100 %") << percent << u"100"_qs << 18.0 << true << 100.0 << 2.0 << 100.0 << 0.0;
    // A percentage above 100 is applied but capped, unlike a negative one, which is refused.
    QTest::newRow("discount 150 % held at 100") << percent << u"150"_qs << 18.0 << true << 100.0 << 2.0 << 100.0 << 0.0;
    QTest::newRow("discount negative") << percent << u"-5"_qs << 18.0 << false << 100.0 << 2.0 << 10.0 << 212.4;

    // 50 off a gross of 200 is 25 %: taxable 150, tax 27.
    QTest::newRow("discount amount") << amount << u"50"_qs << 18.0 << true << 100.0 << 2.0 << 25.0 << 177.0;
    // 500 off a gross of 200 would be 250 %, so the cap of 100 % applies here too.
    QTest::newRow("discount amount past the gross")
        << amount << u"500"_qs << 18.0 << true << 100.0 << 2.0 << 100.0 << 0.0;
    QTest::newRow("discount amount cleared") << amount << u""_qs << 18.0 << true << 100.0 << 2.0 << 0.0 << 236.0;
}

void TestLineEdit::edit() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(double, rate);
    CartProduct line;
    line.price = 100.0;
    line.quantity = 2.0;
    line.discountPercent = 10.0;
    // Pricing the line first gives the edit amounts that agree with its price, quantity and
    // discount.
    sale::calculateLine(line, rate);

    QTEST(applyLineEdit(line, LineField(field), text.toStdString(), rate), "applied");
    // The total is checked only after this second pricing. For a refused edit it must come out as
    // it was before, because price, quantity and discount have not moved.
    sale::calculateLine(line, rate);
    QTEST(line.price, "price");
    QTEST(line.quantity, "quantity");
    QTEST(line.discountPercent, "discount");
    QTEST(line.total, "total");
}

void TestLineEdit::discountAmountWithoutGross() {
    CartProduct line;
    line.quantity = 3.0; // price 0: nothing to take a discount from
    line.discountPercent = 40.0;
    sale::calculateLine(line, 18.0);
    // With a gross of 0 the amount cannot be turned into a percentage by division. The edit still
    // counts as applied and the old 40 % drops to 0; nothing is recomputed afterwards, so these
    // are the values the edit itself leaves.
    QVERIFY(applyLineEdit(line, LineField::DiscountAmount, "10", 18.0));
    QCOMPARE(line.discountAmount, 0.0);
    QCOMPARE(line.discountPercent, 0.0);
}

QTEST_GUILESS_MAIN(TestLineEdit)
#include "tst_line_edit.moc"
