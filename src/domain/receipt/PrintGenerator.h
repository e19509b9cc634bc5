#pragma once

#include "domain/escpos/EscPosBuilder.h"
#include "domain/receipt/ReceiptData.h"
#include "domain/records/Company.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// How a receipt is printed beyond the sale itself.
struct ReceiptOptions {
    // Mark printed under the title of a receipt printed again.
    enum class Mark { None, Duplicate, Cancelled };

    escpos::Paper paper{};
    Mark mark = Mark::None;
    // A first print opens the cash drawer; a reprint does not.
    bool openDrawer = true;
    // Draws lines the printer's character set cannot hold; without one such characters are replaced.
    const escpos::LineRenderer* renderer = nullptr;

    // What a shop registered for GST must show on its bill. Off: the receipt as it always was.
    struct Gst {
        bool details = false;
        // A composition dealer issues a bill of supply and charges no tax.
        bool composition = false;
        // Each item's HSN, as stored, under its row.
        bool hsn = true;
    } gst;

    // The shop's UPI details: a QR code of the amount to pay, for the customer to scan.
    struct Upi {
        std::string vpa;
        std::string payee;
        // The payment mode that is UPI; a receipt with an amount in it carries the QR.
        std::optional<std::int64_t> modeId;
        // Every receipt carries a QR of its net total (unless it was paid some other way).
        bool everyReceipt = false;
    } upi;
    // Draws the QR code; without one no QR is printed.
    const escpos::QrPainter* qr = nullptr;
};

// The paper receipt of one stored sale, as ESC/POS bytes. Invoices and orders share the layout;
// only the title and the number lines differ. The receipt starts by initialising the printer and
// ends by opening the cash drawer (unless told not to) and cutting the paper. Pure: no settings, no
// state between calls. Never fails on text: see EscPosBuilder.
class PrintGenerator final {
public:
    [[nodiscard]] static escpos::Bytes generate(const Company& company, const ReceiptSale& sale,
                                                const ReceiptOptions& options = {});
    // The mark a reprint of `sale` carries: "CANCELLED" for a cancelled sale, else "DUPLICATE".
    [[nodiscard]] static ReceiptOptions::Mark reprintMark(const ReceiptSale& sale);

    // Text forms the receipt uses, open to tests and to the on-screen preview.
    // Exactly two decimals, no sign for zero: 123.40, -0.35, 0.00.
    [[nodiscard]] static std::string formatAmount(double x);
    // "+" before a positive amount; a negative one keeps its own "-".
    [[nodiscard]] static std::string formatSignedAmount(double x);
    // Whole quantities as integers (2, -1, 0); others with up to three decimals (2.5, 0.333).
    [[nodiscard]] static std::string formatQty(double x);
    // The customer's name, else the credit party's, else "Counter Sale" (blank names skipped).
    [[nodiscard]] static std::string customerName(const ReceiptSale& sale);
    // A tax rate in percent: "18%", "12.5%", "0%".
    [[nodiscard]] static std::string formatRate(double percent);
    // The state a GSTIN was issued in: its first two digits; none when it does not start so.
    [[nodiscard]] static std::optional<std::string> stateCode(std::string_view gstin);
    // Whether the bill taxes as a supply to another state (IGST rather than CGST and SGST): both
    // GSTINs name a state and the states differ.
    [[nodiscard]] static bool interState(std::string_view companyGstin, const std::optional<std::string>& buyerGstin);
    // The UPI payment link the receipt's QR code holds, values percent-encoded.
    [[nodiscard]] static std::string upiUri(const ReceiptOptions::Upi& upi, double amount, const std::string& billNo);
    // The amount the receipt's UPI QR code asks for; none when it carries no QR.
    [[nodiscard]] static std::optional<double> upiAmount(const ReceiptSale& sale, const ReceiptOptions::Upi& upi);

private:
    // Rate | Taxable | CGST | SGST | Cess (IGST for a buyer of another state), one row per GST rate.
    static void _taxSummary(escpos::Bytes& out, const escpos::EscPosBuilder& b, const Company& company,
                            const ReceiptSale& sale);
    static escpos::Bytes _twoColumn(const escpos::EscPosBuilder& b, const std::string& label, const std::string& value);
};

} // namespace kalvory
