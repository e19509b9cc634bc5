/*
 * Converts both price slab records to and from JSON. Each type goes through the same two
 * templates, so a change there affects both.
 */
#include "domain/records/PriceSlabs.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

PriceSlab PriceSlab::fromJson(const boost::json::object& object) { return json::readRecord<PriceSlab>(object); }

boost::json::object PriceSlab::toJson() const { return json::writeRecord(*this); }

PriceSlabs PriceSlabs::fromJson(const boost::json::object& object) { return json::readRecord<PriceSlabs>(object); }

boost::json::object PriceSlabs::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
