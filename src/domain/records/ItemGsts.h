/*
 * Holds one tax rate of an item with the date it starts from. Choosing the rate that applies on a
 * given day is left to the code that uses these records.
 */
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// One dated tax rate of an item: gst and cess in percent from starting_from on.
struct ItemGsts {
    std::optional<std::int64_t> id;
    std::optional<std::string> business_key;
    std::optional<std::int64_t> stock_item_id;
    // Kept as text; this type neither parses it nor checks that it is a date.
    std::optional<std::string> starting_from;
    // Whole numbers only: a rate such as 2.5 does not fit this type.
    std::optional<std::int64_t> gst;
    std::optional<std::int64_t> cess;
    std::optional<std::int64_t> is_default;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    static ItemGsts fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const ItemGsts&) const = default;
};

BOOST_DESCRIBE_STRUCT(ItemGsts, (),
                      (id, business_key, stock_item_id, starting_from, gst, cess, is_default, created_at, updated_at))

} // namespace kalvory
