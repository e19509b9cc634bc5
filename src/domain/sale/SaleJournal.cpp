/*
 * Turns a stored sale into a journal entry, and converts the sale record, payments and tax rows to
 * JSON text and back. journalEntryOf copies the bill's figures, takes the tax rows from the
 * receipt's own calculation and embeds the full record as text. The readers go through small typed
 * helpers: a missing or null key gives an empty optional, zero or an empty list, while a value of
 * the wrong kind throws. Writers and readers share nothing but the key names, so a key renamed on
 * one side alone would quietly read back as missing.
 */
#include "domain/sale/SaleJournal.h"

#include "domain/NumberFormat.h"
#include "domain/json/JsonText.h"
#include "domain/receipt/ReceiptFromSale.h"
#include "domain/receipt/TaxSummary.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <stdexcept>

namespace kalvory {

namespace {

namespace js = boost::json;

// An amount as the receipt prints it: to the paisa, rounded the receipt's way.
double asPrinted(double amount) { return std::stod(NumberFormat::fixed2(amount)); }

// ---- writing ---------------------------------------------------------------------------------

js::value opt(const std::optional<std::string>& v) { return v ? js::value(js::string(*v)) : js::value(nullptr); }
// An empty optional is written as an explicit null, not left out. member() treats null and a
// missing key alike, so either comes back as an empty optional.
js::value opt(const std::optional<std::int64_t>& v) { return v ? js::value(*v) : js::value(nullptr); }
js::value opt(const std::optional<double>& v) { return v ? js::value(*v) : js::value(nullptr); }
// Times are stored as ISO text, which optTime() parses again.
js::value opt(const std::optional<LocalDateTime>& v) {
    return v ? js::value(js::string(v->toIsoText())) : js::value(nullptr);
}

// Each key here has its counterpart in the item loop of saleRecordFromJson. A new field has to be
// added in both places, or it is lost on the way back without an error.
js::object itemJson(const OfflineSaleItemRecord& i) {
    js::object o;
    o["cart_line_id"] = i.cart_line_id;
    o["product_id"] = opt(i.product_id);
    o["item_code"] = opt(i.item_code);
    o["item_name"] = opt(i.item_name);
    o["rack_name"] = opt(i.rack_name);
    o["batch_id"] = opt(i.batch_id);
    o["batch_name"] = opt(i.batch_name);
    o["unit_id"] = opt(i.unit_id);
    o["price_slab_id"] = opt(i.price_slab_id);
    o["quantity"] = i.quantity;
    o["price"] = i.price;
    o["price_inc"] = i.price_inc;
    o["discount_percent"] = i.discount_percent;
    o["discount_amount"] = i.discount_amount;
    o["gross_value"] = i.gross_value;
    o["taxable_value"] = i.taxable_value;
    o["tax_amount"] = i.tax_amount;
    o["total"] = i.total;
    o["hsn_code"] = opt(i.hsn_code);
    o["gst_percent"] = opt(i.gst_percent);
    o["cess_percent"] = opt(i.cess_percent);
    return o;
}

// ---- reading ---------------------------------------------------------------------------------

[[noreturn]] void wrongKind(std::string_view key, const char* expected) {
    // For the key "quantity" and the expectation "a number" the text reads: journal record:
    // "quantity" is not a number.
    throw std::runtime_error("journal record: \"" + std::string(key) + "\" is not " + expected);
}

// The result points into `o`, so it is valid only while that object lives unchanged. Null stands
// for both a missing key and a JSON null, which is why the helpers below need a single test for
// "no value".
const js::value* member(const js::object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() || it->value().is_null() ? nullptr : &it->value();
}

// Boost.JSON keeps three kinds of number: text such as 118 parses as an integer and 118.5 as a
// double. All three are accepted, so an amount without decimals is not refused. A missing value
// counts as 0; use optNumber() where absent and 0 must stay distinct.
double number(const js::object& o, std::string_view key) {
    const js::value* v = member(o, key);
    if (!v) {
        return 0;
    }
    if (v->is_double()) {
        return v->get_double();
    }
    if (v->is_int64()) {
        return double(v->get_int64());
    }
    if (v->is_uint64()) {
        return double(v->get_uint64());
    }
    wrongKind(key, "a number");
}

std::optional<double> optNumber(const js::object& o, std::string_view key) {
    return member(o, key) ? std::optional<double>(number(o, key)) : std::nullopt;
}

// Stricter than number(): a double is refused even when it is whole, and so is an unsigned value
// beyond the signed 64-bit range, so an id is never rounded or wrapped.
std::optional<std::int64_t> optInteger(const js::object& o, std::string_view key) {
    const js::value* v = member(o, key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_int64()) {
        wrongKind(key, "an integer");
    }
    return v->get_int64();
}

// For fields that are not optional in the record: a missing one becomes 0 and can't be told from a
// stored 0.
std::int64_t integer(const js::object& o, std::string_view key) { return optInteger(o, key).value_or(0); }

std::optional<std::string> optText(const js::object& o, std::string_view key) {
    const js::value* v = member(o, key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        wrongKind(key, "a text");
    }
    return std::string(v->get_string());
}

std::optional<LocalDateTime> optTime(const js::object& o, std::string_view key) {
    const std::optional<std::string> text = optText(o, key);
    return text ? std::optional<LocalDateTime>(LocalDateTime::parseIso(*text)) : std::nullopt;
}

const js::array& list(const js::object& o, std::string_view key) {
    static const js::array empty;
    const js::value* v = member(o, key);
    if (!v) {
        return empty;
    }
    if (!v->is_array()) {
        wrongKind(key, "a list");
    }
    return v->get_array();
}

// `what` only names the place in the error text, such as "items[]"; it is not looked up as a key.
// The reference returned points into `v`.
const js::object& object(const js::value& v, std::string_view what) {
    if (!v.is_object()) {
        wrongKind(what, "an object");
    }
    return v.get_object();
}

// The returned value owns the whole tree. Callers keep it in a local for as long as they read,
// since object(), list() and member() hand out references and pointers into it.
js::value parsed(std::string_view text) { return parseJson(text); }

} // namespace

// The cheque counts as paid together with the payments. A total of 1000 with a cheque of 400 and a
// payment of 350.50 leaves 249.50 owed. Overpaying gives a negative difference, which the
// threshold below turns into 0.
double JournalEntry::creditAmount() const {
    if (!creditPartyId) {
        return 0;
    }
    double paid = cheque;
    for (const JournalPayment& p : payments) {
        paid += p.amount;
    }
    // Below half a paisa is no debt (the payment dialog's own tolerance is a tenth of a paisa).
    const double owed = grandTotal - paid;
    return owed >= 0.005 ? asPrinted(owed) : 0.0;
}

// uploadedAt and deletedAt are left empty here. The taxes are rounded to the paisa one by one,
// while the total, discount, cheque and payments are copied as stored.
JournalEntry journalEntryOf(const OfflineSaleRecord& sale) {
    JournalEntry e;
    e.saleId = sale.id;
    e.kind = sale.document_type;
    // The invoice number wins when both are present; an order number is turned into text because
    // the entry has one text field for either. With neither, the entry has no number.
    if (sale.invoice_number) {
        e.number = sale.invoice_number;
    } else if (sale.order_number) {
        e.number = std::to_string(*sale.order_number);
    }
    e.createdAt = sale.created_at;
    e.customerName = sale.customer_name;
    e.creditPartyId = sale.credit_party_id;
    e.creditPartyName = sale.credit_party_name;
    e.cancelled = sale.isCancelled();
    e.grandTotal = sale.grand_total;
    e.billDiscount = sale.bill_discount_amount;
    e.cheque = sale.pdc_amount.value_or(0);
    for (const OfflineSalePaymentRecord& p : sale.payments) {
        e.payments.push_back({p.payment_mode_id, p.amount});
    }
    // Rounding the halves and the whole separately can give different sums. A GST of 0.246 has
    // halves of 0.123, printed as 0.12 each and 0.24 together, while the whole prints as 0.25. So
    // igst is worked out from row.gst and not by adding the halves.
    for (const TaxRow& row : taxRows(toReceiptSale(sale))) {
        // The receipt prints central and state tax as half the GST each, each rounded on its own.
        const double half = asPrinted(row.gst / 2.0);
        // A buyer of another state is billed the whole GST as one amount, rounded once.
        e.taxes.push_back(
            {row.rate, row.combined, asPrinted(row.taxable), half, half, asPrinted(row.cess), asPrinted(row.gst)});
    }
    // The record keeps the unrounded sale, including the item lines, which the entry's own fields
    // do not hold.
    e.record = saleRecordToJson(sale);
    return e;
}

std::string saleRecordToJson(const OfflineSaleRecord& s) {
    js::object o;
    o["id"] = s.id;
    o["invoice_number"] = opt(s.invoice_number);
    o["document_type"] = s.document_type;
    o["order_number"] = opt(s.order_number);
    o["customer_name"] = opt(s.customer_name);
    o["customer_phone"] = opt(s.customer_phone);
    o["credit_party_id"] = opt(s.credit_party_id);
    o["credit_party_name"] = opt(s.credit_party_name);
    o["bill_discount_amount"] = s.bill_discount_amount;
    o["bill_discount_percent"] = s.bill_discount_percent;
    o["round_off"] = s.round_off;
    o["grand_total"] = s.grand_total;
    o["pdc_date"] = opt(s.pdc_date);
    o["pdc_amount"] = opt(s.pdc_amount);
    o["pdc_bank_name"] = opt(s.pdc_bank_name);
    o["pdc_cheque_no"] = opt(s.pdc_cheque_no);
    // Written without opt(), as it is the one field the reader insists on.
    o["created_at"] = s.created_at.toIsoText();
    o["sync_status"] = s.sync_status;
    o["sale_status"] = s.sale_status;
    o["upload_sent_at"] = opt(s.upload_sent_at);
    js::array items;
    for (const OfflineSaleItemRecord& item : s.items) {
        items.push_back(itemJson(item));
    }
    o["items"] = std::move(items);
    js::array payments;
    for (const OfflineSalePaymentRecord& p : s.payments) {
        // The keys differ from those of journalPaymentsToJson, which writes "mode" where this
        // writes "payment_mode_id". Fed to the other reader, the text would not fail: the mode
        // would read as 0.
        payments.push_back(js::object{{"payment_mode_id", p.payment_mode_id}, {"amount", p.amount}});
    }
    o["payments"] = std::move(payments);
    return writeJson(o);
}

// Lenient about missing keys and strict about kinds. Apart from created_at, an absent field falls
// back to empty, 0 or the default given here, so a record lacking newer keys still loads.
OfflineSaleRecord saleRecordFromJson(std::string_view text) {
    const js::value doc = parsed(text);
    const js::object& o = object(doc, "record");
    OfflineSaleRecord s;
    s.id = integer(o, "id");
    s.invoice_number = optText(o, "invoice_number");
    // A record without a document type is taken as an invoice.
    s.document_type = optText(o, "document_type").value_or(OfflineSaleRecord::kInvoice);
    s.order_number = optInteger(o, "order_number");
    s.customer_name = optText(o, "customer_name");
    s.customer_phone = optText(o, "customer_phone");
    s.credit_party_id = optInteger(o, "credit_party_id");
    s.credit_party_name = optText(o, "credit_party_name");
    s.bill_discount_amount = number(o, "bill_discount_amount");
    s.bill_discount_percent = number(o, "bill_discount_percent");
    s.round_off = number(o, "round_off");
    s.grand_total = number(o, "grand_total");
    s.pdc_date = optTime(o, "pdc_date");
    s.pdc_amount = optNumber(o, "pdc_amount");
    s.pdc_bank_name = optText(o, "pdc_bank_name");
    s.pdc_cheque_no = optText(o, "pdc_cheque_no");
    const std::optional<LocalDateTime> created = optTime(o, "created_at");
    // A sale without a creation time has no sensible default, so a missing or null value is
    // refused with the same error as one of the wrong kind.
    if (!created) {
        wrongKind("created_at", "a time");
    }
    s.created_at = *created;
    s.sync_status = integer(o, "sync_status");
    s.sale_status = integer(o, "sale_status");
    s.upload_sent_at = optTime(o, "upload_sent_at");
    for (const js::value& v : list(o, "items")) {
        const js::object& i = object(v, "items[]");
        OfflineSaleItemRecord item;
        item.cart_line_id = optText(i, "cart_line_id").value_or(std::string());
        item.product_id = optInteger(i, "product_id");
        item.item_code = optText(i, "item_code");
        item.item_name = optText(i, "item_name");
        item.rack_name = optText(i, "rack_name");
        item.batch_id = optInteger(i, "batch_id");
        item.batch_name = optText(i, "batch_name");
        item.unit_id = optInteger(i, "unit_id");
        item.price_slab_id = optInteger(i, "price_slab_id");
        item.quantity = number(i, "quantity");
        item.price = number(i, "price");
        item.price_inc = number(i, "price_inc");
        item.discount_percent = number(i, "discount_percent");
        item.discount_amount = number(i, "discount_amount");
        item.gross_value = number(i, "gross_value");
        item.taxable_value = number(i, "taxable_value");
        item.tax_amount = number(i, "tax_amount");
        item.total = number(i, "total");
        item.hsn_code = optText(i, "hsn_code");
        item.gst_percent = optNumber(i, "gst_percent");
        item.cess_percent = optNumber(i, "cess_percent");
        s.items.push_back(std::move(item));
    }
    for (const js::value& v : list(o, "payments")) {
        const js::object& p = object(v, "payments[]");
        s.payments.push_back({integer(p, "payment_mode_id"), number(p, "amount")});
    }
    return s;
}

std::string journalPaymentsToJson(const std::vector<JournalPayment>& payments) {
    js::array out;
    for (const JournalPayment& p : payments) {
        out.push_back(js::object{{"mode", p.modeId}, {"amount", p.amount}});
    }
    return writeJson(out);
}

// The list is the top level of the text here, so list() does not apply: a bare null is refused,
// whereas a null "payments" inside a sale record reads as no payments. An empty list gives an
// empty vector.
std::vector<JournalPayment> journalPaymentsFromJson(std::string_view text) {
    const js::value doc = parsed(text);
    if (!doc.is_array()) {
        wrongKind("payments", "a list");
    }
    std::vector<JournalPayment> out;
    for (const js::value& v : doc.get_array()) {
        const js::object& p = object(v, "payments[]");
        out.push_back({integer(p, "mode"), number(p, "amount")});
    }
    return out;
}

// Both forms of the GST are written, the two halves and the whole, so the reader need not derive
// one from the other.
std::string journalTaxesToJson(const std::vector<JournalTax>& taxes) {
    js::array out;
    for (const JournalTax& t : taxes) {
        out.push_back(js::object{{"rate", t.rate},
                                 {"combined", t.combined},
                                 {"taxable", t.taxable},
                                 {"cgst", t.cgst},
                                 {"sgst", t.sgst},
                                 {"cess", t.cess},
                                 {"igst", t.igst}});
    }
    return writeJson(out);
}

std::vector<JournalTax> journalTaxesFromJson(std::string_view text) {
    const js::value doc = parsed(text);
    if (!doc.is_array()) {
        wrongKind("taxes", "a list");
    }
    std::vector<JournalTax> out;
    for (const js::value& v : doc.get_array()) {
        const js::object& t = object(v, "taxes[]");
        // There is no helper for booleans, so the kind is checked by hand. Missing or null means
        // false.
        const js::value* combined = member(t, "combined");
        if (combined && !combined->is_bool()) {
            wrongKind("combined", "true or false");
        }
        // The values are matched to JournalTax by position, so reordering its fields would swap
        // amounts silently. igst is left out and set next: without the key, halves of 4.50 and
        // 4.50 give 9.00, rounded again to clear any floating-point residue of the sum.
        JournalTax tax{number(t, "rate"),    combined && combined->get_bool(),
                       number(t, "taxable"), number(t, "cgst"),
                       number(t, "sgst"),    number(t, "cess")};
        // Entries written before the whole GST was kept: the two halves are the nearest figure
        // (a paisa off at most, and only for a buyer of another state).
        tax.igst = member(t, "igst") ? number(t, "igst") : asPrinted(tax.cgst + tax.sgst);
        out.push_back(tax);
    }
    return out;
}

} // namespace kalvory
