#pragma once

#include "domain/receipt/ReceiptData.h"

#include <vector>

namespace kalvory {

// One row of a bill's tax summary: the lines taxed at one GST rate.
struct TaxRow {
    double rate = 0;
    bool combined = false; // from a line stored without its rates: GST and cess in one
    double taxable = 0;
    double gst = 0;
    double cess = 0;
};

// The bill's lines gathered by GST rate, lowest rate first, the combined rows (older lines) last.
// The receipt's tax summary and the day's close both read the bill's tax from here, so the close
// adds up exactly what the bills printed.
[[nodiscard]] std::vector<TaxRow> taxRows(const ReceiptSale& sale);

} // namespace kalvory
