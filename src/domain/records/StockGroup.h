/*
 * Describes one stock group as a plain record in which any field may be none. Product holds it by
 * value, and the codec packs its fields in the order of the describe list.
 */
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// The stock group an item belongs to.
struct StockGroup {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> tenvro_id;
    std::optional<std::string> tv_id_type;
    std::optional<std::string> name;
    // Keeps any JSON kind; a held JSON null is not the same as none.
    std::optional<boost::json::value> stock_group_id;
    std::optional<std::string> business_key;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;

    static StockGroup fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const StockGroup&) const = default;
};

BOOST_DESCRIBE_STRUCT(StockGroup, (),
                      (id, tenvro_id, tv_id_type, name, stock_group_id, business_key, created_at, updated_at))

} // namespace kalvory
