/*
 * Holds the counter's state and passes each change of the cart through one routine that compares
 * totals, emits what moved and refreshes the payment balance. Edits arrive as raw text from fields
 * or line widgets, the cart applies them, and only an accepted line change goes on to announce the
 * lines and rewrite the discount fields. onInit hooks up the application's key events, the field
 * signals and the stored data; onClose undoes the hooks, and the destructor removes the key filter
 * if onClose never ran. Keyboard focus goes to the most recently registered set of inputs.
 */
#include "screens/home/counter/HomeController.h"

#include "framework/Observable.h"

#include "domain/NumberFormat.h"
#include "framework/Clock.h"
#include "framework/Dialogs.h"
#include "framework/LocalTime.h"
#include "framework/Logging.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "framework/Spawn.h"
#include "printing/SalePrinter.h"
#include "screens/common/SaleCounterLink.h"
#include "screens/home/counter/SaleInputFocus.h"
#include "screens/home/payment/CounterUpi.h"
#include "storage/LocalStorageService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace kalvory {

namespace {
std::string text(const QString& s) { return s.toStdString(); }
QString fixed2(double value) { return QString::fromStdString(NumberFormat::fixed2(value)); }
} // namespace

// The payment object is initialised first, before the cart its total callback reads, so that
// callback must not be called until construction has got past the cart. The services are kept by
// reference and have to outlive the controller.
HomeController::HomeController(Services services, QObject* parent)
    : Controller(parent), m_payment(new SalePayment(
                              {services.storage, services.dialogs, services.notifier, services.clock},
                              [this] { return grandTotal(); }, this)),
      itemSearchController(new TextField(this)), barcodeController(new TextField(this)),
      itemCodeController(new TextField(this)), billDiscountAmountController(new TextField(this)),
      billDiscountPercentController(new TextField(this)), customerNameController(new TextField(this)),
      customerPhoneController(new TextField(this)), itemScrollController(new ScrollPosition(this)),
      defaultInputFocus(new SaleInputFocus(this)), m_permissions(services.permissionService),
      m_storage(services.storage), m_offlineDb(services.offlineDb), m_dialogs(services.dialogs),
      m_counterDialogs(services.counterDialogs), m_notifier(services.notifier), m_router(services.router),
      m_clock(services.clock), m_registry(services.registry) {
    // Created in the body rather than the initialiser list, when the storage and database
    // references it is given are already bound.
    m_upi = new CounterUpi({m_storage, m_offlineDb}, *this);
    if (services.printerFacility) {
        m_printer = new SalePrinter(*services.printerFacility, m_storage, services.printerDialogs, m_notifier, this);
        // The printer is read only before the wait. A lambda's captures live in the function
        // object and not in the coroutine's frame, so code added after the wait must not use them
        // unless m_printSale is sure to be unchanged by then.
        m_printSale = [printer = QPointer<SalePrinter>(m_printer)](OfflineSaleRecord sale) -> QCoro::Task<> {
            if (printer) {
                auto print = printer->printSale(std::move(sale));
                const PrintResult result = co_await std::move(print);
                // Turns the printer's answer into success or an exception for whoever awaits the
                // print step. Only Sent and Started return normally; a preview counts as no
                // printer chosen, since no receipt was sent.
                switch (result) {
                case PrintResult::NotChosen:
                case PrintResult::Previewed:
                    throw PrinterNotChosenError("no printer was chosen");
                case PrintResult::Failed: // the printer's own notice said why
                    throw PrintFailureToldError("the printer failed");
                case PrintResult::Ignored:
                    throw PrinterBusyError("another print is under way");
                case PrintResult::Sent:
                case PrintResult::Started:
                    break;
                }
            }
        };
    }
}

HomeController::~HomeController() {
    // The flag is cleared by onClose, so this acts only when the controller is destroyed without
    // having been closed.
    if (m_keyHandlerInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void HomeController::onInit() {
    if (auto* app = QCoreApplication::instance()) {
        // Installed on the application and not on a widget, so key presses are seen whichever
        // control has the focus.
        app->installEventFilter(this);
        m_keyHandlerInstalled = true;
    }
    connect(itemSearchController, &TextField::textChanged, this, [this] { _onItemSearchTextChanged(); });
    // Typing in these fields reaches the counter directly; text set by the counter does not.
    connect(billDiscountAmountController, &TextField::edited, this, &HomeController::updateDiscountFromAmount);
    connect(billDiscountPercentController, &TextField::edited, this, &HomeController::updateDiscountFromPercent);
    m_payment->bindFields();
    // The sync screen asks for a reload of the master data after a sync.
    if (m_registry) {
        // The link is optional: when none is registered the counter works on, just without reloads
        // asked for from outside.
        if (auto* link = m_registry->tryFind<SaleCounterLink>()) {
            connect(link, &SaleCounterLink::offlineDataRefreshRequested, this, &HomeController::refreshOfflineData);
        }
    }
    // The settings store answers at once; reading the catalogue (the biggest value it holds) only
    // once also answers the products part of the offline-data check.
    refreshOfflineData();
    _recoverHeldBills();
    spawn(_restorePrinterQuietly(), &lcUi);
}

void HomeController::onReady() {
    FocusHandle* barcode = barcodeFocus();
    // Asks only when needed, so a field that already has the keyboard is not focused a second
    // time.
    if (!barcode->hasFocus()) {
        barcode->requestFocus();
    }
}

void HomeController::onClose() {
    if (m_keyHandlerInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    m_keyHandlerInstalled = false;
    for (TextField* field : {itemSearchController, billDiscountAmountController, billDiscountPercentController}) {
        // Drops the field's connections to this controller only; those that screens made to the
        // same field stay.
        disconnect(field, nullptr, this, nullptr);
    }
    // The fields are unbound before they are released, so letting them go cannot call back into
    // the payment logic.
    m_payment->unbindFields();
    m_payment->releasePaymentControllers();
    // Text fields, focus sets, and the scroll position are children and go with the controller.
}

// Sees the events of the whole application, so all but key presses are passed on at once.
// Returning true swallows the key before its target receives it.
bool HomeController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        return _handleKey(*static_cast<QKeyEvent*>(event));
    }
    return Controller::eventFilter(watched, event);
}

LocalDateTime HomeController::now() const { return toLocalDateTime(m_clock.now()); }

// ---- small setters -------------------------------------------------------------------------------

void HomeController::setSelectedProduct(ProductPtr product) {
    assignAndNotify(this, m_selectedProduct, std::move(product), &HomeController::selectedProductChanged);
}

void HomeController::setSaveStage(SaveStage stage) {
    // isSaving is true only in the Writing stage, so None to Running emits nothing, Running to
    // Writing emits true, and leaving Writing emits false.
    const bool wasSaving = isSaving();
    m_saveStage = stage;
    if (isSaving() != wasSaving) {
        Q_EMIT isSavingChanged(isSaving());
    }
}

void HomeController::setEditingSaleId(std::optional<std::int64_t> id) {
    // Compares having an id, not the id itself: going from sale 5 straight to sale 8 emits no
    // signal, while going from none to 5 does.
    const bool wasEditing = isEditing();
    m_editingSaleId = id;
    if (isEditing() != wasEditing) {
        Q_EMIT isEditingChanged(isEditing());
    }
}

void HomeController::setConverting(bool converting) {
    assignAndNotify(this, m_isConverting, std::move(converting), &HomeController::isConvertingOrderToInvoiceChanged);
}

void HomeController::setHighlightedIndex(int index) {
    assignAndNotify(this, m_highlightedIndex, std::move(index), &HomeController::highlightedIndexChanged);
}

void HomeController::setPaymentDialogOpen(bool open) {
    assignAndNotify(this, m_isPaymentDialogOpen, std::move(open), &HomeController::isPaymentDialogOpenChanged);
}

void HomeController::onItemDropdownOpened() {
    setItemDropdownOpen(true);
    QPointer<FocusHandle> search = itemSearchFocusNode();
    // The focus is asked for after a delay, by which time the dropdown may be gone; the guarded
    // pointer covers that.
    focusLater(search, 100);
}

void HomeController::onItemDropdownDismissed() { setItemDropdownOpen(false); }

void HomeController::setItemDropdownOpen(bool open) {
    assignAndNotify(this, m_isItemDropdownOpen, std::move(open), &HomeController::isItemDropdownOpenChanged);
}

// ---- cart and totals -----------------------------------------------------------------------------

double HomeController::getTaxRate(const Product& product) const { return sale::getTaxRate(product, now()); }

void HomeController::calculateLine(CartProduct& line) const { sale::calculateLine(line, sale::taxRateOf(line, now())); }

double HomeController::itemTotal() const { return m_cart.itemTotal(); }
double HomeController::grossTotal() const { return m_cart.grossTotal(); }
double HomeController::taxableTotal() const { return m_cart.taxableTotal(); }
double HomeController::taxTotal() const { return m_cart.taxTotal(); }
double HomeController::discountAmtTotal() const { return m_cart.discountAmtTotal(); }

// Handed over as text, even when empty or not a number; reading it is left to the cart.
std::string HomeController::typedBillDiscount() const { return text(billDiscountAmountController->text().trimmed()); }

// The change runs synchronously between the two readings, so callers can let their lambda write to
// local variables by reference. The comparison is exact, so even the smallest move is announced,
// and a change the cart refuses emits nothing. cartChanged is left to the caller, who knows
// whether the lines were touched.
void HomeController::changeCart(const std::function<void()>& change) {
    const double discount = m_cart.billDiscount();
    const double roundOff = m_cart.roundOff();
    change();
    if (m_cart.billDiscount() != discount) {
        Q_EMIT billDiscountChanged(m_cart.billDiscount());
    }
    if (m_cart.roundOff() != roundOff) {
        Q_EMIT roundOffChanged(m_cart.roundOff());
    }
    // The change to hand back follows the bill as it is now.
    m_payment->refreshBalance();
}

// Only the other field is rewritten when an amount applies, so the cursor and the half-typed text
// here are left alone: if a typed 50 comes to 25 percent, the percent field shows "25.00" and this
// one still reads "50". Ignored input changes neither field, and cleared input empties both.
void HomeController::updateDiscountFromAmount(const QString& raw) {
    sale::Cart::Typed typed = sale::Cart::Typed::Ignored;
    changeCart([&] { typed = m_cart.typeBillDiscountAmount(text(raw.trimmed())); });
    if (typed == sale::Cart::Typed::Cleared) {
        billDiscountAmountController->clear();
        billDiscountPercentController->clear();
    } else if (typed == sale::Cart::Typed::Applied) {
        billDiscountPercentController->setText(fixed2(m_cart.billDiscountPercent()));
    }
}

void HomeController::updateDiscountFromPercent(const QString& raw) {
    sale::Cart::Typed typed = sale::Cart::Typed::Ignored;
    changeCart([&] { typed = m_cart.typeBillDiscountPercent(text(raw.trimmed())); });
    if (typed == sale::Cart::Typed::Cleared) {
        billDiscountAmountController->clear();
        billDiscountPercentController->clear();
    } else if (typed == sale::Cart::Typed::Applied) {
        // Set from code, so it does not count as an edit and does not start the opposite
        // conversion, which would otherwise bounce rounded values between the two fields.
        billDiscountAmountController->setText(fixed2(m_cart.billDiscount()));
    }
}

void HomeController::showAppliedBillDiscount() {
    billDiscountAmountController->setText(fixed2(m_cart.billDiscount()));
    billDiscountPercentController->setText(fixed2(m_cart.billDiscountPercent()));
}

void HomeController::linesChanged() {
    Q_EMIT cartChanged();
    // The cart re-derived the bill discount from the typed amount: both fields show what it applied.
    showAppliedBillDiscount();
}

// The typed bill discount goes along because a line edit changes the total it applies to, and the
// cart works it out again in the same step. Text the cart does not accept leaves the lines
// unannounced.
void HomeController::editLine(const QString& cartLineId, sale::LineField field, const QString& raw) {
    bool edited = false;
    changeCart([&] { edited = m_cart.edit(text(cartLineId), field, text(raw.trimmed()), now(), typedBillDiscount()); });
    if (edited) {
        linesChanged();
    }
}

void HomeController::updateQuantity(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::Quantity, raw);
}

void HomeController::updatePrice(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::Price, raw);
}

void HomeController::updatePriceInc(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::PriceInc, raw);
}

void HomeController::updateLineDiscount(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::DiscountPercent, raw);
}

void HomeController::updateDiscountAmount(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::DiscountAmount, raw);
}

void HomeController::removeLine(const QString& cartLineId) {
    bool removed = false;
    changeCart([&] { removed = m_cart.remove(text(cartLineId), typedBillDiscount()); });
    // Nothing was removed, so the lines are not announced and the keyboard stays where it is.
    if (!removed) {
        return;
    }
    linesChanged();
    barcodeFocus()->requestFocus();
}

const CartProduct* HomeController::findExistingCartLine(const Product& product,
                                                        std::optional<std::int64_t> batchId) const {
    return m_cart.lineFor(product, batchId);
}

QCoro::Task<> HomeController::clearSale() {
    if (m_cart.empty()) {
        co_return;
    }
    QPointer<HomeController> self(this);
    auto asked = m_dialogs.confirm(QStringLiteral("Clear Sale"), QStringLiteral("edit-clear-all"),
                                   QStringLiteral("All items currently added to this sale will be removed. "
                                                  "This action cannot be undone."),
                                   QStringLiteral("Clear Sale"));
    const bool confirmed = co_await std::move(asked);
    // The controller can be gone by the time the question is answered, so it is tested before any
    // member is used.
    if (!self || !confirmed) {
        co_return;
    }
    // Has to come before the clearing, which puts a resumed bill back in the held list; here the
    // user has confirmed that the bill is to be discarded.
    _dropHeldBill();
    clearSaleWithoutConfirmation();
    barcodeFocus()->requestFocus();
}

void HomeController::clearSaleWithoutConfirmation() {
    // A resumed bill the counter lets go of unsaved waits in the held list again.
    _putBackHeldBill();
    changeCart([this] { m_cart.clear(); });
    // Listeners run at this point with an empty cart but with the customer, the payment and the
    // editing id of the old sale still in place, as those are reset below. Read them on their own
    // signals, not on this one.
    Q_EMIT cartChanged();
    setSelectedProduct(nullptr);
    billDiscountPercentController->setText(QStringLiteral("0.00"));
    billDiscountAmountController->setText(QStringLiteral("0.00"));
    m_payment->reset();
    customerNameController->clear();
    customerPhoneController->clear();
    // Without this the next sale would still count as an edit of the stored one.
    setEditingSaleId(std::nullopt);
    setConverting(false);
}

// ---- focus registry ------------------------------------------------------------------------------

SaleInputFocus* HomeController::activeFocus() const {
    // The last registered set wins. With A and then B registered this gives B, and after B
    // unregisters it gives A; with none left it falls back to the controller's own set, so the
    // result is not null.
    return m_inputFocuses.isEmpty() ? defaultInputFocus : m_inputFocuses.last();
}
FocusHandle* HomeController::barcodeFocus() const { return activeFocus()->barcodeNode; }
FocusHandle* HomeController::itemCodeFocus() const { return activeFocus()->itemCodeNode; }
FocusHandle* HomeController::itemSearchFocusNode() const { return activeFocus()->itemSearchNode; }
// Unlike the focus set there is no fallback here, so callers must expect null when no dropdown is
// registered.
ItemDropdownHandle* HomeController::itemDropdownKey() const {
    return m_itemDropdownKeys.isEmpty() ? nullptr : m_itemDropdownKeys.last();
}

// Registering a set again keeps its old place in the list and does not make it the active one. The
// list holds plain pointers, so a set must be unregistered before it is destroyed.
void HomeController::registerInputFocus(SaleInputFocus* focus) {
    if (focus && !m_inputFocuses.contains(focus)) {
        m_inputFocuses.append(focus);
    }
}

void HomeController::unregisterInputFocus(SaleInputFocus* focus) {
    if (!m_inputFocuses.removeOne(focus)) {
        return;
    }
    // After the next frame, the section still shown takes the keyboard back.
    QTimer::singleShot(0, this, [this] {
        // Checked when the timer fires and not when it is set, since another section may have
        // unregistered or the route may have changed in between. Away from the home route the
        // keyboard is left alone.
        if (!m_inputFocuses.isEmpty() && m_router.currentPath() == route::home) {
            barcodeFocus()->requestFocus();
        }
    });
}

void HomeController::registerItemDropdownKey(ItemDropdownHandle* handle) {
    if (handle && !m_itemDropdownKeys.contains(handle)) {
        m_itemDropdownKeys.append(handle);
    }
}

// Removing a handle that is not in the list does nothing; after a removal the one registered
// before it becomes current again.
void HomeController::unregisterItemDropdownKey(ItemDropdownHandle* handle) { m_itemDropdownKeys.removeOne(handle); }

// The handle is tested twice, now and when the timer fires, because it can be destroyed during the
// delay. Using this controller as the timer's context cancels the call if the controller goes
// first.
void HomeController::focusLater(QPointer<FocusHandle> handle, int delayMs) {
    if (!handle) {
        return;
    }
    QTimer::singleShot(delayMs, this, [handle] {
        if (handle && !handle->hasFocus()) {
            handle->requestFocus();
        }
    });
}

} // namespace kalvory
