#pragma once

#include "domain/records/CartProduct.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory::sale {

class CatalogueIndex;

// One layout of the EAN-13 labels a weighing scale prints for a weighed pack. The 12 digits before
// the check digit are the prefix, the item code right after it, and the value (weight or price)
// ending just before the check digit; digits left between the item code and the value (some
// scales print a check digit of the price there) are not read.
struct ScaleLabelFormat {
    enum class Holds { Weight, Price };

    std::string prefix = "21"; // 1 to 3 digits the label starts with
    int itemCodeDigits = 5;
    Holds holds = Holds::Weight;
    int valueDigits = 5;
    // Implied decimals of the value: 3 reads grams as kilograms, 2 reads paise as rupees.
    int valueDecimals = 3;

    bool operator==(const ScaleLabelFormat&) const = default;
};

inline constexpr int kScaleLabelDataDigits = 12; // an EAN-13 less its check digit
inline constexpr int kMaxScaleLabelPrefixDigits = 3;

// Why the format cannot be used; none when it can.
std::optional<std::string> scaleLabelFormatProblem(const ScaleLabelFormat& format);
// Why the formats cannot be used together (one of them unusable, or two whose prefixes would both
// match one label); none when they can.
std::optional<std::string> scaleLabelFormatsProblem(const std::vector<ScaleLabelFormat>& formats);
// The format's digits as a pattern, "21 IIIII VVVVV C" (prefix, item code, digits not read as "x",
// value, check digit), for showing a format at a glance.
std::string scaleLabelPattern(const ScaleLabelFormat& format);

// The EAN-13 check digit of the first 12 digits of `digits` (which must be digits).
int ean13CheckDigit(std::string_view digits);

// What a scanned code is, read against the formats.
struct ScaleLabelReading {
    enum class Kind {
        NotALabel,       // not 13 digits, no format's prefix, or a product's own barcode
        WrongCheckDigit, // a format's label whose last digit is not its check digit
        NoValue,         // a label whose weight or price is 0
        UnknownItem,     // a label whose item code no product has (only from readScaleLabelItem)
        Label,           // a label whose item was found (or not looked for: readScaleLabel)
    };
    Kind kind = Kind::NotALabel;
    std::size_t format = 0; // which of the formats the label follows (not for NotALabel)
    ScaleLabelFormat::Holds holds = ScaleLabelFormat::Holds::Weight;
    std::string itemCode;   // the label's item code digits, leading zeros kept
    std::int64_t units = 0; // the value as printed: grams, paise (or what the decimals make them)
    int decimals = 0;
    std::optional<std::size_t> row; // the item's row in the catalogue (readScaleLabelItem)

    // The value in kilograms or rupees.
    [[nodiscard]] double value() const;
    // A price's value in whole paise (a finer price is taken to the nearest paisa).
    [[nodiscard]] std::int64_t paise() const;
};

// The code (surrounding blanks ignored) read against the formats alone. Where prefixes overlap in
// stored formats the longest prefix is taken.
ScaleLabelReading readScaleLabel(const std::vector<ScaleLabelFormat>& formats, std::string_view code);

// The code as the counter takes a scan: a product whose own barcode (or internal barcode) it is
// keeps it, whatever shape it has, so it is NotALabel here; otherwise readScaleLabel, and for a
// label its item: the first product in catalogue order whose item code is the label's digits, else
// the first whose item code, all digits, is the same number (labels pad item codes with zeros:
// "00123" finds item code "123" and "0123").
ScaleLabelReading readScaleLabelItem(const std::vector<ScaleLabelFormat>& formats, const CatalogueIndex& catalogue,
                                     std::string_view code);

// The quantity of `line` (priced per unit as it stands: its price, discount and the tax rate)
// whose line total comes to `paise` to the paisa. Quantities of 3 decimals are tried first (the
// gram of a kilogram item, and what the receipt prints), then up to 6, and past that the exact
// quotient. None when a unit costs nothing (no price, or a 100 % discount) or the quantity would
// exceed what the counter takes (kMaxQuantity).
std::optional<double> quantityForPrice(std::int64_t paise, const CartProduct& line, double taxRate);

} // namespace kalvory::sale
