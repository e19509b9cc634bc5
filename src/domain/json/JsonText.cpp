#include "domain/json/JsonText.h"

#include "domain/NumberFormat.h"

#include <boost/json/parse.hpp>

#include <charconv>
#include <cmath>

namespace kalvory {

namespace {

void appendString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + plainStart, i - plainStart);
        plainStart = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(text.data() + plainStart, text.size() - plainStart);
    out += '"';
}

template <class Integer>
void appendInteger(std::string& out, Integer value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

void appendJson(std::string& out, const boost::json::value& value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        out += "null";
        return;
    case boost::json::kind::bool_:
        out += value.get_bool() ? "true" : "false";
        return;
    case boost::json::kind::int64:
        appendInteger(out, value.get_int64());
        return;
    case boost::json::kind::uint64:
        appendInteger(out, value.get_uint64());
        return;
    case boost::json::kind::double_:
        if (std::isfinite(value.get_double()))
            NumberFormat::appendShortest(out, value.get_double());
        else
            out += "null";
        return;
    case boost::json::kind::string:
        appendString(out, value.get_string());
        return;
    case boost::json::kind::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.get_array()) {
            if (!first)
                out += ',';
            first = false;
            appendJson(out, element);
        }
        out += ']';
        return;
    }
    case boost::json::kind::object: {
        out += '{';
        bool first = true;
        for (const auto& member : value.get_object()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, member.key());
            out += ':';
            appendJson(out, member.value());
        }
        out += '}';
        return;
    }
    }
}

std::string writeJson(const boost::json::value& value)
{
    std::string out;
    appendJson(out, value);
    return out;
}

boost::json::value parseJson(std::string_view text)
{
    return boost::json::parse(text);
}

ArenaJson::ArenaJson(std::string_view text)
    : _arena(std::make_unique<boost::json::monotonic_resource>())
    , _value(boost::json::parse(text, boost::json::storage_ptr(_arena.get())))
{
}

// The tree's nodes belong to the arena; the value is dropped first so it never points into freed
// memory, then the arena goes in one step.
ArenaJson::~ArenaJson() = default;

} // namespace kalvory
