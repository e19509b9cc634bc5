/*
 * Converts ledgers and their categories to and from JSON, singly or as lists. Single records go
 * through the shared templates, and the list writer builds on the single form.
 */
#include "domain/records/Ledger.h"

#include "domain/json/RecordJson.h"

#include <utility>

namespace kalvory {

LedgerCategory LedgerCategory::fromJson(const boost::json::object& object) {
    return json::readRecord<LedgerCategory>(object);
}

boost::json::object LedgerCategory::toJson() const { return json::writeRecord(*this); }

// Fields not set here keep their defaults: optionals empty, plain texts "", and due the integer 0.
Ledger Ledger::withIdAndName(std::optional<std::int64_t> id, std::optional<std::string> name) {
    Ledger ledger;
    ledger.id = id;
    ledger.name = std::move(name);
    return ledger;
}

Ledger Ledger::fromJson(const boost::json::object& object) { return json::readRecord<Ledger>(object); }

std::vector<Ledger> Ledger::fromListJson(const boost::json::array& list) { return json::readRecordList<Ledger>(list); }

// Takes a value of a kind not yet known, where the overload above needs one already known to be an
// array.
std::vector<Ledger> Ledger::fromListJson(const boost::json::value& list) { return json::readRecordList<Ledger>(list); }

boost::json::object Ledger::toJson() const { return json::writeRecord(*this); }

// An empty vector gives an empty array, not null.
boost::json::array Ledger::toListJson(const std::vector<Ledger>& ledgers) {
    boost::json::array list;
    list.reserve(ledgers.size());
    for (const Ledger& ledger : ledgers) {
        list.emplace_back(ledger.toJson());
    }
    return list;
}

} // namespace kalvory
