/*
 * Works out what the customer is to pay by UPI for the bill on the counter and signals when the
 * answer differs from the last one. Changed amounts, a change of the editing or converting state
 * and each opening of the payment dialog lead to refresh, where _build joins the settings, the
 * payments and the bill's number. The constructor works nothing out, so request() stays empty
 * until one of these signals or a direct refresh().
 */
#include "screens/home/payment/CounterUpi.h"

#include "domain/receipt/PrintGenerator.h"
#include "framework/Logging.h"
#include "printing/ReceiptSettings.h"
#include "screens/home/counter/HomeController.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

namespace kalvory {

// The home controller is the parent and the source of the signals, so its payment must exist
// before this is made.
CounterUpi::CounterUpi(Services services, HomeController& home)
    : QObject(&home), m_storage(services.storage), m_offlineDb(services.offlineDb), m_home(home) {
    SalePayment* payment = home.payment();
    connect(payment, &SalePayment::paymentAmountsChanged, this, &CounterUpi::refresh);
    connect(&home, &HomeController::isEditingChanged, this, &CounterUpi::refresh);
    connect(&home, &HomeController::isConvertingOrderToInvoiceChanged, this, &CounterUpi::refresh);
    // Each opening reads the settings again: the UPI ID may have been changed meanwhile.
    connect(&home, &HomeController::paymentDialogRequested, this, &CounterUpi::refresh);
}

void CounterUpi::refresh() {
    std::optional<UpiPaymentRequest> request = _build();
    // The whole request is compared, so a change that leaves link, payee and amount alike redraws
    // no code.
    if (request != m_request) {
        m_request = std::move(request);
        Q_EMIT requestChanged();
    }
}

std::optional<UpiPaymentRequest> CounterUpi::_build() const {
    std::optional<Company> company;
    ReceiptOptions::Upi upi;
    try {
        company = m_storage.offlineCompanyDetails();
        upi = ReceiptSettings(m_storage).upiFor(company.value_or(Company{}));
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << "UPI details unreadable:" << QString::fromUtf8(e.what());
        return std::nullopt;
    }
    // Only the UPI mode's own amount: a bill paid in cash shows no code, even where the receipt
    // would print one for the net total.
    upi.everyReceipt = false;
    ReceiptSale bill;
    bill.grandTotal = m_home.grandTotal();
    for (const auto& [modeId, amount] : m_home.payment()->paymentAmounts()) {
        bill.payments.push_back({modeId, amount});
    }
    const std::optional<double> amount = PrintGenerator::upiAmount(bill, upi);
    if (!amount) {
        return std::nullopt;
    }
    const std::optional<std::string> billNo = _billNumber();
    if (!billNo) {
        return std::nullopt;
    }
    return UpiPaymentRequest{PrintGenerator::upiUri(upi, *amount, *billNo), QString::fromStdString(upi.payee), *amount};
}

// No value means that the bill gets no code at all. An empty string means that the number is not
// known, and _build still makes the code with it; a failed read ends that way too.
std::optional<std::string> CounterUpi::_billNumber() const {
    try {
        if (const std::optional<std::int64_t> id = m_home.editingSaleId()) {
            const std::optional<OfflineSaleRecord> stored = m_offlineDb.getOfflineSaleById(*id);
            if (!stored) {
                return std::string();
            }
            if (!stored->isOrder()) {
                return stored->invoice_number.value_or(std::string());
            }
            // An order being converted becomes an invoice, so it goes on to the sequence as a new
            // bill does: a sequence at 118 gives "118".
            if (!m_home.isConvertingOrderToInvoice()) {
                return std::nullopt;
            }
        } else if (m_home.isOrderMode()) {
            return std::nullopt;
        }
        const std::optional<std::int64_t> sequence = m_offlineDb.getInvoiceSequence();
        // Without a number the save is refused anyway; the code still lets the customer pay.
        return sequence ? std::to_string(*sequence) : std::string();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << "Bill number for the UPI code unreadable:" << QString::fromUtf8(e.what());
        return std::string();
    }
}

} // namespace kalvory
