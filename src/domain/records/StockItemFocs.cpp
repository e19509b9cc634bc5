/*
 * Turns a free-of-charge offer into JSON and back through the shared record helpers.
 */
#include "domain/records/StockItemFocs.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

StockItemFocs StockItemFocs::fromJson(const boost::json::object& object) {
    return json::readRecord<StockItemFocs>(object);
}

boost::json::object StockItemFocs::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
