/*
 * Turns each item into a one-line tax row, merges it into a row of the same kind and rate, and
 * sorts the result.
 */
#include "domain/receipt/TaxSummary.h"

#include <algorithm>
#include <cmath>

namespace kalvory {

std::vector<TaxRow> taxRows(const ReceiptSale& sale) {
    std::vector<TaxRow> rows;
    for (const ReceiptItem& item : sale.items) {
        TaxRow line;
        line.taxable = item.taxableValue;
        if (item.gstPercent) {
            line.rate = *item.gstPercent;
            line.gst = item.taxableValue * *item.gstPercent / 100.0;
            line.cess = item.taxableValue * item.cessPercent.value_or(0) / 100.0;
        } else {
            // Older lines keep only their tax: the rate is what that tax is of the taxable value.
            line.combined = true;
            // Rounds the derived rate to two decimals: a tax of 9 on 50 gives 0.18, then 1800,
            // then 18. A taxable value of 0 gives rate 0 and avoids the division.
            line.rate = item.taxableValue != 0 ? std::round(item.taxAmount / item.taxableValue * 10000.0) / 100.0 : 0;
            line.gst = item.taxAmount;
        }
        const auto same = std::find_if(rows.begin(), rows.end(), [&line](const TaxRow& row) {
            // Combined rows stay apart from ordinary ones even at an equal rate, and the tolerance
            // absorbs floating-point noise between rates.
            return row.combined == line.combined && std::abs(row.rate - line.rate) < 1e-9;
        });
        if (same == rows.end()) {
            rows.push_back(line);
        } else {
            same->taxable += line.taxable;
            same->gst += line.gst;
            same->cess += line.cess;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TaxRow& a, const TaxRow& b) {
        return a.combined != b.combined ? !a.combined : a.rate < b.rate;
    });
    return rows;
}

} // namespace kalvory
