#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// A free-of-charge offer. The server may send the free item itself under "other_item"; it is
// not kept (the catalogue has it) and not written back.
struct StockItemFocs {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> stock_item_id;
    std::optional<std::int64_t> unit_id;
    std::optional<std::string> business_key;
    std::optional<std::string> quantity;
    std::optional<std::string> free_qty;
    std::optional<std::int64_t> other_item_id;
    std::optional<std::int64_t> other_unit_id;
    std::optional<std::int64_t> type;

    static StockItemFocs fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const StockItemFocs&) const = default;
};

BOOST_DESCRIBE_STRUCT(StockItemFocs, (),
                      (id, stock_item_id, unit_id, business_key, quantity, free_qty, other_item_id, other_unit_id,
                       type))

} // namespace kalvory
