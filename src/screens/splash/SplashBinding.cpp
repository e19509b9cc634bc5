#include "screens/splash/SplashBinding.h"

#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "screens/splash/SplashController.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/TokenVault.h"

namespace kalvory {

void SplashBinding::dependencies(ServiceRegistry& registry) {
    // A second settings store is offered, as every entry point does; the registry keeps the one
    // opened at start-up, so this one is dropped unopened.
    registry.put(
        std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(LocalStorageService::defaultFolder()),
                                              std::make_unique<MemoryTokenVault>()),
        ServiceRegistry::Lifetime::Permanent);
    registry.put(std::make_unique<SplashController>(*registry.find<LocalStorageService>(), *registry.find<Router>(),
                                                    registry.tryFind<Notifier>(),
                                                    registry.tryFind<OfflineDatabaseService>()));
}

} // namespace kalvory
