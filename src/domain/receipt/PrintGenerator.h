#pragma once

#include "domain/escpos/EscPosBuilder.h"
#include "domain/receipt/ReceiptData.h"
#include "domain/records/Company.h"

#include <string>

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

private:
    static escpos::Bytes _twoColumn(const escpos::EscPosBuilder& b, const std::string& label, const std::string& value);
};

} // namespace kalvory
