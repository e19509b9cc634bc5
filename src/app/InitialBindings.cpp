#include "app/InitialBindings.h"

#include "framework/ServiceRegistry.h"
#include "storage/LocalStorageService.h"
#include "storage/PermissionService.h"

namespace kalvory {

void InitialBindings::dependencies(ServiceRegistry& registry, std::unique_ptr<LocalStorageService> storage) {
    auto* store = registry.put(std::move(storage), ServiceRegistry::Lifetime::Service);
    registry.put(std::make_unique<PermissionService>(*store), ServiceRegistry::Lifetime::Service);
}

} // namespace kalvory
