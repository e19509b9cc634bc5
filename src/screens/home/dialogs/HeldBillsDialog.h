#pragma once

#include "screens/home/dialogs/CounterDialogs.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QWidget;

namespace kalvory {

class Dimensions;

namespace heldbills {

// The "Held bills" list over the counter: one row per bill (name, time held, lines, total), the
// first one current. Up and Down move, Enter or "Resume" takes the current row, Escape or "Close"
// ends without one.
QCoro::Task<std::optional<int>> chooseHeldBill(QWidget* parent, const Dimensions& dimensions,
                                               std::vector<HeldBillListRow> rows);

} // namespace heldbills
} // namespace kalvory
