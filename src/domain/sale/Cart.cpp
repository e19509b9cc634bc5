/*
 * Holds the counter's cart and keeps three things in step: the derived amounts of a line, the bill
 * discount and the round-off. An operation that changes a line recomputes it with calculateLine,
 * then linesChanged applies the bill discount again and last the round-off, since each step reads
 * the result of the one before. The cart does not store the typed discount text, so callers pass
 * it in with each line change. Totals are not cached: they are summed from the lines on each call.
 * A restored sale skips this path and keeps its stored figures.
 */
#include "domain/sale/Cart.h"

#include <algorithm>

namespace kalvory::sale {

namespace {

// A unit without an id never matches. The pointer leads into the product's own list, so it is good
// only while that product lives.
const ItemUnits* listedUnit(const Product& product, std::int64_t unitId) {
    if (product.item_units) {
        for (const ItemUnits& unit : *product.item_units) {
            if (unit.unit_id == unitId) {
                return &unit;
            }
        }
    }
    return nullptr;
}

// A cart line keeps just the batch's id and name, so pricing it again needs the full record from
// the line's own product.
const Batches* listedBatch(const Product& product, std::int64_t batchId) {
    if (product.batches) {
        for (const Batches& batch : *product.batches) {
            if (batch.id == batchId) {
                return &batch;
            }
        }
    }
    return nullptr;
}

// The field is a pointer to a CartProduct member, so one loop serves all five totals; no lines
// give 0.
template <class F>
double sum(const std::vector<CartProduct>& lines, F field) {
    double total = 0.0;
    for (const CartProduct& line : lines) {
        total += line.*field;
    }
    return total;
}

} // namespace

std::optional<LinePrice> priceFor(const Product& product, const Batches* batch, const ItemUnits* unit,
                                  const BatchPricingFlags& flags, double taxRate) {
    // Without a batch, a missing unit still gives a result, with price 0. Only a batch line can
    // come back without a price.
    if (!batch) {
        return LinePrice{unit ? catalogueNumber(unit->unit_selling_price, 0.0) : 0.0,
                         catalogueNumber(product.standard_disc_percentage, 0.0)};
    }
    if (!unit || !unit->unit_id) {
        return std::nullopt;
    }
    const BatchPriceResult priced = getBatchPriceAndDiscount(*batch, unit->unit_id, product, flags, taxRate);
    return LinePrice{priced.price, priced.discountPercent};
}

double taxRateOf(const CartProduct& line, const LocalDateTime& now) {
    return line.item ? getTaxRate(*line.item, now) : 0.0;
}

const CartProduct* Cart::line(std::string_view cartLineId) const {
    const auto it =
        std::find_if(m_lines.begin(), m_lines.end(), [&](const CartProduct& l) { return l.cartLineId == cartLineId; });
    return it == m_lines.end() ? nullptr : &*it;
}

// Dropping const is allowed here because this method is not const, so the lines it reaches are not
// const either.
CartProduct* Cart::find(std::string_view cartLineId) { return const_cast<CartProduct*>(line(cartLineId)); }

const CartProduct* Cart::lineFor(const Product& product, std::optional<std::int64_t> batchId) const {
    for (const CartProduct& l : m_lines) {
        if (l.item && l.item->id == product.id && l.batchId == batchId) {
            return &l;
        }
    }
    return nullptr;
}

void Cart::linesChanged(std::string_view typedAmount) {
    // Any line change can take the item total below the bill discount: it is limited again, so
    // the bill never goes below zero.
    syncDiscountFields(typedAmount);
    // Must come after the discount, which calculateRoundOff subtracts.
    calculateRoundOff();
}

bool Cart::add(std::shared_ptr<const Product> product, const std::optional<Batches>& batch, std::string newLineId,
               const BatchPricingFlags& flags, const LocalDateTime& now, std::string_view typedAmount) {
    if (!product) {
        return false;
    }
    const double rate = getTaxRate(*product, now);
    const std::optional<std::int64_t> batchId = batch ? batch->id : std::nullopt;
    // Merging keeps the line's unit, price and discount as they stand, even if edited since; only
    // the quantity and the amounts derived from it change.
    if (const CartProduct* existing = lineFor(*product, batchId)) {
        // lineFor returns a pointer to a const line; its offset from the start of m_lines gives
        // the same line for writing.
        CartProduct& merged = m_lines[static_cast<std::size_t>(existing - m_lines.data())];
        merged.quantity += 1.0;
        calculateLine(merged, rate);
    } else {
        const ItemUnits* unit = getSelectedUnit(*product);
        const std::optional<LinePrice> priced = priceFor(*product, batch ? &*batch : nullptr, unit, flags, rate);
        // Priced before the line is built, so a refusal leaves lines, discount and round-off
        // untouched.
        if (!priced) {
            return false;
        }
        CartProduct line;
        line.cartLineId = std::move(newLineId);
        // The last use of product itself. The unit pointer read below leads into the same object,
        // which the line now keeps alive.
        line.item = std::move(product);
        line.batchId = batchId;
        line.batchName = batch ? batch->name : std::nullopt;
        line.unitId = unit ? unit->unit_id : std::nullopt;
        line.quantity = 1.0;
        line.price = priced->price;
        line.discountPercent = priced->discountPercent;
        calculateLine(line, rate);
        m_lines.push_back(std::move(line));
    }
    linesChanged(typedAmount);
    return true;
}

bool Cart::setUnit(std::string_view cartLineId, const ItemUnits& unit, const BatchPricingFlags& flags,
                   const LocalDateTime& now, std::string_view typedAmount) {
    CartProduct* line = find(cartLineId);
    if (!line || !unit.unit_id || !line->item) {
        return false;
    }
    const Product& item = *line->item;
    const double rate = getTaxRate(item, now);
    line->unitId = unit.unit_id;
    const Batches* batch = line->batchId ? listedBatch(item, *line->batchId) : nullptr;
    // Three cases: no batch prices by the listed unit (0 if the product does not list it), a
    // listed batch prices by the batch, and a batch id the product no longer lists keeps the old
    // price and discount under the new unit.
    if (!line->batchId || batch) {
        // A batch is priced by the unit's id; without one the listed unit's own price counts.
        const ItemUnits* priced = batch ? &unit : listedUnit(item, *unit.unit_id);
        if (const auto price = priceFor(item, batch, priced, flags, rate)) {
            line->price = price->price;
            line->discountPercent = price->discountPercent;
        }
    }
    // Run even when the price was kept, so the tax follows the rate at the given moment.
    calculateLine(*line, rate);
    linesChanged(typedAmount);
    return true;
}

bool Cart::edit(std::string_view cartLineId, LineField field, std::string_view text, const LocalDateTime& now,
                std::string_view typedAmount) {
    CartProduct* line = find(cartLineId);
    if (!line) {
        return false;
    }
    // One rate for the edit and the recomputed line (reading it walks the item's dated GST rows).
    const double rate = taxRateOf(*line, now);
    // A refused text returns before anything is recomputed, so the bill discount and round-off
    // stay as they were.
    if (!applyLineEdit(*line, field, text, rate)) {
        return false;
    }
    calculateLine(*line, rate);
    linesChanged(typedAmount);
    return true;
}

bool Cart::remove(std::string_view cartLineId, std::string_view typedAmount) {
    const auto it =
        std::find_if(m_lines.begin(), m_lines.end(), [&](const CartProduct& l) { return l.cartLineId == cartLineId; });
    if (it == m_lines.end()) {
        return false;
    }
    m_lines.erase(it);
    linesChanged(typedAmount);
    return true;
}

// Assigning a fresh cart resets every member to its default.
void Cart::clear() { *this = Cart(); }

// Neither calculateLine nor linesChanged runs, so today's tax rows cannot alter a stored bill. The
// first later line change does derive discount and round-off again.
void Cart::restore(std::vector<CartProduct> lines, double billDiscount, double billDiscountPercent, double roundOff) {
    m_lines = std::move(lines);
    m_billDiscount = billDiscount;
    m_billDiscountPercent = billDiscountPercent;
    m_roundOff = roundOff;
}

Cart::Typed Cart::typeBillDiscountAmount(std::string_view text) { return typeBillDiscount(text, discountFromAmount); }

Cart::Typed Cart::typeBillDiscountPercent(std::string_view text) {
    return typeBillDiscount(text, billDiscountFromPercent);
}

// Blank text clears the discount, while unreadable or negative text leaves the previous one in
// force. With an item total of 200, "50" typed as an amount gives 50 and 25 %; "10" typed as a
// percent gives 20 and 10 %.
Cart::Typed Cart::typeBillDiscount(std::string_view text, Discount (*rule)(double typed, double itemTotal)) {
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) {
        m_billDiscount = m_billDiscountPercent = 0.0;
        calculateRoundOff();
        return Typed::Cleared;
    }
    const auto number = readNumber(text);
    if (!number || *number < 0.0) {
        return Typed::Ignored;
    }
    const Discount discount = rule(*number, itemTotal());
    m_billDiscount = discount.amount;
    m_billDiscountPercent = discount.percent;
    calculateRoundOff();
    return Typed::Applied;
}

// The amount holds and the percent follows: 50 typed on a total of 200 is 25 %, and if the total
// drops to 40 the discount becomes 40 and 100 %. If the total rises again, the full 50 returns,
// because the typed text is read and not the limited value.
void Cart::syncDiscountFields(std::string_view typedAmount) {
    // The typed amount is the anchor: it is applied again, up to the new item total.
    const Discount discount = discountFromAmount(readNumber(typedAmount).value_or(0.0), itemTotal());
    m_billDiscount = discount.amount;
    m_billDiscountPercent = discount.percent;
}

// For an item total of 210 and a discount of 10.40 the amount is 199.60 and the round-off 0.40.
void Cart::calculateRoundOff() { m_roundOff = roundOffFor(itemTotal() - m_billDiscount); }

// Line totals include tax, so the bill discount comes off the taxed sum and leaves the lines' own
// tax amounts unchanged.
double Cart::itemTotal() const { return sum(m_lines, &CartProduct::total); }
double Cart::grossTotal() const { return sum(m_lines, &CartProduct::grossValue); }
double Cart::taxableTotal() const { return sum(m_lines, &CartProduct::taxableValue); }
double Cart::taxTotal() const { return sum(m_lines, &CartProduct::taxAmount); }
double Cart::discountAmtTotal() const { return sum(m_lines, &CartProduct::discountAmount); }

} // namespace kalvory::sale
