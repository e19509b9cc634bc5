/*
 * Registers a factory that builds the day close controller from the registry's services. Six of
 * them are required; the printer facility may be absent, and the controller then reports that it
 * cannot print.
 */
#include "screens/dayclose/DayCloseBinding.h"

#include "framework/Dialogs.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "printing/PrinterDialogs.h"
#include "printing/PrinterFacility.h"
#include "screens/dayclose/DayCloseController.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

namespace kalvory {

void DayCloseBinding::dependencies(ServiceRegistry& registry) {
    // The services are looked up when the factory runs, through a reference to the registry, which
    // must still exist then.
    registry.lazyPut<DayCloseController>([&registry] {
        return std::make_unique<DayCloseController>(DayCloseController::Services{
            *registry.find<OfflineDatabaseService>(), *registry.find<LocalStorageService>(), *registry.find<Notifier>(),
            *registry.find<Dialogs>(), *registry.find<PrinterDialogs>(), *registry.find<Router>(),
            registry.tryFind<PrinterFacility>()});
    });
}

} // namespace kalvory
