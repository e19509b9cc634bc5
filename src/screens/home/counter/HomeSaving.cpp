// Saving, editing and converting sales at the counter.

#include "screens/home/counter/HomeController.h"

#include "framework/Observable.h"

#include "domain/NumberFormat.h"
#include "domain/sale/CartPricing.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "framework/Spawn.h"
#include "screens/login/LogoutFlow.h"
#include "storage/DatabaseError.h"
#include "storage/LocalStorageService.h"
#include "storage/PermissionService.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <cmath>
#include <exception>

namespace kalvory {

namespace {
// An absent text becomes an empty string here, fit for fields and notices. The log lines use
// optionalText instead, where an absent value shows as "null" and stays distinct from a stored
// empty one.
QString qs(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or(std::string())); }
QString fixed2(double value) { return QString::fromStdString(NumberFormat::fixed2(value)); }
QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }
QString numberText(std::int64_t n) { return QString::number(n); }
QString optionalNumber(const std::optional<std::int64_t>& n) {
    return n ? QString::number(*n) : QStringLiteral("null");
}
QString optionalText(const std::optional<std::string>& s) {
    return s ? QString::fromStdString(*s) : QStringLiteral("null");
}
// A stored line as the cashier knows it: code and name as stored with it ("A1 Soap"), else its
// product id.
QString itemLine(const OfflineSaleItemRecord& item) {
    QStringList parts;
    for (const auto* text : {&item.item_code, &item.item_name}) {
        // The loop variable points to an optional, so *text asks whether there is a value and
        // **text is the string. A blank part is skipped: code "A1" with a name of spaces gives
        // "A1", with no trailing blank.
        if (*text && !QString::fromStdString(**text).trimmed().isEmpty()) {
            parts.append(QString::fromStdString(**text).trimmed());
        }
    }
    if (parts.isEmpty()) {
        // Reached when code and name are both absent or blank. The cashier then sees, for example,
        // "product 42", or "product null" if the line was stored without a product id.
        return QStringLiteral("product ") + optionalNumber(item.product_id);
    }
    return parts.join(QLatin1Char(' '));
}
} // namespace

// One step of a save, from where it is made to the end of its scope however that ends: the save
// as a whole (its first step to its last, so that a second one requested in the meantime, a
// double click or Ctrl+S during the pause before the counter empties, does nothing), or the
// writing inside it, which the screens show as busy. The step before it comes back after it.
class HomeController::SaveStep {
public:
    // The member initialisers run before the body, so m_previous holds the stage from before this
    // step raised it.
    SaveStep(HomeController& controller, SaveStage stage)
        : m_controller(&controller), m_previous(controller.m_saveStage) {
        // std::max compares the enumerators' values, so a nested step can raise the stage but not
        // lower it. The code relies on Writing ranking above Running.
        controller.setSaveStage(std::max(stage, m_previous));
    }
    // Steps end in reverse order of their making: a save goes None, Running, Writing, then back to
    // Running when the writing function ends and to None when the outer one does. Early returns
    // and exceptions take the same way back.
    ~SaveStep() {
        if (m_controller) {
            m_controller->setSaveStage(m_previous);
        }
    }
    // A copy would put the previous stage back a second time, possibly while a later step is still
    // running.
    SaveStep(const SaveStep&) = delete;
    SaveStep& operator=(const SaveStep&) = delete;

private:
    // The step lives in a coroutine that can outlast the controller. QPointer turns null when the
    // controller is destroyed, and the destructor then leaves the stage alone.
    QPointer<HomeController> m_controller;
    SaveStage m_previous;
};

// Takes one snapshot of cart, customer fields and payment for the database calls. The save
// functions call it after their checks and inside their try block, so that an exception thrown
// while collecting is told as a failed save too.
SaleValues HomeController::collectSaleValues() const {
    std::vector<CartProduct> lines;
    lines.reserve(m_cart.lines().size());
    for (const CartProduct& line : m_cart.lines()) {
        lines.push_back(line.copyWith());
    }
    const std::optional<Ledger>& creditParty = m_payment->creditParty();
    // Designated initialisers must follow the order in which SaleValues declares its members; a
    // new field has to be put in at its declared place or this does not compile.
    return SaleValues{
        .creditPartyId = creditParty ? creditParty->id : std::nullopt,
        .creditPartyName = creditParty ? creditParty->name : std::nullopt,
        .customerName = customerNameController->text().trimmed().toStdString(),
        .customerPhone = customerPhoneController->text().trimmed().toStdString(),
        .billDiscountAmount = m_cart.billDiscount(),
        // The percent in use, not the field's text: a typed 150 % was applied (and is stored) as 100.
        .billDiscountPercent = m_cart.billDiscountPercent(),
        .grandTotal = grandTotal(),
        .roundOff = m_cart.roundOff(),
        .lines = std::move(lines),
        .payments = m_payment->paymentAmounts(),
        .cheque = m_payment->pdcCollection(),
        .heldBillId = m_heldBillId,
    };
}

// Tells the user's mode, not the kind of the sale being edited. The two can differ, so the edit
// paths go by the stored record instead.
bool HomeController::isOrderMode() const { return m_permissions.isOrderMode(); }

// Guards new sales, new orders and updates alike. A total of 0 passes, such as a bill discounted
// in full; a negative one does not.
bool HomeController::validateTotalBeforeSave() {
    const double total = grandTotal();
    // isfinite is needed beside the comparison: NaN fails "total >= 0.0" by itself, but positive
    // infinity would pass it.
    if (std::isfinite(total) && total >= 0.0) {
        return true;
    }
    m_notifier.error(
        QStringLiteral("The bill total is not a valid amount. Check the quantities, prices and discounts."),
        QStringLiteral("Cannot save"));
    return false;
}

// Has three outcomes. A number means it can be used. Nothing with failed unset means no sequence
// is stored, and the cashier has been told here. Nothing with failed set means the read threw,
// which is only logged, so the caller has to tell the cashier.
std::optional<std::int64_t> HomeController::readInvoiceSequence(bool& failed) {
    failed = false;
    std::optional<std::int64_t> sequence;
    try {
        sequence = m_offlineDb.getInvoiceSequence();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to read the invoice sequence: " << errorText(e);
        failed = true;
        return std::nullopt;
    }
    if (!sequence) {
        m_notifier.error(QStringLiteral("Please sync invoice number first."),
                         QStringLiteral("Invoice number unavailable"));
    }
    return sequence;
}

// Chooses between update, new order and new invoice, and returns the document's number as text, or
// nothing if nothing was stored. Callers treat an empty result as "leave the counter as it is".
QCoro::Task<std::optional<QString>> HomeController::saveOfflineSale() {
    // Editing is asked before the mode. Otherwise a user in order mode who opened a stored invoice
    // would store a new order beside it instead of updating it.
    if (isEditing()) {
        auto update = updateOfflineSale();
        co_return co_await std::move(update);
    }
    if (m_cart.empty()) {
        m_notifier.error(QStringLiteral("Please add at least one item."), QStringLiteral("Cannot save"));
        co_return std::nullopt;
    }
    if (isOrderMode()) {
        auto order = saveOfflineOrder();
        co_return co_await std::move(order);
    }
    if (!validateTotalBeforeSave()) {
        co_return std::nullopt;
    }
    bool failed = false;
    const auto sequence = readInvoiceSequence(failed);
    if (failed) {
        m_notifier.error(QStringLiteral("Unable to save the offline sale."), QStringLiteral("Save failed"));
        co_return std::nullopt;
    }
    // No second notice here: readInvoiceSequence has already asked for the sync.
    if (!sequence) {
        co_return std::nullopt;
    }
    const QString invoiceNumber = numberText(*sequence);
    // The cheque check comes first, and if it fails the payment check is not run. Both stand
    // before the Writing step, so a rejected payment does not make the screens show busy.
    if (!m_payment->validatePdcBeforeSave() || !m_payment->validatePaymentBeforeSave()) {
        co_return std::nullopt;
    }
    // Lasts to the end of the function. The local is destroyed before the awaiting caller resumes,
    // so savePayment and saveAndPrintSale go on in Running.
    const SaveStep writing(*this, SaveStage::Writing);
    try {
        const SaleValues v = collectSaleValues();
        // The invoice and the sequence step move together: a sale stored under a number the
        // sequence still offers would make the next invoice a duplicate.
        const std::int64_t id = m_offlineDb.saveSaleAndAdvanceSequence(invoiceNumber, v);
        qCInfo(lcUi).noquote().nospace() << "Offline sale saved successfully. SQLite ID: " << numberText(id);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to save offline sale: " << errorText(e);
        m_notifier.error(QStringLiteral("Unable to save the offline sale.") + DatabaseError::reasonFor(e),
                         QStringLiteral("Save failed"));
        co_return std::nullopt;
    }
    co_return invoiceNumber;
}

// Repeats the empty-cart check because saveOrderAndPrint calls it directly, without passing
// through saveOfflineSale. An order has its total and cheque checked but not its payment, unlike
// an invoice.
QCoro::Task<std::optional<QString>> HomeController::saveOfflineOrder() {
    if (m_cart.empty()) {
        m_notifier.error(QStringLiteral("Please add at least one item."), QStringLiteral("Cannot save"));
        co_return std::nullopt;
    }
    if (!validateTotalBeforeSave() || !m_payment->validatePdcBeforeSave()) {
        co_return std::nullopt;
    }
    const SaveStep writing(*this, SaveStage::Writing);
    std::int64_t orderNumber = 0;
    try {
        // There is no co_await between taking the number and storing the order, so no other
        // coroutine on this thread can run in between and take the same number.
        orderNumber = m_offlineDb.getNextOrderNumber();
        const SaleValues v = collectSaleValues();
        const std::int64_t id = m_offlineDb.saveOrder(orderNumber, v);
        qCInfo(lcUi).noquote().nospace() << "Offline order saved successfully. SQLite ID: " << numberText(id)
                                         << ", Order No: " << numberText(orderNumber);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to save offline order: " << errorText(e);
        m_notifier.error(QStringLiteral("Unable to save the offline order.") + DatabaseError::reasonFor(e),
                         QStringLiteral("Save failed"));
        co_return std::nullopt;
    }
    co_return numberText(orderNumber);
}

// Writes the opened sale back under its own id. An order being converted returns its new invoice
// number; otherwise the stored number is kept and returned. Each early return leaves the editing
// id set, so the cashier can correct the entry and save again.
QCoro::Task<std::optional<QString>> HomeController::updateOfflineSale() {
    if (!m_editingSaleId) {
        m_notifier.error(QStringLiteral("No sale selected for editing."), QStringLiteral("Update failed"));
        co_return std::nullopt;
    }
    if (m_cart.empty()) {
        m_notifier.error(QStringLiteral("Please add at least one item."), QStringLiteral("Cannot save"));
        co_return std::nullopt;
    }
    if (!validateTotalBeforeSave()) {
        co_return std::nullopt;
    }
    const std::int64_t saleId = *m_editingSaleId;
    const SaveStep writing(*this, SaveStage::Writing);
    std::optional<QString> saved;
    try {
        // The record is read afresh because its kind, not the user's mode, decides which checks
        // and which write follow.
        const auto stored = m_offlineDb.getOfflineSaleById(saleId);
        if (!stored) {
            m_notifier.error(QStringLiteral("Unable to find the selected sale."), QStringLiteral("Sale not found"));
            co_return std::nullopt;
        }
        // Both conditions are needed: a stored invoice takes the ordinary update below even if the
        // converting flag is set, and so uses up no new number.
        if (m_isConverting && stored->isOrder()) {
            // Read directly, not through readInvoiceSequence: an exception here falls to the catch
            // below and is told as a failed update.
            const auto sequence = m_offlineDb.getInvoiceSequence();
            if (!sequence) {
                m_notifier.error(QStringLiteral("Please sync invoice number first."),
                                 QStringLiteral("Invoice number unavailable"));
                co_return std::nullopt;
            }
            const QString invoiceNumber = numberText(*sequence);
            if (!m_payment->validatePdcBeforeSave() || !m_payment->validatePaymentBeforeSave()) {
                co_return std::nullopt;
            }
            const SaleValues v = collectSaleValues();
            // The database gets the id, the new number and the values in one call. If it throws,
            // the two resets below are skipped, and the next save tries the conversion again.
            m_offlineDb.convertOrderToInvoiceAndAdvanceSequence(saleId, invoiceNumber, v);
            qCInfo(lcUi).noquote().nospace()
                << "Order converted to invoice successfully. SQLite ID: " << numberText(saleId)
                << ", Order: " << optionalNumber(stored->order_number) << ", Invoice: " << invoiceNumber;
            // The edit ends only once the conversion is stored. Callers that need to know whether
            // a sale was being edited must therefore note it before they start the save.
            setConverting(false);
            setEditingSaleId(std::nullopt);
            co_return invoiceNumber;
        }
        // As with a new order, an updated order has no payment check, only the cheque check.
        if (stored->isOrder()) {
            if (!m_payment->validatePdcBeforeSave()) {
                co_return std::nullopt;
            }
            const SaleValues v = collectSaleValues();
            m_offlineDb.updateOrder(saleId, v);
            // A missing order number gives an empty string, not an empty optional. The update is
            // stored, and the callers read an empty optional as "nothing was saved".
            saved = stored->order_number ? numberText(*stored->order_number) : QString();
        } else {
            if (!m_payment->validatePdcBeforeSave() || !m_payment->validatePaymentBeforeSave()) {
                co_return std::nullopt;
            }
            const SaleValues v = collectSaleValues();
            m_offlineDb.updateSale(saleId, v);
            saved = qs(stored->invoice_number);
        }
        qCInfo(lcUi).noquote().nospace() << "Offline " << QString::fromStdString(stored->document_type)
                                         << " updated successfully. SQLite ID: " << numberText(saleId)
                                         << ", Invoice: " << optionalText(stored->invoice_number)
                                         << ", Order: " << optionalNumber(stored->order_number);
        // Stands after the write and inside the try, so a failed update leaves the sale open for
        // editing.
        setEditingSaleId(std::nullopt);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to update offline sale: " << errorText(e);
        m_notifier.error(QStringLiteral("Unable to update the offline sale.") + DatabaseError::reasonFor(e),
                         QStringLiteral("Update failed"));
        co_return std::nullopt;
    }
    co_return saved;
}

// Any kind other than the stored word for an order is announced as an invoice. With number 17 and
// updated set, an order reads "Order 17 updated successfully."
void HomeController::showSavedNotice(const QString& kind, const QString& number, bool updated) {
    const QString word =
        kind == QString::fromStdString(OfflineSaleRecord::kOrder) ? QStringLiteral("Order") : QStringLiteral("Invoice");
    if (updated) {
        m_notifier.success(word + QLatin1Char(' ') + number + QStringLiteral(" updated successfully."),
                           word + QStringLiteral(" updated"));
    } else {
        m_notifier.success(word + QLatin1Char(' ') + number + QStringLiteral(" saved successfully."),
                           word + QStringLiteral(" saved"));
    }
}

// Saves without printing: store, close the dialog and empty the counter, then tell the cashier.
// The notice uses only values noted beforehand, since by then the cart and the editing id are
// cleared.
QCoro::Task<> HomeController::savePayment() {
    if (m_saveStage != SaveStage::None) {
        co_return;
    }
    const SaveStep running(*this, SaveStage::Running);
    // The screen can be closed during any co_await below. After each one self is checked before a
    // member is touched; the locals live in the coroutine and stay usable.
    QPointer<HomeController> self(this);
    // Noted before the save, because updateOfflineSale clears the editing id and the converting
    // flag when it succeeds.
    const bool wasEditing = isEditing();
    const bool converting = m_isConverting;
    // The notice's word is settled in three steps, the later winning: the user's mode, the stored
    // kind of an edited sale, and "invoice" for a conversion. A user in order mode who edits an
    // invoice is thus told "Invoice".
    QString kind = QString::fromStdString(isOrderMode() ? OfflineSaleRecord::kOrder : OfflineSaleRecord::kInvoice);
    if (wasEditing && m_editingSaleId) {
        try {
            if (const auto stored = m_offlineDb.getOfflineSaleById(*m_editingSaleId)) {
                kind = QString::fromStdString(stored->document_type);
            }
        } catch (const std::exception& e) {
            // Only the wording of the notice depends on this read, so the save goes on with the
            // kind taken from the mode.
            qCWarning(lcUi).noquote().nospace() << "Failed to read the sale being edited: " << errorText(e);
        }
    }
    if (converting) {
        kind = QString::fromStdString(OfflineSaleRecord::kInvoice);
    }
    auto save = saveOfflineSale();
    const std::optional<QString> number = co_await std::move(save);
    // Without a number nothing was stored, so the dialog stays open and the cart keeps its lines
    // for another try.
    if (!self || !number) {
        co_return;
    }
    auto finish = _finishStoredSale(wasEditing);
    co_await std::move(finish);
    if (!self) {
        co_return;
    }
    showSavedNotice(kind, *number, wasEditing);
}

// Returns true if the print went through or no print function is set, and false after telling the
// cashier why there is no receipt. It takes the sale by value so that the record stays in this
// coroutine while the print runs.
QCoro::Task<bool> HomeController::printSavedSale(OfflineSaleRecord sale) {
    // Counts as printed, so that the caller still shows its saved notice.
    if (!m_printSale) {
        co_return true;
    }
    // The counter may be gone by the time the print fails (the screen closed mid-print); the
    // notifier lives for the whole run, so the failure is still told.
    Notifier& notifier = m_notifier;
    // Built before the print starts, because the catch blocks may run when the controller and its
    // members are gone.
    const QString word = sale.isOrder() ? QStringLiteral("Order ") + optionalNumber(sale.order_number)
                                        : QStringLiteral("Invoice ") + qs(sale.invoice_number);
    // C++ takes the first catch that matches, so the particular printer errors must stay above
    // std::exception. The call itself is inside the try as well, which covers an exception thrown
    // before there is anything to await.
    try {
        auto print = m_printSale(sale);
        co_await std::move(print);
    } catch (const PrinterNotChosenError&) {
        notifier.alert(word + QStringLiteral(" saved, not printed: no printer was chosen. Print it from History."),
                       QStringLiteral("Not printed"));
        co_return false;
    } catch (const PrinterBusyError&) {
        notifier.alert(word + QStringLiteral(" saved, not printed: another receipt was still printing. Print it "
                                             "from History."),
                       QStringLiteral("Not printed"));
        co_return false;
    } catch (const PrintFailureToldError&) {
        // The printer's notice said what failed; this one says the sale is safe and what to do.
        notifier.alert(word + QStringLiteral(" saved, not printed: the printer failed. Print it from History."),
                       QStringLiteral("Not printed"));
        co_return false;
    } catch (const std::exception& e) {
        // The sale is stored whatever happened to the print; saying so keeps the cashier from
        // saving it a second time under a new number.
        qCWarning(lcUi).noquote().nospace() << "printBill " << errorText(e);
        notifier.alert(word + QStringLiteral(" was saved but could not be printed (") + errorText(e) +
                           QStringLiteral("). Reprint it from History."),
                       QStringLiteral("Printing failed"));
        co_return false;
    } catch (...) {
        // Something not derived from std::exception carries no text that could be logged or shown.
        qCWarning(lcUi) << "printBill failed";
        notifier.alert(QStringLiteral("The sale was saved but could not be printed. Reprint it from History."),
                       QStringLiteral("Printing failed"));
        co_return false;
    }
    co_return true;
}

// Stores the sale, reads it back, prints that record and only then empties the counter. The
// receipt is thus made from what was stored, not from the cart.
QCoro::Task<> HomeController::saveAndPrintSale() {
    if (m_saveStage != SaveStage::None) {
        co_return;
    }
    const SaveStep running(*this, SaveStage::Running);
    QPointer<HomeController> self(this);
    const bool wasEditing = isEditing();
    const bool converting = m_isConverting;
    // Copied because a successful update clears m_editingSaleId, and the read-back below needs the
    // id.
    const std::optional<std::int64_t> editedId = m_editingSaleId;
    const bool orderMode = isOrderMode();
    auto save = saveOfflineSale();
    const std::optional<QString> number = co_await std::move(save);
    if (!self || !number) {
        co_return;
    }
    const QString kind = converting  ? QStringLiteral("invoice")
                         : orderMode ? QStringLiteral("order")
                                     : QStringLiteral("invoice");
    std::optional<OfflineSaleRecord> sale;
    QString readBackProblem =
        QStringLiteral("Sale was saved, but the saved ") + kind + QStringLiteral(" could not be loaded.");
    try {
        if (wasEditing && editedId) {
            // An edited sale is found again by its id: an order of an earlier day, or a sale whose
            // kind differs from the user's mode, is not found by its number.
            sale = m_offlineDb.getOfflineSaleById(*editedId);
        } else if (!converting && orderMode) {
            bool ok = false;
            const qint64 orderNumber = number->toLongLong(&ok);
            // toLongLong gives 0 for text that is not a number, so without this check order 0
            // would be looked up.
            if (ok) {
                sale = m_offlineDb.getSaleByOrderNumber(orderNumber);
            } else {
                readBackProblem = QStringLiteral("Invalid order number. The order was saved.");
            }
        } else {
            sale = m_offlineDb.getSaleByInvoiceNumber(*number);
        }
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to read the saved sale back: " << errorText(e);
        // A failed read is treated like a record that was not found: the sale is stored either
        // way, and only the receipt is missing.
        sale.reset();
    }
    if (!sale) {
        // Stored all the same (the sequence has moved on, an edit is no longer an edit): the
        // counter empties as after a print failure, so that a second save cannot store it again.
        auto finish = _finishStoredSale(wasEditing);
        co_await std::move(finish);
        if (!self) {
            co_return;
        }
        m_notifier.alert(readBackProblem + QStringLiteral(" Reprint it from History."),
                         QStringLiteral("Printing failed"));
        co_return;
    }
    // Passes a copy, as the record is needed again below for the kind in the notice.
    auto print = printSavedSale(*sale);
    const bool printed = co_await std::move(print);
    if (!self) {
        co_return;
    }
    // Runs whether or not the receipt came out. The sale is stored, and a cart left standing could
    // be saved again.
    auto finish = _finishStoredSale(wasEditing);
    co_await std::move(finish);
    if (!self) {
        co_return;
    }
    // After a failed print the cashier has already been told that the sale is saved but not
    // printed, so a success notice would only blur that.
    if (printed) {
        showSavedNotice(QString::fromStdString(sale->document_type), *number, wasEditing);
    }
}

// Stores an order whatever the user's mode, by calling saveOfflineOrder directly. It ends by
// emptying the counter, without going back to another screen and without a saved notice.
QCoro::Task<> HomeController::saveOrderAndPrint() {
    if (m_saveStage != SaveStage::None) {
        co_return;
    }
    const SaveStep running(*this, SaveStage::Running);
    QPointer<HomeController> self(this);
    auto save = saveOfflineOrder();
    const std::optional<QString> number = co_await std::move(save);
    if (!self || !number) {
        co_return;
    }
    std::optional<OfflineSaleRecord> order;
    try {
        // No check of the conversion is needed: the text was made by numberText from an integer,
        // so "17" turns back into 17.
        order = m_offlineDb.getSaleByOrderNumber(number->toLongLong());
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to read the saved order back: " << errorText(e);
    }
    // A read that threw and an order that was not found both end here. The counter is emptied
    // before the notice because the order is already stored.
    if (!order) {
        auto close = _closePaymentDialogAndClearSale();
        co_await std::move(close);
        if (!self) {
            co_return;
        }
        m_notifier.error(QStringLiteral("Saved order could not be found. Reprint it from History."),
                         QStringLiteral("Print failed"));
        co_return;
    }
    auto print = printSavedSale(*order);
    // The result is not used: printSavedSale tells of a failure itself, and the counter is emptied
    // in either case.
    co_await std::move(print);
    if (!self) {
        co_return;
    }
    auto close = _closePaymentDialogAndClearSale();
    co_await std::move(close);
}

// The sale is stored: the dialog closes, the counter empties, and an edited sale goes back to the
// screen that opened it (History, which reloads).
QCoro::Task<> HomeController::_finishStoredSale(bool wasEditing) {
    // Needed although the callers hold their own pointers: the router below is reached through
    // this controller, which may go during the wait.
    QPointer<HomeController> self(this);
    auto close = _closePaymentDialogAndClearSale();
    co_await std::move(close);
    if (self && wasEditing) {
        m_router.pop(true);
    }
}

// The order matters: dropdown, then dialog, then cart. The cart keeps its lines until the dialog
// has had its time to close, and the caller's Running step keeps a second save out meanwhile.
QCoro::Task<> HomeController::_closePaymentDialogAndClearSale() {
    QPointer<HomeController> self(this);
    auto closing = closeItemDropdownIfOpen();
    co_await std::move(closing);
    if (!self) {
        co_return;
    }
    // The pause is tied to an open dialog; a save made without one empties the counter as soon as
    // the dropdown is closed.
    if (m_isPaymentDialogOpen) {
        Q_EMIT paymentDialogCloseRequested();
        setPaymentDialogOpen(false);
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(300));
        co_await std::move(pause);
        if (!self) {
            co_return;
        }
    }
    clearSaleWithoutConfirmation();
    // The save button that started the save was disabled while it ran, which sent the keyboard
    // to the next control: the next scan would be lost there.
    barcodeFocus()->requestFocus();
}

// Puts a stored sale back on the counter: catalogue, customer and discount fields, cart, then
// payment. The record is taken by value because loading the catalogue may suspend this coroutine
// before the record is used.
QCoro::Task<> HomeController::startEditingOfflineSale(OfflineSaleRecord sale) {
    QPointer<HomeController> self(this);
    // Stored lines are matched against the loaded catalogue. With an empty one, every line would
    // count as missing and be left out of the edit.
    if (products().empty()) {
        auto load = getProducts();
        co_await std::move(load);
        if (!self) {
            co_return;
        }
    }
    // Whatever the counter held is discarded; a resumed held bill waits in the list again.
    _putBackHeldBill();
    setEditingSaleId(sale.id);
    setSelectedProduct(nullptr);
    customerNameController->setText(qs(sale.customer_name));
    customerPhoneController->setText(qs(sale.customer_phone));
    // The fields show formatted text, while the cart gets the stored numbers themselves further
    // down, so the formatting does not alter the sale's values.
    billDiscountAmountController->setText(fixed2(sale.bill_discount_amount));
    billDiscountPercentController->setText(fixed2(sale.bill_discount_percent));
    std::vector<CartProduct> lines;
    QStringList missing;
    for (const OfflineSaleItemRecord& stored : sale.items) {
        // Stays null when the line has no product id or the catalogue no longer has that id; both
        // count as missing.
        ProductPtr product;
        if (stored.product_id) {
            if (const auto row = products().rowOfId(*stored.product_id)) {
                product = products().product(*row);
            }
        }
        if (!product) {
            qCInfo(lcUi).noquote().nospace() << "Product " << optionalNumber(stored.product_id)
                                             << " not found while editing sale " << numberText(sale.id);
            missing.append(itemLine(stored));
            continue;
        }
        // Price, discount, tax and total are taken over as stored, so a price changed in the
        // catalogue since then does not change an old sale that is merely opened.
        lines.emplace_back(stored.cart_line_id, product, stored.batch_id, stored.batch_name, stored.unit_id,
                           stored.price_slab_id, stored.quantity, stored.price, stored.price_inc,
                           stored.discount_percent, stored.discount_amount, stored.gross_value, stored.taxable_value,
                           stored.tax_amount, stored.total);
    }
    // The lines keep the values they were stored with, and so do the bill discount and round-off.
    changeCart([&] {
        m_cart.restore(std::move(lines), sale.bill_discount_amount, sale.bill_discount_percent, sale.round_off);
    });
    Q_EMIT cartChanged();
    m_payment->restore(sale, m_payment->paymentModes());
    qCInfo(lcUi).noquote().nospace() << "Editing offline " << QString::fromStdString(sale.document_type)
                                     << ": ID=" << numberText(sale.id)
                                     << ", invoice=" << optionalText(sale.invoice_number)
                                     << ", order=" << optionalNumber(sale.order_number);
    // Saving the edit would store the sale without these lines: the cashier is told while the
    // edit can still be cancelled.
    if (!missing.isEmpty()) {
        // One missing line gives the title "1 line not loaded", three give "3 lines not loaded";
        // the text names each of them through itemLine.
        m_notifier.error(QStringLiteral("Not in the catalogue any more, so left out of this edit: ") +
                             missing.join(QStringLiteral(", ")) +
                             QStringLiteral(". Saving stores the sale without them; cancel the edit to keep them."),
                         missing.size() == 1 ? QStringLiteral("1 line not loaded")
                                             : QString::number(missing.size()) + QStringLiteral(" lines not loaded"));
    }
    // The next scan goes into the opened sale.
    barcodeFocus()->requestFocus();
}

// Only sets the flag. The stored order stays an order until the next save, when updateOfflineSale
// takes an invoice number and converts it.
void HomeController::convertEditingOrderToInvoice() {
    // Still the same stored sale being edited, now to become an invoice.
    setConverting(true);
}

// Asks the storage about products, whereas refreshOfflineData answers that from the loaded
// catalogue. It has its own try because hasOfflineProducts runs before offlineDataPresent is
// entered, outside that function's try.
bool HomeController::hasOfflineData() {
    try {
        return offlineDataPresent(m_storage.hasOfflineProducts());
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to check offline data: " << errorText(e);
        return false;
    }
}

// True only if everything needed to sell offline is there. The checks stop at the first gap, and a
// read that throws counts as a gap.
bool HomeController::offlineDataPresent(bool productsPresent) {
    try {
        if (!productsPresent || m_storage.offlineShops().empty() || !m_storage.offlineCompanyDetails() ||
            m_storage.offlinePaymentMethods().empty()) {
            return false;
        }
        // Orders take their number from getNextOrderNumber, so a user in order mode can work
        // without a synced invoice sequence.
        return isOrderMode() || m_offlineDb.hasInvoiceSequence();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to check offline data: " << errorText(e);
        return false;
    }
}

void HomeController::setOfflineDataAvailable(bool available) {
    assignAndNotify(this, m_offlineDataAvailable, std::move(available), &HomeController::offlineDataAvailableChanged);
}

void HomeController::refreshOfflineData() {
    // The catalogue is read once: loading it first answers the products part of the check.
    spawn(getProducts(), &lcUi);
    // The load is not awaited: this sees what the catalogue holds when spawn returns. Products
    // that arrive later are not counted until the next check.
    setOfflineDataAvailable(offlineDataPresent(!products().empty()));
}

// This is a plain function and cannot co_await, so spawn takes over the navigation task; the same
// goes for the two below.
void HomeController::openHistory() { spawn(m_router.push(route::history), &lcUi); }

void HomeController::openDayClose() { spawn(m_router.push(route::dayClose), &lcUi); }

void HomeController::openOfflineSyncing() { spawn(m_router.push(route::offlineSyncing), &lcUi); }

void HomeController::logout() {
    if (m_registry) {
        LogoutFlow::run(*m_registry);
    }
}

} // namespace kalvory
