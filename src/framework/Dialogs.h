#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kalvory {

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

// --- printer sheet ---
// One row of the "Select Printer" sheet: what it shows of a printer.
struct PrinterChoice {
    QString name; // "" when the printer has none
    QString address;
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

    // --- printer sheet ---
    // The "Select Printer" sheet over the lower part of the window: the index of the row chosen,
    // or std::nullopt when it was closed without a choice.
    virtual QCoro::Task<std::optional<int>> choosePrinter(QList<PrinterChoice> printers) = 0;
    // --- end printer sheet ---
};

} // namespace kalvory
