#include "domain/receipt/PrintGenerator.h"

#include "domain/AppDateFormats.h"
#include "domain/NumberFormat.h"
#include "domain/escpos/EscPosBuilder.h"

#include <cmath>
#include <string_view>

namespace kalvory {

namespace {

using escpos::Align;
using escpos::Bytes;
using escpos::Column;
using escpos::EscPosBuilder;
using escpos::Font;
using escpos::TextStyle;

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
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

} // namespace

std::string PrintGenerator::formatAmount(double x) { return NumberFormat::fixed2(x); }

std::string PrintGenerator::formatSignedAmount(double x) { return x > 0 ? "+" + formatAmount(x) : formatAmount(x); }

std::string PrintGenerator::formatQty(double x) {
    if (std::isfinite(x) && x == std::round(x)) {
        return NumberFormat::fixed(x, 0);
    }
    std::string s = NumberFormat::fixed3(x);
    // Drop trailing zeros, and the point when nothing is left after it.
    if (s.find('.') != std::string::npos) {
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

ReceiptOptions::Mark PrintGenerator::reprintMark(const ReceiptSale& sale) {
    return sale.cancelled ? ReceiptOptions::Mark::Cancelled : ReceiptOptions::Mark::Duplicate;
}

Bytes PrintGenerator::generate(const Company& company, const ReceiptSale& sale, const ReceiptOptions& options) {
    const EscPosBuilder b(options.paper, options.renderer);
    const auto _twoColumn = [&b](const std::string& label, const std::string& value) {
        return PrintGenerator::_twoColumn(b, label, value);
    };
    Bytes out = b.initialize();

    // Heading.
    append(out, b.text(company.name, {true, Align::Center, 2, 1, Font::A}));
    if (!trimmed(company.address).empty()) {
        append(out, b.text(company.address, {false, Align::Center, 1, 1, Font::A}));
    }
    if (!trimmed(company.phone).empty()) {
        append(out, b.text("Ph: " + company.phone, {false, Align::Center, 1, 1, Font::A}));
    }
    append(out, b.rule());
    append(out, b.text(sale.documentType == "order" ? "ORDER" : "INVOICE", {true, Align::Center, 1, 2, Font::A}));
    if (options.mark != ReceiptOptions::Mark::None) {
        append(out, b.text(options.mark == ReceiptOptions::Mark::Cancelled ? "CANCELLED" : "DUPLICATE",
                           {true, Align::Center, 1, 1, Font::A}));
    }
    append(out, b.emptyLines(1));

    // Document details.
    if (sale.orderNumber) {
        append(out, _twoColumn("Order No", std::to_string(*sale.orderNumber)));
    }
    if (sale.invoiceNumber) {
        append(out, _twoColumn("Bill No", *sale.invoiceNumber));
    }
    append(out, _twoColumn("Date", sale.createdAt.format(AppDateFormats::ddMmYyyy)));
    append(out, _twoColumn("Customer", customerName(sale)));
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
        if (name.empty()) {
            name = "-";
        }
        const TextStyle left = layout.item(false, Align::Left);
        const TextStyle right = layout.item(false, Align::Right);
        append(out, b.row({{name, layout.product, left},
                           {formatQty(item.quantity), layout.qty, right, true},
                           {formatAmount(item.priceInc), layout.rate, right, true},
                           {formatAmount(item.total), layout.amount, right, true}}));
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
    if (discount > 0) {
        append(out, _twoColumn("Item Discount", "- " + formatAmount(discount)));
    }
    append(out, _twoColumn("Taxable Total", formatAmount(taxable)));
    if (tax > 0) {
        append(out, _twoColumn("Tax", formatAmount(tax)));
    }
    if (sale.billDiscountAmount > 0) {
        append(out, _twoColumn("Bill Discount", "- " + formatAmount(sale.billDiscountAmount)));
    }
    if (sale.roundOff != 0) {
        append(out, _twoColumn("Round Off", formatSignedAmount(sale.roundOff)));
    }
    append(out, b.rule());
    append(out, b.row({{"NET TOTAL", layout.netLabel, {true, Align::Left, 2, 1, Font::A}},
                       {formatAmount(sale.grandTotal), layout.netAmount, {true, Align::Right, 2, 2, Font::A}, true}}));
    append(out, b.emptyLines(1));
    append(out, b.rule());

    // Closing, drawer, cut.
    append(out, b.text("Thank You!", {true, Align::Center, 1, 1, Font::A}));
    append(out, b.text("Please visit again", {false, Align::Center, 1, 1, Font::A}));
    append(out, b.emptyLines(2));
    if (options.openDrawer) {
        append(out, b.openCashDrawer());
    }
    append(out, b.cut());
    return out;
}

} // namespace kalvory
