/*
 * Describes where an item is shelved: a place row that holds its rack by value. Product keeps a
 * list of these rows, and the codec reaches the rack through the row's describe list.
 */
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// A rack of a stock location.
struct Rack {
    std::optional<std::int64_t> id;
    std::optional<std::string> business_key;
    std::optional<std::string> name;
    std::optional<std::int64_t> stock_location_id;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    static Rack fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const Rack&) const = default;
};

// Must list every field to be kept; the codec sees nothing else of the struct.
BOOST_DESCRIBE_STRUCT(Rack, (), (id, business_key, name, stock_location_id, created_at, updated_at))

// An item's place on a rack.
struct StockItemRacks {
    std::optional<std::int64_t> id;
    std::optional<std::string> business_key;
    std::optional<std::int64_t> stock_item_id;
    std::optional<std::int64_t> rack_id;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    // Separate from rack_id: either may be set without the other, and nothing here compares them.
    std::optional<Rack> rack;

    static StockItemRacks fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const StockItemRacks&) const = default;
};

BOOST_DESCRIBE_STRUCT(StockItemRacks, (), (id, business_key, stock_item_id, rack_id, created_at, updated_at, rack))

} // namespace kalvory
