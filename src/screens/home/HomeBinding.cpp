#include "screens/home/HomeBinding.h"

#include "framework/Clock.h"
#include "framework/Dialogs.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "screens/home/HomeController.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/PermissionService.h"

namespace kalvory {

void HomeBinding::dependencies(ServiceRegistry& registry) {
    registry.lazyPut<HomeController>([&registry] {
        // COMMON-SERVICE: the API client is registered here first (the registry keeps the first
        // one of a run) once CommonService is available.
        const Clock* clock = registry.tryFind<Clock>();
        if (!clock)
            clock = registry.put<Clock>(std::make_unique<SystemClock>(), ServiceRegistry::Lifetime::Service);
        return std::make_unique<HomeController>(HomeController::Services{
            *registry.find<PermissionService>(), *registry.find<LocalStorageService>(),
            *registry.find<OfflineDatabaseService>(), *registry.find<Dialogs>(), *registry.find<Notifier>(),
            *registry.find<Router>(), *clock, &registry});
    });
}

} // namespace kalvory
