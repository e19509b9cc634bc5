/*
 * Converts the three batch records to and from JSON. The functions name no fields: they hand the
 * record type to the shared readRecord and writeRecord templates, which work with the field lists
 * described in the header.
 */
#include "domain/records/Batches.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

Batches Batches::fromJson(const boost::json::object& object) { return json::readRecord<Batches>(object); }

boost::json::object Batches::toJson() const { return json::writeRecord(*this); }

StockItemBatchUnits StockItemBatchUnits::fromJson(const boost::json::object& object) {
    return json::readRecord<StockItemBatchUnits>(object);
}

boost::json::object StockItemBatchUnits::toJson() const { return json::writeRecord(*this); }

StockItemBatchPriceSlabs StockItemBatchPriceSlabs::fromJson(const boost::json::object& object) {
    return json::readRecord<StockItemBatchPriceSlabs>(object);
}

boost::json::object StockItemBatchPriceSlabs::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
