#pragma once

#include <QWidget>

class QLabel;
class QTableWidget;

namespace kalvory {

class CustomerDisplayController;
class UpiQrCode;

// The window the customer faces: frameless, filling the second screen, never taking the keyboard
// from the counter. It draws what its controller holds (the lines, the total, the change, the UPI
// code) and nothing else.
class CustomerDisplayWindow final : public QWidget {
    Q_OBJECT
public:
    explicit CustomerDisplayWindow(CustomerDisplayController& controller, QWidget* parent = nullptr);

    UpiQrCode* upiCode() const { return m_upi; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    CustomerDisplayController& m_controller;
    QLabel* m_shop = nullptr;
    QTableWidget* m_lines = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_paid = nullptr;
    QLabel* m_change = nullptr;
    UpiQrCode* m_upi = nullptr;
    bool m_stale = false; // changed while hidden: drawn when shown
};

} // namespace kalvory
