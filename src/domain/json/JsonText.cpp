/*
 * Turns boost::json trees into compact text and text back into trees, keeping doubles exact in
 * both directions. Writing walks the tree recursively and appends to one caller-supplied string,
 * so text can be added to a buffer that already holds content. Parsing drives Boost's low-level
 * parser with a handler that piles finished values on a stack and converts each double again
 * before it is pushed. Both parse entry points share that routine and differ in who owns the
 * memory the tree lives in.
 */
#include "domain/json/JsonText.h"

#include "domain/NumberFormat.h"
#include "domain/json/PreciseNumber.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>
#include <boost/json/value_stack.hpp>
#include <boost/system/system_error.hpp>

#include <charconv>
#include <cmath>

namespace kalvory {

// Copies runs of plain characters in one go and breaks a run only at a character that needs
// escaping. For a"b it appends a, then \", then b. Bytes from 0x80 up pass through unchanged, so
// UTF-8 text stays as it is and its validity is not checked here.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a UTF-8 byte would otherwise be negative, fall below 0x20 and
        // index hex out of bounds.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(text.data() + plainStart, i - plainStart);
        plainStart = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    // The run after the last escape, or the whole text when nothing was escaped.
    out.append(text.data() + plainStart, text.size() - plainStart);
    out += '"';
}

namespace {

template <class Integer>
void appendInteger(std::string& out, Integer value) {
    // The longest 64-bit values take 20 characters (the lowest int64 with its sign, the highest
    // uint64), so to_chars cannot run out of room and its error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

} // namespace

// Recurses once per nesting level and has no depth limit of its own; a tree built in code rather
// than parsed can be as deep as its builder made it.
void appendJson(std::string& out, const boost::json::value& value) {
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
        if (std::isfinite(value.get_double())) {
            NumberFormat::appendShortest(out, value.get_double());
        } else {
            out += "null";
        }
        return;
    case boost::json::kind::string:
        appendJsonString(out, value.get_string());
        return;
    case boost::json::kind::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.get_array()) {
            if (!first) {
                out += ',';
            }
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
            if (!first) {
                out += ',';
            }
            first = false;
            appendJsonString(out, member.key());
            out += ':';
            appendJson(out, member.value());
        }
        out += '}';
        return;
    }
    }
}

namespace {

// Roughly the written size (exact but for escapes and number lengths), so a big document is
// written into one buffer instead of being copied over and over as the text grows.
std::size_t estimateSize(const boost::json::value& value) {
    switch (value.kind()) {
    case boost::json::kind::string:
        return value.get_string().size() + 2;
    case boost::json::kind::array: {
        std::size_t size = 2;
        for (const auto& element : value.get_array()) {
            size += estimateSize(element) + 1;
        }
        return size;
    }
    case boost::json::kind::object: {
        std::size_t size = 2;
        for (const auto& member : value.get_object()) {
            // Two quotes, a colon and a comma make the 4. {"a":1} is estimated at 2 + 1 + 4 + 8 =
            // 15 for 7 characters written; a low estimate only costs a reallocation.
            size += member.key().size() + 4 + estimateSize(member.value());
        }
        return size;
    }
    case boost::json::kind::double_:
        return 24;
    default:
        return 8;
    }
}

} // namespace

std::string writeJson(const boost::json::value& value) {
    std::string out;
    out.reserve(estimateSize(value));
    appendJson(out, value);
    return out;
}

namespace {

// Builds the tree like boost::json::parser, except that every number with a fraction or exponent is
// converted again (json::detail::preciseDouble).
class PreciseHandler {
public:
    // basic_parser reads these four limits from its handler type and fails the parse when one is
    // exceeded.
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    boost::json::value_stack stack;

    using ErrorCode = boost::system::error_code;
    using View = boost::json::string_view;

    bool on_document_begin(ErrorCode&) { return true; }
    bool on_document_end(ErrorCode&) { return true; }
    bool on_object_begin(ErrorCode&) { return true; }
    // The n members were pushed before this call as key and value pairs; push_object replaces them
    // with one object, which then counts as a single value for the enclosing container.
    bool on_object_end(std::size_t n, ErrorCode&) {
        stack.push_object(n);
        return true;
    }
    bool on_array_begin(ErrorCode&) { return true; }
    bool on_array_end(std::size_t n, ErrorCode&) {
        stack.push_array(n);
        return true;
    }
    // Pieces gather on the stack until on_key or on_string arrives with the last one, which
    // completes the text.
    bool on_key_part(View s, std::size_t, ErrorCode&) {
        stack.push_chars(s);
        return true;
    }
    bool on_key(View s, std::size_t, ErrorCode&) {
        stack.push_key(s);
        return true;
    }
    bool on_string_part(View s, std::size_t, ErrorCode&) {
        stack.push_chars(s);
        return true;
    }
    bool on_string(View s, std::size_t, ErrorCode&) {
        stack.push_string(s);
        return true;
    }
    // Kept as text because on_double receives only the last piece, while an exact conversion needs
    // all the digits.
    bool on_number_part(View s, ErrorCode&) {
        m_number.append(s.data(), s.size());
        return true;
    }
    // An integer is already exact, so its saved pieces are just dropped. Left in place they would
    // be put before the next double: a leftover 12 would turn 3.5 into 123.5.
    bool on_int64(std::int64_t i, View, ErrorCode&) {
        m_number.clear();
        stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, View, ErrorCode&) {
        m_number.clear();
        stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, View s, ErrorCode& ec) {
        // m_number is passed by reference and comes back empty, so no clear is needed here as it
        // is for integers.
        const std::optional<double> precise = json::detail::preciseDouble(d, s, m_number);
        // A number beyond the double range is refused (see preciseDouble).
        if (!precise) {
            ec = boost::json::error::exponent_overflow;
            return false;
        }
        stack.push_double(*precise);
        return true;
    }
    bool on_bool(bool b, ErrorCode&) {
        stack.push_bool(b);
        return true;
    }
    bool on_null(ErrorCode&) {
        stack.push_null();
        return true;
    }
    bool on_comment_part(View, ErrorCode&) { return true; }
    bool on_comment(View, ErrorCode&) { return true; }

private:
    std::string m_number;
};

boost::json::value parsePrecise(std::string_view text, boost::json::storage_ptr storage) {
    boost::json::parse_options options;
    // Also bounds the recursion of appendJson and estimateSize when a parsed tree is written
    // again.
    options.max_depth = 64;
    boost::json::basic_parser<PreciseHandler> parser(options);
    // Must come before parsing starts, since the stack builds its values in the storage set here.
    parser.handler().stack.reset(std::move(storage));
    boost::system::error_code error;
    // The false says that no more text follows, so a document cut short is an error instead of a
    // pause waiting for input.
    const std::size_t used = parser.write_some(false, text.data(), text.size(), error);
    // write_some stops without an error once one value is complete. For "{} x" it stops at the x,
    // and the unused rest makes the text malformed.
    if (!error && used < text.size()) {
        error = boost::json::error::extra_data;
    }
    if (error) {
        throw boost::system::system_error(error);
    }
    // Reached only after a complete parse, when the stack holds exactly the one finished root
    // value.
    return parser.handler().stack.release();
}

} // namespace

boost::json::value parseJson(std::string_view text, boost::json::storage_ptr storage) {
    return parsePrecise(text, std::move(storage));
}

// Relies on m_arena being declared before m_value: the arena must exist before the tree is parsed
// into it. The storage_ptr made from a raw pointer does not own the arena, so m_arena alone keeps
// it alive. If parsing throws, the already built m_arena member is still destroyed.
ArenaJson::ArenaJson(std::string_view text)
    : m_arena(std::make_unique<boost::json::monotonic_resource>()),
      m_value(parsePrecise(text, boost::json::storage_ptr(m_arena.get()))) {}

// The tree's nodes belong to the arena; the value is dropped first so it never points into freed
// memory, then the arena goes in one step.
ArenaJson::~ArenaJson() = default;

} // namespace kalvory
