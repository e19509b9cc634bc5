#pragma once

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/value.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace kalvory {

// The JSON text of a value, compact (no spaces), keys in the object's order. Doubles are written
// by NumberFormat::shortest ("12.0", "57.48", never "5.748E1"), so a double never reads back as an
// integer; integers as integers; a NaN or infinite double, which JSON cannot hold, as null.
std::string writeJson(const boost::json::value& value);
void appendJson(std::string& out, const boost::json::value& value);
// Appends `text` as a JSON string: quoted, with '"', '\\' and control characters escaped.
void appendJsonString(std::string& out, std::string_view text);

// Parses JSON text (standard JSON, nesting up to 64 levels); throws boost::system::system_error on
// malformed text. Unlike boost::json::parse, every double is correctly rounded, so whatever
// writeJson wrote comes back bit for bit. Use this rather than boost::json::parse.
// `storage` holds the tree (an arena, see ArenaJson); the default resource when none is given.
boost::json::value parseJson(std::string_view text, boost::json::storage_ptr storage = {});

// A parsed document whose nodes live in one arena that is released at once: for big texts (the
// catalogue) this parses faster and frees in microseconds instead of walking the whole tree.
// Copy out what must outlive it with the default resource (records do that when they read it).
class ArenaJson final {
public:
    explicit ArenaJson(std::string_view text);
    ArenaJson(const ArenaJson&) = delete;
    ArenaJson& operator=(const ArenaJson&) = delete;
    // Moving keeps the arena where it is, so the tree's pointers stay valid. No move assignment:
    // it would free this arena while its tree is still being replaced.
    ArenaJson(ArenaJson&&) noexcept = default;
    ArenaJson& operator=(ArenaJson&&) = delete;
    ~ArenaJson();

    const boost::json::value& value() const noexcept { return m_value; }

private:
    std::unique_ptr<boost::json::monotonic_resource> m_arena;
    boost::json::value m_value;
};

} // namespace kalvory
