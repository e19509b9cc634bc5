// Our JSON text writer: doubles that read back as the same doubles and still look like doubles,
// integers as integers, strings escaped, order kept; and the arena parse.

#include "domain/NumberFormat.h"
#include "domain/json/JsonText.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <limits>

using namespace kalvory;

namespace {
// Converts the text as UTF-8, so QCOMPARE can print both sides readably when they differ.
QString q(const std::string& text) { return QString::fromStdString(text); }
} // namespace

// QTest pairs each test with the slot of the same name ending in _data and runs it once per row.
// The other slots run once.
class TestJsonText : public QObject {
    Q_OBJECT

private slots:
    void doubles_data();
    void doubles();
    void everyDoubleReadsBackBitForBit();
    void notFiniteDoublesBecomeNull();
    void numbersBeyondTheDoubleRange_data();
    void numbersBeyondTheDoubleRange();
    void integers();
    void strings_data();
    void strings();
    void containersKeepOrder();
    void arenaParse();
};

// The expected text is the shortest one that still reads back as the same double. Whole values get
// ".0" so that they do not turn into integers; in exponent form the exponent already marks a
// double, so "1e+21" gets none.
void TestJsonText::doubles_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 12.0 << QStringLiteral("12.0");
    QTest::newRow("two decimals") << 57.48 << QStringLiteral("57.48");
    // 0.1 + 0.2 is not the double nearest to 0.3, so it takes all 17 digits to tell the two apart.
    QTest::newRow("sum with binary error") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("-0.0");
    QTest::newRow("negative") << -3.25 << QStringLiteral("-3.25");
    QTest::newRow("large whole") << 1e20 << QStringLiteral("100000000000000000000.0");
    // From 1e21 upwards the exponent form is used, while the row after it, with 21 digits before
    // the point, is still written out. At the small end 0.000001 is written out and 1.5e-7 is not.
    QTest::newRow("1e21") << 1e21 << QStringLiteral("1e+21");
    QTest::newRow("just under 1e21") << 999999999999999900000.0 << QStringLiteral("999999999999999900000.0");
    QTest::newRow("small") << 0.000001 << QStringLiteral("0.000001");
    QTest::newRow("tiny") << 1.5e-7 << QStringLiteral("1.5e-7");
    QTest::newRow("denormal") << 5e-324 << QStringLiteral("5e-324");
    QTest::newRow("largest") << std::numeric_limits<double>::max() << QStringLiteral("1.7976931348623157e+308");
    QTest::newRow("2^53 + 2") << 9007199254740994.0 << QStringLiteral("9007199254740994.0");
    QTest::newRow("tax amount") << 152.38095238095238 << QStringLiteral("152.38095238095238");
}

void TestJsonText::doubles() {
    QFETCH(double, value);
    QFETCH(QString, text);
    const std::string written = writeJson(boost::json::value(value));
    QCOMPARE(q(written), text);
    // The JSON writer and NumberFormat must agree, so a change to one has to be made in the other.
    QCOMPARE(q(NumberFormat::shortest(value)), text);

    // It reads back as a double with the very same bits.
    const boost::json::value back = parseJson(written);
    // Fails if the text lost its ".0" or exponent: "12" would be read as an integer.
    QVERIFY(back.is_double());
    // Compares bits because == takes 0.0 and -0.0 for equal and would miss a lost sign.
    QCOMPARE(std::bit_cast<std::uint64_t>(back.get_double()), std::bit_cast<std::uint64_t>(value));
}

void TestJsonText::everyDoubleReadsBackBitForBit() {
    // Computed amounts have 17 significant digits; a reader that is not correctly rounded gets
    // about one in ten of them wrong in the last place.
    std::mt19937_64 random(20240401);
    // The fixed seed above repeats the same run, so a failure can be reproduced with the same
    // standard library; the distribution's exact results may differ between libraries.
    std::uniform_real_distribution<double> amounts(0.0, 100000.0);
    boost::json::array list;
    for (int i = 0; i < 20000; ++i) {
        // Multiplying by 1.18 and dividing by 3 gives the long fractions that tax sums produce.
        list.emplace_back(amounts(random) * 1.18 / 3.0);
        double any = 0.0;
        // Random bits reach every kind of double, including denormals and extreme exponents, which
        // the amounts above do not.
        const std::uint64_t bits = random();
        std::memcpy(&any, &bits, sizeof any);
        // About one bit pattern in 2048 is an infinity or NaN. Those are written as null, and
        // as_double() below would throw on that, so 1.0 takes their place.
        list.emplace_back(std::isfinite(any) ? any : 1.0);
    }
    const boost::json::value back = parseJson(writeJson(list));
    // Mismatches are counted instead of compared one by one, so a failure tells how many of the
    // 40000 numbers went wrong.
    int wrong = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(back.as_array()[i].as_double()) !=
            std::bit_cast<std::uint64_t>(list[i].as_double())) {
            ++wrong;
        }
    }
    QCOMPARE(wrong, 0);
}

// JSON has no way to write these values. Null keeps the document readable, but the number is lost,
// so a reader finds null where it expects a double.
void TestJsonText::notFiniteDoublesBecomeNull() {
    boost::json::array list{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    QCOMPARE(q(writeJson(list)), QStringLiteral("[null,null,null]"));
}

void TestJsonText::integers() {
    // The largest unsigned value does not fit a signed 64-bit integer, so the writer has to handle
    // both kinds; going through a double would round it.
    boost::json::array list{std::int64_t{0}, std::int64_t{-42}, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::uint64_t>::max()};
    QCOMPARE(q(writeJson(list)), QStringLiteral("[0,-42,-9223372036854775808,18446744073709551615]"));
    // A number without point or exponent stays an integer, the counterpart of the ".0" that
    // doubles get.
    QVERIFY(parseJson("[5]").as_array()[0].is_int64());
}

void TestJsonText::strings_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("Neem Soap") << QStringLiteral("\"Neem Soap\"");
    QTest::newRow("quote and backslash") << QByteArray("5\" \\ pipe") << QStringLiteral("\"5\\\" \\\\ pipe\"");
    QTest::newRow("named controls") << QByteArray("a\nb\tc\rd\be\ff") << QStringLiteral("\"a\\nb\\tc\\rd\\be\\ff\"");
    QTest::newRow("other controls") << QByteArray("x\x01y\x1f", 4) << QStringLiteral("\"x\\u0001y\\u001f\"");
    // The length is given because QByteArray would otherwise stop at the zero byte and test just
    // "a".
    QTest::newRow("nul") << QByteArray("a\0b", 3) << QStringLiteral("\"a\\u0000b\"");
    QTest::newRow("utf-8 kept") << QByteArray("₹ 45 – சோப்பு") << QStringLiteral("\"₹ 45 – சோப்பு\"");
    QTest::newRow("slash kept") << QByteArray("https://x/y") << QStringLiteral("\"https://x/y\"");
}

void TestJsonText::strings() {
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    // Built from pointer and length for the same reason: the zero byte is part of the string.
    const boost::json::value value(boost::json::string_view(raw.constData(), static_cast<std::size_t>(raw.size())));
    const std::string written = writeJson(value);
    QCOMPARE(QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size())), text);
    QVERIFY(parseJson(written) == value);
}

// The keys are out of alphabetical order at both levels, so sorting would show. Comparing with the
// input text also fixes the compact form, without spaces, and how empty containers are written.
void TestJsonText::containersKeepOrder() {
    const std::string text = R"({"z":1,"a":[true,false,null,{}],"m":{"y":2.5,"b":[]},"e":""})";
    QCOMPARE(q(writeJson(parseJson(text))), q(text));
}

void TestJsonText::arenaParse() {
    const ArenaJson document(R"({"items":[{"id":1},{"id":2}]})");
    QCOMPARE(document.value().at("items").as_array().size(), std::size_t(2));
    const ArenaJson moved(std::move(const_cast<ArenaJson&>(document)));
    QCOMPARE(moved.value().at("items").as_array()[1].at("id").as_int64(), std::int64_t(2));
    // Text that ends too early throws from the constructor, so no half-read document can be used.
    QVERIFY_THROWS_EXCEPTION(boost::system::system_error, ArenaJson("{\"a\":"));
}

void TestJsonText::numbersBeyondTheDoubleRange_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<double>("value"); // what an accepted text reads as
    QTest::newRow("1e400") << QByteArray("1e400") << true << 0.0;
    QTest::newRow("-1e400") << QByteArray("-1e400") << true << 0.0;
    QTest::newRow("just past the largest") << QByteArray("1.8e308") << true << 0.0;
    // One number out of range refuses the whole document, even when it is nested and the others
    // are fine.
    QTest::newRow("in a price list") << QByteArray(R"([{"mrp":12.5},{"mrp":2e308}])") << true << 0.0;
    // Found by the JSON round-trip fuzzer: read as an infinity, written back as null.
    QTest::newRow("long mantissa, huge exponent")
        << QByteArray("2211200011110110000000000000.0000004982222e9648061") << true << 0.0;
    // Marks the upper limit: this exact value is accepted, while 1.8e308 above is already refused.
    QTest::newRow("the largest double") << QByteArray("1.7976931348623157e308") << false
                                        << std::numeric_limits<double>::max();
    // Underflow is treated differently from overflow: the nearest double is zero, which is finite
    // and can be written again.
    QTest::newRow("too small is zero") << QByteArray("1e-400") << false << 0.0;
}

// Nothing the reader takes is an infinity: every double it gives back writes and reads again.
void TestJsonText::numbersBeyondTheDoubleRange() {
    QFETCH(QByteArray, text);
    QFETCH(bool, refused);
    QFETCH(double, value);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    if (refused) {
        // Both ways of reading must refuse alike, so that the choice between them does not change
        // which documents are accepted.
        QVERIFY_THROWS_EXCEPTION(boost::system::system_error, parseJson(view));
        QVERIFY_THROWS_EXCEPTION(boost::system::system_error, ArenaJson{view});
        // Nothing was read, so the value column of a refused row is never looked at.
        return;
    }
    const boost::json::value read = parseJson(view);
    QCOMPARE(read.as_double(), value);
    QCOMPARE(parseJson(writeJson(read)), read);
}

QTEST_APPLESS_MAIN(TestJsonText)
#include "tst_jsontext.moc"
