#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

namespace kalvory {

class Dimensions;

// The modal confirmation for destructive actions. A click outside does not close it; the confirm
// button answers true, "Cancel" or any other way of closing answers false.
class ConfirmationDialog final : public QDialog {
    Q_OBJECT
public:
    ConfirmationDialog(const QString& title, const QString& icon, const QString& message, const QString& confirmLabel,
                       const Dimensions& dimensions, QWidget* parent);

    static QCoro::Task<bool> show(QWidget* parent, const Dimensions& dimensions, QString title, QString icon,
                                  QString message, QString confirmLabel);
};

} // namespace kalvory
