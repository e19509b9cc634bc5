#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace kalvory {

class QuantityDialogController;

// One batch as the batch dialogs show it.
struct BatchRow {
    QString name;          // "Unnamed Batch" when the batch has none
    QString mrp;           // the stored MRP text, "0" when there is none
    double price = 0;      // selling price for the unit; 0: no price for the unit (cannot be chosen)
    bool selected = false; // the line's own batch (batch list only)
};
// The batch choice: a row picked, or the close button (sell without a batch).
struct BatchChoice {
    std::optional<int> row;
    bool withoutBatch = false;
};

// One held bill as the "Held bills" list shows it.
struct HeldBillListRow {
    QString label;    // the customer's name, or "Bill N"
    QString heldAt;   // the time it was held ("10:42", with the date when not today)
    int lines = 0;    // its lines
    double total = 0; // its grand total
};

// The sale counter's own dialogs as its controller sees them. The widget implementation
// (WidgetCounterDialogs) shows real dialogs; tests use a scripted fake that answers and records.
class CounterDialogs {
public:
    virtual ~CounterDialogs() = default;

    // The "Enter Quantity" dialog for `itemLine` ("code  •  name"), bound to `form`: completes with
    // the quantity `form` submitted, or none when it was closed with Escape.
    virtual QCoro::Task<std::optional<double>> askQuantity(QuantityDialogController& form, QString itemLine) = 0;
    // The "Select Batch" dialog: a row with a price, the close button (without a batch), or none
    // when it was dismissed with Escape.
    virtual QCoro::Task<std::optional<BatchChoice>> chooseBatch(QString itemLine, std::vector<BatchRow> rows) = 0;
    // The read-only "Batch List" (or "No Batch Available" when `rows` is empty). Does not wait.
    virtual void showBatchList(QString itemLine, std::vector<BatchRow> rows) = 0;
    // The "Held bills" list: the row chosen to resume, or none when it was closed with Escape.
    virtual QCoro::Task<std::optional<int>> chooseHeldBill(std::vector<HeldBillListRow> rows) = 0;
};

} // namespace kalvory
