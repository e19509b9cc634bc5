/*
 * Checks JSON syntax by running Boost.JSON's event parser with a handler that throws each event
 * away. isValidJson then judges the text by two results alone: the error code and the number of
 * bytes the parser consumed.
 */
#include "domain/JsonValidate.h"

#include <boost/json/basic_parser_impl.hpp>

namespace kalvory {

namespace {

struct NullHandler {
    // The parser reads these four limits from the handler type. The largest size_t switches them
    // off, so the length of a string, key, array or object is no reason for refusal.
    constexpr static std::size_t max_object_size = std::size_t(-1);
    constexpr static std::size_t max_array_size = std::size_t(-1);
    constexpr static std::size_t max_key_size = std::size_t(-1);
    constexpr static std::size_t max_string_size = std::size_t(-1);

    // Returning true from a callback lets the parser go on; false would stop it.
    bool on_document_begin(boost::system::error_code&) { return true; }
    bool on_document_end(boost::system::error_code&) { return true; }
    bool on_object_begin(boost::system::error_code&) { return true; }
    bool on_object_end(std::size_t, boost::system::error_code&) { return true; }
    bool on_array_begin(boost::system::error_code&) { return true; }
    bool on_array_end(std::size_t, boost::system::error_code&) { return true; }
    bool on_key_part(std::string_view, std::size_t, boost::system::error_code&) { return true; }
    bool on_key(std::string_view, std::size_t, boost::system::error_code&) { return true; }
    bool on_string_part(std::string_view, std::size_t, boost::system::error_code&) { return true; }
    bool on_string(std::string_view, std::size_t, boost::system::error_code&) { return true; }
    bool on_number_part(std::string_view, boost::system::error_code&) { return true; }
    bool on_int64(std::int64_t, std::string_view, boost::system::error_code&) { return true; }
    bool on_uint64(std::uint64_t, std::string_view, boost::system::error_code&) { return true; }
    bool on_double(double, std::string_view, boost::system::error_code&) { return true; }
    bool on_bool(bool, boost::system::error_code&) { return true; }
    bool on_null(boost::system::error_code&) { return true; }
    bool on_comment_part(std::string_view, boost::system::error_code&) { return true; }
    bool on_comment(std::string_view, boost::system::error_code&) { return true; }
};

} // namespace

bool isValidJson(std::string_view text) {
    boost::json::basic_parser<NullHandler> parser{boost::json::parse_options{}};
    boost::system::error_code ec;
    // The first argument says that no more text follows, so an unfinished value such as "[1," is
    // an error and not a pause.
    const auto used = parser.write_some(false, text.data(), text.size(), ec);
    // Text after a complete value sets no error and just stays unread, like the x in "{} x", so
    // the count must be compared too.
    return !ec && used == text.size();
}

} // namespace kalvory
