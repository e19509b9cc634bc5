/*
 * Hands the registry two factories that run when a controller is first needed. Both capture the
 * registry by reference, so it must outlive them. The sign-in factory passes the stored token to
 * AuthService before building the controller on top of it.
 */
#include "screens/login/LoginBinding.h"

#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "net/AuthService.h"
#include "screens/login/LoginController.h"
#include "screens/login/ServerAddressController.h"
#include "storage/LocalStorageService.h"

namespace kalvory {

void LoginBinding::dependencies(ServiceRegistry& registry) {
    registry.lazyPut<LoginController>([&registry] {
        auto* storage = registry.find<LocalStorageService>();
        // The first AuthService of the run stays; bring it up to whoever is stored now.
        auto* auth = registry.put(std::make_unique<AuthService>(registry), ServiceRegistry::Lifetime::Service);
        auth->updateHeader(storage->accessToken());
        return std::make_unique<LoginController>(*auth, *storage, *registry.find<Router>(), *registry.find<Notifier>());
    });
    // The last argument makes the address editable here, unless a start option has fixed it.
    registry.lazyPut<ServerAddressController>(
        [&registry] { return std::make_unique<ServerAddressController>(registry, *registry.find<Notifier>(), true); });
}

} // namespace kalvory
