#pragma once

#include <string_view>

namespace kalvory {

// The two day patterns of the application, for LocalDateTime::format.
struct AppDateFormats {
    // Dates shown on the receipt.
    static constexpr std::string_view ddMmYyyy = "dd-MM-yyyy";
    // Dates sent to the server.
    static constexpr std::string_view apiYyyyMmDd = "yyyy-MM-dd";
};

} // namespace kalvory
