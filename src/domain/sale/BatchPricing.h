#pragma once

#include "domain/records/BatchPriceResult.h"
#include "domain/records/Batches.h"
#include "domain/records/ItemUnits.h"
#include "domain/records/Product.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory::sale {

// The user's batch-pricing permissions, read once per decision by the caller.
struct BatchPricingFlags {
    bool useNewBatchMethod = false;
    bool useManualBatchPrice = false;
    bool useMarginFromMrp = false;
    bool useMarginFromPurchase = false;
};

// A catalogue number sent as text; `fallback` when it is missing or does not read as a number.
double catalogueNumber(const std::optional<std::string>& text, double fallback);

// The base unit (is_base_unit 1), else the first unit; none without units.
const ItemUnits* getBaseUnit(const Product& product);
// The default unit when it names a listed unit, else the base unit.
const ItemUnits* getSelectedUnit(const Product& product);

// The price of one `unitId` unit of the batch: manual (batch-unit row), from MRP (tax taken out,
// margin taken off) or from purchase price (margin added), by the flags. 0 when no price applies.
double calculateBatchSellingPrice(const Batches& batch, std::int64_t unitId, const Product& product,
                                  double unitQuantity, const BatchPricingFlags& flags, double taxRate);
// The manual batch discount when it applies and reads, else the standard discount; limited to 0..100.
double getBatchDiscount(const Batches& batch, std::int64_t unitId, const Product& product,
                        const BatchPricingFlags& flags);
// Both, for the unit `unitId` of the product; (0, 0) without "Use New Batch" or a listed unit.
BatchPriceResult getBatchPriceAndDiscount(const Batches& batch, std::optional<std::int64_t> unitId,
                                          const Product& product, const BatchPricingFlags& flags, double taxRate);

} // namespace kalvory::sale
