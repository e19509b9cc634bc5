#pragma once

namespace kalvory {

class ServiceRegistry;

// Registers the settings screen's controller, lazily, with the run's process facility (the real
// one unless the registry holds one already).
struct SettingsBinding {
    static void dependencies(ServiceRegistry& registry);
};

} // namespace kalvory
