/*
 * Converts the company details to and from JSON through the field list described in the header.
 */
#include "domain/records/Company.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

Company Company::fromJson(const boost::json::object& object) { return json::readRecord<Company>(object); }

boost::json::object Company::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
