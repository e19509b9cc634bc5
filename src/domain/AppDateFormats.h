#pragma once

#include <string_view>

namespace kalvory {

// The day patterns of the application, for LocalDateTime::format.
struct AppDateFormats {
    // Dates shown on the receipt.
    static constexpr std::string_view ddMmYyyy = "dd-MM-yyyy";
    // The date and time on a tax invoice.
    static constexpr std::string_view ddMmYyyyHhMm = "dd-MM-yyyy HH:mm";
    // Dates sent to the server.
    static constexpr std::string_view apiYyyyMmDd = "yyyy-MM-dd";
};

} // namespace kalvory
