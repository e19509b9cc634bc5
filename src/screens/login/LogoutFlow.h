#pragma once

#include <QCoro/QCoroTask>

namespace kalvory {

class Dialogs;
class LocalStorageService;
class Notifier;
class OfflineDatabaseService;
class Router;
class ServiceRegistry;

// Signing out from the sale counter. Refused while any sale is stored on this PC (it would never
// be uploaded by anyone else), checked when the sheet opens and again on "Logout"; otherwise asks
// in the confirmation sheet and, on "Logout", clears the API clients' tokens, erases the settings
// store and the protected token and, once both are gone, goes back to the start screen, which
// closes every screen's controller. An erase that is refused is reported and nothing moves on.
// The offline database file stays.
class LogoutFlow final {
public:
    struct Parts {
        ServiceRegistry& registry;
        Dialogs& dialogs;
        Notifier& notifier;
        OfflineDatabaseService& database;
        LocalStorageService& storage;
        Router& router;
    };

    // Shows the refusal or the sheet and returns at once; the sheet's buttons do the rest. Every
    // part must outlive the sheet (they are the run's services).
    static void run(Parts parts);

    // Parts taken from the registry (Dialogs, Notifier, OfflineDatabaseService,
    // LocalStorageService, Router).
    static void run(ServiceRegistry& registry);

private:
    static QCoro::Task<> signOut(Parts parts);
};

} // namespace kalvory
