#pragma once

#include <QColor>
#include <QDate>
#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kalvory {

class QuantityDialogController;

// The settings of the two-button confirmation sheet that rises from the bottom of the window. The
// sheet does nothing by itself: each action decides whether to close it and what else to do.
struct BottomAlert {
    QString icon; // an icon theme name
    QColor color;
    QString title;
    QString message;
    QString cancelLabel;
    QString confirmLabel;
    std::function<void()> onCancel;
    std::function<void()> onConfirm;
};

// --- sale counter dialogs ---
// One batch as the batch dialogs show it.
struct BatchRow {
    QString name;     // "Unnamed Batch" when the batch has none
    QString mrp;      // the stored MRP text, "0" when there is none
    double price = 0; // selling price for the unit; 0: no price for the unit (cannot be chosen)
    bool selected = false; // the line's own batch (batch list only)
};
// The batch choice: a row picked, or the close button (sell without a batch).
struct BatchChoice {
    std::optional<int> row;
    bool withoutBatch = false;
};
// --- end sale counter dialogs ---

// --- printer sheet ---
// One row of the "Select Printer" sheet: what it shows of a printer.
struct PrinterChoice {
    QString name; // "" when the printer has none
    QString address;
};
// How the sheet was closed: a listed row chosen, a network printer's address typed and added, or
// "Preview" pressed (show the receipt on screen instead of printing it); all empty when dismissed.
struct PrinterSheetAnswer {
    std::optional<int> row;
    QString networkAddress;
    bool preview = false;
};
// --- end printer sheet ---

// Modal dialogs and sheets as controllers see them. The widget implementation shows real dialogs;
// tests use a scripted fake that answers and records.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The confirmation dialog for destructive actions: true only when the confirm button was
    // pressed; "Cancel" or closing it any other way answer false.
    virtual QCoro::Task<bool> confirm(QString title, QString icon, QString message, QString confirmLabel) = 0;

    // Shows the bottom sheet; `closeBottomSheet` removes it.
    virtual void showBottomSheet(BottomAlert alert) = 0;
    virtual void closeBottomSheet() = 0;

    // --- sale counter dialogs ---
    // The "Enter Quantity" dialog for `itemLine` ("code  •  name"), bound to `form`: completes with
    // the quantity `form` submitted, or none when it was closed with Escape.
    virtual QCoro::Task<std::optional<double>> askQuantity(QuantityDialogController& form, QString itemLine) = 0;
    // The "Select Batch" dialog: a row with a price, the close button (without a batch), or none
    // when it was dismissed with Escape.
    virtual QCoro::Task<std::optional<BatchChoice>> chooseBatch(QString itemLine, std::vector<BatchRow> rows) = 0;
    // The read-only "Batch List" (or "No Batch Available" when `rows` is empty). Does not wait.
    virtual void showBatchList(QString itemLine, std::vector<BatchRow> rows) = 0;
    // --- end sale counter dialogs ---

    // --- printer sheet ---
    // The "Select Printer" sheet over the lower part of the window: the index of the row chosen,
    // or std::nullopt when it was closed without a choice.
    virtual QCoro::Task<std::optional<int>> choosePrinter(QList<PrinterChoice> printers) = 0;
    // The same sheet with its extra ways out (a network printer added by address, "Preview" when
    // `offerPreview`). Without an override it is choosePrinter().
    virtual QCoro::Task<PrinterSheetAnswer> printerSheet(QList<PrinterChoice> printers, bool offerPreview)
    {
        Q_UNUSED(offerPreview);
        auto sheet = choosePrinter(std::move(printers));
        const std::optional<int> row = co_await std::move(sheet);
        co_return PrinterSheetAnswer{row, {}, false};
    }
    // The receipt as it would print: `bytes` drawn through the ESC/POS reader on paper of
    // `lineDots` dots. Does not wait.
    virtual void showReceiptPreview(QString title, QByteArray bytes, int lineDots)
    {
        Q_UNUSED(title);
        Q_UNUSED(bytes);
        Q_UNUSED(lineDots);
    }
    // --- end printer sheet ---

    // --- date picker ---
    // A calendar starting at `initial` that offers the dates from `first` to `last`: the date
    // chosen, or none when it was cancelled.
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) = 0;
    // --- end date picker ---
};

} // namespace kalvory
