// Fixed-decimal texts (rounded from the double's exact value, halves away from zero, no "-0.00")
// and reading decimal numbers from typed or catalogue text.

#include "domain/NumberFormat.h"

#include <QtTest>

#include <limits>

using namespace kalvory;

// Each test pairs a table with a check. fixed() covers writing and parseDecimal() reading; the two
// are not run against each other.
class TestNumberFormat : public QObject {
    Q_OBJECT

private slots:
    void fixed_data();
    void fixed();
    void parseDecimal_data();
    void parseDecimal();
};

void TestNumberFormat::fixed_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << 57.48 << 2 << QStringLiteral("57.48");
    QTest::newRow("padded") << 12.0 << 2 << QStringLiteral("12.00");
    // 0.125 is stored exactly, so this is a true tie. Rounding halves to even would give 0.12.
    QTest::newRow("exact half up") << 0.125 << 2 << QStringLiteral("0.13");
    QTest::newRow("exact half negative") << -0.125 << 2 << QStringLiteral("-0.13");
    // The nearest double to 1.005 lies just under it, so there is no tie and the text goes down.
    // 8.345 is stored slightly above and goes up.
    QTest::newRow("binary just below half") << 1.005 << 2 << QStringLiteral("1.00");
    QTest::newRow("binary just below half 2") << 2.675 << 2 << QStringLiteral("2.67");
    QTest::newRow("binary just above half") << 8.345 << 2 << QStringLiteral("8.35");
    QTest::newRow("carry through") << 99.999 << 2 << QStringLiteral("100.00");
    // Once every printed digit is zero the minus sign is dropped.
    QTest::newRow("negative tiny is zero") << -0.001 << 2 << QStringLiteral("0.00");
    QTest::newRow("negative zero") << -0.0 << 2 << QStringLiteral("0.00");
    QTest::newRow("three decimals") << 2.5 << 3 << QStringLiteral("2.500");
    QTest::newRow("three decimals half") << 0.0625 << 3 << QStringLiteral("0.063");
    QTest::newRow("no decimals half") << 2.5 << 0 << QStringLiteral("3");
    // The tie goes away from zero to -1, so here the sign stays.
    QTest::newRow("no decimals negative half") << -0.5 << 0 << QStringLiteral("-1");
    QTest::newRow("large") << 1234567.891 << 2 << QStringLiteral("1234567.89");
    QTest::newRow("sum") << 0.1 + 0.2 << 2 << QStringLiteral("0.30");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 2 << QStringLiteral("NaN");
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << 2 << QStringLiteral("-Infinity");
}

void TestNumberFormat::fixed() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(NumberFormat::fixed(value, decimals)), text);
    // The shorthands must give the same text as fixed() with the matching number of decimals.
    if (decimals == 2) {
        QCOMPARE(QString::fromStdString(NumberFormat::fixed2(value)), text);
    }
    if (decimals == 3) {
        QCOMPARE(QString::fromStdString(NumberFormat::fixed3(value)), text);
    }
}

void TestNumberFormat::parseDecimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<double>("value");
    const auto row = [](const char* text, bool reads, double value) {
        QTest::newRow(text) << QString::fromLatin1(text) << reads << value;
    };
    row("12", true, 12.0);
    // Blanks around the number are ignored, but a blank inside it, as in "1 2", refuses the text.
    row("  45.50 ", true, 45.5);
    row("-3.25", true, -3.25);
    row("+7", true, 7.0);
    // Digits may be missing on one side of the point; a point alone is refused.
    row(".5", true, 0.5);
    row("5.", true, 5.0);
    row("1e3", true, 1000.0);
    row("2.5E-1", true, 0.25);
    row("0.1", true, 0.1);
    row("", false, 0.0);
    row("   ", false, 0.0);
    row(".", false, 0.0);
    row("-", false, 0.0);
    row("1e", false, 0.0);
    // The whole text must be a number; a valid beginning is not enough.
    row("12abc", false, 0.0);
    row("1,000", false, 0.0);
    row("0x10", false, 0.0);
    // Words for infinity and NaN are refused although the C library's strtod would read them, so a
    // value that is read is finite.
    row("inf", false, 0.0);
    row("NaN", false, 0.0);
    row("Infinity", false, 0.0);
    // Too large for a double: refused, not turned into infinity.
    row("1e999", false, 0.0);
    row("--1", false, 0.0);
    row("1 2", false, 0.0);
}

void TestNumberFormat::parseDecimal() {
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(double, value);
    const std::optional<double> parsed = NumberFormat::parseDecimal(text.toStdString());
    QCOMPARE(parsed.has_value(), reads);
    // Refused rows carry 0.0 only to fill the column, so the value is not compared for them.
    if (reads) {
        QCOMPARE(*parsed, value);
    }
}

QTEST_APPLESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
