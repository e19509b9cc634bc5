// The payment dialog's opening and closing, and the one payment step that reaches the customer.
// How the sale is paid lives in SalePayment.

#include "screens/home/counter/HomeController.h"

#include "framework/TextField.h"

#include <QPointer>

namespace kalvory {

QCoro::Task<> HomeController::openPaymentDialog() {
    // Also not while a finished save still has the counter to empty.
    if (m_saveStage != SaveStage::None || m_isPaymentDialogOpen) {
        co_return;
    }
    // Requested from now on: a second request while the dropdown closes does nothing.
    setPaymentDialogOpen(true);
    QPointer<HomeController> self(this);
    auto closing = closeItemDropdownIfOpen();
    co_await std::move(closing);
    if (!self) {
        co_return;
    }
    const std::vector<Ledger> modes = m_payment->paymentModes();
    m_payment->initializePaymentControllers(modes);
    m_payment->refreshBalance();
    Q_EMIT paymentDialogRequested(modes);
}

void HomeController::onPaymentDialogClosed() { setPaymentDialogOpen(false); }

void HomeController::setPaymentCreditParty(const std::optional<Ledger>& party) {
    if (party) {
        customerNameController->clear();
        customerPhoneController->clear();
    }
    m_payment->setCreditParty(party);
}

} // namespace kalvory
