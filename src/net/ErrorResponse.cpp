/*
 * Converts the server's error list, {"errors": [{"code", "message"}]}, to objects and back.
 * ErrorResponse::fromJson hands each entry to Errors::fromJson, so a single malformed entry throws
 * and rejects the whole list; decodeApiAnswer uses that throw as its check.
 */
#include "net/ErrorResponse.h"

#include <boost/json/array.hpp>

#include <stdexcept>

namespace kalvory {

namespace {

// A missing key and a null both give nullopt. Other kinds throw and are not converted: a "code"
// sent as the number 5 is an error.
std::optional<std::string> textOrNull(const boost::json::object& o, const char* key) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throw std::invalid_argument(std::string("error entry: \"") + key + "\" is not text");
    }
    return std::string(v->get_string());
}

} // namespace

Errors Errors::fromJson(const boost::json::value& value) {
    if (!value.is_object()) {
        throw std::invalid_argument("error entry is not an object");
    }
    const auto& o = value.get_object();
    return Errors{textOrNull(o, "code"), textOrNull(o, "message")};
}

boost::json::object Errors::toJson() const {
    boost::json::object o;
    // An absent field is written as null, so both keys are present even if the entry read had
    // neither.
    o["code"] = code ? boost::json::value(*code) : boost::json::value(nullptr);
    o["message"] = message ? boost::json::value(*message) : boost::json::value(nullptr);
    return o;
}

ErrorResponse ErrorResponse::fromJson(const boost::json::object& object) {
    const auto* list = object.if_contains("errors");
    if (!list || !list->is_array()) {
        throw std::invalid_argument("\"errors\" is not a list");
    }
    ErrorResponse response;
    // An empty list is accepted and gives a response without entries.
    for (const auto& entry : list->get_array()) {
        response.m_errors.push_back(Errors::fromJson(entry));
    }
    return response;
}

boost::json::object ErrorResponse::toJson() const {
    boost::json::array list;
    for (const auto& e : m_errors) {
        list.push_back(e.toJson());
    }
    boost::json::object o;
    o["errors"] = std::move(list);
    return o;
}

} // namespace kalvory
