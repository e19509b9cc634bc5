#pragma once

#include "domain/records/CartProduct.h"

#include <string_view>

namespace kalvory::sale {

// The fields of a cart line the cashier can type into.
enum class LineField { Quantity, Price, PriceInc, DiscountPercent, DiscountAmount };

// Applies the whole (already trimmed) text of one field to the line. An empty text clears the
// field (a cleared price with tax clears the price too, a cleared discount amount the percent).
// Text that is not a usable number for the field (negative, beyond kMaxQuantity/kMaxPrice, or a
// quantity of 0) leaves the line untouched and gives false. `taxRate` (GST plus cess, percent) is read only for
// PriceInc. The derived amounts are not recomputed: run calculateLine afterwards.
bool applyLineEdit(CartProduct& line, LineField field, std::string_view text, double taxRate);

} // namespace kalvory::sale
