#pragma once

// One reader and one writer for every record, driven by the record's field list
// (BOOST_DESCRIBE_STRUCT). The C++ type of a field is its JSON kind:
//
// | field type                         | reads                                    | writes                 |
// |------------------------------------|------------------------------------------|------------------------|
// | std::optional<std::int64_t>        | integer number (no fraction, no text),   | integer or null        |
// |                                    | null/absent → none                       |                        |
// | std::optional<std::string>         | text; null/absent → none                 | text or null           |
// | std::string                        | text; null/absent → ""                   | text                   |
// | std::optional<double>              | any number; null/absent → none           | number or null         |
// | std::optional<bool>                | true/false; null/absent → none           | boolean or null        |
// | std::optional<boost::json::value>  | anything, kept as it came; null → none   | the value or null      |
// | boost::json::value                 | anything; null/absent → the integer 0    | the value              |
// | std::optional<boost::json::array>  | a list of anything; null/absent → none   | the list or null       |
// | std::vector<std::string>           | REQUIRED: a list of texts, never null    | the list               |
// | std::optional<R>, R a record       | object read as R; null/absent → none     | only when present      |
// | std::optional<std::vector<R>>      | list of objects read as R; null → none   | only when present      |
//
// Write-only kinds for in-memory records: double (always a number), std::shared_ptr<const R>
// (object or null), std::optional<LocalDateTime> (date-time text or null).
// A record can ask for null instead of a left-out nested object (json::nullForAbsentObjects).
//
// Two writers give the same JSON: writeRecord builds a boost::json::object; appendRecordJson
// writes the text directly (no tree), for big lists such as the cached catalogue.
//
// Any other kind of value fails the read with JsonKindError: the record and every list or record
// around it fail as a whole; nothing is defaulted or skipped. Keys a record does not list are
// ignored. Values are copied out with the default memory resource, so a record never points into
// the document it was read from (which may live in an arena, see ArenaJson).

#include "domain/LocalDateTime.h"
#include "domain/NumberFormat.h"
#include "domain/json/JsonKindError.h"
#include "domain/json/JsonText.h"
#include "domain/json/RecordPolicy.h"

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kalvory::json {

template <class T>
concept Record = boost::describe::has_describe_members<T>::value;

template <Record R>
R readRecord(const boost::json::object& object);
template <Record R>
boost::json::object writeRecord(const R& record);
// Appends the record's JSON text straight from its fields: the same text as
// writeJson(writeRecord(record)), without building the tree first (for the whole catalogue).
template <Record R>
void appendRecordJson(std::string& out, const R& record);

// Cold path, kept out of line so the readers stay small.
[[noreturn]] void throwKindError(const char* expected);

// ---- readers, one per kind ------------------------------------------------------------------

inline void readKind(std::optional<std::int64_t>& field, const boost::json::value& v) {
    switch (v.kind()) {
    case boost::json::kind::int64:
        field = v.get_int64();
        return;
    case boost::json::kind::uint64:
        if (v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            field = static_cast<std::int64_t>(v.get_uint64());
            return;
        }
        break;
    case boost::json::kind::null:
        field.reset();
        return;
    default:
        break;
    }
    throwKindError("an integer number");
}

inline void readKind(std::optional<std::string>& field, const boost::json::value& v) {
    if (v.is_string()) {
        const boost::json::string& s = v.get_string();
        field.emplace(s.data(), s.size());
    } else if (v.is_null()) {
        field.reset();
    } else {
        throwKindError("a text");
    }
}

inline void readKind(std::string& field, const boost::json::value& v) {
    if (v.is_string()) {
        const boost::json::string& s = v.get_string();
        field.assign(s.data(), s.size());
    } else if (v.is_null()) {
        field.clear();
    } else {
        throwKindError("a text");
    }
}

inline void readKind(std::optional<double>& field, const boost::json::value& v) {
    switch (v.kind()) {
    case boost::json::kind::double_:
        field = v.get_double();
        return;
    case boost::json::kind::int64:
        field = static_cast<double>(v.get_int64());
        return;
    case boost::json::kind::uint64:
        field = static_cast<double>(v.get_uint64());
        return;
    case boost::json::kind::null:
        field.reset();
        return;
    default:
        throwKindError("a number");
    }
}

inline void readKind(std::optional<bool>& field, const boost::json::value& v) {
    if (v.is_bool()) {
        field = v.get_bool();
    } else if (v.is_null()) {
        field.reset();
    } else {
        throwKindError("true or false");
    }
}

inline void readKind(std::optional<boost::json::value>& field, const boost::json::value& v) {
    if (v.is_null()) {
        field.reset();
    } else {
        field.emplace(v, boost::json::storage_ptr());
    }
}

inline void readKind(boost::json::value& field, const boost::json::value& v) {
    if (v.is_null()) {
        field = std::int64_t{0};
    } else {
        field = boost::json::value(v, boost::json::storage_ptr());
    }
}

inline void readKind(std::optional<boost::json::array>& field, const boost::json::value& v) {
    if (v.is_array()) {
        field.emplace(v.get_array(), boost::json::storage_ptr());
    } else if (v.is_null()) {
        field.reset();
    } else {
        throwKindError("a list");
    }
}

inline void readKind(std::vector<std::string>& field, const boost::json::value& v) {
    if (!v.is_array()) {
        throwKindError("a list of texts");
    }
    const boost::json::array& list = v.get_array();
    field.clear();
    field.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) {
            JsonKindError error("a text");
            error.prependIndex(i);
            throw error;
        }
        const boost::json::string& s = list[i].get_string();
        field.emplace_back(s.data(), s.size());
    }
}

template <Record R>
void readKind(std::optional<R>& field, const boost::json::value& v) {
    if (v.is_object()) {
        field.emplace(readRecord<R>(v.get_object()));
    } else if (v.is_null()) {
        field.reset();
    } else {
        throwKindError("an object");
    }
}

// Element `index` of a list, which must be an object, read as R; a failure names its place in
// the list.
template <Record R>
R readRecordAt(const boost::json::array& list, std::size_t index) {
    try {
        if (!list[index].is_object()) {
            throwKindError("an object");
        }
        return readRecord<R>(list[index].get_object());
    } catch (JsonKindError& error) {
        error.prependIndex(index);
        throw;
    }
}

template <Record R>
std::vector<R> readRecordList(const boost::json::array& list) {
    std::vector<R> records;
    records.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        records.push_back(readRecordAt<R>(list, i));
    }
    return records;
}

// A whole JSON list of records; anything but a list fails.
template <Record R>
std::vector<R> readRecordList(const boost::json::value& v) {
    if (!v.is_array()) {
        throwKindError("a list");
    }
    return readRecordList<R>(v.get_array());
}

template <Record R>
void readKind(std::optional<std::vector<R>>& field, const boost::json::value& v) {
    if (v.is_array()) {
        field.emplace(readRecordList<R>(v.get_array()));
    } else if (v.is_null()) {
        field.reset();
    } else {
        throwKindError("a list");
    }
}

// ---- writers, one per kind ------------------------------------------------------------------

inline void writeKind(boost::json::object& out, std::string_view key, const std::optional<std::int64_t>& field) {
    if (field) {
        out.emplace(key, *field);
    } else {
        out.emplace(key, nullptr);
    }
}

inline void writeKind(boost::json::object& out, std::string_view key, const std::optional<std::string>& field) {
    if (field) {
        out.emplace(key, boost::json::string_view(*field));
    } else {
        out.emplace(key, nullptr);
    }
}

inline void writeKind(boost::json::object& out, std::string_view key, const std::string& field) {
    out.emplace(key, boost::json::string_view(field));
}

inline void writeKind(boost::json::object& out, std::string_view key, const std::optional<double>& field) {
    if (field) {
        out.emplace(key, *field);
    } else {
        out.emplace(key, nullptr);
    }
}

inline void writeKind(boost::json::object& out, std::string_view key, const std::optional<bool>& field) {
    if (field) {
        out.emplace(key, *field);
    } else {
        out.emplace(key, nullptr);
    }
}

inline void writeKind(boost::json::object& out, std::string_view key, const std::optional<boost::json::value>& field) {
    if (field) {
        out.emplace(key, *field);
    } else {
        out.emplace(key, nullptr);
    }
}

inline void writeKind(boost::json::object& out, std::string_view key, const boost::json::value& field) {
    out.emplace(key, field);
}

inline void writeKind(boost::json::object& out, std::string_view key, const std::optional<boost::json::array>& field) {
    if (field) {
        out.emplace(key, *field);
    } else {
        out.emplace(key, nullptr);
    }
}

inline void writeKind(boost::json::object& out, std::string_view key, const std::vector<std::string>& field) {
    boost::json::array list;
    list.reserve(field.size());
    for (const std::string& text : field) {
        list.emplace_back(boost::json::string_view(text));
    }
    out.emplace(key, std::move(list));
}

inline void writeKind(boost::json::object& out, std::string_view key, double field) { out.emplace(key, field); }

inline void writeKind(boost::json::object& out, std::string_view key, const std::optional<LocalDateTime>& field) {
    if (field) {
        out.emplace(key, boost::json::string_view(field->toIsoText()));
    } else {
        out.emplace(key, nullptr);
    }
}

template <Record R>
void writeKind(boost::json::object& out, std::string_view key, const std::optional<R>& field) {
    if (field) {
        out.emplace(key, writeRecord(*field));
    }
}

template <Record R>
boost::json::array writeRecordList(const std::vector<R>& records) {
    boost::json::array list;
    list.reserve(records.size());
    for (const R& record : records) {
        list.emplace_back(writeRecord(record));
    }
    return list;
}

template <Record R>
void writeKind(boost::json::object& out, std::string_view key, const std::optional<std::vector<R>>& field) {
    if (field) {
        out.emplace(key, writeRecordList(*field));
    }
}

template <Record R>
void writeKind(boost::json::object& out, std::string_view key, const std::shared_ptr<const R>& field) {
    if (field) {
        out.emplace(key, writeRecord(*field));
    } else {
        out.emplace(key, nullptr);
    }
}

// ---- text writers, one per kind (the same output as the tree writers plus writeJson) ---------

namespace detail {

inline void beginMember(std::string& out, bool& first, std::string_view key) {
    if (!first) {
        out += ',';
    }
    first = false;
    // Keys are C++ field names: nothing in them needs escaping.
    out += '"';
    out += key;
    out += "\":";
}

inline void appendInt(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

inline void appendDouble(std::string& out, double value) {
    if (std::isfinite(value)) {
        NumberFormat::appendShortest(out, value);
    } else {
        out += "null";
    }
}

} // namespace detail

inline void writeText(std::string& out, bool& first, std::string_view key, const std::optional<std::int64_t>& field) {
    detail::beginMember(out, first, key);
    if (field) {
        detail::appendInt(out, *field);
    } else {
        out += "null";
    }
}

inline void writeText(std::string& out, bool& first, std::string_view key, const std::optional<std::string>& field) {
    detail::beginMember(out, first, key);
    if (field) {
        appendJsonString(out, *field);
    } else {
        out += "null";
    }
}

inline void writeText(std::string& out, bool& first, std::string_view key, const std::string& field) {
    detail::beginMember(out, first, key);
    appendJsonString(out, field);
}

inline void writeText(std::string& out, bool& first, std::string_view key, const std::optional<double>& field) {
    detail::beginMember(out, first, key);
    if (field) {
        detail::appendDouble(out, *field);
    } else {
        out += "null";
    }
}

inline void writeText(std::string& out, bool& first, std::string_view key, const std::optional<bool>& field) {
    detail::beginMember(out, first, key);
    if (field) {
        out += *field ? "true" : "false";
    } else {
        out += "null";
    }
}

inline void writeText(std::string& out, bool& first, std::string_view key,
                      const std::optional<boost::json::value>& field) {
    detail::beginMember(out, first, key);
    if (field) {
        appendJson(out, *field);
    } else {
        out += "null";
    }
}

inline void writeText(std::string& out, bool& first, std::string_view key, const boost::json::value& field) {
    detail::beginMember(out, first, key);
    appendJson(out, field);
}

inline void writeText(std::string& out, bool& first, std::string_view key,
                      const std::optional<boost::json::array>& field) {
    detail::beginMember(out, first, key);
    if (field) {
        appendJson(out, *field);
    } else {
        out += "null";
    }
}

inline void writeText(std::string& out, bool& first, std::string_view key, const std::vector<std::string>& field) {
    detail::beginMember(out, first, key);
    out += '[';
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendJsonString(out, field[i]);
    }
    out += ']';
}

inline void writeText(std::string& out, bool& first, std::string_view key, double field) {
    detail::beginMember(out, first, key);
    detail::appendDouble(out, field);
}

inline void writeText(std::string& out, bool& first, std::string_view key, const std::optional<LocalDateTime>& field) {
    detail::beginMember(out, first, key);
    if (field) {
        appendJsonString(out, field->toIsoText());
    } else {
        out += "null";
    }
}

template <Record R>
void writeText(std::string& out, bool& first, std::string_view key, const std::optional<R>& field) {
    if (field) {
        detail::beginMember(out, first, key);
        appendRecordJson(out, *field);
    }
}

template <Record R>
void appendRecordListJson(std::string& out, const std::vector<R>& records) {
    out += '[';
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendRecordJson(out, records[i]);
    }
    out += ']';
}

template <Record R>
void writeText(std::string& out, bool& first, std::string_view key, const std::optional<std::vector<R>>& field) {
    if (field) {
        detail::beginMember(out, first, key);
        appendRecordListJson(out, *field);
    }
}

template <Record R>
void writeText(std::string& out, bool& first, std::string_view key, const std::shared_ptr<const R>& field) {
    detail::beginMember(out, first, key);
    if (field) {
        appendRecordJson(out, *field);
    } else {
        out += "null";
    }
}

// ---- the field table and the two drivers ----------------------------------------------------

namespace detail {

template <class T>
inline constexpr bool isRequiredKind = std::is_same_v<T, std::vector<std::string>>;

template <class R>
struct FieldEntry {
    std::string_view name;
    void (*read)(R&, const boost::json::value&) = nullptr;
    bool required = false;
};

template <class R, class D>
void readMember(R& record, const boost::json::value& v) {
    readKind(record.*D::pointer, v);
}

template <class R>
using Members = boost::describe::describe_members<R, boost::describe::mod_public>;

template <class T>
struct IsOptionalRecord : std::false_type {};
template <Record R>
struct IsOptionalRecord<std::optional<R>> : std::true_type {};

// Whether record P writes `field` as null (a nested object it has none of, under its policy).
template <class P, class Field>
bool writesNullInstead(const Field& field) {
    if constexpr (nullForAbsentObjects<P> && IsOptionalRecord<Field>::value) {
        return !field.has_value();
    } else {
        return false;
    }
}

template <class R>
constexpr auto makeFieldTable() {
    std::array<FieldEntry<R>, boost::mp11::mp_size<Members<R>>::value> table{};
    std::size_t i = 0;
    boost::mp11::mp_for_each<Members<R>>([&](auto member) {
        using D = decltype(member);
        using FieldType = std::remove_cvref_t<decltype(std::declval<R&>().*D::pointer)>;
        table[i++] = FieldEntry<R>{std::string_view(D::name), &readMember<R, D>, isRequiredKind<FieldType>};
    });
    return table;
}

template <class R>
inline constexpr auto fieldTable = makeFieldTable<R>();

template <class R>
constexpr std::uint64_t requiredMask() {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < fieldTable<R>.size(); ++i) {
        if (fieldTable<R>[i].required) {
            mask |= std::uint64_t{1} << i;
        }
    }
    return mask;
}

} // namespace detail

template <Record R>
R readRecord(const boost::json::object& object) {
    constexpr const auto& table = detail::fieldTable<R>;
    constexpr std::size_t count = table.size();
    constexpr std::uint64_t required = detail::requiredMask<R>();
    static_assert(count <= 64, "the required-field mask holds 64 fields");

    R record;
    std::uint64_t seen = 0;
    // Objects usually list their keys in the record's order (the server's and our own writer's), so
    // the search for a key starts just after the previous match: one comparison per member then.
    std::size_t next = 0;
    for (const boost::json::key_value_pair& member : object) {
        const std::string_view key = member.key();
        std::size_t found = count;
        for (std::size_t step = 0; step < count; ++step) {
            std::size_t candidate = next + step;
            if (candidate >= count) {
                candidate -= count;
            }
            if (table[candidate].name == key) {
                found = candidate;
                break;
            }
        }
        if (found == count) {
            continue;
        }
        next = found + 1 == count ? 0 : found + 1;
        try {
            table[found].read(record, member.value());
        } catch (JsonKindError& error) {
            error.prependKey(key);
            throw;
        }
        if constexpr (required != 0) {
            seen |= std::uint64_t{1} << found;
        }
    }
    if constexpr (required != 0) {
        if ((seen & required) != required) {
            for (std::size_t i = 0; i < count; ++i) {
                if (table[i].required && (seen & (std::uint64_t{1} << i)) == 0) {
                    throw JsonKindError("a value (the key is required)", std::string(table[i].name));
                }
            }
        }
    }
    return record;
}

// A JSON value that must be an object read as R.
template <Record R>
R readRecord(const boost::json::value& v) {
    if (!v.is_object()) {
        throwKindError("an object");
    }
    return readRecord<R>(v.get_object());
}

template <Record R>
boost::json::object writeRecord(const R& record) {
    boost::json::object out;
    out.reserve(boost::mp11::mp_size<detail::Members<R>>::value);
    boost::mp11::mp_for_each<detail::Members<R>>([&](auto member) {
        using D = decltype(member);
        const auto& field = record.*D::pointer;
        if (detail::writesNullInstead<R>(field)) {
            out.emplace(std::string_view(D::name), nullptr);
        } else {
            writeKind(out, std::string_view(D::name), field);
        }
    });
    return out;
}

template <Record R>
void appendRecordJson(std::string& out, const R& record) {
    out += '{';
    bool first = true;
    boost::mp11::mp_for_each<detail::Members<R>>([&](auto member) {
        using D = decltype(member);
        const auto& field = record.*D::pointer;
        if (detail::writesNullInstead<R>(field)) {
            detail::beginMember(out, first, std::string_view(D::name));
            out += "null";
        } else {
            writeText(out, first, std::string_view(D::name), field);
        }
    });
    out += '}';
}

} // namespace kalvory::json
