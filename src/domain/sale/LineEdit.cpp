/*
 * Puts one typed field into a cart line. applyLineEdit sends empty text to clear; other text must
 * pass readNumber and then usable before the line is written. Price and discountPercent are what
 * calculateLine later works from, so edits of priceInc or discountAmount are also turned into
 * those.
 */
#include "domain/sale/LineEdit.h"

#include "domain/sale/CartPricing.h"

#include <algorithm>

namespace kalvory::sale {

namespace {

// The unit price before tax of a price that includes tax at `taxRate` percent; a rate of 0 or
// below leaves the price as it is.
double priceFromPriceInc(double priceInc, double taxRate) {
    // 118 at 18 percent gives 118 / 1.18 = 100.
    return taxRate > 0.0 ? priceInc / (taxRate / 100.0 + 1.0) : priceInc;
}

void clear(CartProduct& line, LineField field) {
    switch (field) {
    case LineField::Quantity:
        line.quantity = 0.0;
        break;
    case LineField::Price:
        line.price = 0.0;
        break;
    case LineField::PriceInc:
        line.priceInc = 0.0;
        line.price = 0.0;
        break;
    case LineField::DiscountPercent:
        line.discountPercent = 0.0;
        break;
    case LineField::DiscountAmount:
        line.discountAmount = 0.0;
        line.discountPercent = 0.0;
        break;
    }
}

// Discounts have no upper limit here because applyLineEdit cuts them down instead: 150 percent is
// stored as 100.
bool usable(LineField field, double number) {
    switch (field) {
    case LineField::Quantity:
        return number > 0.0 && number <= kMaxQuantity;
    case LineField::Price:
    case LineField::PriceInc:
        return number >= 0.0 && number <= kMaxPrice;
    case LineField::DiscountPercent:
    case LineField::DiscountAmount:
        return number >= 0.0;
    }
    return false;
}

} // namespace

bool applyLineEdit(CartProduct& line, LineField field, std::string_view text, double taxRate) {
    if (text.empty()) {
        clear(line, field);
        return true;
    }
    const auto number = readNumber(text);
    if (!number || !usable(field, *number)) {
        return false;
    }
    switch (field) {
    case LineField::Quantity:
        line.quantity = *number;
        break;
    case LineField::Price:
        line.price = *number;
        break;
    case LineField::PriceInc:
        line.priceInc = *number;
        line.price = priceFromPriceInc(*number, taxRate);
        break;
    case LineField::DiscountPercent:
        line.discountPercent = std::clamp(*number, 0.0, 100.0);
        break;
    case LineField::DiscountAmount: {
        // grossValue is whatever the line holds now, so after a quantity or price edit
        // calculateLine must run before this one. 50 off a gross of 200 gives 25 percent; with a
        // gross of 0 both become 0.
        const Discount discount = discountFromAmount(*number, line.grossValue);
        line.discountAmount = discount.amount;
        line.discountPercent = discount.percent;
        break;
    }
    }
    return true;
}

} // namespace kalvory::sale
