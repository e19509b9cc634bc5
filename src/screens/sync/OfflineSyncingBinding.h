#pragma once

namespace kalvory {

class ServiceRegistry;

// Registers the sync screen's controller, lazily, with the run's CommonService.
struct OfflineSyncingBinding {
    static void dependencies(ServiceRegistry& registry);
};

} // namespace kalvory
