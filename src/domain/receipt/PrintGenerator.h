#pragma once

#include "domain/escpos/EscPosTypes.h"
#include "domain/receipt/ReceiptData.h"
#include "domain/records/Company.h"

#include <string>

namespace kalvory {

// The paper receipt of one stored sale, as the ESC/POS bytes an 80 mm printer takes. Invoices and
// orders share the layout; only the title and the number lines differ. The receipt opens the cash
// drawer and cuts the paper at its end. Pure: no settings, no state between calls.
class PrintGenerator final {
public:
    // Throws escpos::EncodingError when a text cannot be printed (a rupee sign or Devanagari in a
    // name, ...): then no bytes at all are produced.
    [[nodiscard]] static escpos::Bytes generate(const Company& company, const ReceiptSale& sale);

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
    static escpos::Bytes _twoColumn(const std::string& label, const std::string& value);
};

} // namespace kalvory
