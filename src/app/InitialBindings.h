#pragma once

#include <memory>

namespace kalvory {

class LocalStorageService;
class ServiceRegistry;

// The start-up registrations, made once before the first route is built.
struct InitialBindings {
    static void dependencies(ServiceRegistry& registry, std::unique_ptr<LocalStorageService> storage);
};

} // namespace kalvory
