#pragma once

#include "domain/records/Ledger.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace kalvory {

class SalePayment;

// The payment dialog's amount rows: one per payment mode (name, amount field, and a full-payment
// radio button for a mode with an id), over the payment's amount fields and focus handles. Up and
// Down move between the rows and Enter gives the row's mode the whole bill, all through the payment.
class PaymentModeList final : public QWidget {
    Q_OBJECT
public:
    PaymentModeList(SalePayment& payment, std::vector<Ledger> modes, QWidget* parent);

    // The first row's amount field, none without rows.
    QLineEdit* firstAmountField() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QPointer<QLineEdit> field;
        QPointer<QRadioButton> radio;
        std::optional<std::int64_t> modeId;
    };

    void rebuild();
    void updateRadios();
    void chooseFullPayment(int index);
    int rowOf(const QObject* field) const;

    SalePayment& m_payment;
    const std::vector<Ledger> m_modes;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_rowsBox;
    std::vector<Row> m_rows;
};

} // namespace kalvory
