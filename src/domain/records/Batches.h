/*
 * Holds three flat records about the batches of an item: the batch itself, its prices by unit, and
 * its prices by unit and price slab. The latter two name their batch through batch_id and their
 * item through stock_item_id; nothing here checks that those ids exist. Every field is optional,
 * so absence stays distinct from zero or empty text. The description after each struct makes its
 * fields visible to the generic JSON code.
 */
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// One batch of an item.
struct Batches {
    std::optional<std::int64_t> id;
    std::optional<std::string> business_key;
    std::optional<std::string> name;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::int64_t> stock_item_id;
    // Kept as text and not parsed here, so equality compares the spelling: "10.0" and "10.00"
    // differ.
    std::optional<std::string> mrp;
    std::optional<std::int64_t> is_master;
    std::optional<std::string> purchase_price;
    std::optional<std::int64_t> status;

    static Batches fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    // An empty field equals only another empty field, not one holding 0 or "".
    bool operator==(const Batches&) const = default;
};

// A new field must be added here as well as in the struct; one left out compiles but is unknown to
// code that walks the description.
BOOST_DESCRIBE_STRUCT(Batches, (),
                      (id, business_key, name, created_at, updated_at, stock_item_id, mrp, is_master, purchase_price,
                       status))

// A batch's selling price, discount and margin for one unit.
struct StockItemBatchUnits {
    std::optional<std::int64_t> id;
    std::optional<std::string> business_key;
    std::optional<std::int64_t> stock_item_id;
    std::optional<std::int64_t> batch_id;
    std::optional<std::int64_t> unit_id;
    std::optional<std::string> unit_selling_price;
    std::optional<std::string> batch_discount_percentage;
    std::optional<std::string> margin_percentage;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    static StockItemBatchUnits fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const StockItemBatchUnits&) const = default;
};

BOOST_DESCRIBE_STRUCT(StockItemBatchUnits, (),
                      (id, business_key, stock_item_id, batch_id, unit_id, unit_selling_price,
                       batch_discount_percentage, margin_percentage, created_at, updated_at))

// A batch's values for one unit in one price slab.
struct StockItemBatchPriceSlabs {
    std::optional<std::int64_t> id;
    std::optional<std::string> business_key;
    std::optional<std::int64_t> stock_item_id;
    std::optional<std::int64_t> batch_id;
    // This field sets the record apart from StockItemBatchUnits: one batch and unit can have a
    // different price in each slab.
    std::optional<std::int64_t> price_slab_id;
    std::optional<std::int64_t> unit_id;
    std::optional<std::string> unit_selling_price;
    // Margin comes before discount here, the reverse of StockItemBatchUnits. Both are optional
    // texts, so positional initialisation in the wrong order would still compile.
    std::optional<std::string> margin_percentage;
    std::optional<std::string> batch_discount_percentage;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    static StockItemBatchPriceSlabs fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const StockItemBatchPriceSlabs&) const = default;
};

BOOST_DESCRIBE_STRUCT(StockItemBatchPriceSlabs, (),
                      (id, business_key, stock_item_id, batch_id, price_slab_id, unit_id, unit_selling_price,
                       margin_percentage, batch_discount_percentage, created_at, updated_at))

} // namespace kalvory
