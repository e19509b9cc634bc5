/*
 * Registers the splash screen's controller and offers its settings store.
 */
#pragma once

namespace kalvory {

class ServiceRegistry;

struct SplashBinding {
    static void dependencies(ServiceRegistry& registry);
};

} // namespace kalvory
