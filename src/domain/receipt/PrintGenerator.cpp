/*
 * Builds the ESC/POS bytes of one sale's receipt from the heading down to the cut. The generate
 * method drives it: each section is rendered by one EscPosBuilder into a block of bytes and
 * appended to a single buffer, so the order of the appends is the order on the paper. Item table,
 * net total and tax summary take their column shares or font from the same width-based Layout.
 * Quantity, gross, discount, taxable and tax totals are summed while the items print, whereas bill
 * discount, round-off and grand total come from the sale as stored. Blank texts and adjustments
 * that would show as 0.00 get no line.
 */
#include "domain/receipt/PrintGenerator.h"

#include "domain/AppDateFormats.h"
#include "domain/NumberFormat.h"
#include "domain/escpos/EscPosBuilder.h"
#include "domain/receipt/TaxSummary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>
#include <string_view>

namespace kalvory {

namespace {

using escpos::Align;
using escpos::Bytes;
using escpos::Column;
using escpos::EscPosBuilder;
using escpos::Font;
using escpos::TextStyle;

// The result is a view into the caller's characters, so it must not outlive them; code that keeps
// the text copies it into a std::string.
std::string_view trimmed(std::string_view s) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const std::size_t first = s.find_first_not_of(blanks);
    // A text of blanks alone has no first character to keep, and substr at npos would throw.
    if (first == std::string_view::npos) {
        return {};
    }
    // Both ends are inclusive positions, hence the + 1: " ab " has first 1 and last 2, which gives
    // a length of 2.
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

void append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

const TextStyle plain{};
const TextStyle plainRight{false, Align::Right, 1, 1, Font::A};
const TextStyle boldLeft{true, Align::Left, 1, 1, Font::A};
const TextStyle boldRight{true, Align::Right, 1, 1, Font::A};

// Column shares of the item table and the net total. An 80 mm head (48 characters of font A) takes
// the classic 5+2+2+3 in font A; a 58 mm head (32 characters) would leave 4 characters for a rate,
// so it sets the table in font B (42 characters) with more room for the numbers.
struct Layout {
    // The shares of a row add up to 12, here 5+2+2+3 for items and 7+5 for the net total. The
    // narrow layout below is filled by position, so the order of these fields matters.
    int product = 5, qty = 2, rate = 2, amount = 3;
    Font itemFont = Font::A;
    int netLabel = 7, netAmount = 5;

    static Layout of(const escpos::Paper& paper) {
        if (paper.charsPerLine(Font::A) >= 40) {
            return {};
        }
        return {4, 2, 3, 3, Font::B, 5, 7};
    }
    [[nodiscard]] TextStyle item(bool bold, Align align) const { return {bold, align, 1, 1, itemFont}; }
};

// An amount that shows as more than 0.00 (a remainder below half a paisa prints no line).
bool shows(double x) { return std::abs(x) >= 0.005; }

// Words of `text` gathered into lines of at most `width` characters (a longer word has one alone).
std::vector<std::string> wrapWords(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        // With no space left, find gives npos and min brings it back to the end of the text. The
        // last word is then taken whole, and `at` moves past the end to stop the loop.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        // Two spaces in a row leave an empty word between them; skipping it joins the words with a
        // single space.
        if (word.empty()) {
            continue;
        }
        // The + 1 counts the joining space: at width 32, a line of 26 takes a word of 5 but not
        // one of 6. Testing for an empty line first keeps an overlong word from pushing a blank
        // line ahead of itself.
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            lines.push_back(std::move(line));
            // A moved-from string holds an unspecified value, so it is emptied before the next
            // word is added.
            line.clear();
        }
        if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// Percent-encodes a value of a URI query: unreserved characters and "@" stay as they are.
std::string percentEncoded(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        // Where char is signed, bytes above 0x7F are negative and would index outside the hex
        // digits; the cast keeps both halves within 0 to 15.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '@') {
            out += c;
        } else {
            // Works byte by byte: a space (0x20) becomes "%20", and a UTF-8 character becomes one
            // escape for each of its bytes.
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0F];
        }
    }
    return out;
}

} // namespace

// Strips what fixed2 pads: "12.50" becomes "12.5" and "18.00" becomes "18." and then "18". The
// decimal point stops the loop, so the zeros of 100 survive.
std::string PrintGenerator::formatRate(double percent) {
    std::string s = NumberFormat::fixed2(percent);
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s + "%";
}

std::optional<std::string> PrintGenerator::stateCode(std::string_view gstin) {
    const std::string_view code = trimmed(gstin);
    // The length is tested first because the digit tests read positions 0 and 1. The casts are
    // needed since isdigit is undefined for negative values.
    if (code.size() < 2 || !std::isdigit(static_cast<unsigned char>(code[0])) ||
        !std::isdigit(static_cast<unsigned char>(code[1]))) {
        return std::nullopt;
    }
    return std::string(code.substr(0, 2));
}

bool PrintGenerator::interState(std::string_view companyGstin, const std::optional<std::string>& buyerGstin) {
    const auto ours = stateCode(companyGstin);
    const auto theirs = buyerGstin ? stateCode(*buyerGstin) : std::nullopt;
    // An unreadable or absent GSTIN on either side gives false, so such a bill is taxed as a
    // supply within the state. Codes "27" and "29" give true.
    return ours && theirs && *ours != *theirs;
}

// The amount goes in unencoded because digits and a decimal point need no escaping; the free texts
// are encoded so that a "&" or "=" in them cannot split the query.
std::string PrintGenerator::upiUri(const ReceiptOptions::Upi& upi, double amount, const std::string& billNo) {
    return "upi://pay?pa=" + percentEncoded(std::string(trimmed(upi.vpa))) +
           "&pn=" + percentEncoded(std::string(trimmed(upi.payee))) + "&am=" + formatAmount(amount) +
           "&cu=INR&tn=" + percentEncoded(billNo);
}

std::optional<double> PrintGenerator::upiAmount(const ReceiptSale& sale, const ReceiptOptions::Upi& upi) {
    if (trimmed(upi.vpa).empty() || sale.cancelled) {
        return std::nullopt;
    }
    double paid = 0;
    // Several payments in the UPI mode add up, while zero and negative ones are skipped: 300 and
    // -50 ask for 300. Without a mode the sum stays 0.
    if (upi.modeId) {
        for (const ReceiptPayment& payment : sale.payments) {
            if (payment.modeId == *upi.modeId && payment.amount > 0) {
                paid += payment.amount;
            }
        }
    }
    // Money recorded in the UPI mode takes precedence over the net total: a bill of 500 with 200
    // in that mode asks for 200, even when every receipt carries a QR.
    if (paid > 0) {
        return paid;
    }
    if (upi.everyReceipt && sale.grandTotal > 0) {
        return sale.grandTotal;
    }
    return std::nullopt;
}

std::string PrintGenerator::formatAmount(double x) { return NumberFormat::fixed2(x); }

std::string PrintGenerator::formatSignedAmount(double x) { return x > 0 ? "+" + formatAmount(x) : formatAmount(x); }

std::string PrintGenerator::formatQty(double x) {
    // An infinity equals its own rounding, so without the isfinite test it would be formatted as a
    // whole number.
    if (std::isfinite(x) && x == std::round(x)) {
        return NumberFormat::fixed(x, 0);
    }
    std::string s = NumberFormat::fixed3(x);
    // Drop trailing zeros, and the point when nothing is left after it.
    if (s.find('.') != std::string::npos) {
        // Zeros are dropped only after a decimal point has been found, so the zeros of a whole
        // number are never touched: "2.500" becomes "2.5", and "0.000" becomes "0." and then "0".
        while (!s.empty() && s.back() == '0') {
            s.pop_back();
        }
        if (!s.empty() && s.back() == '.') {
            s.pop_back();
        }
    }
    return s;
}

std::string PrintGenerator::customerName(const ReceiptSale& sale) {
    if (sale.customerName) {
        if (const std::string_view name = trimmed(*sale.customerName); !name.empty()) {
            return std::string(name);
        }
    }
    if (sale.creditPartyName) {
        if (const std::string_view name = trimmed(*sale.creditPartyName); !name.empty()) {
            return std::string(name);
        }
    }
    return "Counter Sale";
}

Bytes PrintGenerator::_twoColumn(const EscPosBuilder& b, const std::string& label, const std::string& value) {
    return b.row({{label, 6, plain}, {value, 6, plainRight, true}});
}

// Prints the heading, one row for each entry of taxRows, a total when there is more than one, and
// a note when a row is starred. The interState answer picks the set of columns for heading and
// rows alike.
void PrintGenerator::_taxSummary(Bytes& out, const EscPosBuilder& b, const Company& company, const ReceiptSale& sale) {
    // Another state's buyer pays integrated tax; within the state it is half central, half state.
    const bool interState = PrintGenerator::interState(company.gst, sale.buyerGstin);
    const Font font = Layout::of(b.paper()).itemFont; // the item table's font, chosen by the paper
    const TextStyle head{true, Align::Right, 1, 1, font};
    const TextStyle headLeft{true, Align::Left, 1, 1, font};
    const TextStyle cell{false, Align::Right, 1, 1, font};
    const TextStyle cellLeft{false, Align::Left, 1, 1, font};

    const std::vector<TaxRow> rows = taxRows(sale);
    // These shares must match the ones in the row lambda below, or the figures would not stand
    // under their headings. Both forms fill the grid of 12: 2+4+3+3 and 2+3+2+2+3.
    if (interState) {
        append(out, b.row({{"Rate", 2, headLeft}, {"Taxable", 4, head}, {"IGST", 3, head}, {"Cess", 3, head}}));
    } else {
        append(out, b.row({{"Rate", 2, headLeft},
                           {"Taxable", 3, head},
                           {"CGST", 2, head},
                           {"SGST", 2, head},
                           {"Cess", 3, head}}));
    }
    const auto row = [&](const std::string& rate, double taxableValue, double gst, const std::string& cess) {
        if (interState) {
            return b.row({{rate, 2, cellLeft},
                          {formatAmount(taxableValue), 4, cell, true},
                          {formatAmount(gst), 3, cell, true},
                          {cess, 3, cell, true}});
        }
        // Central and state tax are each half of the GST.
        const std::string half = formatAmount(gst / 2.0);
        // One formatted text serves both columns, so central and state tax print alike: a GST of
        // 18.00 shows as 9.00 twice.
        return b.row({{rate, 2, cellLeft},
                      {formatAmount(taxableValue), 3, cell, true},
                      {half, 2, cell, true},
                      {half, 2, cell, true},
                      {cess, 3, cell, true}});
    };
    // The totals add the unrounded values; rounding happens only when they are formatted.
    double taxable = 0, gstTotal = 0, cessTotal = 0;
    bool combined = false;
    for (const TaxRow& r : rows) {
        // A combined row cannot tell cess from GST, so it shows "-" and a star for the note below.
        // Its cess is 0 from taxRows, so adding it leaves the cess total unchanged.
        append(out, row(formatRate(r.rate) + (r.combined ? "*" : ""), r.taxable, r.gst,
                        r.combined ? "-" : formatAmount(r.cess)));
        taxable += r.taxable;
        gstTotal += r.gst;
        cessTotal += r.cess;
        combined = combined || r.combined;
    }
    // With a single rate the total would only repeat the row above it.
    if (rows.size() > 1) {
        append(out, row("Total", taxable, gstTotal, formatAmount(cessTotal)));
    }
    if (combined) {
        append(out, b.text("* GST and cess combined", {false, Align::Left, 1, 1, Font::A}));
    }
    append(out, b.rule());
}

ReceiptOptions::Mark PrintGenerator::reprintMark(const ReceiptSale& sale) {
    return sale.cancelled ? ReceiptOptions::Mark::Cancelled : ReceiptOptions::Mark::Duplicate;
}

Bytes PrintGenerator::generate(const Company& company, const ReceiptSale& sale, const ReceiptOptions& options) {
    const EscPosBuilder b(options.paper, options.renderer);
    // Binds the builder for the many label and value lines. The qualified name inside is required,
    // because this local hides the member of the same name.
    const auto _twoColumn = [&b](const std::string& label, const std::string& value) {
        return PrintGenerator::_twoColumn(b, label, value);
    };
    Bytes out = b.initialize();

    // Heading.
    const ReceiptOptions::Gst& gst = options.gst;
    // Every document type other than "order" is printed as an invoice.
    const bool isOrder = sale.documentType == "order";
    append(out, b.text(company.name, {true, Align::Center, 2, 1, Font::A}));
    if (!trimmed(company.address).empty()) {
        append(out, b.text(company.address, {false, Align::Center, 1, 1, Font::A}));
    }
    if (gst.details && !trimmed(company.gst).empty()) {
        append(out, b.text("GSTIN: " + std::string(trimmed(company.gst)), {false, Align::Center, 1, 1, Font::A}));
    }
    if (!trimmed(company.phone).empty()) {
        append(out, b.text("Ph: " + company.phone, {false, Align::Center, 1, 1, Font::A}));
    }
    append(out, b.rule());
    // An order is titled "ORDER" whatever the GST options say, and composition counts only while
    // GST details are on; with details off, a composition dealer's bill is still "INVOICE".
    std::string title = isOrder ? "ORDER" : "INVOICE";
    if (gst.details && !isOrder) {
        title = gst.composition ? "BILL OF SUPPLY" : "TAX INVOICE";
    }
    append(out, b.text(title, {true, Align::Center, 1, 2, Font::A}));
    if (options.mark != ReceiptOptions::Mark::None) {
        append(out, b.text(options.mark == ReceiptOptions::Mark::Cancelled ? "CANCELLED" : "DUPLICATE",
                           {true, Align::Center, 1, 1, Font::A}));
    }
    if (gst.details && gst.composition && !isOrder) {
        // The sentence is wrapped here so that it breaks between words and each line is centred by
        // itself. At 32 characters it gives three lines, of 31, 26 and 8 characters.
        for (const std::string& line : wrapWords("Composition taxable person, not eligible to collect tax on supplies",
                                                 b.paper().charsPerLine(Font::A))) {
            append(out, b.text(line, {false, Align::Center, 1, 1, Font::A}));
        }
    }
    append(out, b.emptyLines(1));

    // Document details.
    if (sale.orderNumber) {
        // The two numbers are tested separately, so a sale that has both prints both.
        append(out, _twoColumn("Order No", std::to_string(*sale.orderNumber)));
    }
    if (sale.invoiceNumber) {
        append(out, _twoColumn("Bill No", *sale.invoiceNumber));
    }
    append(out, _twoColumn("Date", gst.details ? sale.createdAt.format(AppDateFormats::ddMmYyyyHhMm)
                                               : sale.createdAt.format(AppDateFormats::ddMmYyyy)));
    append(out, _twoColumn("Customer", customerName(sale)));
    if (gst.details && sale.buyerGstin && !trimmed(*sale.buyerGstin).empty()) {
        append(out, _twoColumn("Buyer GSTIN", std::string(trimmed(*sale.buyerGstin))));
    }
    append(out, b.rule());

    // Items.
    const Layout layout = Layout::of(b.paper());
    append(out, b.row({{"Product", layout.product, layout.item(true, Align::Left)},
                       {"Qty", layout.qty, layout.item(true, Align::Right)},
                       {"Rate", layout.rate, layout.item(true, Align::Right)},
                       {"Amount", layout.amount, layout.item(true, Align::Right)}}));
    append(out, b.rule());
    double qty = 0, gross = 0, discount = 0, taxable = 0, tax = 0;
    for (const ReceiptItem& item : sale.items) {
        std::string name = item.itemName ? std::string(trimmed(*item.itemName)) : std::string();
        // A nameless item still prints a row, because its figures count in the totals below.
        if (name.empty()) {
            name = "-";
        }
        const TextStyle left = layout.item(false, Align::Left);
        const TextStyle right = layout.item(false, Align::Right);
        append(out, b.row({{name, layout.product, left},
                           {formatQty(item.quantity), layout.qty, right, true},
                           {formatAmount(item.priceInc), layout.rate, right, true},
                           {formatAmount(item.total), layout.amount, right, true}}));
        if (gst.details && gst.hsn && item.hsnCode && !trimmed(*item.hsnCode).empty()) {
            // The empty cells repeat the item row's shares, which keeps the HSN within the product
            // column.
            append(out, b.row({{" HSN: " + std::string(trimmed(*item.hsnCode)), layout.product, left},
                               {"", layout.qty, left},
                               {"", layout.rate, left},
                               {"", layout.amount, left}}));
        }
        if (item.rackName && !trimmed(*item.rackName).empty()) {
            append(out, b.row({{" Rack: " + *item.rackName, layout.product, left},
                               {"", layout.qty, left},
                               {"", layout.rate, left},
                               {"", layout.amount, left}}));
        }
        qty += item.quantity;
        gross += item.grossValue;
        discount += item.discountAmount;
        taxable += item.taxableValue;
        tax += item.taxAmount;
    }
    append(out, b.rule());

    // Totals: the sums of the lines, then the sale's own stored adjustments and net total.
    append(out, _twoColumn("Total Qty", formatQty(qty)));
    append(out, _twoColumn("Gross Total", formatAmount(gross)));
    // Since shows ignores the sign, the test for a positive value is what keeps a negative sum
    // from printing as a discount. A sum of 0.004 passes that test but prints no line.
    if (discount > 0 && shows(discount)) {
        append(out, _twoColumn("Item Discount", "- " + formatAmount(discount)));
    }
    append(out, _twoColumn("Taxable Total", formatAmount(taxable)));
    // False only when GST details and composition are both on; it then removes the tax line here
    // and the tax summary further down.
    const bool chargesTax = !(gst.details && gst.composition);
    if (tax > 0 && shows(tax) && chargesTax) {
        append(out, _twoColumn("Tax", formatAmount(tax)));
    }
    if (sale.billDiscountAmount > 0 && shows(sale.billDiscountAmount)) {
        append(out, _twoColumn("Bill Discount", "- " + formatAmount(sale.billDiscountAmount)));
    }
    // Round-off may go either way, so it is compared with zero and printed with its sign: "+0.40"
    // or "-0.40".
    if (sale.roundOff != 0 && shows(sale.roundOff)) {
        append(out, _twoColumn("Round Off", formatSignedAmount(sale.roundOff)));
    }
    append(out, b.rule());
    // Both cells are double width, so a 58 mm head holds 16 such characters. The 7 shares given to
    // the amount there leave it about nine, where 5 would leave about six.
    append(out, b.row({{"NET TOTAL", layout.netLabel, {true, Align::Left, 2, 1, Font::A}},
                       {formatAmount(sale.grandTotal), layout.netAmount, {true, Align::Right, 2, 2, Font::A}, true}}));
    append(out, b.emptyLines(1));
    append(out, b.rule());
    // Without items the summary would be a heading with no rows under it.
    if (gst.details && chargesTax && !sale.items.empty()) {
        _taxSummary(out, b, company, sale);
    }
    // Without a painter the amount is not even worked out, and the whole payment block is skipped.
    if (const std::optional<double> amount = options.qr ? upiAmount(sale, options.upi) : std::nullopt) {
        // The payment note carries the bill number when there is one, else the order number as in
        // "Order 12", else nothing.
        const std::string billNo = sale.invoiceNumber ? *sale.invoiceNumber
                                   : sale.orderNumber ? "Order " + std::to_string(*sale.orderNumber)
                                                      : std::string();
        // The painter may return no image or one wider than the print head. Image, caption and
        // rule are then left out together, so no caption asks the customer to scan a missing code.
        if (const auto qr = options.qr->paint(upiUri(options.upi, *amount, billNo), b.paper().lineDots);
            qr && qr->widthDots <= b.paper().lineDots) {
            append(out, EscPosBuilder::raster(*qr));
            // The escaped bytes are the rupee sign in UTF-8. As with other text, a character
            // outside the printer's set depends on the renderer to be drawn.
            append(out, b.text("Scan to pay \xE2\x82\xB9" + formatAmount(*amount) + " by UPI",
                               {true, Align::Center, 1, 1, Font::A}));
            append(out, b.rule());
        }
    }

    // Closing, drawer, cut.
    append(out, b.text("Thank You!", {true, Align::Center, 1, 1, Font::A}));
    append(out, b.text("Please visit again", {false, Align::Center, 1, 1, Font::A}));
    // The blank lines keep some paper between the closing text and the cut.
    append(out, b.emptyLines(2));
    if (options.openDrawer) {
        append(out, b.openCashDrawer());
    }
    append(out, b.cut());
    return out;
}

} // namespace kalvory
