/*
 * Converts the three category records between JSON and structs. Each conversion names only its own
 * type and leaves the fields to the shared record helpers, so a new field needs no change here,
 * only in the struct and its describe list.
 */
#include "domain/records/StockItemCategories.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

StockCategoryGroup StockCategoryGroup::fromJson(const boost::json::object& object) {
    return json::readRecord<StockCategoryGroup>(object);
}

boost::json::object StockCategoryGroup::toJson() const { return json::writeRecord(*this); }

Category Category::fromJson(const boost::json::object& object) { return json::readRecord<Category>(object); }

boost::json::object Category::toJson() const { return json::writeRecord(*this); }

StockItemCategories StockItemCategories::fromJson(const boost::json::object& object) {
    return json::readRecord<StockItemCategories>(object);
}

boost::json::object StockItemCategories::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
