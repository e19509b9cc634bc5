#pragma once

#include <boost/json/value.hpp>

#include <string>

namespace kalvory::catalogue {

// Compact JSON text of a value. Unlike boost::json::serialize, a double is written in its shortest
// round-trip form with ".0" when whole (12.0, 57.48, never 5.748E1), so a reader still tells a
// double from an integer and a person can read the numbers.
std::string toJsonText(const boost::json::value &value);
void appendJsonText(std::string &out, const boost::json::value &value);

} // namespace kalvory::catalogue
