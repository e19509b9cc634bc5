// Local date-times: ISO-8601 reading (strict and lenient), the stored date-time text, day patterns,
// and calendar roll-over for typed dates.

#include "domain/AppDateFormats.h"
#include "domain/LocalDateTime.h"

#include <QtTest>

#include <ctime>

using namespace kalvory;

namespace {
// Qt Test compares and prints QString readably, so the std::string results pass through here, read
// as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }
} // namespace

// Each slot whose name ends in _data fills a table, and Qt Test then runs the slot of the same
// name once for every row.
class TestLocalDateTime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void parseIso_data();
    void parseIso();
    void strictParseThrows();
    void isoText_data();
    void isoText();
    void dayPatterns();
    void rollingOver_data();
    void rollingOver();
    void systemTimeIsLocal();
    void ordering();
};

// Qt Test calls this once before the first test, so the zone is in place for the instants in
// parseIso() and for systemTimeIsLocal(), whose expected texts hold only at +05:30.
void TestLocalDateTime::initTestCase() {
    // Zone conversions are checked against India's fixed +05:30.
#ifdef _WIN32
    // The Windows C library reads TZ in its own form: a name, then the hours to add to get UTC.
    qputenv("TZ", "IST-05:30");
    ::_tzset();
#else
    // Setting the variable alone can leave the C library on a zone it has already loaded; the
    // tzset() call after it makes it read TZ again.
    qputenv("TZ", "Asia/Kolkata");
    ::tzset();
#endif
}

void TestLocalDateTime::parseIso_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // date-time text, or empty for "not a date-time"

    // The input doubles as the row's name, so a failure shows the very text that was read.
    const auto row = [](const char* text, const char* expected) {
        QTest::newRow(text) << QString::fromLatin1(text) << QString::fromLatin1(expected);
    };
    row("2024-04-01", "2024-04-01T00:00:00.000");
    row("2024-04-01T10:30:15", "2024-04-01T10:30:15.000");
    row("2024-04-01 10:30", "2024-04-01T10:30:00.000");
    row("2024-04-01T10", "2024-04-01T10:00:00.000");
    row("2024-04-01T10:30:15.123", "2024-04-01T10:30:15.123");
    row("2024-04-01T10:30:15.123456", "2024-04-01T10:30:15.123456");
    // A seventh digit is cut, not rounded: rounding would end in 457.
    row("2024-04-01T10:30:15.1234567", "2024-04-01T10:30:15.123456");
    // A comma serves as the decimal mark too, and digits count from the left, so a lone 5 is 500
    // milliseconds.
    row("2024-04-01T10:30:15,5", "2024-04-01T10:30:15.500");
    row("20240401", "2024-04-01T00:00:00.000");
    row("20240401T103015", "2024-04-01T10:30:15.000");
    row("2024-02-29", "2024-02-29T00:00:00.000");
    // An instant is converted to local time.
    row("2024-03-31T20:00:00.000000Z", "2024-04-01T01:30:00.000");
    // The offset equals the local one, so the clock time stays.
    row("2024-04-01T10:30:00+05:30", "2024-04-01T10:30:00.000");
    // 10:30 at one hour behind UTC is 11:30 UTC, and 5:30 more makes 17:00 local.
    row("2024-04-01T10:30:00-0100", "2024-04-01T17:00:00.000");
    row("2024-04-01T10:30:00 z", "2024-04-01T16:00:00.000");
    // Not date-times.
    row("", "");
    row("soon", "");
    // 2023 has no 29 February. Reading text refuses such a day, while dateRollingOver() moves it
    // into the next month.
    row("2023-02-29", "");
    row("2024-13-01", "");
    row("2024-04-31", "");
    row("2024-04-01T24:00", "");
    row("2024-04-01T10:60", "");
    row("2024-4-1", "");
    // Separators go together: a dash after the year calls for one after the month, and the same
    // holds for the colons in a time.
    row("2024-0401", "");
    row("2024-04-01T", "");
    row("2024-04-01T10:", "");
    row("2024-04-01T10:30:", "");
    row("2024-04-01T10:3015", "");
    row("2024-04-01T10:30:15.", "");
    row("2024-04-01 tomorrow", "");
    row("2024-04-01T10:30:00+5", "");
    // Nothing is trimmed, so a leading blank is enough to refuse the text.
    row(" 2024-04-01", "");
}

void TestLocalDateTime::parseIso() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto parsed = LocalDateTime::tryParseIso(text.toStdString());
    if (expected.isEmpty()) {
        // The message may be evaluated even when the check passes, so it must not dereference an
        // empty result.
        QVERIFY2(!parsed, parsed ? parsed->toIsoText().c_str() : "");
    } else {
        // A failed QVERIFY returns from the test, which keeps the dereferences below from touching
        // an empty optional.
        QVERIFY(parsed.has_value());
        QCOMPARE(q(parsed->toIsoText()), expected);
        QCOMPARE(LocalDateTime::parseIso(text.toStdString()), *parsed);
    }
}

void TestLocalDateTime::strictParseThrows() {
    // The text is well formed but names no real day; here the strict reader throws where
    // tryParseIso() returns nothing.
    QVERIFY_THROWS_EXCEPTION(DateTimeFormatError, LocalDateTime::parseIso("2024-02-30T10:00:00.000"));
}

// The fraction has three digits when the microseconds are whole milliseconds and six otherwise:
// 5000 gives .005 and 5001 gives .005001.
void TestLocalDateTime::isoText_data() {
    QTest::addColumn<int>("microsecond");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << 0 << QStringLiteral("2025-03-05T09:07:03.000");
    QTest::newRow("milliseconds") << 5000 << QStringLiteral("2025-03-05T09:07:03.005");
    QTest::newRow("microseconds") << 5001 << QStringLiteral("2025-03-05T09:07:03.005001");
    QTest::newRow("last") << 999999 << QStringLiteral("2025-03-05T09:07:03.999999");
}

void TestLocalDateTime::isoText() {
    QFETCH(int, microsecond);
    QFETCH(QString, expected);
    LocalDateTime value{2025, 3, 5, 9, 7, 3, microsecond};
    QCOMPARE(q(value.toIsoText()), expected);
    // The stored text reads back as the same moment.
    QCOMPARE(LocalDateTime::parseIso(value.toIsoText()), value);
}

void TestLocalDateTime::dayPatterns() {
    // A three-digit year shows the padding to four places, and a late hour gives startOfDay()
    // something to clear.
    const LocalDateTime value{987, 3, 5, 23, 59, 1, 0};
    QCOMPARE(q(value.format(AppDateFormats::ddMmYyyy)), QStringLiteral("05-03-0987"));
    QCOMPARE(q(value.format(AppDateFormats::apiYyyyMmDd)), QStringLiteral("0987-03-05"));
    QCOMPARE(q(value.toDayText()), QStringLiteral("0987-03-05"));
    // Letters that are no pattern field, such as "on", come out as they are.
    QCOMPARE(q(value.format("HH:mm:ss on dd/MM")), QStringLiteral("23:59:01 on 05/03"));
    QCOMPARE(value.startOfDay(), LocalDateTime::date(987, 3, 5));
}

void TestLocalDateTime::rollingOver_data() {
    QTest::addColumn<qint64>("year");
    QTest::addColumn<qint64>("month");
    QTest::addColumn<qint64>("day");
    QTest::addColumn<QString>("expected"); // day text, or empty for none
    QTest::newRow("plain") << qint64(2025) << qint64(3) << qint64(5) << QStringLiteral("2025-03-05");
    QTest::newRow("day past month end") << qint64(2024) << qint64(2) << qint64(30) << QStringLiteral("2024-03-01");
    QTest::newRow("day 32") << qint64(2024) << qint64(1) << qint64(32) << QStringLiteral("2024-02-01");
    // Day 0 is the day before the 1st, here the leap day.
    QTest::newRow("day 0") << qint64(2024) << qint64(3) << qint64(0) << QStringLiteral("2024-02-29");
    QTest::newRow("month 13") << qint64(2024) << qint64(13) << qint64(1) << QStringLiteral("2025-01-01");
    QTest::newRow("month 0") << qint64(2023) << qint64(0) << qint64(1) << QStringLiteral("2022-12-01");
    // Month 0 is December of the year before, so month -12 lies twelve months further back, in
    // December 2021.
    QTest::newRow("month -12") << qint64(2023) << qint64(-12) << qint64(1) << QStringLiteral("2021-12-01");
    QTest::newRow("many days") << qint64(2024) << qint64(1) << qint64(366) << QStringLiteral("2024-12-31");
    QTest::newRow("year 99999") << qint64(99999) << qint64(1) << qint64(1) << QString();
    QTest::newRow("year 0") << qint64(0) << qint64(1) << qint64(1) << QString();
    // The largest 64-bit day must give no date, so the arithmetic has to reject it before it can
    // overflow.
    QTest::newRow("absurd") << qint64(2024) << qint64(1) << std::numeric_limits<qint64>::max() << QString();
}

void TestLocalDateTime::rollingOver() {
    QFETCH(qint64, year);
    QFETCH(qint64, month);
    QFETCH(qint64, day);
    QFETCH(QString, expected);
    const auto result = LocalDateTime::dateRollingOver(year, month, day);
    if (expected.isEmpty()) {
        QVERIFY(!result);
    } else {
        QVERIFY(result.has_value());
        QCOMPARE(q(result->toIsoText()), expected + QStringLiteral("T00:00:00.000"));
    }
}

void TestLocalDateTime::systemTimeIsLocal() {
    // 1,500,250 microseconds are 1 second and 500,250 microseconds after midnight UTC, which is
    // 05:30 local.
    const auto epochPlus = std::chrono::system_clock::time_point(std::chrono::microseconds(1'500'250));
    QCOMPARE(q(LocalDateTime::fromSystemTime(epochPlus).toIsoText()), QStringLiteral("1970-01-01T05:30:01.500250"));
}

// The pairs differ first in the microsecond, then in the day against a later clock time, then in
// the year against a higher month, so the larger unit must decide.
void TestLocalDateTime::ordering() {
    const LocalDateTime morning{2024, 4, 1, 9, 0, 0, 0};
    const LocalDateTime later{2024, 4, 1, 9, 0, 0, 1};
    const LocalDateTime nextDay = LocalDateTime::date(2024, 4, 2);
    QVERIFY(morning < later);
    QVERIFY(later < nextDay);
    QVERIFY(LocalDateTime::date(2023, 12, 31) < LocalDateTime::date(2024, 1, 1));
}

QTEST_APPLESS_MAIN(TestLocalDateTime)
#include "tst_localdatetime.moc"
