#pragma once

#include "domain/LocalDateTime.h"
#include "domain/records/CartProduct.h"
#include "domain/records/Product.h"

#include <optional>
#include <string_view>

namespace kalvory::sale {

// GST plus cess (percent) of the tax row in force at `now`: the latest row that has started, the
// first of equal dates winning; rows with unreadable dates are skipped. 0 without a row.
double getTaxRate(const Product& product, const LocalDateTime& now);

// The two parts of a line's tax rate, in percent.
struct TaxRates {
    double gst = 0.0;
    double cess = 0.0;

    [[nodiscard]] double total() const { return gst + cess; }
    bool operator==(const TaxRates&) const = default;
};

// The GST and cess percent the line's tax was worked out with, as the bill keeps them: the
// tax row in force at `at` when its rates make up the line's tax, else the latest row started
// by then that does (a cart priced just before a new rate began), else the product's own rates.
// A line without tax on a product without rows was sold at 0 %. None when nothing explains the
// tax (no product, or a rate no row has); a line with nothing taxable takes the row in force.
std::optional<TaxRates> appliedTaxRates(const CartProduct& line, const LocalDateTime& at);

// Recomputes the derived amounts of the line at the given tax rate. The stored discount percent is
// limited to 0..100 for pricing only; the line keeps what it holds.
void calculateLine(CartProduct& line, double taxRate);

// Whole-rupee round-off for the amount before round-off; 0 unless positive. The amount is first
// taken to paise, so that a bill a person totals to x.50 rounds up even when the sum of its lines
// in binary comes out a hair below; then halves go away from zero. The result is exactly the
// whole rupee less the amount, so amount + round-off is that whole rupee.
double roundOffFor(double amountBeforeRoundOff);

// Largest quantity and unit price the counter takes from a typed field; beyond them a line could
// reach totals no shop bills (or infinity), so such input is ignored like any unusable text.
inline constexpr double kMaxQuantity = 1'000'000.0;
inline constexpr double kMaxPrice = 1'000'000'000.0;

// A typed field read as a decimal number (surrounding blanks ignored); none when it is empty or
// does not read as a finite number. "-0" reads as 0.
std::optional<double> readNumber(std::string_view text);

// The bill discount as the two fields show it.
struct Discount {
    double amount = 0.0;
    double percent = 0.0;
};
// A discount typed as an amount off `base` (the item total for the bill, the gross value for a
// line): limited to 0..base, with the percent it is of base. Both 0 when there is no base.
Discount discountFromAmount(double amount, double base);
// Percent typed (already known to be 0 or more): limited to 0..100; the amount never exceeds the
// item total, also not by the last binary digit.
Discount billDiscountFromPercent(double percent, double itemTotal);

// A cheque date typed as day-month-year ("07-11-2025"); out-of-range parts roll over in the usual
// calendar way ("31-02-2025" is 3 March 2025). None for any other shape.
std::optional<LocalDateTime> parsePdcDate(std::string_view text);

} // namespace kalvory::sale
