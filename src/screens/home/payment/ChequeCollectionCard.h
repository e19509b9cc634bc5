#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvory {

class SalePayment;

// The payment dialog's "COLLECTION" card: without a credit party a line saying what it is for;
// with one, the party's name, the "Add Cheque" / "Close" button and, while the payment's cheque
// form is open, the four cheque fields bound to the payment's fields.
class ChequeCollectionCard final : public QFrame {
    Q_OBJECT
public:
    ChequeCollectionCard(SalePayment& payment, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    SalePayment& m_payment;
    QLabel* m_noParty;
    QWidget* m_partyRow;
    QLabel* m_partyName;
    QPushButton* m_toggle;
    QWidget* m_form;
    QLineEdit* m_date;
};

} // namespace kalvory
