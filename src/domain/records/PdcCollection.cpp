/*
 * Writes a post-dated cheque as JSON; this type has no reader.
 */
#include "domain/records/PdcCollection.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

boost::json::object PdcCollection::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
