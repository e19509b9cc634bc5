#pragma once

namespace kalvory {

class ServiceRegistry;

// Registers the history screen's controller, lazily, with the run's CommonService.
struct HistoryBinding {
    static void dependencies(ServiceRegistry& registry);
};

} // namespace kalvory
