#pragma once

#include "domain/records/Ledger.h"
#include "domain/records/OfflineSaleRecord.h"
#include "domain/records/PdcCollection.h"
#include "domain/records/SaleValues.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kalvory {

class Clock;
class Dialogs;
class FocusHandle;
class LocalStorageService;
class Notifier;
class TextField;

// How the sale on the counter is paid: an amount per payment mode (or one mode taking the whole
// bill), the credit party that owes what is not collected, the post-dated cheque, and the two
// checks run before the sale is stored. The counter owns one and hands it the bill's grand total
// as a function, so the payment always measures against the cart as it is now.
//
// The amount fields exist while the payment dialog's modes are known (built by
// initializePaymentControllers, one field and one focus handle per mode, in the modes' order).
class SalePayment final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showPdcForm READ showPdcForm NOTIFY showPdcFormChanged)

public:
    struct Services {
        LocalStorageService& storage;
        Dialogs& dialogs;
        Notifier& notifier;
        const Clock& clock;
    };
    using GrandTotal = std::function<double()>;

    SalePayment(Services services, GrandTotal grandTotal, QObject* parent = nullptr);

    std::optional<std::int64_t> fullPaymentModeId() const { return m_fullPaymentModeId; }
    const std::optional<Ledger>& creditParty() const { return m_creditParty; }
    const PaymentAmounts& paymentAmounts() const { return m_paymentAmounts; }
    const std::optional<PdcCollection>& pdcCollection() const { return m_pdcCollection; }
    bool showPdcForm() const { return m_showPdcForm; }
    // The bill's total as the counter has it now: what a full payment pays.
    double grandTotal() const { return m_grandTotal(); }

    // The cheque form's fields, and the dialog's collected/balance pair (the balance is read-only).
    TextField* const pdcDateController;
    TextField* const pdcAmountController;
    TextField* const pdcBankNameController;
    TextField* const pdcChequeNoController;
    TextField* const collectedAmountController;
    TextField* const balanceAmountController;
    const QList<TextField*>& paymentAmountControllers() const { return m_paymentAmountControllers; }
    const QList<FocusHandle*>& paymentAmountFocuses() const { return m_paymentAmountFocuses; }

    // Typing in the cheque fields and the collected amount reaches the payment from here on; text
    // set by the program does not. `unbindFields` undoes it when the screen goes.
    void bindFields();
    void unbindFields();

    // The payment modes the settings store offers; none (and a warning in the log) when it cannot
    // be read.
    std::vector<Ledger> paymentModes() const;
    void initializePaymentControllers(const std::vector<Ledger>& modes);
    void releasePaymentControllers();

    void setPaymentAmount(std::int64_t modeId, double amount);
    // The row's amount field changed (its whole text).
    void onPaymentAmountEdited(const Ledger& mode, const QString& text);
    // Choosing the mode that is already the full payment takes it back; any other mode takes the
    // whole `amount` and every other amount is cleared.
    void setFullPaymentMode(int index, std::int64_t modeId, double amount);
    void updateCollectedAmount(const QString& text);
    // The bill total changed or the dialog opens again: the balance is worked out anew from the
    // tendered amount (nothing to show while neither was entered).
    void refreshBalance();
    double totalCollectedAmount() const;
    double creditPartyBalance() const;
    bool hasCreditPartyBalance() const;
    // A new credit party (or none) starts the cheque afresh: form closed, fields empty.
    void setCreditParty(const std::optional<Ledger>& party);
    void togglePdcForm();
    void updatePdcCollection();
    static std::optional<LocalDateTime> parsePdcDate(const QString& text);
    bool validatePaymentBeforeSave();
    bool validatePdcBeforeSave();
    void focusPaymentAmount(int index);
    void focusNextPaymentAmount(int index);
    void focusPreviousPaymentAmount(int index);
    // The credit parties the dialog's dropdown offers for `search`, read afresh from the settings
    // store: those with an id, in stored order; a non-blank search keeps only the names that
    // contain it, ignoring case (a party without a name never matches).
    std::vector<Ledger> searchCreditParties(const QString& search) const;
    // The cheque date field's picker (1 January 2000 to 1 January 2100, starting today): a chosen
    // date is written as dd-MM-yyyy and the cheque rebuilt; cancelling changes nothing.
    QCoro::Task<> pickPdcDate();

    // Nothing paid, no credit party, no cheque, every field empty. The amount fields go; their
    // focus handles stay until the dialog is opened again.
    void reset();
    // The payment of a stored sale being edited: its amounts, credit party and cheque (the form
    // open when it has one), and an amount field per mode in `modes`.
    void restore(const OfflineSaleRecord& sale, const std::vector<Ledger>& modes);

Q_SIGNALS:
    void showPdcFormChanged(bool shown);
    void fullPaymentModeIdChanged();
    void creditPartyChanged();
    void paymentAmountsChanged();
    void pdcCollectionChanged();
    // The amount fields and their focus handles were rebuilt.
    void paymentControllersChanged();

private:
    void setShowPdcForm(bool shown);
    void setFullPaymentModeIdValue(std::optional<std::int64_t> id);
    void setPdc(std::optional<PdcCollection> pdc);
    void clearChequeFields();
    void putAmount(std::int64_t modeId, double amount);

    LocalStorageService& m_storage;
    Dialogs& m_dialogs;
    Notifier& m_notifier;
    const Clock& m_clock;
    GrandTotal m_grandTotal;

    bool m_showPdcForm = false;
    std::optional<std::int64_t> m_fullPaymentModeId;
    std::optional<Ledger> m_creditParty;
    PaymentAmounts m_paymentAmounts;
    std::optional<PdcCollection> m_pdcCollection;
    QList<TextField*> m_paymentAmountControllers;
    QList<FocusHandle*> m_paymentAmountFocuses;
};

} // namespace kalvory
