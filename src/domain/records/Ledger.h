#pragma once

#include "domain/json/RecordPolicy.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvory {

// The category of a ledger.
struct LedgerCategory {
    std::optional<std::int64_t> id;
    std::optional<std::string> name;
    std::optional<std::string> color_code;

    static LedgerCategory fromJson(const boost::json::object& object);
    boost::json::object toJson() const;

    bool operator==(const LedgerCategory&) const = default;
};

BOOST_DESCRIBE_STRUCT(LedgerCategory, (), (id, name, color_code))

// An account of the business's books: both a party that may buy on credit and a payment mode.
// Only id and name are acted on; every other field is carried and written back as it came.
struct Ledger {
    std::optional<std::int64_t> id;
    std::optional<std::string> ledger_code;
    std::optional<std::string> name;
    std::optional<std::string> legal_name;
    std::string email;
    std::string mobile_no;
    std::string address;
    std::optional<std::string> ImageUrl;
    std::optional<std::int64_t> group_id;
    std::optional<std::int64_t> route_id;
    std::optional<std::int64_t> sub_route_id;
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;
    std::string route_name;
    std::optional<std::string> sub_route_name;
    boost::json::value due = std::int64_t{0};
    std::optional<std::string> today_order;
    std::optional<std::int64_t> price_slab_id;
    std::optional<bool> no_recent_order;
    std::optional<std::string> gst;
    std::optional<std::int64_t> branch_id;
    std::optional<std::int64_t> main_ledger_id;
    std::optional<std::string> branch;
    std::optional<std::string> account_number;
    std::optional<std::string> account_holder_name;
    std::optional<std::string> ifsc_code;
    std::optional<std::string> limit_amount;
    std::optional<LedgerCategory> category;

    // A ledger known only by id and name (the credit party of a stored sale being reopened).
    static Ledger withIdAndName(std::optional<std::int64_t> id, std::optional<std::string> name);

    static Ledger fromJson(const boost::json::object& object);
    // One ledger per element, in order; any element that fails fails the whole list.
    static std::vector<Ledger> fromListJson(const boost::json::array& list);
    static std::vector<Ledger> fromListJson(const boost::json::value& list);
    // Every field, null when none; "category" is always written (null without one).
    boost::json::object toJson() const;
    // The JSON list of the ledgers' forms, in order.
    static boost::json::array toListJson(const std::vector<Ledger>& ledgers);

    bool operator==(const Ledger&) const = default;
};

BOOST_DESCRIBE_STRUCT(Ledger, (),
                      (id, ledger_code, name, legal_name, email, mobile_no, address, ImageUrl, group_id, route_id,
                       sub_route_id, latitude, longitude, route_name, sub_route_name, due, today_order, price_slab_id,
                       no_recent_order, gst, branch_id, main_ledger_id, branch, account_number, account_holder_name,
                       ifsc_code, limit_amount, category))

// A ledger states "no category" explicitly.
template <>
inline constexpr bool json::nullForAbsentObjects<Ledger> = true;

} // namespace kalvory
