#pragma once

#include "framework/TextField.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kalvory {

// The quantity dialog's own state: its field, the field's focus and the error line under it. It
// lives as long as the dialog is shown; the dialog submits through `validateAndSubmit` and closes
// with the quantity once `submitted` is emitted. The field starts at 1, the commonest answer, which
// the dialog shows selected: Enter takes it, typing replaces it.
class QuantityDialogController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
public:
    static inline const QString kEmpty = QStringLiteral("Please enter quantity.");
    static inline const QString kInvalid = QStringLiteral("Please enter a valid quantity.");
    static inline const QString kInitial = QStringLiteral("1");

    explicit QuantityDialogController(QObject* parent = nullptr)
        : QObject(parent), quantityController(new TextField(this)), quantityFocus(new FocusHandle(this)) {
        quantityController->setText(kInitial);
        // Any typing clears the error.
        connect(quantityController, &TextField::edited, this, [this] { setErrorMessage({}); });
    }

    QString errorMessage() const { return m_error; }

    // Checks the typed quantity: on success emits `submitted` with it; otherwise shows the error
    // and puts the focus back into the field.
    void validateAndSubmit();

    TextField* const quantityController;
    FocusHandle* const quantityFocus;

Q_SIGNALS:
    void errorMessageChanged(const QString& message);
    void submitted(double quantity);

private:
    void setErrorMessage(const QString& message) {
        if (message == m_error) {
            return;
        }
        m_error = message;
        Q_EMIT errorMessageChanged(m_error);
    }

    QString m_error;
};

} // namespace kalvory
