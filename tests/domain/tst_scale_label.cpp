// Weighing-scale labels: which formats can be set up, what a scanned code reads as against them
// and a small catalogue, and the quantity that turns a printed price into a line total. Check
// digits of the labels below are worked by hand (EAN-13: weights 1 and 3 from the left).

#include "domain/sale/ScaleLabel.h"
// After the header above: moc, reading CartPricing.h first, stops inside the standard headers.
#include "domain/sale/CartPricing.h"
#include "domain/sale/CatalogueIndex.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::sale;

namespace {

using Holds = ScaleLabelFormat::Holds;
using Kind = ScaleLabelReading::Kind;

ScaleLabelFormat format(std::string prefix, int item, Holds holds, int digits, int decimals) {
    return ScaleLabelFormat{std::move(prefix), item, holds, digits, decimals};
}

// 21: 5-digit item code, weight in grams. 22: price in paise. 28: price in paise over 4 digits,
// after one digit the counter does not read (where some scales put a check digit of the price).
std::vector<ScaleLabelFormat> shopFormats() {
    return {format("21", 5, Holds::Weight, 5, 3), format("22", 5, Holds::Price, 5, 2),
            format("28", 5, Holds::Price, 4, 2)};
}

std::shared_ptr<const Product> product(std::int64_t id, std::string itemCode, std::string barcode = {}) {
    auto p = std::make_shared<Product>();
    p->id = id;
    p->item_code = std::move(itemCode);
    if (!barcode.empty()) {
        p->barcode = std::move(barcode);
    }
    return p;
}

// Row 0 "COL" owns a barcode that is also a well-formed 21 label for item 00123; row 1 Tomato is
// item code "123"; row 2 Paneer "00456"; row 3 "789" and row 4 "00789" are the same number.
CatalogueIndex shopCatalogue() {
    return CatalogueIndex(std::vector<std::shared_ptr<const Product>>{product(1, "COL", "2100123005000"),
                                                                      product(2, " 123 "), product(3, "00456"),
                                                                      product(4, "789"), product(5, "00789")});
}

} // namespace

class TestScaleLabel : public QObject {
    Q_OBJECT

private slots:
    void formatProblems_data();
    void formatProblems();
    void formatsTogether();
    void scannedCodes_data();
    void scannedCodes();
    void checkDigit();
    void quantityForPrintedPrice_data();
    void quantityForPrintedPrice();
};

void TestScaleLabel::formatProblems_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("problem"); // empty: usable

    QTest::newRow("2 + 5 + 5") << u"21"_qs << 5 << 5 << 3 << QString();
    QTest::newRow("1 + 6 + 5") << u"2"_qs << 6 << 5 << 3 << QString();
    QTest::newRow("3 + 4 + 4, a digit left unread") << u"020"_qs << 4 << 4 << 2 << QString();
    QTest::newRow("whole rupees") << u"23"_qs << 5 << 5 << 0 << QString();
    QTest::newRow("no prefix") << QString() << 5 << 5 << 3 << u"The prefix must be 1 to 3 digits, such as 21."_qs;
    QTest::newRow("prefix of 4") << u"2100"_qs << 4 << 4 << 3 << u"The prefix must be 1 to 3 digits, such as 21."_qs;
    QTest::newRow("prefix not digits") << u"2A"_qs << 5 << 5 << 3
                                       << u"The prefix must be 1 to 3 digits, such as 21."_qs;
    QTest::newRow("no item code") << u"21"_qs << 0 << 5 << 3 << u"The item code must be 1 to 10 digits long."_qs;
    QTest::newRow("no value") << u"21"_qs << 5 << 0 << 0 << u"The value must be 1 to 9 digits long."_qs;
    QTest::newRow("more decimals than digits")
        << u"21"_qs << 5 << 4 << 5 << u"The value's decimals must be 0 to 4 (its digits)."_qs;
    QTest::newRow("13 digits")
        << u"21"_qs << 6 << 5 << 3
        << u"Prefix (2 digits), item code (6) and value (5) come to 13 digits; a label has 12 before its check digit."_qs;
}

void TestScaleLabel::formatProblems() {
    QFETCH(QString, prefix);
    QFETCH(int, item);
    QFETCH(int, digits);
    QFETCH(int, decimals);
    QFETCH(QString, problem);
    const auto found = scaleLabelFormatProblem(format(prefix.toStdString(), item, Holds::Weight, digits, decimals));
    QCOMPARE(found ? QString::fromStdString(*found) : QString(), problem);
    // A list holding a format it cannot use cannot be used either.
    QCOMPARE(
        scaleLabelFormatsProblem({format(prefix.toStdString(), item, Holds::Weight, digits, decimals)}).has_value(),
        !problem.isEmpty());
}

// Two formats that one label could both fit are refused, naming the prefixes; 21 and 22 are fine.
void TestScaleLabel::formatsTogether() {
    QVERIFY(!scaleLabelFormatsProblem(shopFormats()));
    QVERIFY(!scaleLabelFormatsProblem({}));
    const auto twice =
        scaleLabelFormatsProblem({format("21", 5, Holds::Weight, 5, 3), format("21", 5, Holds::Price, 5, 2)});
    QCOMPARE(twice.value_or(""), std::string("Two formats use the prefix 21."));
    const auto overlap =
        scaleLabelFormatsProblem({format("21", 5, Holds::Weight, 5, 3), format("2", 6, Holds::Weight, 5, 3)});
    QCOMPARE(overlap.value_or(""),
             std::string("The prefixes 2 and 21 overlap: a label starting 21 would fit both formats."));
    QCOMPARE(scaleLabelPattern(shopFormats()[2]), std::string("28 IIIII x VVVV C"));
    QCOMPARE(scaleLabelPattern(shopFormats()[0]), std::string("21 IIIII VVVVV C"));
}

void TestScaleLabel::scannedCodes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("kind_");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("itemCode");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("row"); // -1: none

    QTest::newRow("weight, item code without its zeros")
        << u"2100123012503"_qs << int(Kind::Label) << 0 << u"00123"_qs << qint64(1250) << 1;
    QTest::newRow("blanks around a scan")
        << u" 2100123012503\r\n"_qs << int(Kind::Label) << 0 << u"00123"_qs << qint64(1250) << 1;
    QTest::newRow("price, item code with its zeros")
        << u"2200456033609"_qs << int(Kind::Label) << 1 << u"00456"_qs << qint64(3360) << 2;
    QTest::newRow("price after an unread digit")
        << u"2800123904500"_qs << int(Kind::Label) << 2 << u"00123"_qs << qint64(450) << 1;
    QTest::newRow("the same digits win over the same number")
        << u"2100789010004"_qs << int(Kind::Label) << 0 << u"00789"_qs << qint64(1000) << 4;
    QTest::newRow("wrong check digit") << u"2100123012504"_qs << int(Kind::WrongCheckDigit) << 0 << u"00123"_qs
                                       << qint64(1250) << -1;
    QTest::newRow("digits swapped") << u"2100132012503"_qs << int(Kind::WrongCheckDigit) << 0 << u"00132"_qs
                                    << qint64(1250) << -1;
    QTest::newRow("unknown item") << u"2155555010009"_qs << int(Kind::UnknownItem) << 0 << u"55555"_qs << qint64(1000)
                                  << -1;
    QTest::newRow("zero weight") << u"2100123000005"_qs << int(Kind::NoValue) << 0 << u"00123"_qs << qint64(0) << -1;
    QTest::newRow("zero price") << u"2200456000007"_qs << int(Kind::NoValue) << 1 << u"00456"_qs << qint64(0) << -1;
    QTest::newRow("one paisa") << u"2200456000014"_qs << int(Kind::Label) << 1 << u"00456"_qs << qint64(1) << 2;
    // A product's own barcode stays that product's, even when it reads as a good label.
    QTest::newRow("a product's barcode") << u"2100123005000"_qs << int(Kind::NotALabel) << 0 << QString() << qint64(0)
                                         << -1;
    QTest::newRow("no format's prefix") << u"2300123012507"_qs << int(Kind::NotALabel) << 0 << QString() << qint64(0)
                                        << -1;
    QTest::newRow("a maker's EAN-13") << u"4006381333931"_qs << int(Kind::NotALabel) << 0 << QString() << qint64(0)
                                      << -1;
    QTest::newRow("12 digits") << u"210012301250"_qs << int(Kind::NotALabel) << 0 << QString() << qint64(0) << -1;
    QTest::newRow("14 digits") << u"21001230125030"_qs << int(Kind::NotALabel) << 0 << QString() << qint64(0) << -1;
    QTest::newRow("a letter") << u"21001230125O3"_qs << int(Kind::NotALabel) << 0 << QString() << qint64(0) << -1;
    QTest::newRow("blank inside") << u"2100123 012503"_qs << int(Kind::NotALabel) << 0 << QString() << qint64(0) << -1;
    QTest::newRow("empty") << QString() << int(Kind::NotALabel) << 0 << QString() << qint64(0) << -1;
}

void TestScaleLabel::scannedCodes() {
    QFETCH(QString, code);
    QFETCH(int, kind_);
    const Kind kind = Kind(kind_);
    QFETCH(int, format);
    QFETCH(QString, itemCode);
    QFETCH(qint64, units);
    QFETCH(int, row);
    const CatalogueIndex catalogue = shopCatalogue();
    const ScaleLabelReading reading = readScaleLabelItem(shopFormats(), catalogue, code.toStdString());
    QCOMPARE(reading.kind, kind);
    if (kind != Kind::NotALabel) {
        QCOMPARE(int(reading.format), format);
        QCOMPARE(QString::fromStdString(reading.itemCode), itemCode);
        QCOMPARE(qint64(reading.units), units);
        QCOMPARE(reading.holds, shopFormats()[std::size_t(format)].holds);
    }
    QCOMPARE(reading.row ? int(*reading.row) : -1, row);
    // Without formats nothing is a label.
    QCOMPARE(readScaleLabelItem({}, catalogue, code.toStdString()).kind, Kind::NotALabel);
}

// The weight and price in their units, and the check digit of a maker's code.
void TestScaleLabel::checkDigit() {
    QCOMPARE(ean13CheckDigit("400638133393"), 1);
    QCOMPARE(ean13CheckDigit("210012301250"), 3);
    const ScaleLabelReading weight = readScaleLabel(shopFormats(), "2100123012503");
    QCOMPARE(weight.value(), 1.25);
    const ScaleLabelReading price = readScaleLabel(shopFormats(), "2200456033609");
    QCOMPARE(price.value(), 33.6);
    QCOMPARE(price.paise(), std::int64_t(3360));
    // A price in whole rupees, and one in tenths of a paisa taken to the paisa.
    const std::vector<ScaleLabelFormat> rupees{format("25", 5, Holds::Price, 5, 0)};
    QCOMPARE(readScaleLabel(rupees, "2500456000343").paise(), std::int64_t(3400));
    const std::vector<ScaleLabelFormat> fine{format("25", 5, Holds::Price, 5, 3)};
    QCOMPARE(readScaleLabel(fine, "2500456012353").paise(), std::int64_t(124));
    QCOMPARE(readScaleLabel(fine, "2500456000046").kind, Kind::NoValue); // 0.004 rupees: no paisa
}

void TestScaleLabel::quantityForPrintedPrice_data() {
    QTest::addColumn<double>("price"); // a unit before tax
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("paise");
    QTest::addColumn<double>("quantity"); // NaN: none
    QTest::addColumn<bool>("onThePaisa");

    const double none = qQNaN();
    QTest::newRow("40 a kg, 50.00") << 40.0 << 0.0 << 0.0 << qint64(5000) << 1.25 << true;
    QTest::newRow("320 + 5 % GST, 33.60") << 320.0 << 0.0 << 5.0 << qint64(3360) << 0.1 << true;
    // 100.005 a unit with tax: 0.250 makes 25.00125, on the paisa at three decimals.
    QTest::newRow("84.75 + 18 %, 25.00") << 84.75 << 0.0 << 18.0 << qint64(2500) << 0.25 << true;
    // 10 % off 200: 180 a unit. 99.99 / 180 = 0.5555 (99.99 to the paisa, not 100.08 at 0.556).
    QTest::newRow("with a line discount") << 200.0 << 10.0 << 0.0 << qint64(9999) << 0.5555 << true;
    // 1800 a kg: 0.686 makes 1234.80 and 0.6859 1234.62; 0.68587 makes 1234.566.
    QTest::newRow("dear: five decimals") << 1800.0 << 0.0 << 0.0 << qint64(123457) << 0.68587 << true;
    // 3,00,000 a kg: even a millionth moves the total 30 paise; the exact quotient is kept.
    QTest::newRow("very dear: exact") << 300000.0 << 0.0 << 0.0 << qint64(1234567) << 1234567.0 / 100.0 / 300000.0
                                      << true;
    QTest::newRow("no price") << 0.0 << 0.0 << 18.0 << qint64(5000) << none << false;
    QTest::newRow("a whole discount") << 100.0 << 100.0 << 0.0 << qint64(5000) << none << false;
    QTest::newRow("past the largest quantity") << 0.0001 << 0.0 << 0.0 << qint64(100000) << none << false;
}

void TestScaleLabel::quantityForPrintedPrice() {
    QFETCH(double, price);
    QFETCH(double, discount);
    QFETCH(double, rate);
    QFETCH(qint64, paise);
    QFETCH(double, quantity);
    QFETCH(bool, onThePaisa);
    CartProduct line;
    line.quantity = 7; // the line's own quantity plays no part
    line.price = price;
    line.discountPercent = discount;
    const std::optional<double> found = quantityForPrice(paise, line, rate);
    if (qIsNaN(quantity)) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(*found, quantity);
    line.quantity = *found;
    calculateLine(line, rate);
    QCOMPARE(std::llround(line.total * 100.0) == paise, onThePaisa);
}

QTEST_APPLESS_MAIN(TestScaleLabel)
#include "tst_scale_label.moc"
