#pragma once

#include <QColor>
#include <QDate>
#include <QCoro/QCoroTask>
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

// Modal dialogs and sheets as controllers see them. The widget implementation shows real dialogs;
// tests use a scripted fake that answers and records. Dialogs only one part uses are declared with
// that part: the sale counter's in screens/home/dialogs/CounterDialogs.h, the printer sheet's in
// printing/PrinterDialogs.h.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The confirmation dialog for destructive actions: true only when the confirm button was
    // pressed; "Cancel" or closing it any other way answer false.
    virtual QCoro::Task<bool> confirm(QString title, QString icon, QString message, QString confirmLabel) = 0;

    // Shows the bottom sheet; `closeBottomSheet` removes it.
    virtual void showBottomSheet(BottomAlert alert) = 0;
    virtual void closeBottomSheet() = 0;

    // --- date picker ---
    // A calendar starting at `initial` that offers the dates from `first` to `last`: the date
    // chosen, or none when it was cancelled.
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate initial, QDate first, QDate last) = 0;
    // --- end date picker ---
};

} // namespace kalvory
