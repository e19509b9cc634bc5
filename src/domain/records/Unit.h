/*
 * Describes a unit of measure as a plain record of optional fields. Price rows hold a copy, so it
 * is also packed within products, in describe-list order.
 */
#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// The master record of a unit of measure.
struct Unit {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> tenvro_id;
    std::optional<std::string> tv_id_type;
    std::optional<std::string> name;
    std::optional<std::string> business_key;
    // Any JSON kind is accepted; the compact product form stores it as JSON text.
    std::optional<boost::json::value> symbol;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<boost::json::value> uqc;

    static Unit fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const Unit&) const = default;
};

BOOST_DESCRIBE_STRUCT(Unit, (), (id, tenvro_id, tv_id_type, name, business_key, symbol, created_at, updated_at, uqc))

} // namespace kalvory
