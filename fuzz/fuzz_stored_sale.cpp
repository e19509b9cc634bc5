// A stored sale of any content (any names, any amounts, none at all) becomes a receipt: either
// the printer bytes, which our ESC/POS reader reads back line for line, or an EncodingError for a
// text the printer's character set cannot hold. Nothing else.

#include "FuzzCheck.h"

#include "domain/escpos/EscPosReader.h"
#include "domain/escpos/EscPosTypes.h"
#include "domain/records/Company.h"
#include "domain/records/OfflineSaleRecord.h"
#include "domain/receipt/PrintGenerator.h"
#include "domain/receipt/ReceiptFromSale.h"

#include "catalogue/Catalogue.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>

using namespace kalvory;

namespace {

std::optional<std::string> maybeText(FuzzedDataProvider& in) {
    if (!in.ConsumeBool()) {
        return std::nullopt;
    }
    return in.ConsumeRandomLengthString(80);
}

// Ordinary amounts most of the time, anything a double holds now and then.
double amount(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.ConsumeFloatingPoint<double>();
    case 1:
        return double(in.ConsumeIntegralInRange<std::int64_t>(-100000000, 100000000)) / 100.0;
    default:
        return double(in.ConsumeIntegralInRange<std::int64_t>(0, 10000000)) / 100.0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Company company = Company::fromJson(catalogue::generateCompany());
    FuzzedDataProvider in(data, size);
    OfflineSaleRecord sale;
    sale.id = in.ConsumeIntegral<std::int64_t>();
    sale.document_type = in.ConsumeBool()   ? OfflineSaleRecord::kInvoice
                         : in.ConsumeBool() ? OfflineSaleRecord::kOrder
                                            : in.ConsumeRandomLengthString(10);
    sale.invoice_number = maybeText(in);
    if (in.ConsumeBool()) {
        sale.order_number = in.ConsumeIntegral<std::int64_t>();
    }
    sale.customer_name = maybeText(in);
    sale.customer_phone = maybeText(in);
    sale.credit_party_name = maybeText(in);
    sale.bill_discount_amount = amount(in);
    sale.bill_discount_percent = amount(in);
    sale.round_off = amount(in);
    sale.grand_total = amount(in);
    if (const auto when = LocalDateTime::dateRollingOver(
            in.ConsumeIntegralInRange(1, 9999), in.ConsumeIntegralInRange(1, 12), in.ConsumeIntegralInRange(1, 31))) {
        sale.created_at = *when;
    }
    const int lines = in.ConsumeIntegralInRange(0, 40);
    for (int i = 0; i < lines && in.remaining_bytes() > 0; ++i) {
        OfflineSaleItemRecord item;
        item.cart_line_id = std::to_string(i);
        item.item_name = maybeText(in);
        item.rack_name = maybeText(in);
        item.quantity = amount(in);
        item.price = amount(in);
        item.price_inc = amount(in);
        item.discount_amount = amount(in);
        item.gross_value = amount(in);
        item.taxable_value = amount(in);
        item.tax_amount = amount(in);
        item.total = amount(in);
        item.hsn_code = maybeText(in);
        if (in.ConsumeBool()) {
            item.gst_percent = amount(in);
            item.cess_percent = amount(in);
        }
        sale.items.push_back(std::move(item));
    }
    if (in.ConsumeBool()) {
        sale.payments.push_back({in.ConsumeIntegralInRange<std::int64_t>(0, 3), amount(in)});
    }

    // The receipt's own settings: paper, GST details, UPI amount (no QR painter: domain only).
    ReceiptOptions options;
    static constexpr int kPapers[] = {576, 512, 384};
    options.paper = escpos::Paper{kPapers[in.ConsumeIntegralInRange(0, 2)]};
    options.gst.details = in.ConsumeBool();
    options.gst.composition = in.ConsumeBool();
    options.gst.hsn = in.ConsumeBool();
    ReceiptSale receipt = toReceiptSale(sale);
    if (in.ConsumeBool()) {
        receipt.buyerGstin = in.ConsumeRandomLengthString(20);
    }

    escpos::Bytes bytes;
    try {
        bytes = PrintGenerator::generate(company, receipt, options);
    } catch (const escpos::EncodingError&) {
        return 0; // a text the printer cannot print: refused before any byte, as documented
    }
    try {
        const escpos::PrintedDocument printed = escpos::EscPosReader(options.paper).read(bytes);
        FUZZ_CHECK(printed.cuts() == 1, "a receipt that does not end with one cut");
        FUZZ_CHECK(!printed.lines().empty(), "a receipt without lines");
    } catch (const escpos::ReadError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(false, "the receipt bytes are not readable ESC/POS");
    }
    return 0;
}
