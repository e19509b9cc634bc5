#pragma once

#include "domain/receipt/ReceiptData.h"
#include "domain/records/OfflineSaleRecord.h"

namespace kalvory {

// What the receipt prints of a stored sale (invoice, order or converted order), lines in stored order.
[[nodiscard]] ReceiptSale toReceiptSale(const OfflineSaleRecord& sale);

} // namespace kalvory
