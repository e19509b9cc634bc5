/*
 * Runs the sale counter: it holds the cart, derives the totals, keeps the bill discount and
 * round-off in step with them, and decides which input gets the keyboard. A line edit goes from
 * editLine() to the sale:: functions and then to cartEdited(), which signals the change, applies
 * the discount again and rounds last. Payment details live in m_payment, whose fields and signals
 * are passed on here. onInit() installs the application-wide key filter and the field connections,
 * and onClose() undoes them.
 */
#include "screens/home/HomeController.h"

#include "framework/Observable.h"

#include "domain/NumberFormat.h"
#include "domain/sale/CartPricing.h"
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
#include "screens/home/SaleInputFocus.h"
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

// The payment fields are the same objects as m_payment's, not copies, so m_payment has to be
// declared before them. It gets the total through a callback, which lets it ask for the current
// figure instead of keeping one that goes stale with the next cart edit.
HomeController::HomeController(Services services, QObject* parent)
    : Controller(parent), m_payment(new SalePayment(
                              {services.storage, services.dialogs, services.notifier, services.clock},
                              [this] { return grandTotal(); }, this)),
      itemSearchController(new TextField(this)), barcodeController(new TextField(this)),
      itemCodeController(new TextField(this)), billDiscountAmountController(new TextField(this)),
      billDiscountPercentController(new TextField(this)), customerNameController(new TextField(this)),
      customerPhoneController(new TextField(this)), pdcDateController(m_payment->pdcDateController),
      pdcAmountController(m_payment->pdcAmountController), pdcBankNameController(m_payment->pdcBankNameController),
      pdcChequeNoController(m_payment->pdcChequeNoController),
      collectedAmountController(m_payment->collectedAmountController),
      balanceAmountController(m_payment->balanceAmountController), itemScrollController(new ScrollPosition(this)),
      defaultInputFocus(new SaleInputFocus(this)), m_permissions(services.permissionService),
      m_storage(services.storage), m_offlineDb(services.offlineDb), m_dialogs(services.dialogs),
      m_counterDialogs(services.counterDialogs), m_notifier(services.notifier), m_router(services.router),
      m_clock(services.clock), m_registry(services.registry) {
    // The payment's own signals, under the counter's names the screens and tests know.
    connect(m_payment, &SalePayment::showPdcFormChanged, this, &HomeController::showPdcFormChanged);
    connect(m_payment, &SalePayment::fullPaymentModeIdChanged, this, &HomeController::fullPaymentModeIdChanged);
    connect(m_payment, &SalePayment::creditPartyChanged, this, &HomeController::creditPartyChanged);
    connect(m_payment, &SalePayment::paymentAmountsChanged, this, &HomeController::paymentAmountsChanged);
    connect(m_payment, &SalePayment::pdcCollectionChanged, this, &HomeController::pdcCollectionChanged);
    connect(m_payment, &SalePayment::paymentControllersChanged, this, &HomeController::paymentControllersChanged);
    // Without a printer facility no printer is created and m_printSale is not set here.
    if (services.printerFacility) {
        m_printer = new SalePrinter(*services.printerFacility, m_storage, services.printerDialogs, m_notifier, this);
        // Takes the sale by value, so the coroutine owns it while it is suspended. The captured
        // pointer belongs to the function object and not to the coroutine's frame, which is why it
        // is read before the await and not after it. If the printer is already gone, the task ends
        // without an error.
        m_printSale = [printer = QPointer<SalePrinter>(m_printer)](OfflineSaleRecord sale) -> QCoro::Task<> {
            if (printer) {
                auto print = printer->printSale(std::move(sale));
                const PrintResult result = co_await std::move(print);
                // A preview counts like no choice: nothing went to a printer, and the exception
                // lets the caller tell that from a finished print.
                if (result == PrintResult::NotChosen || result == PrintResult::Previewed) {
                    throw PrinterNotChosenError("no printer was chosen");
                }
            }
        };
    }
}

HomeController::~HomeController() {
    // Covers a controller destroyed without onClose(). The application object may already be gone
    // at shutdown, hence the second test.
    if (m_keyHandlerInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void HomeController::onInit() {
    if (auto* app = QCoreApplication::instance()) {
        // On the application object the filter sees key presses meant for any widget, so the
        // counter's keys work wherever the focus is.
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
        // The link is optional: if it is not registered when the counter starts, there is no
        // refresh after a sync.
        if (auto* link = m_registry->tryFind<SaleCounterLink>()) {
            connect(link, &SaleCounterLink::offlineDataRefreshRequested, this, &HomeController::refreshOfflineData);
        }
    }
    // The settings store answers at once; reading the catalogue (the biggest value it holds) only
    // once also answers the products part of the offline-data check.
    refreshOfflineData();
    // Started without being awaited, so onInit() does not depend on its outcome.
    spawn(_restorePrinterQuietly(), &lcUi);
}

// Puts the cursor in the barcode field, ready for a scan, unless it is there already.
void HomeController::onReady() {
    FocusHandle* barcode = barcodeFocus();
    if (!barcode->hasFocus()) {
        barcode->requestFocus();
    }
}

void HomeController::onClose() {
    if (m_keyHandlerInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    // Tells the destructor that the filter is already removed.
    m_keyHandlerInstalled = false;
    // Cuts these fields off first, so a later change of their text cannot reach a counter that is
    // closing.
    for (TextField* field : {itemSearchController, billDiscountAmountController, billDiscountPercentController}) {
        disconnect(field, nullptr, this, nullptr);
    }
    m_payment->unbindFields();
    m_payment->releasePaymentControllers();
    // Text fields, focus sets, and the scroll position are children and go with the controller.
}

// The result of _handleKey() decides whether the key goes on: true swallows it. Qt delivers a key
// press to the window and then to the focused widget, so one press that is let through can pass
// here more than once.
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

// The percentage is stored before the amount is announced, so a listener to billDiscountChanged
// reads a matching pair.
void HomeController::setBillDiscount(double amount, double percent) {
    m_billDiscountPercent = percent;
    assignAndNotify(this, m_billDiscount, std::move(amount), &HomeController::billDiscountChanged);
}

void HomeController::setRoundOff(double roundOff) {
    assignAndNotify(this, m_roundOff, std::move(roundOff), &HomeController::roundOffChanged);
}

void HomeController::setSaving(bool saving) {
    assignAndNotify(this, m_isSaving, std::move(saving), &HomeController::isSavingChanged);
}

void HomeController::setEditing(bool editing) {
    assignAndNotify(this, m_isEditing, std::move(editing), &HomeController::isEditingChanged);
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
    // Fetched now, but focused 100 ms later, which gives the dropdown time to appear. The section
    // may close in between, so the handle is held in a QPointer.
    QPointer<FocusHandle> search = itemSearchFocusNode();
    focusLater(search, 100);
}

void HomeController::onItemDropdownDismissed() { setItemDropdownOpen(false); }

void HomeController::setItemDropdownOpen(bool open) {
    assignAndNotify(this, m_isItemDropdownOpen, std::move(open), &HomeController::isItemDropdownOpenChanged);
}

// ---- cart and totals -----------------------------------------------------------------------------

double HomeController::getTaxRate(const Product& product) const { return sale::getTaxRate(product, now()); }

// A line without an item is calculated with a tax rate of 0.
void HomeController::calculateLine(CartProduct& line) const {
    sale::calculateLine(line, line.item ? getTaxRate(*line.item) : 0.0);
}

// Works on the item total less the bill discount, so it must run after both have their new values.
void HomeController::calculateRoundOff() { setRoundOff(sale::roundOffFor(itemTotal() - m_billDiscount)); }

namespace {
// Adds up one member over the cart, named by a pointer to member; an empty cart gives 0.0.
template <class F>
double sum(const std::vector<CartProduct>& cart, F field) {
    double total = 0.0;
    for (const CartProduct& line : cart) {
        total += line.*field;
    }
    return total;
}
} // namespace

// This total and the four below are not stored: each call walks the cart, so they cannot lag
// behind it.
double HomeController::itemTotal() const { return sum(m_cart, &CartProduct::total); }
double HomeController::grossTotal() const { return sum(m_cart, &CartProduct::grossValue); }
double HomeController::taxableTotal() const { return sum(m_cart, &CartProduct::taxableValue); }
double HomeController::taxTotal() const { return sum(m_cart, &CartProduct::taxAmount); }
double HomeController::discountAmtTotal() const { return sum(m_cart, &CartProduct::discountAmount); }

// Follows typing in the amount field. The percentage field is rewritten to match, but the amount
// field is left as typed, since rewriting it at each key would disturb the cursor.
void HomeController::updateDiscountFromAmount(const QString& raw) {
    const QString trimmedText = raw.trimmed();
    // An emptied field means no discount. Both fields are left blank instead of showing "0.00", so
    // the next digits go into an empty field.
    if (trimmedText.isEmpty()) {
        billDiscountAmountController->clear();
        billDiscountPercentController->clear();
        setBillDiscount(0.0, 0.0);
        calculateRoundOff();
        return;
    }
    const auto number = sale::readNumber(text(trimmedText));
    // Text that is no number, or a negative one, leaves the last valid discount in force while the
    // user goes on typing.
    if (!number || *number < 0.0) {
        return;
    }
    const auto discount = sale::discountFromAmount(*number, itemTotal());
    billDiscountPercentController->setText(fixed2(discount.percent));
    setBillDiscount(discount.amount, discount.percent);
    calculateRoundOff();
}

// The mirror of updateDiscountFromAmount(): the amount field is rewritten and the percentage stays
// as typed. What lands in the amount field matters later, because syncDiscountFields() starts from
// it.
void HomeController::updateDiscountFromPercent(const QString& raw) {
    const QString trimmedText = raw.trimmed();
    if (trimmedText.isEmpty()) {
        billDiscountAmountController->clear();
        billDiscountPercentController->clear();
        setBillDiscount(0.0, 0.0);
        calculateRoundOff();
        return;
    }
    const auto number = sale::readNumber(text(trimmedText));
    if (!number || *number < 0.0) {
        return;
    }
    const auto discount = sale::billDiscountFromPercent(*number, itemTotal());
    billDiscountAmountController->setText(fixed2(discount.amount));
    setBillDiscount(discount.amount, discount.percent);
    calculateRoundOff();
}

// Fits the discount to a changed cart. It starts from the amount field's text, not from
// m_billDiscount, so a discount typed as a percentage also keeps its amount, and its percentage is
// worked out anew. The limited amount is written back and becomes the next anchor: 50.00 cut to
// 30.00 by a smaller cart stays 30.00 when the cart grows again. A blank field counts as 0 and
// then reads "0.00".
void HomeController::syncDiscountFields() {
    // The typed amount is the anchor: it is applied again, up to the new item total.
    const double typed = sale::readNumber(text(billDiscountAmountController->text().trimmed())).value_or(0.0);
    const auto discount = sale::discountFromAmount(typed, itemTotal());
    setBillDiscount(discount.amount, discount.percent);
    billDiscountAmountController->setText(fixed2(discount.amount));
    billDiscountPercentController->setText(fixed2(discount.percent));
}

// The opposite direction to syncDiscountFields(): the stored discount goes into the fields. It is
// needed after a discount is set other than by typing, because the next cart edit reads the amount
// back from the text.
void HomeController::showAppliedBillDiscount() {
    billDiscountAmountController->setText(fixed2(m_billDiscount));
    billDiscountPercentController->setText(fixed2(m_billDiscountPercent));
}

// The pointer leads into m_cart, so it holds until a line is added or removed. An unknown id gives
// null.
CartProduct* HomeController::lineById(const QString& cartLineId) {
    const std::string id = text(cartLineId);
    for (CartProduct& line : m_cart) {
        if (line.cartLineId == id) {
            return &line;
        }
    }
    return nullptr;
}

// Follows a change to the lines. Listeners to cartChanged run first and still read the earlier
// discount and round-off; the discount is then settled before the round-off, which is calculated
// from it.
void HomeController::cartEdited() {
    Q_EMIT cartChanged();
    // Any line change can take the item total below the bill discount: it is limited again, so
    // the bill never goes below zero.
    syncDiscountFields();
    calculateRoundOff();
}

// The one path for the cell edits below. An unknown line or a value that applyLineEdit() refuses
// ends it early, with no signal and no new totals.
void HomeController::editLine(const QString& cartLineId, sale::LineField field, const QString& raw) {
    CartProduct* line = lineById(cartLineId);
    if (!line) {
        return;
    }
    // One rate for the edit and the recomputed line (reading it walks the item's dated GST rows).
    const double rate = line->item ? getTaxRate(*line->item) : 0.0;
    if (!sale::applyLineEdit(*line, field, text(raw.trimmed()), rate)) {
        return;
    }
    sale::calculateLine(*line, rate);
    cartEdited();
}

// This method and the four after it differ in the field they name; trimming, checking and
// recalculating are done in editLine().
void HomeController::updateQuantity(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::Quantity, raw);
}

void HomeController::updatePrice(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::Price, raw);
}

void HomeController::updatePriceInc(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::PriceInc, raw);
}

// This discount belongs to one line and is part of its total; the one in
// updateDiscountFromPercent() comes off the whole bill afterwards.
void HomeController::updateLineDiscount(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::DiscountPercent, raw);
}

void HomeController::updateDiscountAmount(const QString& cartLineId, const QString& raw) {
    editLine(cartLineId, sale::LineField::DiscountAmount, raw);
}

void HomeController::removeLine(const QString& cartLineId) {
    const std::string id = text(cartLineId);
    const auto it =
        std::find_if(m_cart.begin(), m_cart.end(), [&](const CartProduct& l) { return l.cartLineId == id; });
    // An id that is no longer in the cart, as after a second click on the same button, changes
    // nothing and leaves the focus where it is.
    if (it == m_cart.end()) {
        return;
    }
    m_cart.erase(it);
    cartEdited();
    // The focus may have been in the row that has just gone, so it returns to the barcode field
    // for the next scan.
    barcodeFocus()->requestFocus();
}

// Product and batch must both match, so the same product from two batches stays on two lines. No
// batch matches only a line that has none. The pointer holds until the cart's lines are added to
// or removed.
const CartProduct* HomeController::findExistingCartLine(const Product& product,
                                                        std::optional<std::int64_t> batchId) const {
    for (const CartProduct& line : m_cart) {
        if (line.item && line.item->id == product.id && line.batchId == batchId) {
            return &line;
        }
    }
    return nullptr;
}

QCoro::Task<> HomeController::clearSale() {
    if (m_cart.empty()) {
        co_return;
    }
    // The controller can be destroyed while the question is open. After the await, self is tested
    // before a member is used.
    QPointer<HomeController> self(this);
    auto asked = m_dialogs.confirm(QStringLiteral("Clear Sale"), QStringLiteral("edit-clear-all"),
                                   QStringLiteral("All items currently added to this sale will be removed. "
                                                  "This action cannot be undone."),
                                   QStringLiteral("Clear Sale"));
    const bool confirmed = co_await std::move(asked);
    if (!self || !confirmed) {
        co_return;
    }
    clearSaleWithoutConfirmation();
    barcodeFocus()->requestFocus();
}

// Resets the sale without asking. It does not go through cartEdited(), so it sets the discount,
// its fields and the round-off itself.
void HomeController::clearSaleWithoutConfirmation() {
    m_cart.clear();
    Q_EMIT cartChanged();
    setSelectedProduct(nullptr);
    setBillDiscount(0.0, 0.0);
    // Setting the text from code does not run the discount handlers, so the stored values are
    // zeroed separately above.
    billDiscountPercentController->setText(QStringLiteral("0.00"));
    billDiscountAmountController->setText(QStringLiteral("0.00"));
    setRoundOff(0.0);
    // Comes after the cart, discount and round-off are cleared, so a total the payment asks for is
    // that of the empty sale.
    m_payment->reset();
    customerNameController->clear();
    customerPhoneController->clear();
    // Leaves the editing and converting states and forgets the sale being edited, so what is
    // entered next starts as a new sale.
    setEditing(false);
    setConverting(false);
    m_editingSaleId.reset();
}

// ---- focus registry ------------------------------------------------------------------------------

SaleInputFocus* HomeController::activeFocus() const {
    // The section registered last has the keyboard; with none registered, the controller's own set
    // stands in, so callers need no null test. The answer changes as sections come and go, so ask
    // again instead of keeping a handle.
    return m_inputFocuses.isEmpty() ? defaultInputFocus : m_inputFocuses.last();
}
FocusHandle* HomeController::barcodeFocus() const { return activeFocus()->barcodeNode; }
FocusHandle* HomeController::itemCodeFocus() const { return activeFocus()->itemCodeNode; }
FocusHandle* HomeController::itemSearchFocusNode() const { return activeFocus()->itemSearchNode; }
ItemDropdownHandle* HomeController::itemDropdownKey() const {
    return m_itemDropdownKeys.isEmpty() ? nullptr : m_itemDropdownKeys.last();
}

void HomeController::registerInputFocus(SaleInputFocus* focus) {
    // Registering a set again does not move it to the end; it has to be unregistered first to
    // become the active one.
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
        // Tested when the timer fires, not when it is set, so a section that registered in the
        // meantime counts, and leaving the home screen keeps the focus from being pulled back.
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

// Nothing is focused here; the handle registered before it, if there is one, becomes the current
// one again.
void HomeController::unregisterItemDropdownKey(ItemDropdownHandle* handle) { m_itemDropdownKeys.removeOne(handle); }

void HomeController::focusLater(QPointer<FocusHandle> handle, int delayMs) {
    if (!handle) {
        return;
    }
    // The timer is tied to this controller and the handle is held weakly, so either may be
    // destroyed during the delay. A handle that has the focus by then is left alone.
    QTimer::singleShot(delayMs, this, [handle] {
        if (handle && !handle->hasFocus()) {
            handle->requestFocus();
        }
    });
}

} // namespace kalvory
