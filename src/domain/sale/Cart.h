#pragma once

#include "domain/LocalDateTime.h"
#include "domain/records/Batches.h"
#include "domain/records/CartProduct.h"
#include "domain/records/ItemUnits.h"
#include "domain/records/Product.h"
#include "domain/sale/BatchPricing.h"
#include "domain/sale/CartPricing.h"
#include "domain/sale/LineEdit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory::sale {

// What a line of a product costs before tax, and its line discount, for a batch (or none) and a
// selling unit: without a batch the unit's selling price and the catalogue's standard discount;
// with one the batch price and discount for the unit. The one rule for a new line and for a line
// whose unit changes. None when a batch line has no unit id to be priced by.
struct LinePrice {
    double price = 0.0;
    double discountPercent = 0.0;
};
std::optional<LinePrice> priceFor(const Product& product, const Batches* batch, const ItemUnits* unit,
                                  const BatchPricingFlags& flags, double taxRate);

// The sale being built at the counter: its lines in the order they were added, the bill discount
// and the round-off, and the totals over them. Plain values only, so a cart can be copied, compared
// and kept aside as it stands. Every operation that prices takes the moment whose GST rows apply.
class Cart {
public:
    // How a typed bill-discount field was taken.
    enum class Typed { Ignored, Cleared, Applied };

    const std::vector<CartProduct>& lines() const { return m_lines; }
    bool empty() const { return m_lines.empty(); }

    // The line with this id; none when it is not (or no longer) in the cart.
    const CartProduct* line(std::string_view cartLineId) const;
    // The line an add of the product and batch merges into: the first of the same item id and the
    // same batch id (two missing ids are equal).
    const CartProduct* lineFor(const Product& product, std::optional<std::int64_t> batchId) const;

    // One of the product (in the batch, or none): one more on the line it merges into, else a new
    // line with `newLineId`, quantity 1, in the product's selected unit, priced by priceFor. False
    // when nothing was added (a batch line without a unit to price it by). The bill discount is
    // re-derived from `typedAmount` and the round-off recomputed.
    bool add(std::shared_ptr<const Product> product, const std::optional<Batches>& batch, std::string newLineId,
             const BatchPricingFlags& flags, const LocalDateTime& now, std::string_view typedAmount);
    // The line's selling unit changed: priced again by priceFor (a line whose batch is no longer in
    // the catalogue keeps its price). False when the line or the unit id is missing.
    bool setUnit(std::string_view cartLineId, const ItemUnits& unit, const BatchPricingFlags& flags,
                 const LocalDateTime& now, std::string_view typedAmount);
    // A typed line field (applyLineEdit's rules); false when the text changed nothing.
    bool edit(std::string_view cartLineId, LineField field, std::string_view text, const LocalDateTime& now,
              std::string_view typedAmount);
    // False when the line is not in the cart.
    bool remove(std::string_view cartLineId, std::string_view typedAmount);
    // Empty: no lines, no bill discount, no round-off.
    void clear();
    // A stored sale as it was stored: its lines, bill discount and round-off are taken unpriced.
    void restore(std::vector<CartProduct> lines, double billDiscount, double billDiscountPercent, double roundOff);

    // Bill discount typed as an amount or as a percent (the whole field's text): cleared, ignored
    // (not a number, or negative), or applied limited to 0..itemTotal / 0..100. Both recompute the
    // round-off unless ignored.
    Typed typeBillDiscountAmount(std::string_view text);
    Typed typeBillDiscountPercent(std::string_view text);
    // After the lines changed: the typed amount (empty or unreadable: 0) applied again up to the
    // new item total. The round-off is left to the caller.
    void syncDiscountFields(std::string_view typedAmount);
    double billDiscount() const { return m_billDiscount; }
    double billDiscountPercent() const { return m_billDiscountPercent; }

    void calculateRoundOff();
    double roundOff() const { return m_roundOff; }

    // Sums over the lines, in cart order.
    double itemTotal() const;
    double grossTotal() const;
    double taxableTotal() const;
    double taxTotal() const;
    double discountAmtTotal() const;
    double amountBeforeRoundOff() const { return itemTotal() - m_billDiscount; }
    double grandTotal() const { return amountBeforeRoundOff() + m_roundOff; }

    bool operator==(const Cart&) const = default;

private:
    CartProduct* find(std::string_view cartLineId);
    // The two bill-discount fields differ only in how the typed number becomes a discount.
    Typed typeBillDiscount(std::string_view text, Discount (*rule)(double typed, double itemTotal));
    void linesChanged(std::string_view typedAmount);

    std::vector<CartProduct> m_lines;
    double m_billDiscount = 0.0;
    double m_billDiscountPercent = 0.0;
    double m_roundOff = 0.0;
};

// GST plus cess of the line's item at `now`; 0 for a line without an item.
double taxRateOf(const CartProduct& line, const LocalDateTime& now);

} // namespace kalvory::sale
