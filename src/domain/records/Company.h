#pragma once

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <string>

namespace kalvory {

// The business's own details, printed on receipts and shown in the counter's header. Every field is
// a text; a missing or null one reads as "".
struct Company {
    std::string name;
    std::string gst;
    std::string phone;
    std::string address;
    std::string logo_url;

    static Company fromJson(const boost::json::object& object);
    // Writes "name", "phone", "address", "logo_url", "gst", in that order.
    boost::json::object toJson() const;

    bool operator==(const Company&) const = default;
};

// Listed in the order the JSON form is written, which differs from the declaration order.
BOOST_DESCRIBE_STRUCT(Company, (), (name, phone, address, logo_url, gst))

} // namespace kalvory
