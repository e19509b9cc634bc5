/*
 * Holds two plain records that copy by value: a price slab's own row, and an item's price row that
 * carries the slab and a unit inside it. The BOOST_DESCRIBE_STRUCT lists are what the product
 * codec walks when it packs a Product's stock_item_price_slabs, so their order is the order of the
 * bytes.
 */
#pragma once

#include "domain/records/Unit.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// The master record of a price slab.
struct PriceSlab {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> tenvro_id;
    std::optional<std::string> tv_id_type;
    std::optional<std::string> name;
    std::optional<std::string> business_key;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    static PriceSlab fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    // Compares field by field; a field that is none differs from one holding an empty text.
    bool operator==(const PriceSlab&) const = default;
};

// A field left out of this list still compiles, but the compact product form drops it silently.
BOOST_DESCRIBE_STRUCT(PriceSlab, (), (id, tenvro_id, tv_id_type, name, business_key, created_at, updated_at))

// An item's price in one price slab.
struct PriceSlabs {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> stock_item_id;
    std::optional<std::int64_t> batch_id;
    std::optional<std::int64_t> price_slab_id;
    std::optional<std::int64_t> unit_id;
    std::optional<std::string> business_key;
    // Kept as text, so "10" and "10.0" make two rows unequal.
    std::optional<std::string> selling_price;
    std::optional<std::string> discount_percentage;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> lowest_selling_price;
    std::optional<std::string> price_slab_margin;
    std::optional<Unit> unit;
    // A copy inside the row; nothing here keeps its id in step with price_slab_id.
    std::optional<PriceSlab> price_slab;

    static PriceSlabs fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const PriceSlabs&) const = default;
};

BOOST_DESCRIBE_STRUCT(PriceSlabs, (),
                      (id, stock_item_id, batch_id, price_slab_id, unit_id, business_key, selling_price,
                       discount_percentage, created_at, updated_at, lowest_selling_price, price_slab_margin, unit,
                       price_slab))

} // namespace kalvory
