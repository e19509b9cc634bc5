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

// Recomputes the derived amounts of the line at the given tax rate. The stored discount percent is
// limited to 0..100 for pricing only; the line keeps what it holds.
void calculateLine(CartProduct& line, double taxRate);

// Whole-rupee round-off for the amount before round-off: halves away from zero; 0 unless positive.
double roundOffFor(double amountBeforeRoundOff);

// A typed field read as a decimal number (surrounding blanks ignored); none when it is empty or
// does not read as a finite number.
std::optional<double> readNumber(std::string_view text);

// The bill discount as the two fields show it.
struct BillDiscount {
    double amount = 0.0;
    double percent = 0.0;
};
// Amount typed (already known to be 0 or more): limited to 0..itemTotal.
BillDiscount billDiscountFromAmount(double amount, double itemTotal);
// Percent typed (already known to be 0 or more): limited to 0..100.
BillDiscount billDiscountFromPercent(double percent, double itemTotal);

// A cheque date typed as day-month-year ("07-11-2025"); out-of-range parts roll over in the usual
// calendar way ("31-02-2025" is 3 March 2025). None for any other shape.
std::optional<LocalDateTime> parsePdcDate(std::string_view text);

} // namespace kalvory::sale
