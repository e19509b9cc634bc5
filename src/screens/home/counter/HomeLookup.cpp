// Item look-up: the catalogue, search, barcode and item code entry, the quantity dialog and the
// counter's keyboard.

#include "screens/home/counter/HomeController.h"

#include "domain/sale/CatalogueIndex.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "framework/Spawn.h"
#include "screens/home/counter/SaleInputFocus.h"
#include "screens/home/dialogs/CounterDialogs.h"
#include "screens/home/dialogs/QuantityDialogController.h"
#include "storage/CatalogueCache.h"
#include "storage/LocalStorageService.h"

#include <QKeyEvent>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace kalvory {

// Counts an add as waiting from its first dialog to its end, however it ends.
class HomeController::AddWaiting {
public:
    // The count rises here, before the first dialog opens, so _handleKey and _heldBillsAllowed
    // hold back from that moment. It is a number and not a flag: with two adds open, the first to
    // end leaves 1 and the keys stay held.
    explicit AddWaiting(HomeController* controller) : m_controller(controller) { ++controller->m_addsWaiting; }
    // Runs on any way out of the coroutine, an exception included. The pointer is null when the
    // controller went first, and then there is no count left to lower.
    ~AddWaiting() {
        if (m_controller) {
            --m_controller->m_addsWaiting;
        }
    }
    // A copy would lower the count twice for one raise.
    AddWaiting(const AddWaiting&) = delete;
    AddWaiting& operator=(const AddWaiting&) = delete;

private:
    QPointer<HomeController> m_controller;
};

// Replaces the whole catalogue and never suspends, so a caller that awaits it goes on with the new
// index already in place.
QCoro::Task<> HomeController::getProducts() {
    if (!m_isLoadingProducts) {
        m_isLoadingProducts = true;
        Q_EMIT isLoadingProductsChanged(true);
    }
    try {
        m_catalogue = sale::CatalogueIndex(m_storage.offlineCatalogue());
    } catch (const std::exception& e) {
        // A failed load leaves an empty index, not the previous one. showHeldBills tests
        // products().empty() and so tries the load again.
        m_catalogue = sale::CatalogueIndex();
        qCWarning(lcUi).noquote().nospace() << "Failed to load offline products: " << QString::fromUtf8(e.what());
        m_notifier.error(QStringLiteral("Unable to load offline products."), QStringLiteral("Products unavailable"));
    }
    // Sent while the loading flag is still up: whoever waits for the flag to drop finds the new
    // catalogue already announced.
    Q_EMIT productsChanged();
    m_isLoadingProducts = false;
    Q_EMIT isLoadingProductsChanged(false);
    co_return;
}

sale::ProductList HomeController::searchProducts(const QString& text) const {
    return m_catalogue.search(text.toStdString());
}

void HomeController::_onItemSearchTextChanged() {
    const QString text = itemSearchController->text();
    // A notification that left the text as it was stops here. Searching again would throw the
    // highlight back to row 0.
    if (text == m_lastItemSearchText) {
        return;
    }
    m_lastItemSearchText = text;
    onItemSearchChanged(text);
}

void HomeController::onItemSearchChanged(const QString& text) {
    m_searchResults = searchProducts(text);
    Q_EMIT itemSearchResultsChanged();
    // The old index belonged to the old list, so the highlight and the scroll position both start
    // again from the top.
    setHighlightedIndex(0);
    if (itemScrollController->isAttached()) {
        itemScrollController->jumpTo(0);
    }
}

void HomeController::prepareItemSearch() {
    m_lastItemSearchText.clear();
    // Emptying the field must not search again: the text is already remembered as "".
    itemSearchController->clear();
    // Filled in directly, because the emptied field starts no search of its own. An empty field
    // thus shows the whole catalogue.
    m_searchResults = m_catalogue.all();
    Q_EMIT itemSearchResultsChanged();
    setHighlightedIndex(0);
    if (itemScrollController->isAttached()) {
        itemScrollController->jumpTo(0);
    }
}

QCoro::Task<> HomeController::closeItemDropdownIfOpen() {
    if (!m_isItemDropdownOpen) {
        co_return;
    }
    // Lowered before the popup is closed, so a second call in the meantime returns at once.
    setItemDropdownOpen(false);
    if (ItemDropdownHandle* dropdown = itemDropdownKey(); dropdown && dropdown->isOnScreen()) {
        dropdown->close();
    }
    auto frame = QCoro::sleepFor(std::chrono::milliseconds(0)); // let the frame be drawn
    // Nothing after this wait touches the controller, which is why no QPointer guard is needed
    // here.
    co_await std::move(frame);
}

// Returns true when the key is used up. Plain keys are offered to the result list while the search
// field has focus; Ctrl combinations go on to the save keys. The order matters: a running save
// swallows every Ctrl combination before the waiting adds are looked at.
bool HomeController::_handleKey(const QKeyEvent& event) {
    // Without the auto-repeat test, holding Ctrl+S would open the payment dialog and then go
    // straight on to savePayment.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) {
        return false;
    }
    if (m_router.currentPath() != route::home) {
        return false;
    }
    const bool control = event.modifiers().testFlag(Qt::ControlModifier);
    if (!control && itemSearchFocusNode()->hasFocus() && _handleItemSearchKey(event)) {
        return true;
    }
    if (!control) {
        return false;
    }
    if (m_saveStage != SaveStage::None) {
        return true; // swallowed while a save runs, up to the counter being emptied after it
    }
    if (m_addsWaiting > 0 && (event.key() == Qt::Key_S || event.key() == Qt::Key_P)) {
        // An add waits for its batch or quantity: saving now would store the bill without that
        // item and empty the counter, and the quantity typed next would land in the next bill.
        return true;
    }
    if (event.key() == Qt::Key_S) {
        // Ctrl+S works in two steps: the first press opens the payment dialog, the next one, with
        // the dialog open, saves.
        if (m_isPaymentDialogOpen) {
            spawn(savePayment(), &lcUi);
        } else {
            spawn(openPaymentDialog(), &lcUi);
        }
        return true;
    }
    if (event.key() == Qt::Key_P) {
        if (m_isPaymentDialogOpen) {
            spawn(saveAndPrintSale(), &lcUi);
        }
        // Used up even when no payment dialog is open, where it does nothing.
        return true;
    }
    return false;
}

bool HomeController::_handleItemSearchKey(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Down:
        _moveItemHighlight(1);
        return true;
    case Qt::Key_Up:
        _moveItemHighlight(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _selectHighlightedItem();
        return true;
    default:
        return false;
    }
}

void HomeController::_moveItemHighlight(int step) {
    if (m_searchResults.empty()) {
        return;
    }
    const int last = static_cast<int>(m_searchResults.size()) - 1;
    // The highlight stops at both ends and does not wrap: with 5 results, Down on row 4 stays on 4
    // and Up on row 0 stays on 0.
    setHighlightedIndex(std::clamp(m_highlightedIndex + step, 0, last));
    _scrollToHighlightedItem();
}

void HomeController::_scrollToHighlightedItem() {
    if (!itemScrollController->isAttached()) {
        return;
    }
    // Counts on every row being kResultRowHeight high. The list moves just far enough to show the
    // row whole: if rows were 40 high in a 200 high view at offset 0, row 4 ends at 200 and
    // nothing moves, while row 5 ends at 240 and the list jumps to 40.
    const double top = static_cast<double>(m_highlightedIndex) * kResultRowHeight;
    const double offset = itemScrollController->offset();
    const double visible = itemScrollController->viewportHeight();
    if (top < offset) {
        itemScrollController->jumpTo(top);
    } else if (top + kResultRowHeight > offset + visible) {
        itemScrollController->jumpTo(top + kResultRowHeight - visible);
    }
}

void HomeController::_selectHighlightedItem() {
    // Must come before the clamp below: with no results the upper bound would be -1, under the
    // lower bound 0, which std::clamp does not allow.
    if (m_searchResults.empty()) {
        return;
    }
    const int last = static_cast<int>(m_searchResults.size()) - 1;
    const ProductPtr product = m_searchResults[static_cast<std::size_t>(std::clamp(m_highlightedIndex, 0, last))];
    setItemDropdownOpen(false);
    if (ItemDropdownHandle* dropdown = itemDropdownKey(); dropdown && dropdown->isOnScreen()) {
        dropdown->close();
    }
    addItemFromDropdown(product);
}

void HomeController::addItemFromDropdown(ProductPtr product) {
    QPointer<HomeController> self(this);
    // Runs after a finished add and after a cancelled one alike, so the dropdown comes back for
    // the next item in both cases.
    auto afterQuantity = [self] {
        if (!self) {
            return;
        }
        self->setSelectedProduct(nullptr);
        QTimer::singleShot(150, self.data(), [self] {
            // Checked again when the timer fires: in those 150 ms the payment dialog may have
            // opened, a save begun or the screen changed, and the popup would then open over it.
            if (!self || self->m_isPaymentDialogOpen || self->isSaving() ||
                self->m_router.currentPath() != route::home) {
                return;
            }
            if (ItemDropdownHandle* dropdown = self->itemDropdownKey()) {
                dropdown->openPopup();
            }
        });
    };
    spawn(addItemWithQuantity(std::move(product), afterQuantity, {}, false), &lcUi);
}

// Asks for the batch if the product has any, then for the quantity, and touches the cart only
// after both answers, so a cancelled dialog leaves the bill as it was. When afterQuantity is given
// it takes the place of returning the focus to focusNode, except where an existing line is
// incremented: that path returns the focus and does not call it.
QCoro::Task<> HomeController::addItemWithQuantity(ProductPtr product, std::function<void()> afterQuantity,
                                                  QPointer<FocusHandle> focusNode, bool incrementIfExists) {
    if (!product) {
        co_return;
    }
    QPointer<HomeController> self(this);
    const AddWaiting waiting(this);
    std::optional<Batches> batch;
    if (product->batches && !product->batches->empty()) {
        auto asked = _showBatchDialog(product);
        const std::optional<SelectedBatch> selected = co_await std::move(asked);
        // The controller may be destroyed while a dialog is up, so this test comes before any
        // member is used after a wait.
        if (!self) {
            co_return;
        }
        // Two different empties: no selection at all cancels the add, while a selection holding no
        // batch carries on without one.
        if (!selected) {
            _onAddCancelled(focusNode, afterQuantity);
            co_return;
        }
        batch = selected->batch; // none when the dialog was closed to sell without a batch
    }
    const std::optional<std::int64_t> batchId = batch ? batch->id : std::nullopt;
    // A repeated scan of an item already on the bill skips the quantity dialog. The batch is part
    // of the match, so the same product from another batch still asks for its quantity.
    if (incrementIfExists && findExistingCartLine(*product, batchId)) {
        addItem(product, batch);
        setSelectedProduct(nullptr);
        focusLater(focusNode, 100);
        co_return;
    }
    auto askedQuantity = _showQuantityDialog(product);
    const std::optional<double> quantity = co_await std::move(askedQuantity);
    if (!self) {
        co_return;
    }
    if (!quantity) {
        _onAddCancelled(focusNode, afterQuantity);
        co_return;
    }
    addItem(product, batch);
    const CartProduct* line = findExistingCartLine(*product, batchId);
    // No line means addItem put nothing on the bill, so there is nothing to give the quantity to
    // and the add ends as a cancelled one.
    if (!line) {
        _onAddCancelled(focusNode, afterQuantity);
        co_return;
    }
    // 17 significant digits bring a double back exactly. The default of 6 would turn 12.34567 into
    // 12.3457.
    updateQuantity(QString::fromStdString(line->cartLineId), QString::number(*quantity, 'g', 17));
    setSelectedProduct(nullptr);
    if (afterQuantity) {
        afterQuantity();
    } else {
        focusLater(focusNode, 100);
    }
}

QCoro::Task<std::optional<double>> HomeController::_showQuantityDialog(ProductPtr product) {
    const QString line = QString::fromStdString(product->item_code.value_or(std::string())) + QStringLiteral("  •  ") +
                         QString::fromStdString(product->name.value_or(std::string()));
    // The dialog's controller lives exactly as long as the dialog.
    auto form = std::make_unique<QuantityDialogController>();
    // The dialog gets the form by reference, so the wait has to stay in this function: returning
    // the task unawaited would destroy the form under the open dialog.
    auto asked = m_counterDialogs.askQuantity(*form, line);
    const std::optional<double> quantity = co_await std::move(asked);
    co_return quantity;
}

void HomeController::_onAddCancelled(QPointer<FocusHandle> focusNode, const std::function<void()>& afterQuantity) {
    setSelectedProduct(nullptr);
    if (afterQuantity) {
        afterQuantity();
    } else if (focusNode) {
        focusNode->requestFocus();
    }
}

QCoro::Task<> HomeController::submitItemCode(QString raw) {
    const QString t = raw.trimmed();
    if (!t.isEmpty()) {
        // Folded as every other counter key is (search keys, barcodes), so that a code matches here
        // exactly when it would match there.
        const std::string wanted = sale::lowerKey(t.toStdString());
        ProductPtr found;
        const sale::ProductSource& catalogue = products();
        // Set up before the rows are read and asked only after a miss, so that a failed look-up in
        // a damaged catalogue is reported as damage and not as an unknown code.
        const CatalogueDamageWatch damage(catalogue);
        for (std::size_t row = 0, n = catalogue.size(); row < n; ++row) {
            const auto code = catalogue.keys(row).item_code;
            // The first matching row wins when two items share a code. Just the keys are read
            // while searching; the product is fetched for the match alone.
            if (code && sale::lowerKey(sale::trimmed(*code)) == wanted) {
                found = catalogue.product(row);
                break;
            }
        }
        if (found) {
            // Emptied on a match or a scale label, not on a miss: a mistyped code stays in the
            // field to be corrected.
            itemCodeController->clear();
            auto add = addItemWithQuantity(found, {}, itemCodeFocus(), false);
            co_await std::move(add);
            co_return;
        }
        // Tried after the item codes, so an item whose own code looks like a scale label is still
        // found by that code.
        if (isScaleLabel(t)) { // scanned with the cursor in this field
            itemCodeController->clear();
            auto label = addScaleLabel(t, itemCodeFocus());
            co_await std::move(label);
            co_return;
        }
        if (const auto damaged = damage.damage()) {
            m_notifier.error(*damaged, QStringLiteral("Catalogue damaged"));
        } else {
            m_notifier.error(QStringLiteral("No item found with code \"") + t + QStringLiteral("\"."),
                             QStringLiteral("Item not found"));
        }
    }
    // Reached for blank input and after a miss. The other paths return earlier and hand the focus
    // node on with the add.
    itemCodeFocus()->requestFocus();
}

QCoro::Task<> HomeController::submitBarcode(QString raw) {
    const QString t = raw.trimmed();
    if (!t.isEmpty()) {
        const CatalogueDamageWatch damage(products());
        const ProductPtr product = findProductByBarcode(t);
        // Emptied whatever the outcome, unlike the item code field, so the next scan is not
        // appended to this one.
        barcodeController->clear();
        if (product) {
            // Passes true where submitItemCode passes false: scanning again adds to the existing
            // line, while a typed code asks for a quantity each time.
            auto add = addItemWithQuantity(product, {}, barcodeFocus(), true);
            co_await std::move(add);
            co_return;
        }
        if (isScaleLabel(t)) {
            auto label = addScaleLabel(t, barcodeFocus());
            co_await std::move(label);
            co_return;
        }
        if (const auto damaged = damage.damage()) {
            m_notifier.error(*damaged, QStringLiteral("Catalogue damaged"));
        } else {
            m_notifier.error(QStringLiteral("No offline item matches \"") + t + QStringLiteral("\"."),
                             QStringLiteral("Item not found"));
        }
    }
    barcodeFocus()->requestFocus();
}

// A null result is not an error yet: submitBarcode then tries the text as a scale label before it
// reports a miss.
HomeController::ProductPtr HomeController::findProductByBarcode(const QString& text) const {
    return m_catalogue.findByBarcode(text.toStdString());
}

} // namespace kalvory
