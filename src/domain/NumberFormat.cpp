#include "domain/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kalvory {

namespace {

bool appendNotFinite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return true;
    }
    return false;
}

// The value in fixed notation with exactly `precision` decimals (always with a point).
std::string decimalDigits(double value, int precision) {
    std::string buffer(static_cast<std::size_t>(330 + precision), '\0');
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    return buffer;
}

} // namespace

std::string NumberFormat::fixed(double value, int decimals) {
    std::string out;
    if (appendNotFinite(out, value)) {
        return out;
    }
    decimals = std::clamp(decimals, 0, 40);

    // Ties are rounded away from zero, as people round money by hand (0.125 → "0.13"), which
    // to_chars' own rounding at `decimals` would not do. So take more digits and round ourselves.
    std::string digits = decimalDigits(value, decimals + 25);
    std::size_t point = digits.find('.');
    std::string_view rest = std::string_view(digits).substr(point + 1 + static_cast<std::size_t>(decimals));
    if (rest.front() == '5' && rest.find_first_not_of('0', 1) == std::string_view::npos) {
        // Possibly a tie, or a value just below one that the extra digits rounded up: only the
        // exact expansion (a double has at most 1074 decimals) can tell.
        digits = decimalDigits(value, 1100);
        point = digits.find('.');
        rest = std::string_view(digits).substr(point + 1 + static_cast<std::size_t>(decimals));
    }
    const bool roundUp = rest.front() >= '5';
    std::size_t keep = point + 1 + static_cast<std::size_t>(decimals);
    if (decimals == 0) {
        keep = point;
    }
    digits.resize(keep);
    if (roundUp) {
        std::size_t i = digits.size();
        bool carry = true;
        while (carry && i > 0) {
            --i;
            char& c = digits[i];
            if (c == '.' || c == '-') {
                continue;
            }
            if (c == '9') {
                c = '0';
            } else {
                ++c;
                carry = false;
            }
        }
        if (carry) {
            digits.insert(digits.front() == '-' ? 1 : 0, 1, '1');
        }
    }
    if (digits.front() == '-' && digits.find_first_not_of("-0.") == std::string::npos) {
        digits.erase(0, 1);
    }
    return digits;
}

void NumberFormat::appendShortest(std::string& out, double value) {
    if (appendNotFinite(out, value)) {
        return;
    }
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // The shortest digits come from to_chars' scientific form; they are then laid out by hand, as
    // to_chars' fixed form would print a large value's exact binary expansion
    // ("999999999999999868928") instead of its shortest digits ("999999999999999900000").
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);

    std::string_view mantissa = text.substr(0, e);
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    digits.reserve(mantissa.size());
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    const int count = static_cast<int>(digits.size());
    const int pointAt = exponent + 1; // digits before the decimal point

    if (pointAt >= count && pointAt <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(pointAt - count), '0');
        out += ".0";
    } else if (pointAt > 0 && pointAt <= 21) {
        out.append(digits, 0, static_cast<std::size_t>(pointAt));
        out += '.';
        out.append(digits, static_cast<std::size_t>(pointAt));
    } else if (pointAt > -6 && pointAt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-pointAt), '0');
        out += digits;
    } else {
        out += digits.front();
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(exponent < 0 ? -exponent : exponent);
    }
}

std::optional<double> NumberFormat::parseDecimal(std::string_view text) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }

    // Check the shape first: from_chars alone would also take "inf", "nan" and hexadecimal forms.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t numberStart = i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const std::size_t exponentStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == exponentStart) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }

    double value = 0.0;
    const auto result = std::from_chars(text.data() + numberStart, text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string NumberFormat::shortest(double value) {
    std::string out;
    appendShortest(out, value);
    return out;
}

} // namespace kalvory
