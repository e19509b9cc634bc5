#pragma once

namespace kalvory {

class ServiceRegistry;

// Registers the sale counter's controller lazily: created at the screen's first look-up.
struct HomeBinding {
    static void dependencies(ServiceRegistry& registry);
};

} // namespace kalvory
