#pragma once

namespace kalvory {

class ServiceRegistry;

// Registers the sign-in screen's controller, lazily, with the run's AuthService.
struct LoginBinding {
    static void dependencies(ServiceRegistry& registry);
};

} // namespace kalvory
