/*
 * Holds how a sale is paid and turns typed text into that state. The amount fields feed a list of
 * mode id and amount pairs, the cheque fields feed one cheque record, and the tendered amount
 * yields only the balance; signals tell the views what changed. The bill total is asked for
 * through a function each time it is needed. bindFields must run before typing in the cheque and
 * tendered fields has an effect, while the amount fields are connected as
 * initializePaymentControllers creates them. Before a save, the two validate methods test the
 * state and report the first problem to the user.
 */
#include "screens/home/payment/SalePayment.h"

#include "domain/NumberFormat.h"
#include "domain/sale/CartPricing.h"
#include "framework/Clock.h"
#include "framework/Dialogs.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Observable.h"
#include "framework/TextField.h"
#include "storage/LocalStorageService.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvory {

namespace {
QString fixed(double value, int decimals) { return QString::fromStdString(NumberFormat::fixed(value, decimals)); }
// Blank or unreadable text counts as 0, which the callers treat as no amount.
double numberOrZero(const QString& text) { return sale::readNumber(text.trimmed().toStdString()).value_or(0.0); }
QString qs(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or(std::string())); }
} // namespace

// The services are kept as references and must outlive this object. The six fixed fields are its
// children and live as long as it does.
SalePayment::SalePayment(Services services, GrandTotal grandTotal, QObject* parent)
    : QObject(parent), pdcDateController(new TextField(this)), pdcAmountController(new TextField(this)),
      pdcBankNameController(new TextField(this)), pdcChequeNoController(new TextField(this)),
      collectedAmountController(new TextField(this)), balanceAmountController(new TextField(this)),
      m_storage(services.storage), m_dialogs(services.dialogs), m_notifier(services.notifier), m_clock(services.clock),
      m_grandTotal(std::move(grandTotal)) {
    balanceAmountController->setReadOnly(true);
}

// Each call adds connections, so a second call without unbindFields in between would run the
// handlers twice per edit.
void SalePayment::bindFields() {
    connect(collectedAmountController, &TextField::edited, this, &SalePayment::updateCollectedAmount);
    for (TextField* field : {pdcAmountController, pdcBankNameController, pdcChequeNoController, pdcDateController}) {
        connect(field, &TextField::edited, this, [this] { updatePdcCollection(); });
    }
}

void SalePayment::unbindFields() {
    for (TextField* field : {collectedAmountController, pdcAmountController, pdcBankNameController,
                             pdcChequeNoController, pdcDateController}) {
        // Naming this as the receiver also removes the lambda connections, because they were made
        // with this as their context. The per-mode amount fields are left alone; their connections
        // end when the fields are deleted.
        disconnect(field, nullptr, this, nullptr);
    }
}

// ---- state ---------------------------------------------------------------------------------------

void SalePayment::setShowPdcForm(bool shown) {
    assignAndNotify(this, m_showPdcForm, std::move(shown), &SalePayment::showPdcFormChanged);
}

// Changes only the id. Amounts and field texts are the business of setFullPaymentMode.
void SalePayment::setFullPaymentModeIdValue(std::optional<std::int64_t> id) {
    assignAndNotify(this, m_fullPaymentModeId, std::move(id), &SalePayment::fullPaymentModeIdChanged);
}

void SalePayment::setPdc(std::optional<PdcCollection> pdc) {
    assignAndNotify(this, m_pdcCollection, std::move(pdc), &SalePayment::pdcCollectionChanged);
}

// Empties the texts only; callers drop the cheque record separately through setPdc.
void SalePayment::clearChequeFields() {
    pdcDateController->clear();
    pdcAmountController->clear();
    pdcBankNameController->clear();
    pdcChequeNoController->clear();
}

void SalePayment::reset() {
    m_paymentAmounts.clear();
    Q_EMIT paymentAmountsChanged();
    if (m_creditParty) {
        m_creditParty.reset();
        Q_EMIT creditPartyChanged();
    }
    setFullPaymentModeIdValue(std::nullopt);
    setPdc(std::nullopt);
    clearChequeFields();
    setShowPdcForm(false);
    // The fields are deleted later, so views still bound to them can let go while handling the
    // signal below. The list is already empty by then, which makes PaymentModeList drop its rows.
    for (TextField* field : std::as_const(m_paymentAmountControllers)) {
        field->deleteLater();
    }
    m_paymentAmountControllers.clear();
    Q_EMIT paymentControllersChanged();
    collectedAmountController->clear();
    balanceAmountController->clear();
}

void SalePayment::restore(const OfflineSaleRecord& sale, const std::vector<Ledger>& modes) {
    // What was tendered for the bill on the counter is no count for the stored one.
    collectedAmountController->clear();
    balanceAmountController->clear();
    m_paymentAmounts.clear();
    setFullPaymentModeIdValue(std::nullopt);
    // putAmount keeps one entry per mode, so of several records for the same mode the last one
    // counts, and a record of zero removes the entry. It sends no signal itself; one is sent after
    // the loop.
    for (const OfflineSalePaymentRecord& payment : sale.payments) {
        putAmount(payment.payment_mode_id, payment.amount);
    }
    Q_EMIT paymentAmountsChanged();
    // Set directly because setCreditParty would also reset the cheque. A stored name without an id
    // counts as no credit party.
    m_creditParty = sale.credit_party_id
                        ? std::optional(Ledger::withIdAndName(sale.credit_party_id, sale.credit_party_name))
                        : std::nullopt;
    Q_EMIT creditPartyChanged();
    // A single stored cheque detail is enough to open the form; a missing amount then shows as
    // zero, which validatePdcBeforeSave refuses.
    if (!sale.pdc_amount && !sale.pdc_bank_name && !sale.pdc_cheque_no && !sale.pdc_date) {
        setPdc(std::nullopt);
        clearChequeFields();
        setShowPdcForm(false);
    } else {
        PdcCollection pdc;
        pdc.pdcDate = sale.pdc_date;
        pdc.amount = sale.pdc_amount.value_or(0.0);
        pdc.bankName = sale.pdc_bank_name.value_or(std::string());
        pdc.chequeNo = sale.pdc_cheque_no.value_or(std::string());
        setPdc(std::move(pdc));
        if (sale.pdc_date) {
            pdcDateController->setText(QString::fromStdString(sale.pdc_date->format("dd-MM-yyyy")));
        }
        pdcAmountController->setText(QString::fromStdString(NumberFormat::fixed2(sale.pdc_amount.value_or(0.0))));
        pdcBankNameController->setText(qs(sale.pdc_bank_name));
        pdcChequeNoController->setText(qs(sale.pdc_cheque_no));
        setShowPdcForm(true);
    }
    // This comes last because the new fields are filled from the amounts put in place above.
    initializePaymentControllers(modes);
}

// ---- amounts -------------------------------------------------------------------------------------

std::vector<Ledger> SalePayment::paymentModes() const {
    // A failed read gives the same empty list as a store without modes, so callers cannot tell the
    // two apart except by the log.
    try {
        return m_storage.offlinePaymentMethods();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to read payment methods: " << QString::fromUtf8(e.what());
        return {};
    }
}

void SalePayment::initializePaymentControllers(const std::vector<Ledger>& modes) {
    // Only the fields and handles go. m_paymentAmounts survives, which lets the new fields show
    // what was entered before.
    releasePaymentControllers();
    for (const Ledger& mode : modes) {
        double amount = 0.0;
        if (mode.id) {
            for (const auto& [id, value] : m_paymentAmounts) {
                if (id == *mode.id) {
                    amount = value;
                }
            }
        }
        auto* field = new TextField(this);
        // An amount of 250 is shown with three decimals as 250.000, while zero leaves the field
        // blank. A mode without an id starts blank as well, since no amount can be looked up for
        // it.
        field->setText(amount > 0.0 ? fixed(amount, 3) : QString());
        // The mode is captured by value, so the handler does not depend on the caller's vector
        // staying alive.
        connect(field, &TextField::edited, this,
                [this, mode](const QString& text) { onPaymentAmountEdited(mode, text); });
        m_paymentAmountControllers.append(field);
        m_paymentAmountFocuses.append(new FocusHandle(this));
    }
    // Sent once both lists are complete, because listeners pair field and handle by index.
    Q_EMIT paymentControllersChanged();
}

// Sends no signal of its own; initializePaymentControllers announces the change after filling the
// lists again.
void SalePayment::releasePaymentControllers() {
    for (TextField* field : std::as_const(m_paymentAmountControllers)) {
        field->deleteLater();
    }
    for (FocusHandle* handle : std::as_const(m_paymentAmountFocuses)) {
        handle->unfocus(); // detached from the screen first
        handle->deleteLater();
    }
    m_paymentAmountControllers.clear();
    m_paymentAmountFocuses.clear();
}

// Updates an existing entry in place, adds a missing one, and removes the entry when the amount is
// zero, negative or not a number. Callers announce the change, so that restore can store many
// amounts with one signal.
void SalePayment::putAmount(std::int64_t modeId, double amount) {
    auto it = std::find_if(m_paymentAmounts.begin(), m_paymentAmounts.end(),
                           [modeId](const auto& entry) { return entry.first == modeId; });
    if (amount > 0.0) {
        if (it != m_paymentAmounts.end()) {
            it->second = amount;
        } else {
            m_paymentAmounts.emplace_back(modeId, amount);
        }
    } else if (it != m_paymentAmounts.end()) {
        m_paymentAmounts.erase(it);
    }
}

void SalePayment::setPaymentAmount(std::int64_t modeId, double amount) {
    putAmount(modeId, amount);
    Q_EMIT paymentAmountsChanged();
}

// Clearing the field reads as 0 and so removes the mode's amount. Text typed for a mode without an
// id is not recorded.
void SalePayment::onPaymentAmountEdited(const Ledger& mode, const QString& text) {
    if (mode.id) {
        setPaymentAmount(*mode.id, numberOrZero(text));
    }
}

// Suppose modes 1 and 2 hold 100 and 150 of a 250 bill. Choosing mode 2 empties both, then records
// 250 for mode 2 and writes 250.000 in its field. Choosing mode 2 again leaves no amounts and no
// full-payment mode.
void SalePayment::setFullPaymentMode(int index, std::int64_t modeId, double amount) {
    const std::optional<std::int64_t> previous = m_fullPaymentModeId;
    m_paymentAmounts.clear();
    for (TextField* field : std::as_const(m_paymentAmountControllers)) {
        field->clear();
    }
    if (previous == modeId) {
        setFullPaymentModeIdValue(std::nullopt);
    } else {
        // The id is announced before the amount is recorded, so listeners should read the amounts
        // on paymentAmountsChanged, which comes last.
        setFullPaymentModeIdValue(modeId);
        m_paymentAmounts.emplace_back(modeId, amount);
        // The index only locates the field to fill. The amount is recorded by id even when no
        // field exists at that position.
        if (index >= 0 && index < m_paymentAmountControllers.size()) {
            m_paymentAmountControllers[index]->setText(fixed(amount, 3));
        }
    }
    Q_EMIT paymentAmountsChanged();
}

void SalePayment::updateCollectedAmount(const QString& text) {
    // Tendering 500 for a bill of 437.5 shows 62.500 to give back; tendering 400 shows -37.500,
    // the part still missing.
    balanceAmountController->setText(fixed(numberOrZero(text) - m_grandTotal(), 3));
}

void SalePayment::refreshBalance() {
    // Both fields are tested because a cleared tendered amount still leaves a balance on show, and
    // that balance must follow the total.
    if (collectedAmountController->text().isEmpty() && balanceAmountController->text().isEmpty()) {
        return;
    }
    updateCollectedAmount(collectedAmountController->text());
}

// Sums the mode amounts and the cheque. The tendered amount is left out, as it serves only to work
// out the balance.
double SalePayment::totalCollectedAmount() const {
    double total = 0.0;
    for (const auto& [id, amount] : m_paymentAmounts) {
        total += amount;
    }
    if (m_pdcCollection) {
        total += m_pdcCollection->amount;
    }
    return total;
}

double SalePayment::creditPartyBalance() const {
    // A bill of 1000 with 600 paid and a cheque of 300 leaves 100 owed; collecting more than the
    // total gives 0, not a negative debt.
    return std::clamp(m_grandTotal() - totalCollectedAmount(), 0.0, std::numeric_limits<double>::infinity());
}

// The small margin keeps rounding residue of floating-point sums from counting as a debt.
bool SalePayment::hasCreditPartyBalance() const { return m_creditParty && creditPartyBalance() > 0.001; }

// ---- credit party and cheque ---------------------------------------------------------------------

void SalePayment::setCreditParty(const std::optional<Ledger>& party) {
    // The cheque is reset even when the same party is set again.
    m_creditParty = party;
    Q_EMIT creditPartyChanged();
    setPdc(std::nullopt);
    setShowPdcForm(false);
    clearChequeFields();
}

void SalePayment::togglePdcForm() { setShowPdcForm(!m_showPdcForm); }

// Builds the whole cheque record anew from the four fields at each edit. The amount decides
// whether there is one: a bank name typed first stores nothing yet, but is picked up once an
// amount above zero follows.
void SalePayment::updatePdcCollection() {
    const QString date = pdcDateController->text().trimmed();
    const double amount = numberOrZero(pdcAmountController->text());
    if (amount > 0.0) {
        PdcCollection pdc;
        pdc.pdcDate = parsePdcDate(date);
        pdc.amount = amount;
        pdc.bankName = pdcBankNameController->text().trimmed().toStdString();
        pdc.chequeNo = pdcChequeNoController->text().trimmed().toStdString();
        setPdc(std::move(pdc));
    } else {
        setPdc(std::nullopt);
    }
}

std::optional<LocalDateTime> SalePayment::parsePdcDate(const QString& text) {
    return sale::parsePdcDate(text.toStdString());
}

std::vector<Ledger> SalePayment::searchCreditParties(const QString& search) const {
    std::vector<Ledger> parties;
    try {
        parties = m_storage.offlineShops();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to read credit parties: " << QString::fromUtf8(e.what());
        return {};
    }
    // The search is trimmed and lowered once, then looked for in each lowered name, so " shop "
    // finds "Corner Shop".
    const QString needle = search.trimmed().toLower();
    std::erase_if(parties, [&needle](const Ledger& party) {
        if (!party.id) {
            return true;
        }
        if (needle.isEmpty()) {
            return false;
        }
        return !party.name || !QString::fromStdString(*party.name).toLower().contains(needle);
    });
    return parties;
}

QCoro::Task<> SalePayment::pickPdcDate() {
    // This object may be destroyed while the picker is open, so the guarded pointer is tested
    // before any member is read after the wait.
    QPointer<SalePayment> self(this);
    auto pick = m_dialogs.pickDate(m_clock.now().date(), QDate(2000, 1, 1), QDate(2100, 1, 1));
    const std::optional<QDate> date = co_await std::move(pick);
    // The form may have gone while the picker was open (the credit party cleared).
    if (!self || !date || !m_showPdcForm) {
        co_return;
    }
    pdcDateController->setText(date->toString(QStringLiteral("dd-MM-yyyy")));
    // Text set by the program does not reach the handlers from bindFields, so the cheque is
    // rebuilt here.
    updatePdcCollection();
}

// ---- checks before a save ------------------------------------------------------------------------

bool SalePayment::validatePaymentBeforeSave() {
    // With a credit party the uncollected part is owed by that party, so the amounts need not
    // match the total.
    if (m_creditParty) {
        return true;
    }
    double paid = 0.0;
    for (const auto& [id, amount] : m_paymentAmounts) {
        paid += amount;
    }
    // A sale without any mode amount passes. The cheque is not part of this sum.
    if (!(paid > 0.0)) {
        return true;
    }
    const double total = m_grandTotal();
    // The difference counts in both directions: for a bill of 100, 100.004 passes, while 99.5 and
    // 100.5 are refused.
    if (std::abs(paid - total) <= 0.01) {
        return true;
    }
    m_notifier.error(QStringLiteral("Payment amount ₹") + fixed(paid, 2) + QStringLiteral(" must match total ₹") +
                         fixed(total, 2) + QStringLiteral("."),
                     QStringLiteral("Payment mismatch"));
    return false;
}

bool SalePayment::validatePdcBeforeSave() {
    // Cheque details are required only while the form is open. The checks stop at the first gap,
    // so the user sees one message at a time.
    if (!m_showPdcForm) {
        return true;
    }
    const QString title = QStringLiteral("Cheque details required");
    if (pdcDateController->text().trimmed().isEmpty()) {
        m_notifier.error(QStringLiteral("Please enter the PDC date."), title);
        return false;
    }
    const auto amount = sale::readNumber(pdcAmountController->text().trimmed().toStdString());
    // Written as a negated comparison so that a value that is not a number is refused along with
    // zero and negatives.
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

// ---- focus ---------------------------------------------------------------------------------------

void SalePayment::focusPaymentAmount(int index) {
    if (index < 0 || index >= m_paymentAmountFocuses.size()) {
        return;
    }
    m_paymentAmountFocuses[index]->requestFocus();
    // Checked apart from the handles, which outlast the fields after reset. Selecting the text
    // lets the next typed digit replace the old amount.
    if (index < m_paymentAmountControllers.size()) {
        m_paymentAmountControllers[index]->selectAll();
    }
}

void SalePayment::focusNextPaymentAmount(int index) {
    // The last row is the end and focus does not wrap around. With no handles the bound is -1, so
    // nothing happens for index 0 either.
    if (index < m_paymentAmountFocuses.size() - 1) {
        focusPaymentAmount(index + 1);
    }
}

void SalePayment::focusPreviousPaymentAmount(int index) {
    // The first row is the end here; an index too far up is caught by focusPaymentAmount.
    if (index > 0) {
        focusPaymentAmount(index - 1);
    }
}

} // namespace kalvory
