/*
 * Converts an item's tax rate to and from JSON through the shared record templates.
 */
#include "domain/records/ItemGsts.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

ItemGsts ItemGsts::fromJson(const boost::json::object& object) { return json::readRecord<ItemGsts>(object); }

boost::json::object ItemGsts::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
