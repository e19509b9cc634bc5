#pragma once

#include "domain/records/Ledger.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QLineEdit;
class QPushButton;

namespace kalvory {

class HomeController;
class PaymentModeList;

// The modal dialog in which a sale is paid and saved. It holds no state of its own: every field
// belongs to the counter's payment state, every total comes from the counter's cart, and its
// buttons call the counter's save operations. Closing it by its cross keeps everything entered.
class PayemntDialog final : public QDialog {
    Q_OBJECT
public:
    // `modes` in the order of the settings store; the dialog sizes itself from parent->window()->size().
    PayemntDialog(HomeController& controller, std::vector<Ledger> modes, QWidget* parent);
    // 1140 × 820 for a large window, else (W − 40 in [400, 1140]) × (H − 50 in [500, 820]).
    static QSize dialogSize(QSize windowSize);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct FooterButton {
        QPointer<QPushButton> button;
        QPointer<QWidget> busy; // the small progress indicator shown in place of the label
    };

    QWidget* buildHeader();
    QWidget* buildBody();
    QWidget* buildFooter();
    QWidget* buildCustomerColumn(QWidget* parent);
    QWidget* buildCollectionColumn(QWidget* parent);
    QWidget* buildCustomerCard(QWidget* parent);
    QWidget* buildBalanceCard(QWidget* parent);
    QWidget* buildSummaryCard(QWidget* parent);
    QWidget* buildTenderCard(QWidget* parent);
    FooterButton footerButton(const QString& objectName, QWidget* parent);
    void updateCustomerFields();
    void updateFooter();
    void print();

    HomeController& m_controller;
    const std::vector<Ledger> m_modes;
    QPointer<QLineEdit> m_customerName;
    QPointer<QLineEdit> m_customerPhone;
    QPointer<PaymentModeList> m_modeList;
    FooterButton m_print;
    FooterButton m_save; // none in order mode
};

} // namespace kalvory
