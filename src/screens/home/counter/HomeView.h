#pragma once

#include "domain/records/Ledger.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QDialog;

namespace kalvory {

class Dialogs;
class HeldBillsBar;
class HomeController;
class LocalStorageService;
class Router;
class SaleHeader;
class SaleInputSection;
class SaleItemsTable;
class SaleSummary;
class ServiceRegistry;

// The sale counter's screen ("/home"): the header, a card with the input row and the cart, and
// the bill summary. Everything it shows comes from the counter's controller; it also presents the
// payment dialog when the counter asks for it.
class HomeView final : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        HomeController& controller;
        Router& router;
        Dialogs& dialogs;
        LocalStorageService& storage;
    };

    explicit HomeView(ServiceRegistry& registry, QWidget* parent = nullptr);
    explicit HomeView(Parts parts, QWidget* parent = nullptr);
    ~HomeView() override;

    SaleHeader* header() const { return m_header; }
    SaleInputSection* inputSection() const { return m_input; }
    SaleItemsTable* itemsTable() const { return m_table; }
    SaleSummary* summary() const { return m_summary; }
    HeldBillsBar* heldBillsBar() const { return m_heldBills; }
    QDialog* paymentDialog() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool holdsKeyboard() const;
    // Tab follows the bill: barcode, item code, search, the cart's rows, the bill discount, Save;
    // then the rest of the input row and the header's buttons.
    void orderTabStops();
    void presentPaymentDialog(const std::vector<Ledger>& modes);

    QPointer<HomeController> m_controller;
    SaleHeader* m_header = nullptr;
    SaleInputSection* m_input = nullptr;
    SaleItemsTable* m_table = nullptr;
    SaleSummary* m_summary = nullptr;
    HeldBillsBar* m_heldBills = nullptr;
    QPointer<QDialog> m_paymentDialog;
};

} // namespace kalvory
