#pragma once

#include "domain/records/Product.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kalvory {

// One line of the cart. The line refers to its catalogue item and shares it; it never owns a copy.
// The six derived amounts are filled in by the cart engine; the line itself computes nothing.
struct CartProduct {
    std::string cartLineId;
    std::shared_ptr<const Product> item;
    std::optional<std::int64_t> batchId;
    std::optional<std::string> batchName;
    std::optional<std::int64_t> unitId;
    std::optional<std::int64_t> priceSlabId;
    double quantity = 1.0;
    double price = 0.0;
    double priceInc = 0.0;
    double discountPercent = 0.0;
    double discountAmount = 0.0;
    double grossValue = 0.0;
    double taxableValue = 0.0;
    double taxAmount = 0.0;
    double total = 0.0;

    CartProduct() = default;
    CartProduct(std::string cartLineId, std::shared_ptr<const Product> item, std::optional<std::int64_t> batchId,
                std::optional<std::string> batchName, std::optional<std::int64_t> unitId,
                std::optional<std::int64_t> priceSlabId, double quantity, double price, double priceInc,
                double discountPercent, double discountAmount, double grossValue, double taxableValue, double taxAmount,
                double total);

    // A separate line with every field equal to this one's; the product is shared, not copied.
    CartProduct copyWith() const;

    // "cartLineId", "item" (the product's JSON form, null without one), "batchId", "batchName",
    // "unitId", "priceSlabId", then the nine amounts as numbers.
    boost::json::object toJson() const;

    // Field for field; the item compares by identity (the same catalogue entry).
    bool operator==(const CartProduct&) const = default;
};

BOOST_DESCRIBE_STRUCT(CartProduct, (),
                      (cartLineId, item, batchId, batchName, unitId, priceSlabId, quantity, price, priceInc,
                       discountPercent, discountAmount, grossValue, taxableValue, taxAmount, total))

} // namespace kalvory
