#pragma once

#include "domain/records/CartProduct.h"

#include <string_view>

namespace kalvory::sale {

// The fields of a cart line the cashier can type into.
enum class LineField { Quantity, Price, PriceInc, DiscountPercent, DiscountAmount };

// The unit price before tax of a price that includes tax at `taxRate` percent (GST plus cess).
// A rate of 0 or below leaves the price as it is.
double priceFromPriceInc(double priceInc, double taxRate);

// A line discount typed as an amount, as the line holds it: the amount limited to 0..gross and the
// percent it is of the gross. Both 0 when the line has no gross value to take a discount from.
struct LineDiscount {
    double amount = 0.0;
    double percent = 0.0;
};
LineDiscount lineDiscountFromAmount(double amount, double grossValue);

// Applies the whole (already trimmed) text of one field to the line. An empty text clears the
// field (a cleared price with tax clears the price too, a cleared discount amount the percent).
// Text that is not a usable number for the field (negative, beyond kMaxQuantity/kMaxPrice, or a
// quantity of 0) leaves the line untouched and gives false. `taxRate` is read only for PriceInc.
// The derived amounts are not recomputed: run calculateLine afterwards.
bool applyLineEdit(CartProduct& line, LineField field, std::string_view text, double taxRate);

} // namespace kalvory::sale
