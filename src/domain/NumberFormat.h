#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// Every text form of a double the application shows, prints or sends is made here.
struct NumberFormat {
    // Fixed decimals (0 to 40), rounded from the double's exact binary value, an exact half away
    // from zero: 0.125 → "0.13", but 1.005 → "1.00" because the double 1.005 lies below the half.
    // A result that rounds to zero has no minus sign ("0.00", never "-0.00").
    // Not-finite values give "NaN", "Infinity", "-Infinity".
    static std::string fixed(double value, int decimals);
    static std::string fixed2(double value) { return fixed(value, 2); }
    static std::string fixed3(double value) { return fixed(value, 3); }

    // The shortest text that reads back as the same double, always showing it is a double:
    // "12.0", "57.48", "0.30000000000000004", "-0.0". Magnitudes from 1e-6 up to (not including)
    // 1e21 are written without exponent; outside that range exponent form is used ("1e+21",
    // "1.5e-7"). Not-finite values give "NaN", "Infinity", "-Infinity".
    static std::string shortest(double value);
    // Appends shortest(value) to out without a temporary string.
    static void appendShortest(std::string& out, double value);

    // Reads a decimal number typed by a person or sent as catalogue text: blanks around it are
    // ignored; then an optional sign, digits with an optional fraction (".5" and "5." too), and an
    // optional exponent ("1e3"). None for anything else, for an empty text, and for a result that
    // is not finite ("1e999", "NaN", "Infinity"). Hexadecimal and thousands separators are not read.
    static std::optional<double> parseDecimal(std::string_view text);
};

} // namespace kalvory
