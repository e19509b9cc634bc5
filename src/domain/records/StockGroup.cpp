/*
 * Turns a stock group into JSON and back through the shared record reader and writer.
 */
#include "domain/records/StockGroup.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

StockGroup StockGroup::fromJson(const boost::json::object& object) { return json::readRecord<StockGroup>(object); }

boost::json::object StockGroup::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
