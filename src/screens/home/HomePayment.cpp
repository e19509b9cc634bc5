// Payment collection: amounts per payment mode, full payment, credit party, the cheque, and the
// two checks run before a sale is stored.

#include "screens/home/HomeController.h"

#include "domain/NumberFormat.h"
#include "domain/sale/CartPricing.h"
#include "framework/Clock.h"
#include "framework/Dialogs.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "storage/LocalStorageService.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvory {

namespace {
QString fixed(double value, int decimals) { return QString::fromStdString(NumberFormat::fixed(value, decimals)); }
// Blank or unreadable text counts as 0, so a cleared amount field behaves like an amount of zero
// in the callers.
double numberOrZero(const QString& text) { return sale::readNumber(text.trimmed().toStdString()).value_or(0.0); }
} // namespace

QCoro::Task<> HomeController::openPaymentDialog() {
    // Also not while a finished save still has the counter to empty.
    if (m_isSaving || m_saveRunning || m_isPaymentDialogOpen)
        co_return;
    // Requested from now on: a second request while the dropdown closes does nothing.
    setPaymentDialogOpen(true);
    // The controller can be destroyed while the coroutine is suspended. The QPointer turns null
    // then, and the check after the await has to come before members are touched again.
    QPointer<HomeController> self(this);
    auto closing = closeItemDropdownIfOpen();
    co_await std::move(closing);
    if (!self)
        co_return;
    std::vector<Ledger> modes;
    try {
        modes = m_storage.offlinePaymentMethods();
    } catch (const std::exception& e) {
        // A failed read leaves the list empty. The dialog is still requested, just without payment
        // modes.
        qCWarning(lcUi).noquote().nospace() << "Failed to read payment methods: " << QString::fromUtf8(e.what());
    }
    initializePaymentControllers(modes);
    Q_EMIT paymentDialogRequested(modes);
}

// Lowers the flag openPaymentDialog raised; until this runs, further requests to open are turned
// away.
void HomeController::onPaymentDialogClosed() { setPaymentDialogOpen(false); }

// Builds one field and one focus handle per mode, in the order of `modes`. Both lists share that
// index, which setFullPaymentMode and focusPaymentAmount rely on, so a skipped mode would shift
// the later rows.
void HomeController::initializePaymentControllers(const std::vector<Ledger>& modes) {
    releasePaymentControllers();
    for (const Ledger& mode : modes) {
        // Amounts entered earlier are looked up by id and shown again. A mode without an id starts
        // blank, and onPaymentAmountEdited ignores what is typed there.
        double amount = 0.0;
        if (mode.id)
            for (const auto& [id, value] : m_paymentAmounts)
                if (id == *mode.id)
                    amount = value;
        auto* field = new TextField(this);
        field->setText(amount > 0.0 ? fixed(amount, 3) : QString());
        // The mode is captured by value because the vector belongs to openPaymentDialog and is
        // gone by the time someone types.
        connect(field, &TextField::edited, this, [this, mode](const QString& text) { onPaymentAmountEdited(mode, text); });
        m_paymentAmountControllers.append(field);
        m_paymentAmountFocuses.append(new FocusHandle(this));
    }
    Q_EMIT paymentControllersChanged();
}

// Keeps at most one entry per mode and stores positive amounts only. Zero, a negative value or NaN
// removes the entry, so a mode that is absent from the list has nothing collected.
void HomeController::setPaymentAmount(std::int64_t modeId, double amount) {
    auto it = std::find_if(m_paymentAmounts.begin(), m_paymentAmounts.end(),
                           [modeId](const auto& entry) { return entry.first == modeId; });
    if (amount > 0.0) {
        if (it != m_paymentAmounts.end())
            it->second = amount;
        else
            m_paymentAmounts.emplace_back(modeId, amount);
    } else if (it != m_paymentAmounts.end()) {
        m_paymentAmounts.erase(it);
    }
    Q_EMIT paymentAmountsChanged();
}

void HomeController::onPaymentAmountEdited(const Ledger& mode, const QString& text) {
    if (mode.id)
        setPaymentAmount(*mode.id, numberOrZero(text));
}

// Works as a toggle. With 250 on mode 3, the first call leaves {3, 250} as the sole entry and its
// field filled; a second call for mode 3 finds it already chosen and leaves no amounts and no full
// payment mode.
void HomeController::setFullPaymentMode(int index, std::int64_t modeId, double amount) {
    const std::optional<std::int64_t> previous = m_fullPaymentModeId;
    m_paymentAmounts.clear();
    for (TextField* field : std::as_const(m_paymentAmountControllers))
        field->clear();
    if (previous == modeId) {
        setFullPaymentModeIdValue(std::nullopt);
    } else {
        setFullPaymentModeIdValue(modeId);
        m_paymentAmounts.emplace_back(modeId, amount);
        // The amount is already recorded by id, so an index without a field only means that no
        // text is shown.
        if (index >= 0 && index < m_paymentAmountControllers.size())
            m_paymentAmountControllers[index]->setText(fixed(amount, 3));
    }
    Q_EMIT paymentAmountsChanged();
}

// The balance is the money received less the total: 500 against 437.5 gives 62.5, and 400 gives
// -37.5. The amounts per mode are not touched.
void HomeController::updateCollectedAmount(const QString& text) {
    balanceAmountController->setText(fixed(numberOrZero(text) - grandTotal(), 3));
}

double HomeController::totalCollectedAmount() const {
    double total = 0.0;
    for (const auto& [id, amount] : m_paymentAmounts)
        total += amount;
    if (m_pdcCollection)
        total += m_pdcCollection->amount;
    return total;
}

// What the modes and the cheque leave open, held at 0 from below. A total of 1000 with 600 in cash
// and a cheque of 300 leaves 100; collecting 1100 leaves 0, not -100.
double HomeController::creditPartyBalance() const {
    return std::clamp(grandTotal() - totalCollectedAmount(), 0.0, std::numeric_limits<double>::infinity());
}

// The 0.001 margin keeps tiny remainders of floating-point sums from counting as money owed.
bool HomeController::hasCreditPartyBalance() const { return m_creditParty && creditPartyBalance() > 0.001; }

// The cheque and its form are reset on each call, whether a party is set, replaced or removed. The
// typed customer name and phone are cleared only when a party is set.
void HomeController::setPaymentCreditParty(const std::optional<Ledger>& party) {
    m_creditParty = party;
    Q_EMIT creditPartyChanged();
    if (party) {
        customerNameController->clear();
        customerPhoneController->clear();
    }
    setPdc(std::nullopt);
    // Hiding the form also makes pickPdcDate discard a date chosen in a picker that is still open.
    setShowPdcForm(false);
    pdcDateController->clear();
    pdcAmountController->clear();
    pdcBankNameController->clear();
    pdcChequeNoController->clear();
}

void HomeController::togglePdcForm() { setShowPdcForm(!m_showPdcForm); }

// Rebuilds the cheque from the four form fields. It exists only while the amount is positive, so
// clearing the amount takes it out of totalCollectedAmount even if the bank and number are filled
// in.
void HomeController::updatePdcCollection() {
    const QString date = pdcDateController->text().trimmed();
    const double amount = numberOrZero(pdcAmountController->text());
    if (amount > 0.0) {
        PdcCollection pdc;
        pdc.pdcDate = _parsePdcDate(date);
        pdc.amount = amount;
        pdc.bankName = pdcBankNameController->text().trimmed().toStdString();
        pdc.chequeNo = pdcChequeNoController->text().trimmed().toStdString();
        setPdc(std::move(pdc));
    } else {
        setPdc(std::nullopt);
    }
}

std::optional<LocalDateTime> HomeController::_parsePdcDate(const QString& text) {
    return sale::parsePdcDate(text.toStdString());
}

// With a credit party the amounts need not match, as creditPartyBalance carries the remainder. A
// sale with no amounts entered passes as well; otherwise the sum over the modes must meet the
// total.
bool HomeController::validatePaymentBeforeSave() {
    if (m_creditParty)
        return true;
    double paid = 0.0;
    for (const auto& [id, amount] : m_paymentAmounts)
        paid += amount;
    if (!(paid > 0.0))
        return true;
    const double total = grandTotal();
    // A difference up to about 0.01 is accepted as rounding: 99.995 against 100 passes, 99.98 is
    // refused with the message below.
    if (std::abs(paid - total) <= 0.01)
        return true;
    m_notifier.error(QStringLiteral("Payment amount ₹") + fixed(paid, 2) + QStringLiteral(" must match total ₹")
                         + fixed(total, 2) + QStringLiteral("."),
                     QStringLiteral("Payment mismatch"));
    return false;
}

// Checks the form from top to bottom and stops at the first problem, so one message appears at a
// time. A hidden form has nothing to check.
bool HomeController::validatePdcBeforeSave() {
    if (!m_showPdcForm)
        return true;
    const QString title = QStringLiteral("Cheque details required");
    if (pdcDateController->text().trimmed().isEmpty()) {
        m_notifier.error(QStringLiteral("Please enter the PDC date."), title);
        return false;
    }
    const auto amount = sale::readNumber(pdcAmountController->text().trimmed().toStdString());
    // Written as "not greater than zero" so that NaN is refused too; a test for <= 0 would let it
    // through.
    if (!amount || !(*amount > 0.0)) {
        m_notifier.error(QStringLiteral("Please enter a valid PDC amount."), title);
        return false;
    }
    if (pdcBankNameController->text().trimmed().isEmpty()) {
        m_notifier.error(QStringLiteral("Please enter the bank name."), title);
        return false;
    }
    if (pdcChequeNoController->text().trimmed().isEmpty()) {
        m_notifier.error(QStringLiteral("Please enter the cheque number."), title);
        return false;
    }
    return true;
}

void HomeController::focusPaymentAmount(int index) {
    if (index < 0 || index >= m_paymentAmountFocuses.size())
        return;
    m_paymentAmountFocuses[index]->requestFocus();
    // Selecting the old amount lets the next typed digit replace it instead of being added to it.
    if (index < m_paymentAmountControllers.size())
        m_paymentAmountControllers[index]->selectAll();
}

void HomeController::focusNextPaymentAmount(int index) {
    // Movement stops at the last row without wrapping. The size is signed, so an empty list gives
    // -1 here and index 0 goes nowhere.
    if (index < m_paymentAmountFocuses.size() - 1)
        focusPaymentAmount(index + 1);
}

void HomeController::focusPreviousPaymentAmount(int index) {
    if (index > 0)
        focusPaymentAmount(index - 1);
}

// --- payment dialog helpers ---
std::vector<Ledger> HomeController::searchCreditParties(const QString& search) const {
    // The parties are read from storage on each call and then filtered in place. A failed read is
    // logged and looks like a search with no matches.
    std::vector<Ledger> parties;
    try {
        parties = m_storage.offlineShops();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to read credit parties: " << QString::fromUtf8(e.what());
        return {};
    }
    const QString needle = search.trimmed().toLower();
    // Parties without an id are dropped even when the search is blank. A blank search keeps the
    // rest, nameless ones included; otherwise the name must contain the text in either case, so
    // "MA" finds "Kumar".
    std::erase_if(parties, [&needle](const Ledger& party) {
        if (!party.id)
            return true;
        if (needle.isEmpty())
            return false;
        return !party.name || !QString::fromStdString(*party.name).toLower().contains(needle);
    });
    return parties;
}

QCoro::Task<> HomeController::pickPdcDate() {
    QPointer<HomeController> self(this);
    auto pick = m_dialogs.pickDate(m_clock.now().date(), QDate(2000, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> date = co_await std::move(pick);
    // The form may have gone while the picker was open (the credit party cleared).
    if (!self || !date || !m_showPdcForm)
        co_return;
    pdcDateController->setText(date->toString(QStringLiteral("dd-MM-yyyy")));
    // Rebuilds the cheque so that it carries the picked date. Without an amount there is still no
    // cheque, and the date waits in its field.
    updatePdcCollection();
}
// --- end payment dialog helpers ---

} // namespace kalvory
