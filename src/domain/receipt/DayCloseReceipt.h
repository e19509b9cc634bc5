#pragma once

#include "domain/escpos/EscPosBuilder.h"
#include "domain/records/Company.h"
#include "domain/sale/DayClose.h"

namespace kalvory {

// The day's close on the receipt printer: the shop's name, then each section of the report as
// rows of columns on the receipt's grid, the same builder (and line renderer) as the bills.
// Opens no drawer; ends with a cut. Pure, like PrintGenerator.
[[nodiscard]] escpos::Bytes dayCloseReceipt(const Company& company, const DayCloseReport& report,
                                            const escpos::Paper& paper = {},
                                            const escpos::LineRenderer* renderer = nullptr);

} // namespace kalvory
