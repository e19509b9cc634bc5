#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace kalvory {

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

// The printer sheet and the receipt preview as the sale printer sees them. The widget
// implementation shows the real sheet; tests use a scripted fake that answers and records.
class PrinterDialogs {
public:
    virtual ~PrinterDialogs() = default;

    // The "Select Printer" sheet over the lower part of the window: the index of the row chosen,
    // or std::nullopt when it was closed without a choice.
    virtual QCoro::Task<std::optional<int>> choosePrinter(QList<PrinterChoice> printers) = 0;
    // The same sheet with its extra ways out (a network printer added by address, "Preview" when
    // `offerPreview`).
    virtual QCoro::Task<PrinterSheetAnswer> printerSheet(QList<PrinterChoice> printers, bool offerPreview) = 0;
    // The receipt as it would print: `bytes` drawn through the ESC/POS reader on paper of
    // `lineDots` dots. Does not wait.
    virtual void showReceiptPreview(QString title, QByteArray bytes, int lineDots) = 0;
};

} // namespace kalvory
