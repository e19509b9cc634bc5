#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <vector>

namespace kalvory {

// One entry of a server error body: {"code": text or null, "message": text or null}.
struct Errors {
    std::optional<std::string> code;
    std::optional<std::string> message;

    // Throws std::invalid_argument when the value is not an object or a field is not text/null.
    static Errors fromJson(const boost::json::value& value);
    boost::json::object toJson() const;
};

// The error body some failed answers carry: {"errors": [Errors, ...]}.
struct ErrorResponse {
    std::vector<Errors> m_errors;

    // Throws std::invalid_argument when "errors" is not a list of valid entries.
    static ErrorResponse fromJson(const boost::json::object& object);
    boost::json::object toJson() const;
};

} // namespace kalvory
