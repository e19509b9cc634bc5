/*
 * Builds, copies and writes out cart lines. It does no arithmetic: the amounts are stored just as
 * the caller passes them.
 */
#include "domain/records/CartProduct.h"

#include "domain/json/RecordJson.h"

#include <utility>

namespace kalvory {

// The parameters carry the names of the members, so inside each pair of brackets the name means
// the parameter. Strings and the product pointer are taken by value and moved on, which spares a
// second copy.
CartProduct::CartProduct(std::string cartLineId, std::shared_ptr<const Product> item,
                         std::optional<std::int64_t> batchId, std::optional<std::string> batchName,
                         std::optional<std::int64_t> unitId, std::optional<std::int64_t> priceSlabId, double quantity,
                         double price, double priceInc, double discountPercent, double discountAmount,
                         double grossValue, double taxableValue, double taxAmount, double total)
    : cartLineId(std::move(cartLineId)), item(std::move(item)), batchId(batchId), batchName(std::move(batchName)),
      unitId(unitId), priceSlabId(priceSlabId), quantity(quantity), price(price), priceInc(priceInc),
      discountPercent(discountPercent), discountAmount(discountAmount), grossValue(grossValue),
      taxableValue(taxableValue), taxAmount(taxAmount), total(total) {}

// The copy keeps the same cartLineId too, so a caller that needs a distinct line must set a new
// one.
CartProduct CartProduct::copyWith() const { return *this; }

boost::json::object CartProduct::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
