#include "screens/home/dialogs/CounterDialogs.h"
#include "screens/home/counter/HomeBinding.h"

#include "framework/Clock.h"
#include "framework/Dialogs.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "net/CommonService.h"
#include "printing/PrinterDialogs.h"
#include "printing/PrinterFacility.h"
#include "screens/home/counter/HomeController.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/PermissionService.h"

namespace kalvory {

void HomeBinding::dependencies(ServiceRegistry& registry) {
    registry.lazyPut<HomeController>([&registry] {
        // The first CommonService of the run stays; bring it up to whoever is signed in now.
        auto* storage = registry.find<LocalStorageService>();
        auto* common = registry.put(std::make_unique<CommonService>(registry), ServiceRegistry::Lifetime::Service);
        common->updateHeader(storage->accessToken());
        const Clock* clock = registry.tryFind<Clock>();
        if (!clock) {
            clock = registry.put<Clock>(std::make_unique<SystemClock>(), ServiceRegistry::Lifetime::Service);
        }
        // The run's one printer facility (registered at start-up); without one the counter saves
        // without printing.
        auto* facility = registry.tryFind<PrinterFacility>();
        return std::make_unique<HomeController>(HomeController::Services{
            *registry.find<PermissionService>(), *storage, *registry.find<OfflineDatabaseService>(),
            *registry.find<Dialogs>(), *registry.find<CounterDialogs>(), *registry.find<PrinterDialogs>(),
            *registry.find<Notifier>(), *registry.find<Router>(), *clock, &registry, facility});
    });
}

} // namespace kalvory
