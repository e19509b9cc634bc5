/*
 * Turns the user record into JSON and back through the shared helpers.
 */
#include "domain/records/User.h"

#include "domain/json/RecordJson.h"

namespace kalvory {

User User::fromJson(const boost::json::object& object) { return json::readRecord<User>(object); }

boost::json::object User::toJson() const { return json::writeRecord(*this); }

} // namespace kalvory
