/*
 * Works out a batch's selling price and discount for one unit of a product.
 * getBatchPriceAndDiscount finds the unit and its quantity, then asks the two functions above it,
 * which also check their own input. The flags choose the price source: manual rows first, then
 * margin from MRP, then margin from purchase price. Missing or unreadable numbers become
 * fallbacks, not errors.
 */
#include "domain/sale/BatchPricing.h"

#include "domain/sale/CartPricing.h"

#include <algorithm>
#include <cmath>

namespace kalvory::sale {

double catalogueNumber(const std::optional<std::string>& text, double fallback) {
    if (!text) {
        return fallback;
    }
    return readNumber(*text).value_or(fallback);
}

// The pointer leads into product.item_units and is valid only while that list is unchanged. With
// no unit marked as base, the first one is used.
const ItemUnits* getBaseUnit(const Product& product) {
    if (!product.item_units || product.item_units->empty()) {
        return nullptr;
    }
    for (const ItemUnits& unit : *product.item_units) {
        if (unit.is_base_unit == 1) {
            return &unit;
        }
    }
    return &product.item_units->front();
}

// A default unit id that matches no row falls back to the base unit; null comes back only when
// there are no units.
const ItemUnits* getSelectedUnit(const Product& product) {
    if (!product.item_units || product.item_units->empty()) {
        return nullptr;
    }
    if (product.default_unit_id) {
        for (const ItemUnits& unit : *product.item_units) {
            if (unit.unit_id == product.default_unit_id) {
                return &unit;
            }
        }
    }
    return getBaseUnit(product);
}

namespace {
// Callers check batch.id first, because two empty optionals compare equal and would match a row
// without a batch.
const StockItemBatchUnits* manualRow(const Batches& batch, std::int64_t unitId, const Product& product) {
    if (!product.stock_item_batch_units) {
        return nullptr;
    }
    for (const StockItemBatchUnits& row : *product.stock_item_batch_units) {
        if (row.batch_id == batch.id && row.unit_id == unitId) {
            return &row;
        }
    }
    return nullptr;
}
} // namespace

double calculateBatchSellingPrice(const Batches& batch, std::int64_t unitId, const Product& product,
                                  double unitQuantity, const BatchPricingFlags& flags, double taxRate) {
    if (!batch.id) {
        return 0.0;
    }
    if (flags.useNewBatchMethod && flags.useManualBatchPrice) {
        const StockItemBatchUnits* row = manualRow(batch, unitId, product);
        // A missing manual row gives 0; the margin methods are not tried.
        return row ? catalogueNumber(row->unit_selling_price, 0.0) : 0.0;
    }
    const bool fromMrp = flags.useNewBatchMethod && flags.useMarginFromMrp;
    const bool fromPurchase = flags.useNewBatchMethod && flags.useMarginFromPurchase;
    if (!fromMrp && !fromPurchase) {
        return 0.0;
    }
    double base = 0.0;
    if (fromMrp) {
        const double mrp = catalogueNumber(batch.mrp, 0.0);
        // Written as a negated comparison so that NaN is refused as well.
        if (!(mrp > 0.0)) {
            return 0.0;
        }
        // Takes the tax out of the MRP: 118 at rate 18 for quantity 2 gives 118 / 118 * 100 * 2 =
        // 200.
        const double rate = std::trunc(taxRate);
        base = (mrp / (rate + 100.0)) * 100.0 * unitQuantity;
    } else {
        const double purchase = catalogueNumber(batch.purchase_price, 0.0);
        if (!(purchase > 0.0)) {
            return 0.0;
        }
        base = purchase * unitQuantity;
    }
    const auto margin = product.margin ? readNumber(*product.margin) : std::nullopt;
    if (!margin || !(*margin > 0.0)) {
        return base;
    }
    const double factor = *margin / 100.0 + 1.0;
    // With margin 25 the factor is 1.25. From the MRP the price is worked downwards, 200 / 1.25 =
    // 160; from the purchase price it is worked upwards, 160 * 1.25 = 200.
    return fromMrp ? base / factor : base * factor;
}

double getBatchDiscount(const Batches& batch, std::int64_t unitId, const Product& product,
                        const BatchPricingFlags& flags) {
    if (!batch.id) {
        return 0.0;
    }
    if (flags.useNewBatchMethod && flags.useManualBatchPrice) {
        // Unlike the price, a missing row or unreadable discount falls through to the product's
        // standard discount. Either source is held to 0 to 100, so 150 counts as 100.
        if (const StockItemBatchUnits* row = manualRow(batch, unitId, product)) {
            if (row->batch_discount_percentage) {
                if (const auto discount = readNumber(*row->batch_discount_percentage)) {
                    return std::clamp(*discount, 0.0, 100.0);
                }
            }
        }
    }
    return std::clamp(catalogueNumber(product.standard_disc_percentage, 0.0), 0.0, 100.0);
}

BatchPriceResult getBatchPriceAndDiscount(const Batches& batch, std::optional<std::int64_t> unitId,
                                          const Product& product, const BatchPricingFlags& flags, double taxRate) {
    if (!flags.useNewBatchMethod || !unitId || !product.item_units) {
        return {};
    }
    const ItemUnits* unit = nullptr;
    for (const ItemUnits& candidate : *product.item_units) {
        if (candidate.unit_id == unitId) {
            unit = &candidate;
            break;
        }
    }
    if (!unit) {
        return {};
    }
    // A unit without a readable quantity counts as 1, which leaves the base price unscaled.
    const double quantity = catalogueNumber(unit->unit_qty, 1.0);
    return {calculateBatchSellingPrice(batch, *unitId, product, quantity, flags, taxRate),
            getBatchDiscount(batch, *unitId, product, flags)};
}

} // namespace kalvory::sale
