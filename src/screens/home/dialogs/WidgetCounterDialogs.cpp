/*
 * Passes the counter's dialog requests on, with the window's dialog host and the dimensions added.
 * The choices come back as tasks to await; the batch list returns at once, leaving its popup open.
 */
#include "screens/home/dialogs/WidgetCounterDialogs.h"

#include "screens/home/dialogs/HeldBillsDialog.h"
#include "screens/home/dialogs/SaleCounterDialogs.h"
#include "widgets/WidgetDialogs.h"

namespace kalvory {

QCoro::Task<std::optional<double>> WidgetCounterDialogs::askQuantity(QuantityDialogController& form, QString itemLine) {
    // The dialog stays connected to form while open, so form must outlive the awaited task.
    return saledialogs::askQuantity(&dialogHost(m_window), m_dimensions, form, std::move(itemLine));
}

QCoro::Task<std::optional<BatchChoice>> WidgetCounterDialogs::chooseBatch(QString itemLine,
                                                                          std::vector<BatchRow> rows) {
    return saledialogs::chooseBatch(&dialogHost(m_window), m_dimensions, std::move(itemLine), std::move(rows));
}

void WidgetCounterDialogs::showBatchList(QString itemLine, std::vector<BatchRow> rows) {
    // The rows are read only while the popup is being built, so they may end with this call.
    saledialogs::showBatchList(&dialogHost(m_window), m_dimensions, itemLine, rows);
}

QCoro::Task<std::optional<int>> WidgetCounterDialogs::chooseHeldBill(std::vector<HeldBillListRow> rows) {
    return heldbills::chooseHeldBill(&dialogHost(m_window), m_dimensions, std::move(rows));
}

} // namespace kalvory
