#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace kalvory::json::detail {

// A double as our JSON readers take it: converted again with std::from_chars, because Boost.JSON's
// own conversion is not always correctly rounded (about one in ten doubles of 17 digits comes back
// one unit off), so an amount written and read again would not be the amount written. `parts`
// holds the number's earlier pieces when the parser handed it over in parts; it is emptied.
// Out of range (1e400, 1e-400) keeps the parser's own answer (zero, or an infinity); none is given
// for an infinity, which JSON cannot say and which would make every total it touches infinite.
inline std::optional<double> preciseDouble(double parsed, std::string_view last, std::string& parts) {
    const char* first = last.data();
    const char* end = last.data() + last.size();
    if (!parts.empty()) {
        parts.append(last.data(), last.size());
        first = parts.data();
        end = parts.data() + parts.size();
    }
    double precise = 0.0;
    const auto result = std::from_chars(first, end, precise);
    if (result.ec == std::errc() && result.ptr == end) {
        parsed = precise;
    }
    parts.clear();
    if (!std::isfinite(parsed)) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace kalvory::json::detail
