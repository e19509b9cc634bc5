// Batches, units and batch pricing at the counter.

#include "screens/home/counter/HomeController.h"

#include "domain/sale/BatchPricing.h"
#include "screens/home/dialogs/CounterDialogs.h"
#include "storage/PermissionService.h"

#include <QPointer>
#include <QUuid>

namespace kalvory {

namespace {
std::string text(const QString& s) { return s.toStdString(); }

// A missing code or name counts as empty but the separator stays: "12" and "Rice" joined by " • "
// give "12 • Rice", and without a code " • Rice".
QString itemLine(const Product& product, const QString& separator) {
    return QString::fromStdString(product.item_code.value_or(std::string())) + separator +
           QString::fromStdString(product.name.value_or(std::string()));
}
} // namespace

bool HomeController::useBatch() const { return m_permissions.useBatch(); }
bool HomeController::useNewBatchMethod() const { return m_permissions.useNewBatchMethod(); }
bool HomeController::useManualBatchPrice() const { return m_permissions.useManualBatchPrice(); }
bool HomeController::useMarginFromMrp() const { return m_permissions.useMarginFromMrp(); }
bool HomeController::useMarginFromPurchase() const { return m_permissions.useMarginFromPurchase(); }

// The values fill the struct by position and are all bools, so a changed field order there would
// still compile and silently swap the pricing rules. Keep both orders the same.
sale::BatchPricingFlags HomeController::batchFlags() const {
    return {useNewBatchMethod(), useManualBatchPrice(), useMarginFromMrp(), useMarginFromPurchase()};
}

const ItemUnits* HomeController::getSelectedUnit(const Product& product) const {
    return sale::getSelectedUnit(product);
}
const ItemUnits* HomeController::getBaseUnit(const Product& product) const { return sale::getBaseUnit(product); }

BatchPriceResult HomeController::getBatchPriceAndDiscount(const Batches& batch, std::optional<std::int64_t> unitId,
                                                          const Product& product) const {
    // The tax rate is looked up for the current moment, so the same batch can be priced
    // differently when the product's rate changes with time.
    return sale::getBatchPriceAndDiscount(batch, unitId, product, batchFlags(), getTaxRate(product));
}

double HomeController::calculateBatchSellingPrice(const Batches& batch, std::int64_t unitId, const Product& product,
                                                  double unitQuantity) const {
    return sale::calculateBatchSellingPrice(batch, unitId, product, unitQuantity, batchFlags(), getTaxRate(product));
}

double HomeController::getBatchDiscount(const Batches& batch, std::int64_t unitId, const Product& product) const {
    return sale::getBatchDiscount(batch, unitId, product, batchFlags());
}

// The cart gets a fresh line id with every call, whether or not it ends up using it. Changes of
// discount and round-off are announced inside changeCart, before linesChanged announces the lines;
// a refused add skips the latter.
void HomeController::addItem(const ProductPtr& product, const std::optional<Batches>& batch) {
    bool added = false;
    changeCart([&] {
        added = m_cart.add(product, batch, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                           batchFlags(), now(), typedBillDiscount());
    });
    if (added) {
        linesChanged();
    }
}

void HomeController::updateUnit(const QString& cartLineId, const ItemUnits& unit) {
    bool changed = false;
    changeCart([&] { changed = m_cart.setUnit(text(cartLineId), unit, batchFlags(), now(), typedBillDiscount()); });
    if (changed) {
        linesChanged();
    }
}

namespace {
// The price is passed in because the two callers pick the unit differently: the product's selected
// unit when choosing a batch, the cart line's own unit when listing them.
BatchRow batchRow(const Batches& batch, double price) {
    BatchRow row;
    row.name = batch.name ? QString::fromStdString(*batch.name) : QStringLiteral("Unnamed Batch");
    row.mrp = batch.mrp ? QString::fromStdString(*batch.mrp) : QStringLiteral("0");
    row.price = price;
    return row;
}
} // namespace

// An empty result means nothing was settled (no batches, a dismissed dialog or an unusable row),
// while noBatch() is a deliberate answer to sell without one. The product is held by value so that
// its batches stay alive while the dialog is open.
QCoro::Task<std::optional<SelectedBatch>> HomeController::_showBatchDialog(ProductPtr product) {
    if (!product || !product->batches) {
        co_return std::nullopt;
    }
    const ItemUnits* unit = getSelectedUnit(*product);
    const std::optional<std::int64_t> unitId = unit ? unit->unit_id : std::nullopt;
    std::vector<BatchRow> rows;
    for (const Batches& batch : *product->batches) {
        // Without a unit id there is nothing to price by, so each row gets 0 and fails the price
        // check below; selling without a batch is still possible.
        rows.push_back(batchRow(batch, unitId ? getBatchPriceAndDiscount(batch, unitId, *product).price : 0.0));
    }
    QPointer<HomeController> self(this);
    auto asked = m_counterDialogs.chooseBatch(itemLine(*product, QStringLiteral(" • ")), rows);
    const std::optional<BatchChoice> choice = co_await std::move(asked);
    // The controller may have been destroyed while the dialog was open, so nothing of it is
    // touched before this check.
    if (!self || !choice) {
        co_return std::nullopt;
    }
    if (choice->withoutBatch || !choice->row) {
        co_return SelectedBatch::noBatch();
    }
    // Rows were built in the order of the batches, so one index serves both lists. The negated
    // comparison in the check also turns away a price that is not a number.
    const int index = *choice->row;
    // Only a batch with a price for the unit can be chosen.
    if (index < 0 || static_cast<std::size_t>(index) >= product->batches->size() || !(rows[index].price > 0.0)) {
        co_return std::nullopt;
    }
    co_return SelectedBatch::picked((*product->batches)[static_cast<std::size_t>(index)]);
}

void HomeController::showBatchList(const QString& cartLineId) {
    const CartProduct* line = m_cart.line(text(cartLineId));
    if (!line || !line->item) {
        return;
    }
    const Product& item = *line->item;
    std::vector<BatchRow> rows;
    if (item.batches) {
        for (const Batches& batch : *item.batches) {
            BatchRow row = batchRow(batch, getBatchPriceAndDiscount(batch, line->unitId, item).price);
            // Two empty optionals compare equal, so without the has_value() test a batch lacking
            // an id would be marked as selected on a line that has no batch.
            row.selected = batch.id.has_value() && batch.id == line->batchId;
            rows.push_back(std::move(row));
        }
    }
    m_counterDialogs.showBatchList(itemLine(item, QStringLiteral(" • ")), std::move(rows));
}

} // namespace kalvory
