#pragma once

#include "domain/records/BatchPriceResult.h"
#include "domain/records/CartProduct.h"
#include "domain/records/Ledger.h"
#include "domain/records/OfflineSaleRecord.h"
#include "domain/records/SaleValues.h"
#include "domain/records/SelectedBatch.h"
#include "domain/sale/BatchPricing.h"
#include "domain/sale/Cart.h"
#include "domain/sale/CatalogueIndex.h"
#include "domain/sale/LineEdit.h"
#include "framework/Controller.h"
#include "framework/TextField.h"
#include "printing/Printer.h"
#include "screens/home/payment/SalePayment.h"
#include "storage/OfflineDatabaseService.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace kalvory {

class Clock;
class CounterDialogs;
class Dialogs;
class ItemDropdownHandle;
class LocalStorageService;
class Notifier;
class PermissionService;
class PrinterDialogs;
class PrinterFacility;
class SalePrinter;
class Router;
class SaleInputFocus;
class ScrollPosition;
class ServiceRegistry;

// The sale counter: the cart and its totals, item look-up and the keyboard, batches and units,
// payment collection, and storing, editing and converting sales. The screens bind to its state
// and call its operations; it never touches a widget.
//
// The implementation is split along those seams: HomeController.cpp (state, lifecycle, cart and
// totals), HomeBatches.cpp, HomeLookup.cpp, HomePayment.cpp (the payment dialog's opening and
// closing), HomeSaving.cpp, HomePrinting.cpp and HomeScaleLabels.cpp (weighing-scale labels). How the sale is paid is a
// child object, SalePayment (payment()), which the payment screens bind to.
class HomeController final : public Controller {
    Q_OBJECT
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY highlightedIndexChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool isLoadingProducts READ isLoadingProducts NOTIFY isLoadingProductsChanged)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY isEditingChanged)
    Q_PROPERTY(bool offlineDataAvailable READ offlineDataAvailable NOTIFY offlineDataAvailableChanged)
    Q_PROPERTY(bool isConvertingOrderToInvoice READ isConvertingOrderToInvoice NOTIFY isConvertingOrderToInvoiceChanged)
    Q_PROPERTY(double roundOff READ roundOff NOTIFY roundOffChanged)
    Q_PROPERTY(double billDiscount READ billDiscountAmount NOTIFY billDiscountChanged)
    Q_PROPERTY(bool isPaymentDialogOpen READ isPaymentDialogOpen NOTIFY isPaymentDialogOpenChanged)
    Q_PROPERTY(bool isItemDropdownOpen READ isItemDropdownOpen NOTIFY isItemDropdownOpenChanged)

    // Made before the public fields below: the payment's fields among them are its own.
    SalePayment* const m_payment;

public:
    using ProductPtr = std::shared_ptr<const Product>;
    // Prints a stored sale on the counter's printer (asking for one when none is connected).
    // Throws when printer discovery cannot start; every other printing problem is reported by the
    // printer itself.
    using PrintSale = std::function<QCoro::Task<>(OfflineSaleRecord)>;

    struct Services {
        PermissionService& permissionService;
        LocalStorageService& storage;
        OfflineDatabaseService& offlineDb;
        Dialogs& dialogs;
        CounterDialogs& counterDialogs;
        PrinterDialogs& printerDialogs;
        Notifier& notifier;
        Router& router;
        const Clock& clock;
        // Where the counter finds the run's shared parts (logout, the sync screen's refresh
        // requests); none in tests that do not need them.
        ServiceRegistry* registry = nullptr;
        // Receipt printers; without one the counter saves without printing.
        PrinterFacility* printerFacility = nullptr;
    };

    static constexpr int kResultRowHeight = 44;

    explicit HomeController(Services services, QObject* parent = nullptr);
    ~HomeController() override;

    void onInit() override;
    void onReady() override;
    void onClose() override;

    // Replaces the print step that follows a save (by default the counter's printer).
    void setPrintSale(PrintSale printSale) { m_printSale = std::move(printSale); }

    // ---- printer -----------------------------------------------------------------------------
    // The counter's printer: its state, its signals and its operations (connectedPrinter,
    // isPrinterConnected, availablePrinters, printBill, …). None without a facility.
    SalePrinter* salePrinter() const { return m_printer; }
    // The header's "Printer" action: choose (or add) the printer receipts go to, printing nothing.
    QCoro::Task<> changePrinter();

    // ---- state -------------------------------------------------------------------------------
    // The loaded catalogue: keys at hand, each record built when first asked for.
    const sale::ProductSource& products() const { return m_catalogue.products(); }
    const std::vector<CartProduct>& cartItems() const { return m_cart.lines(); }
    // The cart itself: its lines, bill discount, round-off and totals as plain values.
    const sale::Cart& cart() const { return m_cart; }
    const sale::ProductList& itemSearchResults() const { return m_searchResults; }
    const ProductPtr& selectedProduct() const { return m_selectedProduct; }
    void setSelectedProduct(ProductPtr product);
    int highlightedIndex() const { return m_highlightedIndex; }
    const QString& lastItemSearchText() const { return m_lastItemSearchText; }
    bool isSaving() const { return m_saveStage == SaveStage::Writing; }
    bool isLoadingProducts() const { return m_isLoadingProducts; }
    // A stored sale is open for editing: there is one to save back to.
    bool isEditing() const { return m_editingSaleId.has_value(); }
    bool offlineDataAvailable() const { return m_offlineDataAvailable; }
    bool isConvertingOrderToInvoice() const { return m_isConverting; }
    std::optional<std::int64_t> editingSaleId() const { return m_editingSaleId; }
    double roundOff() const { return m_cart.roundOff(); }
    bool isPaymentDialogOpen() const { return m_isPaymentDialogOpen; }
    bool isItemDropdownOpen() const { return m_isItemDropdownOpen; }
    // The dropdown's opening hook (open, and the search field focused 100 ms later) and dismissal.
    void onItemDropdownOpened();
    void onItemDropdownDismissed();
    // How the sale is paid: amounts per mode, full payment, credit party, cheque, collected and
    // balance. Its names (setFullPaymentMode, validatePdcBeforeSave, pdcDateController, ...)
    // live there and the screens bind to it directly.
    SalePayment* payment() const { return m_payment; }

    // Text fields and focus handles the screens bind to.
    TextField* const itemSearchController;
    TextField* const barcodeController;
    TextField* const itemCodeController;
    TextField* const billDiscountAmountController;
    TextField* const billDiscountPercentController;
    TextField* const customerNameController;
    TextField* const customerPhoneController;
    ScrollPosition* const itemScrollController;
    SaleInputFocus* const defaultInputFocus;
    const QList<SaleInputFocus*>& inputFocuses() const { return m_inputFocuses; }

    // ---- cart and totals ---------------------------------------------------------------------
    void calculateLine(CartProduct& line) const;
    double getTaxRate(const Product& product) const;
    double itemTotal() const;
    double grossTotal() const;
    double taxableTotal() const;
    double taxTotal() const;
    double discountAmtTotal() const;
    double billDiscountAmount() const { return m_cart.billDiscount(); }
    double amountBeforeRoundOff() const { return m_cart.amountBeforeRoundOff(); }
    double grandTotal() const { return m_cart.grandTotal(); }
    void updateDiscountFromAmount(const QString& text);
    void updateDiscountFromPercent(const QString& text);
    // A bill discount field was left: both show the discount in use (a typed amount beyond the
    // item total, or a percent beyond 100, gives way to what was applied).
    void showAppliedBillDiscount();
    // The bill discount percent in use: what is stored with the sale.
    double billDiscountPercent() const { return m_cart.billDiscountPercent(); }
    // Line edits; the line is named by its cartLineId and the text is the field's whole text.
    void updateQuantity(const QString& cartLineId, const QString& text);
    void updatePrice(const QString& cartLineId, const QString& text);
    void updatePriceInc(const QString& cartLineId, const QString& text);
    void updateLineDiscount(const QString& cartLineId, const QString& text);
    void updateDiscountAmount(const QString& cartLineId, const QString& text);
    void removeLine(const QString& cartLineId);
    const CartProduct* findExistingCartLine(const Product& product, std::optional<std::int64_t> batchId) const;
    QCoro::Task<> clearSale();
    void clearSaleWithoutConfirmation();

    // ---- batches and units -------------------------------------------------------------------
    bool useBatch() const;
    bool useNewBatchMethod() const;
    bool useManualBatchPrice() const;
    bool useMarginFromMrp() const;
    bool useMarginFromPurchase() const;
    const ItemUnits* getSelectedUnit(const Product& product) const;
    const ItemUnits* getBaseUnit(const Product& product) const;
    void addItem(const ProductPtr& product, const std::optional<Batches>& batch);
    void updateUnit(const QString& cartLineId, const ItemUnits& unit);
    BatchPriceResult getBatchPriceAndDiscount(const Batches& batch, std::optional<std::int64_t> unitId,
                                              const Product& product) const;
    double calculateBatchSellingPrice(const Batches& batch, std::int64_t unitId, const Product& product,
                                      double unitQuantity) const;
    double getBatchDiscount(const Batches& batch, std::int64_t unitId, const Product& product) const;
    QCoro::Task<std::optional<SelectedBatch>> _showBatchDialog(ProductPtr product);
    void showBatchList(const QString& cartLineId);

    // ---- item look-up and keyboard -----------------------------------------------------------
    QCoro::Task<> getProducts();
    sale::ProductList searchProducts(const QString& text) const;
    void onItemSearchChanged(const QString& text);
    void prepareItemSearch();
    QCoro::Task<> closeItemDropdownIfOpen();
    bool _handleKey(const QKeyEvent& event);
    void _moveItemHighlight(int step);
    void addItemFromDropdown(ProductPtr product);
    QCoro::Task<> addItemWithQuantity(ProductPtr product, std::function<void()> afterQuantity = {},
                                      QPointer<FocusHandle> focusNode = {}, bool incrementIfExists = false);
    QCoro::Task<> submitItemCode(QString text);
    QCoro::Task<> submitBarcode(QString text);
    ProductPtr findProductByBarcode(const QString& text) const;
    // Weighing-scale labels (HomeScaleLabels.cpp). Whether a code that is no product's barcode or
    // item code reads as a label of the stored formats (a misread one too).
    bool isScaleLabel(const QString& code) const;
    // Adds the label's item, in its batch as a scan would, with the label's weight as quantity or
    // the quantity that makes its price; or says why the label adds nothing.
    QCoro::Task<> addScaleLabel(QString code, QPointer<FocusHandle> focusNode);
    void registerInputFocus(SaleInputFocus* focus);
    void unregisterInputFocus(SaleInputFocus* focus);
    void registerItemDropdownKey(ItemDropdownHandle* handle);
    void unregisterItemDropdownKey(ItemDropdownHandle* handle);
    FocusHandle* barcodeFocus() const;
    FocusHandle* itemCodeFocus() const;
    FocusHandle* itemSearchFocusNode() const;
    ItemDropdownHandle* itemDropdownKey() const;

    // ---- payment -----------------------------------------------------------------------------
    QCoro::Task<> openPaymentDialog();
    // The payment dialog tells the counter when it is gone, however it was closed.
    void onPaymentDialogClosed();
    // A credit party stands in for the walk-in customer: choosing one empties the customer's name
    // and phone.
    void setPaymentCreditParty(const std::optional<Ledger>& party);
    // The grand total is a finite amount of 0 or more; otherwise an error notice and false.
    bool validateTotalBeforeSave();

    // ---- saving ------------------------------------------------------------------------------
    bool isOrderMode() const;
    QCoro::Task<std::optional<QString>> saveOfflineSale();
    QCoro::Task<std::optional<QString>> saveOfflineOrder();
    QCoro::Task<std::optional<QString>> updateOfflineSale();
    QCoro::Task<> savePayment();
    QCoro::Task<> saveAndPrintSale();
    QCoro::Task<> saveOrderAndPrint();
    QCoro::Task<> startEditingOfflineSale(OfflineSaleRecord sale);
    void convertEditingOrderToInvoice();
    bool hasOfflineData();
    void refreshOfflineData();
    void openHistory();
    void openOfflineSyncing();
    void logout();

Q_SIGNALS:
    void cartChanged();
    void productsChanged();
    void itemSearchResultsChanged();
    void highlightedIndexChanged(int index);
    void selectedProductChanged();
    void isSavingChanged(bool saving);
    void isLoadingProductsChanged(bool loading);
    void isEditingChanged(bool editing);
    void offlineDataAvailableChanged(bool available);
    void isConvertingOrderToInvoiceChanged(bool converting);
    void roundOffChanged(double roundOff);
    void billDiscountChanged(double amount);
    void isPaymentDialogOpenChanged(bool open);
    void isItemDropdownOpenChanged(bool open);
    // For the sale screen: show the payment dialog over the counter with these modes / close it.
    void paymentDialogRequested(const std::vector<kalvory::Ledger>& modes);
    void paymentDialogCloseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How far a save has got: none running, running (from its first step to its last, the pause
    // before the counter empties included), writing the sale (what isSaving shows).
    enum class SaveStage { None, Running, Writing };
    class SaveStep;
    class AddWaiting;

    LocalDateTime now() const;
    sale::BatchPricingFlags batchFlags() const;
    // The one path of every line edit: the typed text applied to the field, the line recomputed.
    void editLine(const QString& cartLineId, sale::LineField field, const QString& text);
    // Runs a change of the cart and tells the screens which of its totals moved.
    void changeCart(const std::function<void()>& change);
    // The lines changed: the screens are told and the bill-discount fields show what applies.
    void linesChanged();
    // The bill discount amount as typed: the anchor the cart re-derives the discount from.
    std::string typedBillDiscount() const;
    void setSaveStage(SaveStage stage);
    void setItemDropdownOpen(bool open);
    void setOfflineDataAvailable(bool available);
    bool offlineDataPresent(bool productsPresent);
    void setEditingSaleId(std::optional<std::int64_t> id);
    void setConverting(bool converting);
    void setHighlightedIndex(int index);
    void setPaymentDialogOpen(bool open);
    SaleInputFocus* activeFocus() const;
    void focusLater(QPointer<FocusHandle> handle, int delayMs);
    void _onItemSearchTextChanged();
    bool _handleItemSearchKey(const QKeyEvent& event);
    void _scrollToHighlightedItem();
    void _selectHighlightedItem();
    QCoro::Task<std::optional<double>> _showQuantityDialog(ProductPtr product);
    void _onAddCancelled(QPointer<FocusHandle> focusNode, const std::function<void()>& afterQuantity);
    SaleValues collectSaleValues() const;
    std::optional<std::int64_t> readInvoiceSequence(bool& failed);
    void showSavedNotice(const QString& kind, const QString& number, bool updated);
    QCoro::Task<> _closePaymentDialogAndClearSale();
    QCoro::Task<> _finishStoredSale(bool wasEditing);
    QCoro::Task<bool> printSavedSale(OfflineSaleRecord sale);
    QCoro::Task<> _restorePrinterQuietly();

    PermissionService& m_permissions;
    LocalStorageService& m_storage;
    OfflineDatabaseService& m_offlineDb;
    Dialogs& m_dialogs;
    CounterDialogs& m_counterDialogs;
    Notifier& m_notifier;
    Router& m_router;
    const Clock& m_clock;
    ServiceRegistry* m_registry;
    SalePrinter* m_printer = nullptr;
    PrintSale m_printSale;

    sale::CatalogueIndex m_catalogue;
    sale::Cart m_cart;
    sale::ProductList m_searchResults;
    ProductPtr m_selectedProduct;
    QString m_lastItemSearchText;
    int m_highlightedIndex = 0;
    bool m_isItemDropdownOpen = false;
    bool m_isPaymentDialogOpen = false;
    SaveStage m_saveStage = SaveStage::None; // one save at a time
    bool m_isLoadingProducts = true;
    bool m_offlineDataAvailable = false;
    bool m_isConverting = false;
    std::optional<std::int64_t> m_editingSaleId;
    QList<SaleInputFocus*> m_inputFocuses;
    QList<ItemDropdownHandle*> m_itemDropdownKeys;
    bool m_keyHandlerInstalled = false;
    int m_addsWaiting = 0; // adds whose batch or quantity dialog is still open
};

} // namespace kalvory
