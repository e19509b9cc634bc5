#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvory {

// A text that should have been an ISO-8601 date or date-time and is not.
class DateTimeFormatError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A wall-clock date and time in the machine's local zone, to the microsecond. It carries no zone:
// sale times, cheque dates and GST start dates are all compared as the counter's local time.
struct LocalDateTime {
    int year = 1970;
    int month = 1;       // 1..12
    int day = 1;         // 1..31
    int hour = 0;        // 0..23
    int minute = 0;      // 0..59
    int second = 0;      // 0..59
    int microsecond = 0; // 0..999999

    // Local midnight of the given day. The parts must form a real calendar date.
    static LocalDateTime date(int year, int month, int day);
    // Local midnight, with out-of-range months and days rolled over the usual calendar way
    // (month 13 of 2024 is January 2025, 32 January is 1 February, day 0 is the previous month's last).
    // None when the result falls outside the years 1 to 9999.
    static std::optional<LocalDateTime> dateRollingOver(std::int64_t year, std::int64_t month, std::int64_t day);

    // ISO-8601: "yyyy-MM-dd" (local midnight) or a date-time "yyyy-MM-ddTHH:mm[:ss[.fraction]]"
    // ("T" or one space between), basic forms "yyyyMMdd[THHmmss]" too. A trailing "Z" or a
    // "+HH:mm"/"-HH:mm" offset names an instant, which is converted to local time.
    // tryParseIso answers none for anything else; parseIso throws DateTimeFormatError.
    static std::optional<LocalDateTime> tryParseIso(std::string_view text);
    static LocalDateTime parseIso(std::string_view text);

    // The current local time of this machine (production clocks use this; tests inject their own).
    static LocalDateTime fromSystemTime(std::chrono::system_clock::time_point when);

    // "yyyy-MM-ddTHH:mm:ss.mmm", plus three more digits only when the microseconds are not a
    // whole number of milliseconds: the stored form of sale times and cheque dates.
    std::string toIsoText() const;
    // "yyyy-MM-dd".
    std::string toDayText() const;
    // Pattern letters: yyyy, MM, dd, HH, mm, ss (zero-padded); any other character is copied.
    // Used with the AppDateFormats patterns.
    std::string format(std::string_view pattern) const;

    // The same day at midnight.
    LocalDateTime startOfDay() const;
    // Whether the parts form a real date and time.
    bool isValid() const;

    auto operator<=>(const LocalDateTime&) const = default;
    bool operator==(const LocalDateTime&) const = default;
};

} // namespace kalvory
