// The payment dialog's opening and closing, and the one payment step that reaches the customer.
// How the sale is paid lives in SalePayment.

#include "screens/home/counter/HomeController.h"

#include "framework/Notifier.h"
#include "framework/TextField.h"
#include "storage/LocalStorageService.h"

#include <QPointer>

#include <algorithm>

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
    if (!modes.empty() && std::none_of(modes.begin(), modes.end(), [](const Ledger& m) { return m.id && *m.id > 0; })) {
        m_notifier.error(LocalStorageService::kPaymentMethodsUnusable, QStringLiteral("Payment Methods"));
        setPaymentDialogOpen(false);
        co_return;
    }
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
