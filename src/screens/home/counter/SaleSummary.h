/*
 * Declares the strip as a view of the controller's state: callers can reach its widgets, but its
 * updates come from the controller's signals.
 */
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvory {

class BusyCircle;
class HomeController;

// The strip under the cart: the bill discount, the round-off, the grand total and "Save".
class SaleSummary final : public QWidget {
    Q_OBJECT
public:
    explicit SaleSummary(HomeController& controller, QWidget* parent = nullptr);

    QLineEdit* discountPercentField() const { return m_percent; }
    QLineEdit* discountAmountField() const { return m_amount; }
    QLabel* roundOffLabel() const { return m_roundOff; }
    QLabel* grandTotalLabel() const { return m_grandTotal; }
    QPushButton* saveButton() const { return m_save; }
    bool isShowingProgress() const;

private:
    void showTotals();
    void showSaving(bool saving);

    // Becomes null by itself when the controller is destroyed, so it has to be tested before use.
    QPointer<HomeController> m_controller;
    // The widgets from here on belong to Qt's parent tree, which frees them. These pointers own
    // nothing.
    QLineEdit* m_percent = nullptr;
    QLineEdit* m_amount = nullptr;
    QLabel* m_roundOff = nullptr;
    QLabel* m_grandTotal = nullptr;
    QPushButton* m_save = nullptr;
    BusyCircle* m_saveProgress = nullptr;
};

} // namespace kalvory
