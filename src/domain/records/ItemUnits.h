#pragma once

#include "domain/records/Unit.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// One unit an item can be sold in, with its price in that unit. Amounts stay the texts the
// server sent; pricing parses them where it uses them.
struct ItemUnits {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> stock_item_id;
    std::optional<std::int64_t> unit_id;
    std::optional<std::string> business_key;
    std::optional<std::string> unit_qty;
    std::optional<std::string> unit_selling_price;
    std::optional<std::string> unit_purchase_price;
    std::optional<std::int64_t> is_base_unit;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<Unit> unit;
    std::optional<std::string> foc_min_qty;
    std::optional<std::string> min_qty;
    std::optional<std::string> discount_perc;

    static ItemUnits fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const ItemUnits&) const = default;
};

BOOST_DESCRIBE_STRUCT(ItemUnits, (),
                      (id, stock_item_id, unit_id, business_key, unit_qty, unit_selling_price, unit_purchase_price,
                       is_base_unit, created_at, updated_at, unit, foc_min_qty, min_qty, discount_perc))

} // namespace kalvory
