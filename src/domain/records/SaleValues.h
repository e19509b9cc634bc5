#pragma once

#include "domain/records/CartProduct.h"
#include "domain/records/PdcCollection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kalvory {

// Payment mode id → amount, in the order the modes were filled in at the counter.
using PaymentAmounts = std::vector<std::pair<std::int64_t, double>>;

// What the counter hands over when a bill is stored, rewritten or turned from an order into an
// invoice. The number that names the bill (invoice number, order number, stored id) travels
// beside it, not in it, so one set of values can go to whichever operation the bill needs.
// Build it with designated initialisers; a field left out is empty or 0 (every field has a
// default so that leaving one out is not a warning).
struct SaleValues {
    std::optional<std::int64_t> creditPartyId = {};
    std::optional<std::string> creditPartyName = {};
    // As typed (trimmed). Invoices store an empty text as none; orders store it as it is.
    std::string customerName = {};
    std::string customerPhone = {};
    double billDiscountAmount = 0.0;
    double billDiscountPercent = 0.0;
    double grandTotal = 0.0;
    double roundOff = 0.0;
    std::vector<CartProduct> lines = {};
    // Orders take no payments: the order operations leave this unread.
    PaymentAmounts payments = {};
    std::optional<PdcCollection> cheque = {};
    // The held bill this sale settles: removed in the sale's own transaction, so the bill is
    // either held or stored, never both.
    std::optional<std::int64_t> heldBillId = {};
};

} // namespace kalvory
