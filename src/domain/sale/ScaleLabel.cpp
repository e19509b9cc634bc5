/*
 * Reads the 13-digit labels of a weighing scale, checks the formats that describe them and finds
 * the quantity that yields a label's price. readScaleLabel picks a format by prefix and cuts the
 * code into item code and value; readScaleLabelItem puts a barcode lookup before that and a
 * catalogue search after it. Formats are checked again on each read, so an unusable one is passed
 * over and the cutting can rely on its lengths. For a price label, paise() gives the amount that
 * quantityForPrice takes.
 */
#include "domain/sale/ScaleLabel.h"

#include "domain/sale/CartPricing.h"
#include "domain/sale/CatalogueIndex.h"

#include <algorithm>
#include <cmath>

namespace kalvory::sale {

namespace {

// Of the 12 data digits, the prefix and the value need at least one each, which leaves 10.
constexpr int kMaxItemCodeDigits = 10;
// Nine digits keep the value below 1,000,000,000, so paise() can multiply it by 100 well within 64
// bits.
constexpr int kMaxValueDigits = 9;

// Empty text is not a number, so an empty prefix or item code fails here.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The last digit stays even if it is 0, so "000" becomes "0" and not empty text. The result is a
// view into the caller's text.
std::string_view withoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits;
}

// The line is taken by value, so trying out a quantity leaves the caller's line untouched.
double lineTotal(CartProduct line, double quantity, double taxRate) {
    line.quantity = quantity;
    calculateLine(line, taxRate);
    return line.total;
}

} // namespace

std::optional<std::string> scaleLabelFormatProblem(const ScaleLabelFormat& f) {
    if (!allDigits(f.prefix) || f.prefix.size() > kMaxScaleLabelPrefixDigits) {
        return "The prefix must be 1 to 3 digits, such as 21.";
    }
    if (f.itemCodeDigits < 1 || f.itemCodeDigits > kMaxItemCodeDigits) {
        return "The item code must be 1 to 10 digits long.";
    }
    if (f.valueDigits < 1 || f.valueDigits > kMaxValueDigits) {
        return "The value must be 1 to 9 digits long.";
    }
    // As many decimals as digits is allowed: five of each read 12345 as 0.12345.
    if (f.valueDecimals < 0 || f.valueDecimals > f.valueDigits) {
        return "The value's decimals must be 0 to " + std::to_string(f.valueDigits) + " (its digits).";
    }
    const int used = static_cast<int>(f.prefix.size()) + f.itemCodeDigits + f.valueDigits;
    if (used > kScaleLabelDataDigits) {
        return "Prefix (" + std::to_string(f.prefix.size()) + " digits), item code (" +
               std::to_string(f.itemCodeDigits) + ") and value (" + std::to_string(f.valueDigits) + ") come to " +
               std::to_string(used) + " digits; a label has 12 before its check digit.";
    }
    return std::nullopt;
}

// Reports the first problem met. Each format is compared with those before it, which covers every
// pair once.
std::optional<std::string> scaleLabelFormatsProblem(const std::vector<ScaleLabelFormat>& formats) {
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (auto problem = scaleLabelFormatProblem(formats[i])) {
            return problem;
        }
        for (std::size_t j = 0; j < i; ++j) {
            const std::string& a = formats[j].prefix;
            const std::string& b = formats[i].prefix;
            if (a == b) {
                return "Two formats use the prefix " + a + ".";
            }
            // Prefixes of equal length that differ can't start with one another, so only a shorter
            // one such as "2" before "21" is reported.
            const std::string& shorter = a.size() < b.size() ? a : b;
            const std::string& longer = a.size() < b.size() ? b : a;
            if (longer.starts_with(shorter)) {
                return "The prefixes " + shorter + " and " + longer + " overlap: a label starting " + longer +
                       " would fit both formats.";
            }
        }
    }
    return std::nullopt;
}

std::string scaleLabelPattern(const ScaleLabelFormat& f) {
    // A format with negative lengths can be shown too: without the clamp, the cast to size_t would
    // ask for an enormous string.
    std::string out = f.prefix + ' ' + std::string(static_cast<std::size_t>(std::max(0, f.itemCodeDigits)), 'I');
    // Prefix 21 with 4 item digits and 5 value digits leaves a gap of 1, shown as "21 IIII x VVVVV
    // C".
    const int gap = kScaleLabelDataDigits - static_cast<int>(f.prefix.size()) - f.itemCodeDigits - f.valueDigits;
    if (gap > 0) {
        out += ' ' + std::string(static_cast<std::size_t>(gap), 'x');
    }
    out += ' ' + std::string(static_cast<std::size_t>(std::max(0, f.valueDigits)), 'V') + " C";
    return out;
}

// For 210012300750 the single digits add up to 11 and the tripled ones to 30; 41 leaves 1, so the
// check digit is 9. The loop stops after 12 digits, so a full 13-digit code may be passed as well.
int ean13CheckDigit(std::string_view digits) {
    int sum = 0;
    for (std::size_t i = 0; i < 12 && i < digits.size(); ++i) {
        const int d = digits[i] - '0';
        sum += (i % 2 == 0) ? d : 3 * d; // from the left: the 1st, 3rd, … count once, the others thrice
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of 10.
    return (10 - sum % 10) % 10;
}

double ScaleLabelReading::value() const { return static_cast<double>(units) / std::pow(10.0, decimals); }

// Scales to two decimals: 125 with none becomes 12500, 1255 with one becomes 12550. With three,
// 12345 is 1234.5 paise and rounds to 1235.
std::int64_t ScaleLabelReading::paise() const {
    std::int64_t paise = units;
    for (int d = decimals; d < 2; ++d) {
        paise *= 10;
    }
    if (decimals > 2) {
        paise = std::llround(static_cast<double>(units) / std::pow(10.0, decimals - 2));
    }
    return paise;
}

ScaleLabelReading readScaleLabel(const std::vector<ScaleLabelFormat>& formats, std::string_view raw) {
    ScaleLabelReading reading;
    const std::string_view code = trimmed(raw);
    if (code.size() != kScaleLabelDataDigits + 1 || !allDigits(code)) {
        return reading;
    }
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const ScaleLabelFormat& f = formats[i];
        // Skipping unusable formats also protects the substr calls below, which depend on lengths
        // that fit the 12 digits.
        if (scaleLabelFormatProblem(f) || !code.starts_with(f.prefix)) {
            continue;
        }
        // Strictly longer, so the earlier format wins between equal prefixes.
        if (!chosen || f.prefix.size() > formats[*chosen].prefix.size()) {
            chosen = i;
        }
    }
    if (!chosen) {
        return reading;
    }
    const ScaleLabelFormat& f = formats[*chosen];
    reading.format = *chosen;
    reading.holds = f.holds;
    reading.decimals = f.valueDecimals;
    reading.itemCode = std::string(code.substr(f.prefix.size(), static_cast<std::size_t>(f.itemCodeDigits)));
    // The value is counted back from the check digit, so unread digits after the item code are
    // stepped over. In 2100123007509 with the default format, the item code is 00123 and the value
    // 00750, or 0.750 kg.
    const std::string_view value = code.substr(static_cast<std::size_t>(kScaleLabelDataDigits - f.valueDigits),
                                               static_cast<std::size_t>(f.valueDigits));
    for (const char c : value) {
        reading.units = reading.units * 10 + (c - '0');
    }
    // The fields are already filled, so a reading that fails here still tells its item code and
    // value. A wrong check digit takes precedence over a zero value. A price finer than a paisa
    // can also come to nothing: 4 with three decimals is 0.4 paise, which rounds to 0.
    if (code.back() - '0' != ean13CheckDigit(code)) {
        reading.kind = ScaleLabelReading::Kind::WrongCheckDigit;
    } else if (reading.units == 0 || (f.holds == ScaleLabelFormat::Holds::Price && reading.paise() == 0)) {
        reading.kind = ScaleLabelReading::Kind::NoValue;
    } else {
        reading.kind = ScaleLabelReading::Kind::Label;
    }
    return reading;
}

ScaleLabelReading readScaleLabelItem(const std::vector<ScaleLabelFormat>& formats, const CatalogueIndex& catalogue,
                                     std::string_view code) {
    if (catalogue.findByBarcode(code)) {
        // The shop gave this very code to a product: it is that product, not a weighed pack.
        return ScaleLabelReading();
    }
    ScaleLabelReading reading = readScaleLabel(formats, code);
    if (reading.kind != ScaleLabelReading::Kind::Label) {
        return reading;
    }
    // The label's digits as an item code, from the catalogue's item-code table. The table
    // compares codes in lower case, which leaves digits as they are, so it answers as the scan
    // below would; the scan is left for a code written with other leading zeros, which no table
    // of whole codes can find.
    if (const auto row = catalogue.findItemCodeRow(reading.itemCode)) {
        reading.row = *row;
        return reading;
    }
    const ProductSource& products = catalogue.products();
    const std::string_view number = withoutLeadingZeros(reading.itemCode);
    // Remembers the first row with the same number while the scan goes on, because an exact match
    // in a later row still wins.
    std::optional<std::size_t> sameNumber;
    for (std::size_t row = 0, n = products.size(); row < n; ++row) {
        const auto itemCode = products.keys(row).item_code;
        if (!itemCode) {
            continue;
        }
        const std::string_view own = trimmed(*itemCode);
        if (own == reading.itemCode) {
            reading.row = row;
            return reading;
        }
        // Compared as text without the zeros, so "0123" and "00123" both become "123" and a long
        // code can't overflow an integer.
        if (!sameNumber && allDigits(own) && withoutLeadingZeros(own) == number) {
            sameNumber = row;
        }
    }
    reading.row = sameNumber;
    if (!sameNumber) {
        // The item code and value stay in the reading, so the caller can still say which code was
        // not found.
        reading.kind = ScaleLabelReading::Kind::UnknownItem;
    }
    return reading;
}

std::optional<double> quantityForPrice(std::int64_t paise, const CartProduct& line, double taxRate) {
    const double unitTotal = lineTotal(line, 1.0, taxRate);
    // The negated comparison also refuses NaN, and testing here keeps the division below from
    // dividing by zero.
    if (paise <= 0 || !std::isfinite(unitTotal) || !(unitTotal > 0.0)) {
        return std::nullopt;
    }
    const double exact = static_cast<double>(paise) / 100.0 / unitTotal;
    if (!std::isfinite(exact) || exact > kMaxQuantity) {
        return std::nullopt;
    }
    // A dearer item needs a finer quantity for its total to land on the paisa: at 3 decimals a
    // step of the quantity moves the total by a thousandth of the unit's price.
    for (int decimals = 3; decimals <= 6; ++decimals) {
        // If a unit totals 240 and the total is simply proportional, 50.00 needs 0.208333…: 0.208
        // gives 49.92 and 0.2083 gives 49.99, but 0.20833 gives 49.9992, which rounds to 50.00 and
        // is returned.
        const double scale = std::pow(10.0, decimals);
        const double quantity = std::round(exact * scale) / scale;
        // A tiny quantity can round to 0 at three decimals, as 0.0004 does; it is skipped so that
        // a finer step can be tried.
        if (quantity > 0.0 && std::llround(lineTotal(line, quantity, taxRate) * 100.0) == paise) {
            return quantity;
        }
    }
    return exact;
}

} // namespace kalvory::sale
