/*
 * Writes a JSON value by walking it depth first and appending each piece to one string handed down
 * through the recursion. toJsonText only supplies an empty string to start from, while
 * appendJsonText adds after whatever its caller already wrote. Doubles go through a formatter of
 * their own; strings and object keys are left to Boost for quoting and escaping.
 */
#include "catalogue/JsonText.h"

#include <boost/json/serialize.hpp>

#include <charconv>
#include <cmath>

namespace kalvory::catalogue {

namespace {

void appendDouble(std::string &out, double d)
{
    if (!std::isfinite(d)) {
        // JSON has no NaN or infinity; null is what a reader can cope with.
        out += "null";
        return;
    }
    // std::to_chars ignores the locale, so the decimal sign stays a point; it writes no
    // terminating zero, hence the length taken from res.ptr.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out += text;
    // 12.0 comes out as 12 and gets its .0 here; 57.48 already has a point, and 1e+30 already
    // reads as a double because of the e.
    if (text.find_first_of(".eEn") == std::string_view::npos)
        out += ".0";
}

} // namespace

void appendJsonText(std::string &out, const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        out += "null";
        break;
    case boost::json::kind::bool_:
        out += value.get_bool() ? "true" : "false";
        break;
    case boost::json::kind::int64:
        out += std::to_string(value.get_int64());
        break;
    case boost::json::kind::uint64:
        out += std::to_string(value.get_uint64());
        break;
    case boost::json::kind::double_:
        appendDouble(out, value.get_double());
        break;
    case boost::json::kind::string:
        out += boost::json::serialize(value.get_string());
        break;
    case boost::json::kind::array: {
        out += '[';
        bool first = true;
        for (const auto &element : value.get_array()) {
            if (!first)
                out += ',';
            first = false;
            appendJsonText(out, element);
        }
        out += ']';
        break;
    }
    case boost::json::kind::object: {
        out += '{';
        bool first = true;
        for (const auto &entry : value.get_object()) {
            if (!first)
                out += ',';
            first = false;
            out += boost::json::serialize(boost::json::string_view(entry.key()));
            out += ':';
            appendJsonText(out, entry.value());
        }
        out += '}';
        break;
    }
    }
}

std::string toJsonText(const boost::json::value &value)
{
    std::string out;
    appendJsonText(out, value);
    return out;
}

} // namespace kalvory::catalogue
