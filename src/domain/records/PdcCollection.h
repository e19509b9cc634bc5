#pragma once

#include "domain/LocalDateTime.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <optional>
#include <string>

namespace kalvory {

// A post-dated cheque settling part of a bill. It exists only while its amount is above 0.
struct PdcCollection {
    // Local midnight of the cheque date; none when the typed date could not be read.
    std::optional<LocalDateTime> pdcDate;
    double amount = 0.0;
    std::string bankName;
    std::string chequeNo;

    // "pdcDate" (date-time text, or null), "amount", "bankName", "chequeNo".
    boost::json::object toJson() const;

    bool operator==(const PdcCollection&) const = default;
};

BOOST_DESCRIBE_STRUCT(PdcCollection, (), (pdcDate, amount, bankName, chequeNo))

} // namespace kalvory
