/*
 * Converts an item's unit to and from JSON, including the nested Unit record.
 */
#include "domain/records/ItemUnits.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

ItemUnits ItemUnits::fromJson(const boost::json::object& object) { return json::readRecord<ItemUnits>(object); }

boost::json::object ItemUnits::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
