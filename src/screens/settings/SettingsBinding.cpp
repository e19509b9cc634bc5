/*
 * Registers lazy factories for the two controllers the settings screen looks up, so neither is
 * built until something asks the registry for it. The settings factory gathers the services first,
 * supplies a process facility when none is registered, and adds the printer choice only when both
 * of its collaborators are present.
 */
#include "screens/settings/SettingsBinding.h"

#include "framework/Notifier.h"
#include "framework/ProcessFacility.h"
#include "framework/ServiceRegistry.h"
#include "printing/PrinterDialogs.h"
#include "printing/PrinterFacility.h"
#include "screens/login/ServerAddressController.h"
#include "screens/settings/SettingsController.h"
#include "storage/InstanceLock.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

namespace kalvory {

void SettingsBinding::dependencies(ServiceRegistry& registry) {
    registry.lazyPut<SettingsController>([&registry] {
        auto* process = registry.tryFind<ProcessFacility>();
        if (!process) {
            process = registry.put<ProcessFacility>(makeQtProcessFacility(), ServiceRegistry::Lifetime::Service);
        }
        auto controller = std::make_unique<SettingsController>(
            *registry.find<LocalStorageService>(), *registry.find<OfflineDatabaseService>(), *registry.find<Notifier>(),
            *process, registry.tryFind<InstanceLock>());
        // The printer sheet needs both objects; with either one absent the controller keeps no
        // printer object and canChoosePrinter() stays false.
        auto* printers = registry.tryFind<PrinterFacility>();
        auto* printerDialogs = registry.tryFind<PrinterDialogs>();
        if (printers && printerDialogs) {
            controller->setPrinterChoice(*printers, *printerDialogs);
        }
        return controller;
    });
    // The server in use, shown and testable; changing it is for the sign-in screen.
    registry.lazyPut<ServerAddressController>(
        [&registry] { return std::make_unique<ServerAddressController>(registry, *registry.find<Notifier>(), false); });
}

} // namespace kalvory
