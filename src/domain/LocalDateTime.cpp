/*
 * Converts between ISO text, instants and the separate fields of a local date and time. Parsing
 * moves one cursor through the text, checks the fields with isValid, and only when a zone was
 * given goes on through Unix seconds to localFromUnix, which fromSystemTime uses as well. The C
 * library supplies the local zone, while std::chrono supplies the calendar arithmetic. Text output
 * is built from appendPadded, either field by field or by walking a pattern.
 */
#include "domain/LocalDateTime.h"

#include <ctime>

namespace kalvory {

namespace {

using namespace std::chrono;

// Collects the digits from the last to the first and then writes them in reverse. The width is a
// minimum: longer numbers are not cut, and a minus sign is not counted, so -5 at width 2 gives
// "-05".
void appendPadded(std::string& out, long long value, int width) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    char digits[24];
    int n = 0;
    // The body runs at least once, so that zero yields the digit 0.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = n; i < width; ++i) {
        out += '0';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos`.
bool readDigits(std::string_view text, std::size_t& pos, int count, int& value) {
    if (pos + static_cast<std::size_t>(count) > text.size()) {
        return false;
    }
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        if (!isDigit(c)) {
            return false;
        }
        result = result * 10 + (c - '0');
    }
    // The cursor and the value change only after every digit has been read. A failed attempt
    // therefore leaves both as they were, which the optional offset minutes in tryParseIso rely
    // on.
    pos += static_cast<std::size_t>(count);
    value = result;
    return true;
}

// Steps over c if it comes next. The end of the text counts as "not there", so callers need no
// bounds check of their own.
bool skip(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

int daysInMonth(int year, int month) {
    return static_cast<int>(static_cast<unsigned>(
        (std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / last).day()));
}

// Gives none when the C library cannot convert the time. The microseconds pass through unchanged,
// as the conversion works in whole seconds.
std::optional<LocalDateTime> localFromUnix(std::int64_t unixSeconds, int microsecond) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
#ifdef _WIN32
    // The Windows function takes its arguments in the opposite order and returns an error number,
    // where the POSIX one returns a null pointer. Both fill the caller's own struct rather than a
    // shared static one.
    if (localtime_s(&parts, &t) != 0) {
        return std::nullopt;
    }
#else
    if (localtime_r(&t, &parts) == nullptr) {
        return std::nullopt;
    }
#endif
    LocalDateTime result;
    // The C library counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    // A leap second shown by the C library is folded into the minute's last second.
    result.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    result.microsecond = microsecond;
    return result;
}

} // namespace

LocalDateTime LocalDateTime::date(int year, int month, int day) {
    LocalDateTime result;
    result.year = year;
    result.month = month;
    result.day = day;
    return result;
}

// Folds the month into the year first, then counts the days from the 1st of that month. Year 2024,
// month 14, day 30 becomes February 2025 plus 29 days, which is 2 March 2025.
std::optional<LocalDateTime> LocalDateTime::dateRollingOver(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Keep far-off values away from overflow; the answer is none for them anyway.
    constexpr std::int64_t bound = 10'000'000;
    if (year < -bound || year > bound || month < -bound || month > bound || day < -bound * 400 || day > bound * 400) {
        return std::nullopt;
    }
    const std::int64_t monthIndex = month - 1;
    // Division that rounds down, since plain C++ division rounds towards zero. Month 0 has index
    // -1 and gives a shift of -1, hence December of the year before; month -12 has index -13 and
    // gives -2.
    const std::int64_t yearShift = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const std::int64_t normalYear = year + yearShift;
    const std::int64_t normalMonth = monthIndex - yearShift * 12 + 1;
    // Tested before std::chrono::year is built, because that type holds a small range of years
    // only.
    if (normalYear < 1 || normalYear > 9999) {
        return std::nullopt;
    }
    const sys_days first =
        std::chrono::year{static_cast<int>(normalYear)} / std::chrono::month{static_cast<unsigned>(normalMonth)} / 1;
    const sys_days target = first + days{day - 1};
    const year_month_day ymd{target};
    const int resultYear = static_cast<int>(ymd.year());
    // The days can carry a good year out of range again: 32 December 9999 would land in the year
    // 10000.
    if (resultYear < 1 || resultYear > 9999) {
        return std::nullopt;
    }
    return date(resultYear, static_cast<int>(static_cast<unsigned>(ymd.month())),
                static_cast<int>(static_cast<unsigned>(ymd.day())));
}

// Gives up at the first character that does not fit. The digit reads check form only, so month 13
// gets through them and is caught by isValid near the end.
std::optional<LocalDateTime> LocalDateTime::tryParseIso(std::string_view text) {
    LocalDateTime result;
    std::size_t pos = 0;
    if (!readDigits(text, pos, 4, result.year)) {
        return std::nullopt;
    }
    // The first hyphen settles the form: with it the second one is required, without it the day
    // must follow the month directly.
    const bool extended = skip(text, pos, '-');
    if (!readDigits(text, pos, 2, result.month)) {
        return std::nullopt;
    }
    if (extended && !skip(text, pos, '-')) {
        return std::nullopt;
    }
    if (!readDigits(text, pos, 2, result.day)) {
        return std::nullopt;
    }

    bool hasOffset = false;
    int offsetSeconds = 0;
    // A text that ends after the day skips this block and keeps the default midnight.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ') {
            return std::nullopt;
        }
        ++pos;
        if (!readDigits(text, pos, 2, result.hour)) {
            return std::nullopt;
        }
        // Either "HH:mm[:ss]" or "HHmm[ss]"; the two forms are not mixed.
        const bool colon = skip(text, pos, ':');
        // A colon makes the minutes compulsory. An hour alone, as in "T10", is accepted with the
        // minutes left at zero.
        if (colon || (pos < text.size() && isDigit(text[pos]))) {
            if (!readDigits(text, pos, 2, result.minute)) {
                return std::nullopt;
            }
            const bool hasSeconds = colon ? skip(text, pos, ':') : (pos < text.size() && isDigit(text[pos]));
            if (hasSeconds) {
                if (!readDigits(text, pos, 2, result.second)) {
                    return std::nullopt;
                }
                if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                    ++pos;
                    const std::size_t start = pos;
                    int micro = 0;
                    int scale = 100000;
                    while (pos < text.size() && isDigit(text[pos])) {
                        // Digits past the microsecond are dropped, not rounded.
                        micro += (text[pos] - '0') * scale;
                        // After six digits the scale reaches 0, so later digits add nothing: ".5"
                        // gives 500000 and ".1234567" gives 123456.
                        scale /= 10;
                        ++pos;
                    }
                    // A point or comma with no digit behind it is refused.
                    if (pos == start) {
                        return std::nullopt;
                    }
                    result.microsecond = micro;
                }
            }
        }

        // Optional zone: Z, or +HH[:mm] / -HH[:mm], optionally after one space.
        if (pos < text.size()) {
            // Looks ahead with a second cursor, and pos follows only once a zone is recognised. A
            // trailing space without a zone thus stays unread and fails the end check.
            std::size_t zonePos = pos;
            skip(text, zonePos, ' ');
            if (zonePos < text.size() && (text[zonePos] == 'Z' || text[zonePos] == 'z')) {
                hasOffset = true;
                pos = zonePos + 1;
            } else if (zonePos < text.size() && (text[zonePos] == '+' || text[zonePos] == '-')) {
                const int sign = text[zonePos] == '-' ? -1 : 1;
                ++zonePos;
                int offHours = 0;
                int offMinutes = 0;
                if (!readDigits(text, zonePos, 2, offHours)) {
                    return std::nullopt;
                }
                const bool offColon = skip(text, zonePos, ':');
                // The minutes may be missing only when there was no colon: "+05" passes, "+05:"
                // does not. In "+053" the 3 stays unread and is refused below.
                if (!readDigits(text, zonePos, 2, offMinutes) && offColon) {
                    return std::nullopt;
                }
                if (offHours > 23 || offMinutes > 59) {
                    return std::nullopt;
                }
                hasOffset = true;
                offsetSeconds = sign * (offHours * 3600 + offMinutes * 60);
                pos = zonePos;
            }
        }
        if (pos != text.size()) {
            return std::nullopt;
        }
    }

    // Must come before the conversion below, which needs a real calendar date to count days from.
    if (!result.isValid()) {
        return std::nullopt;
    }
    if (!hasOffset) {
        return result;
    }

    const sys_days dayCount = std::chrono::year{result.year} / std::chrono::month{static_cast<unsigned>(result.month)} /
                              std::chrono::day{static_cast<unsigned>(result.day)};
    // The offset is subtracted because local time is UTC plus offset: 05:30 at +05:30 on 1 January
    // 1970 gives 19800 - 19800 = 0. The day count is widened to 64 bits before it is multiplied.
    const std::int64_t unixSeconds = static_cast<std::int64_t>(dayCount.time_since_epoch().count()) * 86400 +
                                     result.hour * 3600 + result.minute * 60 + result.second - offsetSeconds;
    return localFromUnix(unixSeconds, result.microsecond);
}

LocalDateTime LocalDateTime::parseIso(std::string_view text) {
    if (auto parsed = tryParseIso(text)) {
        return *parsed;
    }
    throw DateTimeFormatError("not an ISO-8601 date-time: \"" + std::string(text) + '"');
}

LocalDateTime LocalDateTime::fromSystemTime(std::chrono::system_clock::time_point when) {
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    std::int64_t seconds = micros / 1'000'000;
    std::int64_t rest = micros % 1'000'000;
    // Before 1970 the division leaves a negative remainder, so one second is borrowed: -1
    // microsecond becomes second -1 with 999999 microseconds.
    if (rest < 0) {
        rest += 1'000'000;
        --seconds;
    }
    if (auto local = localFromUnix(seconds, static_cast<int>(rest))) {
        return *local;
    }
    // If the C library fails, the caller gets the default value, midnight on 1 January 1970, and
    // no error.
    return LocalDateTime{};
}

std::string LocalDateTime::toIsoText() const {
    std::string out;
    // 26 characters is the length with six decimals, for a four-digit year.
    out.reserve(26);
    appendPadded(out, year, 4);
    out += '-';
    appendPadded(out, month, 2);
    out += '-';
    appendPadded(out, day, 2);
    out += 'T';
    appendPadded(out, hour, 2);
    out += ':';
    appendPadded(out, minute, 2);
    out += ':';
    appendPadded(out, second, 2);
    out += '.';
    appendPadded(out, microsecond / 1000, 3);
    // 120000 microseconds end in ".120", while 120005 end in ".120005"; the padding keeps the
    // zeros of the second group.
    if (microsecond % 1000 != 0) {
        appendPadded(out, microsecond % 1000, 3);
    }
    return out;
}

std::string LocalDateTime::toDayText() const { return format("yyyy-MM-dd"); }

std::string LocalDateTime::format(std::string_view pattern) const {
    std::string out;
    out.reserve(pattern.size() + 4);
    std::size_t i = 0;
    // Matches whole groups from left to right, and case matters: MM is the month, mm the minute. A
    // leftover letter is copied, so "MMM" in May gives "05M".
    while (i < pattern.size()) {
        const std::string_view rest = pattern.substr(i);
        if (rest.starts_with("yyyy")) {
            appendPadded(out, year, 4);
            i += 4;
        } else if (rest.starts_with("MM")) {
            appendPadded(out, month, 2);
            i += 2;
        } else if (rest.starts_with("dd")) {
            appendPadded(out, day, 2);
            i += 2;
        } else if (rest.starts_with("HH")) {
            appendPadded(out, hour, 2);
            i += 2;
        } else if (rest.starts_with("mm")) {
            appendPadded(out, minute, 2);
            i += 2;
        } else if (rest.starts_with("ss")) {
            appendPadded(out, second, 2);
            i += 2;
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

LocalDateTime LocalDateTime::startOfDay() const { return date(year, month, day); }

bool LocalDateTime::isValid() const {
    // The order matters: daysInMonth needs a month from 1 to 12, and the tests before it stop the
    // evaluation otherwise.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) &&
           hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && microsecond >= 0 &&
           microsecond <= 999'999;
}

} // namespace kalvory
