// Held bills: parking the bill on the counter while its customer steps away, and taking it back.
//
// A held bill is one row of the offline database. Holding writes it in one transaction and only
// then empties the counter; resuming marks it as on the counter in one transaction and only then
// shows it, and it stays stored, so a kill at any instant leaves it either waiting in the list or
// still stored (listed again at the next start). The sale that settles it removes it in the sale's
// own transaction: a bill is never both held and stored, and never held twice.

#include "screens/home/counter/HomeController.h"

#include "domain/NumberFormat.h"
#include "domain/sale/HeldBill.h"
#include "framework/Dialogs.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "screens/home/counter/SaleInputFocus.h"
#include "screens/home/dialogs/CounterDialogs.h"
#include "storage/DatabaseError.h"

#include <cmath>
#include <exception>

namespace kalvory {

namespace {
QString fromStd(const std::string& text) { return QString::fromStdString(text); }
QString fixed2(double value) { return QString::fromStdString(NumberFormat::fixed2(value)); }
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// "10:42" for a bill held today, "01-01-2027 18:05" for one held on another day.
QString heldAtText(const std::string& heldAt, const LocalDateTime& now) {
    const auto at = LocalDateTime::tryParseIso(heldAt);
    if (!at) {
        return fromStd(heldAt);
    }
    const bool today = at->year == now.year && at->month == now.month && at->day == now.day;
    return fromStd(at->format(today ? "HH:mm" : "dd-MM-yyyy HH:mm"));
}
} // namespace

bool HomeController::_heldBillsAllowed(const QString& title) {
    // A save under way, the payment dialog, or an item still asking for its quantity or batch:
    // the key is not for the counter's bill now.
    if (m_saveStage != SaveStage::None || m_isPaymentDialogOpen || m_addsWaiting > 0 ||
        m_router.currentPath() != route::home) {
        return false;
    }
    if (isEditing()) {
        // A stored sale open for editing is not a new bill: held and resumed, it would be saved
        // again as a second sale.
        m_notifier.error(QStringLiteral("Finish or cancel the edit of the stored sale first."), title);
        return false;
    }
    return true;
}

NewHeldBill HomeController::_billToHold() const {
    sale::HeldBill bill;
    bill.cart = m_cart;
    bill.customerName = customerNameController->text().trimmed().toStdString();
    bill.customerPhone = customerPhoneController->text().trimmed().toStdString();
    if (const std::optional<Ledger>& party = m_payment->creditParty()) {
        bill.creditPartyId = party->id;
        bill.creditPartyName = party->name;
    }
    bill.payments = m_payment->paymentAmounts();
    bill.cheque = m_payment->pdcCollection();
    return NewHeldBill{.label = bill.label(),
                       .format = sale::HeldBill::kFormat,
                       .bill = sale::heldBillToJsonText(bill),
                       .grandTotal = m_cart.grandTotal(),
                       .lineCount = static_cast<std::int64_t>(m_cart.lines().size())};
}

bool HomeController::holdBill() {
    const QString title = QStringLiteral("Cannot hold");
    if (!_heldBillsAllowed(title)) {
        return false;
    }
    if (m_cart.empty()) {
        m_notifier.error(QStringLiteral("Add an item before holding the bill."), QStringLiteral("Nothing to hold"));
        return false;
    }
    if (!std::isfinite(m_cart.grandTotal())) {
        // JSON has no such number: held, the bill could never be read back.
        m_notifier.error(QStringLiteral("The bill total is not a valid amount. Check the quantities, prices and "
                                        "discounts."),
                         title);
        return false;
    }
    HeldBillRow row;
    try {
        row = m_offlineDb.holdBill(_billToHold(), m_heldBillId);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to hold the bill: " << errorText(e);
        m_notifier.error(QStringLiteral("Unable to hold the bill.") + DatabaseError::reasonFor(e),
                         QStringLiteral("Hold failed"));
        return false;
    }
    qCInfo(lcUi).noquote().nospace() << "Bill held: ID=" << row.id << ", " << fromStd(row.label);
    // The row it was taken from went with the same transaction.
    m_heldBillId.reset();
    clearSaleWithoutConfirmation();
    _refreshHeldBillCount();
    m_notifier.success(fromStd(row.label) + QStringLiteral(" is held. Resume it with Held (F9)."),
                       QStringLiteral("Bill held"));
    barcodeFocus()->requestFocus();
    return true;
}

QCoro::Task<> HomeController::showHeldBills() {
    const QString title = QStringLiteral("Cannot resume");
    if (!_heldBillsAllowed(title)) {
        co_return;
    }
    QPointer<HomeController> self(this);
    std::vector<HeldBillRow> rows;
    try {
        rows = m_offlineDb.heldBills();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to read the held bills: " << errorText(e);
        m_notifier.error(QStringLiteral("Unable to read the held bills.") + DatabaseError::reasonFor(e),
                         QStringLiteral("Held bills"));
        co_return;
    }
    if (rows.empty()) {
        m_notifier.error(QStringLiteral("No bill is held."), QStringLiteral("Held bills"));
        co_return;
    }
    std::vector<HeldBillListRow> list;
    const LocalDateTime at = now();
    for (const HeldBillRow& row : rows) {
        list.push_back(
            {fromStd(row.label), heldAtText(row.heldAt, at), static_cast<int>(row.lineCount), row.grandTotal});
    }
    auto choose = m_counterDialogs.chooseHeldBill(std::move(list));
    const std::optional<int> chosen = co_await std::move(choose);
    if (!self || !chosen || *chosen < 0 || static_cast<std::size_t>(*chosen) >= rows.size()) {
        co_return;
    }
    // The list was up for a while: the counter may have moved on (a scan's quantity dialog).
    if (!_heldBillsAllowed(title)) {
        co_return;
    }
    if (products().empty()) {
        auto load = getProducts();
        co_await std::move(load);
        if (!self) {
            co_return;
        }
    }
    const HeldBillRow& picked = rows[static_cast<std::size_t>(*chosen)];
    sale::HeldBill bill;
    try {
        bill = sale::heldBillFromJsonText(picked.bill, [this](std::int64_t id) -> ProductPtr {
            const auto row = products().rowOfId(id);
            return row ? products().product(*row) : nullptr;
        });
    } catch (const std::exception& e) {
        // Read first and taken after: a bill this program cannot read stays held as it is, for a
        // program that can, and the others are not touched.
        qCWarning(lcUi).noquote().nospace() << "Held bill " << picked.id << " cannot be read: " << errorText(e);
        m_notifier.error(QStringLiteral("The held bill \"") + fromStd(picked.label) +
                             QStringLiteral("\" cannot be read: ") + errorText(e) +
                             QStringLiteral(". It stays held; the other held bills can be resumed."),
                         title);
        co_return;
    }
    const bool holdingFirst = !m_cart.empty();
    std::optional<NewHeldBill> first;
    if (holdingFirst) {
        first = _billToHold();
    }
    std::optional<HeldBillRow> taken;
    try {
        taken = m_offlineDb.takeHeldBill(picked.id, first, m_heldBillId);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to resume held bill " << picked.id << ": " << errorText(e);
        m_notifier.error(QStringLiteral("Unable to resume the held bill.") + DatabaseError::reasonFor(e),
                         QStringLiteral("Resume failed"));
        co_return;
    }
    if (!taken) {
        _refreshHeldBillCount();
        m_notifier.error(
            QStringLiteral("The bill \"") + fromStd(picked.label) + QStringLiteral("\" is no longer held."), title);
        co_return;
    }
    // Committed: the bill that was on the counter is held again, and this one is the counter's.
    qCInfo(lcUi).noquote().nospace() << "Held bill resumed: ID=" << picked.id << ", " << fromStd(picked.label);
    m_heldBillId.reset();
    _showHeldBill(bill, picked.id);
    _refreshHeldBillCount();
    m_notifier.success(fromStd(picked.label) + QStringLiteral(" is back on the counter.") +
                           (holdingFirst ? QStringLiteral(" The bill that was there is held.") : QString()),
                       QStringLiteral("Bill resumed"));
}

void HomeController::_showHeldBill(const sale::HeldBill& bill, std::int64_t id) {
    // The prices are the ones the customer was shown when the bill was parked: nothing is priced
    // again (a line edited now is priced as any other).
    clearSaleWithoutConfirmation();
    setSelectedProduct(nullptr);
    customerNameController->setText(fromStd(bill.customerName));
    customerPhoneController->setText(fromStd(bill.customerPhone));
    changeCart([&] { m_cart = bill.cart; });
    Q_EMIT cartChanged();
    billDiscountAmountController->setText(fixed2(m_cart.billDiscount()));
    billDiscountPercentController->setText(fixed2(m_cart.billDiscountPercent()));
    OfflineSaleRecord payment;
    payment.credit_party_id = bill.creditPartyId;
    payment.credit_party_name = bill.creditPartyName;
    for (const auto& [modeId, amount] : bill.payments) {
        payment.payments.push_back(OfflineSalePaymentRecord{modeId, amount});
    }
    if (bill.cheque) {
        payment.pdc_date = bill.cheque->pdcDate;
        payment.pdc_amount = bill.cheque->amount;
        payment.pdc_bank_name = bill.cheque->bankName;
        payment.pdc_cheque_no = bill.cheque->chequeNo;
    }
    m_payment->restore(payment, m_payment->paymentModes());
    m_heldBillId = id;
    barcodeFocus()->requestFocus();
}

void HomeController::_putBackHeldBill() {
    if (!m_heldBillId) {
        return;
    }
    const std::int64_t id = *m_heldBillId;
    m_heldBillId.reset();
    try {
        // After a save that settled it the row is gone already and this changes nothing.
        m_offlineDb.putBackHeldBill(id);
    } catch (const std::exception& e) {
        // It stays marked as on the counter; the next start lists it again.
        qCWarning(lcUi).noquote().nospace() << "Failed to put held bill " << id << " back: " << errorText(e);
    }
    _refreshHeldBillCount();
}

void HomeController::_dropHeldBill() {
    if (!m_heldBillId) {
        return;
    }
    try {
        m_offlineDb.dropHeldBill(*m_heldBillId);
        m_heldBillId.reset();
    } catch (const std::exception& e) {
        // Kept: the emptying that follows puts it back in the list.
        qCWarning(lcUi).noquote().nospace() << "Failed to clear held bill " << *m_heldBillId << ": " << errorText(e);
    }
    _refreshHeldBillCount();
}

void HomeController::_recoverHeldBills() {
    try {
        // One counter per profile: a bill still marked as on the counter was left there by a run
        // that ended before it was saved.
        m_offlineDb.putBackHeldBillsOnCounter();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to list the held bills again: " << errorText(e);
    }
    _refreshHeldBillCount();
}

void HomeController::_refreshHeldBillCount() {
    int count = m_heldBillCount;
    try {
        count = static_cast<int>(m_offlineDb.countHeldBills(true));
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to count the held bills: " << errorText(e);
    }
    if (count != m_heldBillCount) {
        m_heldBillCount = count;
        Q_EMIT heldBillCountChanged(count);
    }
}

} // namespace kalvory
