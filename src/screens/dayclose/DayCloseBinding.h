#pragma once

namespace kalvory {

class ServiceRegistry;

// Registers the day's close controller, lazily.
struct DayCloseBinding {
    static void dependencies(ServiceRegistry& registry);
};

} // namespace kalvory
