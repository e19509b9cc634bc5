#pragma once

#include <QFrame>

class QLabel;

namespace kalvory {

class CounterUpi;
class UpiQrCode;

// The payment dialog's UPI card: the code the receipt will print, for the customer to scan while
// the bill is paid. Shown only while the UPI mode holds an amount (and the shop has a UPI ID);
// it follows the amount as it is typed.
class UpiPaymentCard final : public QFrame {
    Q_OBJECT
public:
    UpiPaymentCard(CounterUpi& upi, QWidget* parent);

    UpiQrCode* code() const { return m_code; }

private:
    void showRequest();

    CounterUpi& m_upi;
    UpiQrCode* m_code = nullptr;
    QLabel* m_amount = nullptr;
    QLabel* m_payee = nullptr;
};

} // namespace kalvory
