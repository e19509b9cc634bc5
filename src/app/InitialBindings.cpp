#include "app/InitialBindings.h"

#include "framework/Clock.h"
#include "framework/ServiceRegistry.h"
#include "printing/PrinterFacility.h"
#include "printing/SystemPrinterFacility.h"
#include "screens/common/SaleCounterLink.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/LocalStorageService.h"
#include "storage/PermissionService.h"

namespace kalvory {

void InitialBindings::dependencies(ServiceRegistry& registry, std::unique_ptr<LocalStorageService> storage) {
    auto* store = registry.put(std::move(storage), ServiceRegistry::Lifetime::Service);
    registry.put(std::make_unique<PermissionService>(*store), ServiceRegistry::Lifetime::Service);
    // The database opens on first use; the clock decides "today" for order numbers.
    const Clock* clock = registry.tryFind<Clock>();
    if (!clock) {
        clock = registry.put<Clock>(std::make_unique<SystemClock>(), ServiceRegistry::Lifetime::Service);
    }
    registry.put(std::make_unique<OfflineDatabaseService>(*store, *clock), ServiceRegistry::Lifetime::Permanent);
    // The sync screen asks the sale counter to reload through this, whether or not it is open.
    registry.put(std::make_unique<SaleCounterLink>(), ServiceRegistry::Lifetime::Service);
    // One printer facility serves the whole run: the counter and the history print through it.
    // Nothing is looked for until a screen starts a discovery.
    if (!registry.isRegistered<PrinterFacility>()) {
        registry.put<PrinterFacility>(std::unique_ptr<PrinterFacility>(SystemPrinterFacility::createDefault()),
                                      ServiceRegistry::Lifetime::Permanent);
    }
}

} // namespace kalvory
