/*
 * Turns a held bill into JSON text and rebuilds it from that text. Writing nests the cart, credit
 * party, payments and cheque in one object beside the format number. Reading parses the text,
 * settles the format first, then takes each part through small typed readers that look up a key
 * and check its kind. Those readers end in one refusal function, so a value of the wrong kind
 * abandons the whole bill and no partly filled one is returned. Both directions spell the keys out
 * separately, so a key renamed on one side must be renamed on the other.
 */
#include "domain/sale/HeldBill.h"

#include "domain/json/JsonText.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <exception>
#include <utility>
#include <vector>

namespace kalvory::sale {

namespace {

namespace bj = boost::json;

// Being noreturn, it lets the readers below end on a refusal without a return value after it.
[[noreturn]] void refuse(const std::string& why) { throw HeldBillFormatError(why); }

// Null means the key is absent; a key holding JSON null still gives a pointer, so callers test for
// both. The pointer reaches into the object and is good only while that object lives unchanged.
const bj::value* field(const bj::object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

// Takes all three numeric kinds, since an amount written as 250 parses as an integer and 250.5 as
// a double. An absent key or a null falls through to the refusal, so every number read here is
// required.
double number(const bj::object& o, std::string_view key) {
    const bj::value* v = field(o, key);
    if (v && v->is_double()) {
        return v->get_double();
    }
    if (v && v->is_int64()) {
        return static_cast<double>(v->get_int64());
    }
    if (v && v->is_uint64()) {
        return static_cast<double>(v->get_uint64());
    }
    refuse("\"" + std::string(key) + "\" is not a number");
}

// Absent and null both mean none. A number held as a double, such as 5.0, is refused rather than
// rounded, because these values are ids.
std::optional<std::int64_t> optionalInteger(const bj::object& o, std::string_view key) {
    const bj::value* v = field(o, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_int64()) {
        refuse("\"" + std::string(key) + "\" is not a whole number");
    }
    return v->get_int64();
}

std::optional<std::string> optionalText(const bj::object& o, std::string_view key) {
    const bj::value* v = field(o, key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        refuse("\"" + std::string(key) + "\" is not a text");
    }
    return std::string(v->get_string());
}

// Folds absent, null and empty into the empty string; use optionalText where none must stay
// distinct from empty.
std::string text(const bj::object& o, std::string_view key) { return optionalText(o, key).value_or(std::string()); }

const bj::object* optionalObject(const bj::object& o, std::string_view key) {
    const bj::value* v = field(o, key);
    if (!v || v->is_null()) {
        return nullptr;
    }
    if (!v->is_object()) {
        refuse("\"" + std::string(key) + "\" is not an object");
    }
    return &v->get_object();
}

// Unlike the optional readers, it refuses an absent or null key; an empty list passes.
const bj::array& list(const bj::object& o, std::string_view key) {
    const bj::value* v = field(o, key);
    if (!v || !v->is_array()) {
        refuse("\"" + std::string(key) + "\" is not a list");
    }
    return v->get_array();
}

const bj::object& asObject(const bj::value& v, const char* what) {
    if (!v.is_object()) {
        refuse(std::string(what) + " is not an object");
    }
    return v.get_object();
}

CartProduct lineFromJson(const bj::object& o, const ProductById& catalogue) {
    CartProduct line;
    line.cartLineId = text(o, "cartLineId");
    if (line.cartLineId.empty()) {
        refuse("a line has no \"cartLineId\"");
    }
    const bj::object* item = optionalObject(o, "item");
    if (!item) {
        refuse("line " + line.cartLineId + " has no product");
    }
    std::shared_ptr<const Product> product;
    // Testing the function itself lets a caller pass an empty ProductById, which would throw if
    // called; the line then uses its own copy.
    if (const auto id = optionalInteger(*item, "id"); id && catalogue) {
        product = catalogue(*id);
    }
    if (!product) {
        try {
            product = std::make_shared<const Product>(Product::fromJson(*item));
        } catch (const std::exception& e) {
            // Rewraps whatever the product reader threw, so callers meet one exception type and
            // the message tells which line failed.
            refuse("the product of line " + line.cartLineId + " cannot be read (" + e.what() + ")");
        }
    }
    line.item = std::move(product);
    line.batchId = optionalInteger(o, "batchId");
    line.batchName = optionalText(o, "batchName");
    line.unitId = optionalInteger(o, "unitId");
    line.priceSlabId = optionalInteger(o, "priceSlabId");
    line.quantity = number(o, "quantity");
    line.price = number(o, "price");
    line.priceInc = number(o, "priceInc");
    line.discountPercent = number(o, "discountPercent");
    line.discountAmount = number(o, "discountAmount");
    line.grossValue = number(o, "grossValue");
    line.taxableValue = number(o, "taxableValue");
    line.taxAmount = number(o, "taxAmount");
    line.total = number(o, "total");
    return line;
}

PdcCollection chequeFromJson(const bj::object& o) {
    PdcCollection pdc;
    if (const auto date = optionalText(o, "pdcDate")) {
        // A cheque without a date is accepted, but a date that is present and unreadable refuses
        // the bill instead of being dropped.
        pdc.pdcDate = LocalDateTime::tryParseIso(*date);
        if (!pdc.pdcDate) {
            refuse("the cheque date \"" + *date + "\" is not a date");
        }
    }
    pdc.amount = number(o, "amount");
    pdc.bankName = text(o, "bankName");
    pdc.chequeNo = text(o, "chequeNo");
    return pdc;
}

} // namespace

std::optional<std::string> HeldBill::label() const {
    // The pointer list sets the precedence, with null standing for an absent party name. A
    // customer name of only blanks is passed over: "  " with party "Corner Stores" gives "Corner
    // Stores". The chosen name is returned untrimmed.
    for (const std::string* name : {&customerName, creditPartyName ? &*creditPartyName : nullptr}) {
        if (name && name->find_first_not_of(" \t\r\n") != std::string::npos) {
            return *name;
        }
    }
    return std::nullopt;
}

bj::object cartToJson(const Cart& cart) {
    bj::array lines;
    for (const CartProduct& line : cart.lines()) {
        lines.push_back(line.toJson());
    }
    bj::object o;
    o["lines"] = std::move(lines);
    o["billDiscount"] = cart.billDiscount();
    o["billDiscountPercent"] = cart.billDiscountPercent();
    o["roundOff"] = cart.roundOff();
    return o;
}

// All lines are read before the cart is touched, and restore receives them together with the
// discounts and round-off as stored.
Cart cartFromJson(const bj::object& json, const ProductById& catalogue) {
    std::vector<CartProduct> lines;
    for (const bj::value& line : list(json, "lines")) {
        lines.push_back(lineFromJson(asObject(line, "a line"), catalogue));
    }
    Cart cart;
    cart.restore(std::move(lines), number(json, "billDiscount"), number(json, "billDiscountPercent"),
                 number(json, "roundOff"));
    return cart;
}

std::string heldBillToJsonText(const HeldBill& bill) {
    bj::object o;
    o["format"] = HeldBill::kFormat;
    o["cart"] = cartToJson(bill.cart);
    o["customerName"] = bill.customerName;
    o["customerPhone"] = bill.customerPhone;
    // The party's name is written only along with an id; without an id the whole party becomes
    // null.
    if (bill.creditPartyId) {
        bj::object party;
        party["id"] = *bill.creditPartyId;
        party["name"] = bill.creditPartyName ? bj::value(*bill.creditPartyName) : bj::value(nullptr);
        o["creditParty"] = std::move(party);
    } else {
        o["creditParty"] = nullptr;
    }
    bj::array payments;
    for (const auto& [modeId, amount] : bill.payments) {
        bj::object payment;
        payment["modeId"] = modeId;
        payment["amount"] = amount;
        payments.push_back(std::move(payment));
    }
    o["payments"] = std::move(payments);
    // Both branches are made JSON values because the conditional needs one common type.
    o["cheque"] = bill.cheque ? bj::value(bill.cheque->toJson()) : bj::value(nullptr);
    return writeJson(o);
}

HeldBill heldBillFromJsonText(std::string_view source, const ProductById& catalogue) {
    // Must outlive the reading below: the objects and lists taken from it are references into this
    // value, not copies.
    bj::value parsed;
    try {
        parsed = parseJson(source);
    } catch (const std::exception&) {
        refuse("it is not JSON text");
    }
    const bj::object& o = asObject(parsed, "the bill");
    const bj::value* format = field(o, "format");
    if (!format || !format->is_int64()) {
        refuse("it carries no format number");
    }
    // Checked before any other key, so a bill of format 2 is refused by its number and not by
    // whichever field happens to differ.
    if (format->get_int64() != HeldBill::kFormat) {
        refuse("it was held in format " + std::to_string(format->get_int64()) + ", and this version reads format " +
               std::to_string(HeldBill::kFormat) + " only");
    }
    const bj::object* cart = optionalObject(o, "cart");
    if (!cart) {
        refuse("it holds no cart");
    }
    HeldBill bill;
    bill.cart = cartFromJson(*cart, catalogue);
    bill.customerName = text(o, "customerName");
    bill.customerPhone = text(o, "customerPhone");
    if (const bj::object* party = optionalObject(o, "creditParty")) {
        bill.creditPartyId = optionalInteger(*party, "id");
        bill.creditPartyName = optionalText(*party, "name");
    }
    // The list must be present even when nothing was paid, as the writer puts an empty one.
    // Entries are appended in their written order.
    for (const bj::value& entry : list(o, "payments")) {
        const bj::object& payment = asObject(entry, "a payment");
        const auto modeId = optionalInteger(payment, "modeId");
        if (!modeId) {
            refuse("a payment has no \"modeId\"");
        }
        bill.payments.emplace_back(*modeId, number(payment, "amount"));
    }
    if (const bj::object* cheque = optionalObject(o, "cheque")) {
        bill.cheque = chequeFromJson(*cheque);
    }
    return bill;
}

} // namespace kalvory::sale
