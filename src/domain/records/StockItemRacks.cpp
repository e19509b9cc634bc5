/*
 * Converts racks and rack places between JSON and structs, leaving the fields of each to the
 * shared record reader and writer.
 */
#include "domain/records/StockItemRacks.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

Rack Rack::fromJson(const boost::json::object& object) { return json::readRecord<Rack>(object); }

boost::json::object Rack::toJson() const { return json::writeRecord(*this); }

StockItemRacks StockItemRacks::fromJson(const boost::json::object& object) {
    return json::readRecord<StockItemRacks>(object);
}

boost::json::object StockItemRacks::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
