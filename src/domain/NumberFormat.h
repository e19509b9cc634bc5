#pragma once

#include <string>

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
};

} // namespace kalvory
