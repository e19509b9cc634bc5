/*
 * Registers a factory that builds the sync screen's controller from the registry's services,
 * giving the shared CommonService the stored token first.
 */
#include "screens/sync/OfflineSyncingBinding.h"

#include "framework/AppConfig.h"
#include "framework/Dialogs.h"
#include "framework/Notifier.h"
#include "framework/ServiceRegistry.h"
#include "net/CommonService.h"
#include "screens/sync/OfflineSyncingController.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

namespace kalvory {

void OfflineSyncingBinding::dependencies(ServiceRegistry& registry) {
    // Runs when the controller is built, not here, so the token is read at that moment; the
    // captured registry must still exist then.
    registry.lazyPut<OfflineSyncingController>([&registry] {
        auto* storage = registry.find<LocalStorageService>();
        // The first CommonService of the run stays; bring it up to whoever is signed in now.
        auto* common = registry.put(std::make_unique<CommonService>(registry), ServiceRegistry::Lifetime::Service);
        common->updateHeader(storage->accessToken());
        const auto* config = registry.tryFind<AppConfig>();
        // Without an AppConfig the probe host is empty, and the controller then counts as offline
        // without any lookup.
        return std::make_unique<OfflineSyncingController>(*common, *registry.find<OfflineDatabaseService>(), *storage,
                                                          *registry.find<Notifier>(), *registry.find<Dialogs>(),
                                                          registry, config ? config->probeHost : QString());
    });
}

} // namespace kalvory
