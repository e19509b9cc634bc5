// The date and number readers on any text: what they accept is a real date or a finite number,
// and our own text form of it reads back to the same value.

#include "FuzzCheck.h"

#include "domain/LocalDateTime.h"
#include "domain/NumberFormat.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using kalvory::LocalDateTime;
using kalvory::NumberFormat;

// The same bytes are used twice: first as text for the readers, then, if there are enough of them,
// as raw numbers for the writers. A broken check aborts, so returning 0 means that every check
// reached has held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto when = LocalDateTime::tryParseIso(text)) {
        FUZZ_CHECK(when->isValid(), "an accepted date that is no real date");
        const auto back = LocalDateTime::tryParseIso(when->toIsoText());
        FUZZ_CHECK(back && *back == *when, "a date does not read back from its own text");
        // The day text carries no time, so it has to read back as the start of that day and not as
        // the original moment.
        const auto day = LocalDateTime::tryParseIso(when->toDayText());
        FUZZ_CHECK(day && *day == when->startOfDay(), "a day does not read back from its own text");
        (void)when->format("yyyy-MM-dd HH:mm:ss");
    } else {
        try {
            (void)LocalDateTime::parseIso(text);
            // Reached only if parseIso returns. The two readers must refuse the same texts, and
            // only with DateTimeFormatError; another exception leaves the target and ends the run.
            FUZZ_CHECK(false, "parseIso took what tryParseIso refused");
        } catch (const kalvory::DateTimeFormatError&) {
        }
    }

    if (const auto number = NumberFormat::parseDecimal(text)) {
        FUZZ_CHECK(std::isfinite(*number), "an accepted number that is not finite");
        const auto back = NumberFormat::parseDecimal(NumberFormat::shortest(*number));
        // The bytes are compared because == takes 0.0 and -0.0 as equal, so a lost minus sign
        // would go unnoticed.
        FUZZ_CHECK(back && std::memcmp(&*back, &*number, sizeof(double)) == 0,
                   "a number does not read back from its shortest text");
    }

    // The writers on any double and any number of decimals, and the calendar roll-over on any parts.
    if (size >= sizeof(double) + 1 + 3 * sizeof(std::int64_t)) {
        // At least 33 bytes are needed: 8 for the double, 1 for the decimals and 24 for the three
        // date parts. They are copied with memcpy because the input need not be aligned.
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        // The remainder keeps the decimals between 0 and 40; a byte of 200 gives 36.
        const int decimals = data[sizeof value] % 41;
        const std::string fixed = NumberFormat::fixed(value, decimals);
        FUZZ_CHECK(!fixed.empty(), "no text for a number");
        // Infinities and NaN must still give some text, but are not expected to read back.
        if (std::isfinite(value)) {
            const auto back = NumberFormat::parseDecimal(NumberFormat::shortest(value));
            FUZZ_CHECK(back && std::memcmp(&*back, &value, sizeof(double)) == 0, "shortest does not read back");
            const auto rounded = NumberFormat::parseDecimal(fixed);
            // Fixed text may be rounded, so it only has to be readable, not equal to the value.
            FUZZ_CHECK(rounded.has_value(), "a fixed text that does not read back");
        }
        std::int64_t parts[3];
        std::memcpy(parts, data + sizeof value + 1, sizeof parts);
        if (const auto rolled = LocalDateTime::dateRollingOver(parts[0], parts[1], parts[2])) {
            FUZZ_CHECK(rolled->isValid(), "a rolled-over date that is no real date");
        }
    }
    return 0;
}
