/*
 * Turns a unit into JSON and back through the shared record helpers.
 */
#include "domain/records/Unit.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

Unit Unit::fromJson(const boost::json::object& object) { return json::readRecord<Unit>(object); }

boost::json::object Unit::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
