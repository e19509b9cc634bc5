/*
 * Translates between rows of the offline sales tables and the records and cart lines used in
 * memory. The column lists and the insert text fix an order, and the build and bind functions rely
 * on it by position, so each pair has to change together. On reading, a row passes through a
 * reader that checks the type SQLite reports before taking the value; a mismatch throws a
 * DatabaseError instead of being silently converted. Nothing here steps or executes a statement:
 * the caller does that and supplies the sale id used in messages about lines and payments.
 */
#include "storage/OfflineSaleRows.h"

#include "domain/records/CartProduct.h"
#include "domain/sale/CartPricing.h"
#include "storage/DatabaseError.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <string>

namespace kalvory {

// buildSale reads these by zero-based position, from id at 0 to upload_sent_at at 19. A column put
// in the middle shifts every index after it.
const char* const OfflineSaleRows::kSaleColumns =
    "id, invoice_number, document_type, order_number, customer_name, customer_phone, credit_party_id, "
    "credit_party_name, bill_discount_amount, bill_discount_percent, round_off, grand_total, pdc_date, "
    "pdc_amount, pdc_bank_name, pdc_cheque_no, created_at, sync_status, sale_status, upload_sent_at";

// The order buildItem expects, from cart_line_id at 0 to cess_percent at 20. The two barcode
// columns are written by kInsertItem but not read back here.
const char* const OfflineSaleRows::kItemColumns =
    "cart_line_id, product_id, item_code, item_name, rack_name, batch_id, batch_name, unit_id, price_slab_id, "
    "quantity, price, price_inc, discount_percent, discount_amount, gross_value, taxable_value, tax_amount, total, "
    "hsn_code, gst_percent, cess_percent";

const char* const OfflineSaleRows::kPaymentColumns = "payment_mode_id, amount";

// Has 24 columns and 24 placeholders, which bindItem fills by one-based number. The order is not
// that of kItemColumns: hsn_code is parameter 8 here but position 18 when read.
const char* const OfflineSaleRows::kInsertItem =
    "INSERT INTO offline_sale_items (sale_id, cart_line_id, product_id, item_code, barcode, internal_barcode, "
    "item_name, hsn_code, rack_name, batch_id, batch_name, unit_id, price_slab_id, quantity, price, price_inc, "
    "discount_percent, discount_amount, gross_value, taxable_value, tax_amount, total, gst_percent, cess_percent) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

namespace {

// Words for the type SQLite reports, used in messages. The default branch stands for NULL, the one
// storage class not listed.
const char* kindName(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real";
    case SQLITE_TEXT:
        return "a text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "NULL";
    }
}

// Reads the columns of one row, naming the sale and the column in every complaint.
class RowReader {
public:
    // Keeps a reference to the statement and the bare table name pointer, so it must not outlive
    // either; the callers make one per row and pass a literal.
    RowReader(const SQLite::Statement& row, const char* table, std::int64_t saleId)
        : m_row(row), m_table(table), m_saleId(saleId) {}

    // Asks for the stored type first because SQLite would turn a number into text without
    // complaint. NULL becomes none; fail does not return, so the default branch needs no value.
    std::optional<std::string> optText(int index) const {
        const SQLite::Column c = m_row.getColumn(index);
        switch (c.getType()) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_TEXT:
            return c.getString();
        default:
            fail(c, "a text");
        }
    }

    // The required form of optText: NULL is refused too, and the column is fetched again so that
    // the message can name it.
    std::string text(int index) const {
        auto value = optText(index);
        if (!value) {
            fail(m_row.getColumn(index), "a text");
        }
        return std::move(*value);
    }

    // Strict on purpose of type: a real such as 5.0 is refused here, while optTruncated accepts
    // it.
    std::optional<std::int64_t> optInteger(int index) const {
        const SQLite::Column c = m_row.getColumn(index);
        switch (c.getType()) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            return c.getInt64();
        default:
            fail(c, "an integer");
        }
    }

    std::int64_t integer(int index) const {
        const auto value = optInteger(index);
        if (!value) {
            fail(m_row.getColumn(index), "an integer");
        }
        return *value;
    }

    // A REAL column may hand back an integer (a whole value written by another tool): both are numbers.
    std::optional<double> optReal(int index) const {
        const SQLite::Column c = m_row.getColumn(index);
        switch (c.getType()) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_FLOAT:
            return c.getDouble();
        case SQLITE_INTEGER:
            return static_cast<double>(c.getInt64());
        default:
            fail(c, "a number");
        }
    }

    // An integer column that may hold a real, which is truncated.
    std::optional<std::int64_t> optTruncated(int index) const {
        const SQLite::Column c = m_row.getColumn(index);
        switch (c.getType()) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            return c.getInt64();
        case SQLITE_FLOAT: {
            const double value = c.getDouble();
            // Converting a double outside the 64-bit range is undefined behaviour in C++, so the
            // bounds sit just inside the limit of about 9.22e18. Written as a negated range so
            // that NaN fails as well. Within it the fraction is dropped toward zero: 12.9 gives 12
            // and -12.9 gives -12.
            if (!(value > -9.2e18 && value < 9.2e18)) {
                fail(c, "an integer in range");
            }
            return static_cast<std::int64_t>(value);
        }
        default:
            fail(c, "a number");
        }
    }

    // For a text in the total of sale 7 the message reads: Stored sale 7 could not be read:
    // offline_sales.grand_total holds a text where a number belongs.
    [[noreturn]] void fail(const SQLite::Column& c, const char* wanted) const {
        throw DatabaseError(std::string("Stored sale ") + std::to_string(m_saleId) + " could not be read: " + m_table +
                            "." + c.getName() + " holds " + kindName(c.getType()) + " where " + wanted + " belongs");
    }

    // For a column whose type is right but whose text does not parse; the message quotes the text.
    [[noreturn]] void failDate(const SQLite::Column& c, const std::string& value) const {
        throw DatabaseError(std::string("Stored sale ") + std::to_string(m_saleId) + " could not be read: " + m_table +
                            "." + c.getName() + " \"" + value + "\" is not a date-time");
    }

private:
    const SQLite::Statement& m_row;
    const char* m_table;
    std::int64_t m_saleId;
};

// Binding without a value sets NULL explicitly. SQLite keeps bindings across a reset, so skipping
// the call could leave the previous line's value in a reused statement.
void bindText(SQLite::Statement& s, int index, const std::optional<std::string>& value) {
    if (value) {
        s.bind(index, *value);
    } else {
        s.bind(index);
    }
}

void bindInteger(SQLite::Statement& s, int index, const std::optional<std::int64_t>& value) {
    if (value) {
        s.bind(index, static_cast<std::int64_t>(*value));
    } else {
        s.bind(index);
    }
}

} // namespace

OfflineSaleRecord OfflineSaleRows::buildSale(const SQLite::Statement& row) {
    // The id comes first so that every later complaint can name the sale.
    const SQLite::Column idColumn = row.getColumn(0);
    if (idColumn.getType() != SQLITE_INTEGER) {
        // No usable id exists yet, so the message names sale 0.
        RowReader(row, "offline_sales", 0).fail(idColumn, "an integer");
    }
    OfflineSaleRecord sale;
    sale.id = idColumn.getInt64();
    const RowReader r(row, "offline_sales", sale.id);

    sale.invoice_number = r.optText(1);
    // A row without a document type is taken as an invoice.
    sale.document_type = r.optText(2).value_or(OfflineSaleRecord::kInvoice);
    sale.order_number = r.optTruncated(3);
    sale.customer_name = r.optText(4);
    sale.customer_phone = r.optText(5);
    sale.credit_party_id = r.optInteger(6);
    sale.credit_party_name = r.optText(7);
    // From here a NULL amount counts as 0, whereas pdc_amount below stays none, so that no cheque
    // amount and an amount of 0 remain different.
    sale.bill_discount_amount = r.optReal(8).value_or(0.0);
    sale.bill_discount_percent = r.optReal(9).value_or(0.0);
    sale.round_off = r.optReal(10).value_or(0.0);
    sale.grand_total = r.optReal(11).value_or(0.0);
    if (const auto pdcDate = r.optText(12)) {
        sale.pdc_date = LocalDateTime::tryParseIso(*pdcDate); // a cheque date that does not read is no date
    }
    sale.pdc_amount = r.optReal(13);
    sale.pdc_bank_name = r.optText(14);
    sale.pdc_cheque_no = r.optText(15);
    // The creation time is required: NULL fails in text, and unreadable text fails below. Either
    // one refuses the whole sale.
    const std::string created = r.text(16);
    const auto createdAt = LocalDateTime::tryParseIso(created);
    if (!createdAt) {
        r.failDate(row.getColumn(16), created);
    }
    sale.created_at = *createdAt;
    sale.sync_status = r.optInteger(17).value_or(0);
    sale.sale_status = r.optInteger(18).value_or(0);
    // NULL means no upload is recorded as sent. Text that does not parse throws, unlike the cheque
    // date, because dropping it would make a sale that may already be at the server look unsent.
    if (const auto sent = r.optText(19)) {
        sale.upload_sent_at = LocalDateTime::tryParseIso(*sent);
        if (!sale.upload_sent_at) {
            r.failDate(row.getColumn(19), *sent);
        }
    }
    return sale;
}

// The item columns do not include the sale's id, so it is passed in, and it serves just to name
// the sale in messages.
OfflineSaleItemRecord OfflineSaleRows::buildItem(const SQLite::Statement& row, std::int64_t saleId) {
    const RowReader r(row, "offline_sale_items", saleId);
    OfflineSaleItemRecord item;
    // The one required column of a line; bindItem refuses to store a line where it is empty.
    item.cart_line_id = r.text(0);
    item.product_id = r.optInteger(1);
    item.item_code = r.optText(2);
    item.item_name = r.optText(3);
    item.rack_name = r.optText(4);
    item.batch_id = r.optInteger(5);
    item.batch_name = r.optText(6);
    item.unit_id = r.optInteger(7);
    item.price_slab_id = r.optInteger(8);
    item.quantity = r.optReal(9).value_or(0.0);
    item.price = r.optReal(10).value_or(0.0);
    item.price_inc = r.optReal(11).value_or(0.0);
    item.discount_percent = r.optReal(12).value_or(0.0);
    item.discount_amount = r.optReal(13).value_or(0.0);
    item.gross_value = r.optReal(14).value_or(0.0);
    item.taxable_value = r.optReal(15).value_or(0.0);
    item.tax_amount = r.optReal(16).value_or(0.0);
    item.total = r.optReal(17).value_or(0.0);
    item.hsn_code = r.optText(18);
    // The rates keep NULL as none, so a line with no known rate stays distinct from one taxed at 0
    // percent.
    item.gst_percent = r.optReal(19);
    item.cess_percent = r.optReal(20);
    return item;
}

OfflineSalePaymentRecord OfflineSaleRows::buildPayment(const SQLite::Statement& row, std::int64_t saleId) {
    const RowReader r(row, "offline_sale_payments", saleId);
    // A payment must name its mode, while a missing amount reads as 0.
    return {r.integer(0), r.optReal(1).value_or(0.0)};
}

// Fills all 24 parameters of kInsertItem and leaves running it to the caller. Every parameter is
// bound on each call, so one statement can serve several lines.
void OfflineSaleRows::bindItem(SQLite::Statement& insert, std::int64_t saleId, const CartProduct& line,
                               const LocalDateTime& at) {
    if (line.cartLineId.empty()) {
        throw DatabaseError(std::string("A cart line without cartLineId cannot be stored"));
    }
    // A line may have no product: its product columns are then stored as NULL, while its quantity,
    // prices and totals are still written from the line itself.
    const Product* product = line.item.get();
    std::optional<std::string> rackName;
    // Just the first rack's name is stored. No product, no rack list, an empty list or an unset
    // first rack all give NULL.
    if (product && product->stock_item_racks && !product->stock_item_racks->empty()) {
        const auto& firstRack = product->stock_item_racks->front().rack;
        if (firstRack) {
            rackName = firstRack->name;
        }
    }

    insert.bind(1, static_cast<std::int64_t>(saleId));
    insert.bind(2, line.cartLineId);
    bindInteger(insert, 3, product ? product->id : std::nullopt);
    bindText(insert, 4, product ? product->item_code : std::nullopt);
    bindText(insert, 5, product ? product->barcode : std::nullopt);
    bindText(insert, 6, product ? product->internal_barcode : std::nullopt);
    bindText(insert, 7, product ? product->name : std::nullopt);
    bindText(insert, 8, product ? product->hsn_code : std::nullopt);
    bindText(insert, 9, rackName);
    bindInteger(insert, 10, line.batchId);
    bindText(insert, 11, line.batchName);
    bindInteger(insert, 12, line.unitId);
    bindInteger(insert, 13, line.priceSlabId);
    insert.bind(14, line.quantity);
    insert.bind(15, line.price);
    insert.bind(16, line.priceInc);
    insert.bind(17, line.discountPercent);
    insert.bind(18, line.discountAmount);
    insert.bind(19, line.grossValue);
    insert.bind(20, line.taxableValue);
    insert.bind(21, line.taxAmount);
    insert.bind(22, line.total);
    // The rates are worked out for the moment passed in and stored with the line. When there are
    // none, both columns become NULL together, which buildItem reads back as none.
    const std::optional<sale::TaxRates> rates = sale::appliedTaxRates(line, at);
    if (rates) {
        insert.bind(23, rates->gst);
        insert.bind(24, rates->cess);
    } else {
        insert.bind(23);
        insert.bind(24);
    }
}

// Looser than RowReader: the type is not checked, so a stored number 5 comes back as the text "5".
std::optional<std::string> OfflineSaleRows::optionalText(const SQLite::Column& column) {
    return column.isNull() ? std::nullopt : std::optional<std::string>(column.getString());
}

// Gives none both for NULL and for text that is not a date-time, so a caller that must tell the
// two apart has to look at the column itself.
std::optional<LocalDateTime> OfflineSaleRows::optionalTime(const SQLite::Column& column) {
    return column.isNull() ? std::nullopt : LocalDateTime::tryParseIso(column.getString());
}

} // namespace kalvory
