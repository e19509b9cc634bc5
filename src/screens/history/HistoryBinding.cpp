/*
 * Registers a factory for the history controller, so its services are looked up when the
 * controller is built and not when dependencies() runs. The factory keeps a reference to the
 * registry, which therefore has to outlive it.
 */
#include "screens/history/HistoryBinding.h"

#include "framework/AppConfig.h"
#include "framework/Dialogs.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "net/CommonService.h"
#include "printing/PrinterDialogs.h"
#include "printing/PrinterFacility.h"
#include "screens/history/HistoryController.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/PermissionService.h"

namespace kalvory {

void HistoryBinding::dependencies(ServiceRegistry& registry) {
    registry.lazyPut<HistoryController>([&registry] {
        auto* storage = registry.find<LocalStorageService>();
        // The first CommonService of the run stays; bring it up to whoever is signed in now.
        auto* common = registry.put(std::make_unique<CommonService>(registry), ServiceRegistry::Lifetime::Service);
        common->updateHeader(storage->accessToken());
        // AppConfig and PrinterFacility are optional, unlike the services fetched with find.
        // Without a config the probe host is empty and the controller's connection check answers
        // false; without a facility the controller creates no SalePrinter.
        const auto* config = registry.tryFind<AppConfig>();
        return std::make_unique<HistoryController>(HistoryController::Services{
            *common, *registry.find<OfflineDatabaseService>(), *storage, *registry.find<PermissionService>(),
            *registry.find<Dialogs>(), *registry.find<PrinterDialogs>(), *registry.find<Notifier>(),
            *registry.find<Router>(), registry, config ? config->probeHost : QString(),
            registry.tryFind<PrinterFacility>()});
    });
}

} // namespace kalvory
