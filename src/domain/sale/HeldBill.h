#pragma once

#include "domain/records/PdcCollection.h"
#include "domain/records/Product.h"
#include "domain/records/SaleValues.h"
#include "domain/sale/Cart.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvory::sale {

// A bill parked at the counter while its customer steps away: the cart as it stands and
// everything typed for its payment. It is kept as JSON text with a format number of its own, so
// that a later program can still tell what it holds, and one it cannot read is refused by name
// rather than half restored.
struct HeldBill {
    // The format this program writes; it reads this one only.
    static constexpr int kFormat = 1;

    Cart cart;
    std::string customerName;
    std::string customerPhone;
    std::optional<std::int64_t> creditPartyId;
    std::optional<std::string> creditPartyName;
    PaymentAmounts payments;
    std::optional<PdcCollection> cheque;

    // The name it is listed under: the customer's, else the credit party's; none for a walk-in
    // customer (the list then numbers it).
    std::optional<std::string> label() const;

    bool operator==(const HeldBill&) const = default;
};

// Why a held bill's text could not be read back, in words that follow "cannot be read: ".
class HeldBillFormatError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The catalogue entry of a product id (none when the catalogue no longer has it).
using ProductById = std::function<std::shared_ptr<const Product>(std::int64_t id)>;

// The cart as JSON: "lines" (each line's own JSON form, its product included), "billDiscount",
// "billDiscountPercent", "roundOff". Numbers are written so that they read back bit for bit.
boost::json::object cartToJson(const Cart& cart);
// The cart the JSON describes, its lines, discounts and round-off exactly as written (nothing is
// priced again). A line's product is the catalogue's entry of the same id when there is one, so
// the line works like any other; else the copy kept in the text, so nothing of the bill is lost.
// Throws HeldBillFormatError.
Cart cartFromJson(const boost::json::object& json, const ProductById& catalogue);

// {"format": kFormat, "cart": …, "customerName", "customerPhone", "creditParty": {"id", "name"}
// or null, "payments": [{"modeId", "amount"}, …], "cheque": {…} or null}.
std::string heldBillToJsonText(const HeldBill& bill);
// Throws HeldBillFormatError: not JSON, a format this program does not know, or a value of the
// wrong kind.
HeldBill heldBillFromJsonText(std::string_view text, const ProductById& catalogue);

} // namespace kalvory::sale
