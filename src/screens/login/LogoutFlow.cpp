#include "screens/login/LogoutFlow.h"

#include "framework/Dialogs.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "framework/Spawn.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "widgets/Theme.h"

#include <exception>

namespace kalvory {

void LogoutFlow::run(ServiceRegistry& registry) {
    run(Parts{registry, *registry.find<Dialogs>(), *registry.find<Notifier>(), *registry.find<OfflineDatabaseService>(),
              *registry.find<LocalStorageService>(), *registry.find<Router>()});
}

namespace {

// Whether sign-out may go on: refused, with the reason shown, while any sale is stored or when
// that cannot be known.
bool noSalesStored(const LogoutFlow::Parts& parts) {
    try {
        // Held bills are the counter's own and never uploaded: the next user would find them, or
        // the cashier would lose them with the sign-in.
        const bool sales = parts.database.hasUnsyncedSales();
        const std::int64_t held = parts.database.countHeldBills();
        if (sales || held > 0) {
            QString message = sales ? QStringLiteral("Please sync offline sales to cloud before logout.") : QString();
            if (held > 0) {
                message += (sales ? QStringLiteral(" ") : QString()) +
                           (held == 1 ? QStringLiteral("1 held bill waits at the counter: resume it and save or "
                                                       "clear it before logout.")
                                      : QStringLiteral("%1 held bills wait at the counter: resume them and save or "
                                                       "clear them before logout.")
                                            .arg(held));
            }
            parts.notifier.error(message, sales ? QStringLiteral("Offline sales pending")
                                                : QStringLiteral("Held bills pending"));
            return false;
        }
    } catch (const std::exception& e) {
        // Without knowing what is stored, signing out could strand unsent sales.
        qCWarning(lcApp).noquote() << QStringLiteral("Logout: the stored sales could not be checked: ") +
                                          QString::fromUtf8(e.what());
        parts.notifier.error(QStringLiteral("The stored sales could not be checked, so logout was stopped: ") +
                                 QString::fromUtf8(e.what()),
                             QStringLiteral("Logout"));
        return false;
    }
    return true;
}

} // namespace

void LogoutFlow::run(Parts parts) {
    if (!noSalesStored(parts)) {
        return;
    }

    Dialogs* dialogs = &parts.dialogs;
    BottomAlert sheet;
    sheet.icon = QStringLiteral("system-log-out");
    sheet.color = theme::kError; // the error red of the notices
    sheet.title = QStringLiteral("Logout");
    sheet.message = QStringLiteral("Are you sure you want to logout?");
    sheet.cancelLabel = QStringLiteral("Cancel");
    sheet.confirmLabel = QStringLiteral("Logout");
    sheet.onCancel = [dialogs] { dialogs->closeBottomSheet(); };
    sheet.onConfirm = [parts] {
        parts.dialogs.closeBottomSheet();
        // A sale saved while the sheet was up (the counter's keys still work) is not signed out over.
        if (!noSalesStored(parts)) {
            return;
        }
        spawn(signOut(parts), &lcApp);
    };
    parts.dialogs.showBottomSheet(std::move(sheet));
}

QCoro::Task<> LogoutFlow::signOut(Parts parts) {
    // No request after this point may carry the signed-out user's token, whichever client sends it.
    if (auto* auth = parts.registry.tryFind<AuthService>()) {
        auth->updateHeader(QString());
    }
    if (auto* common = parts.registry.tryFind<CommonService>()) {
        common->updateHeader(QString());
    }
    QString refused;
    try {
        auto erase = parts.storage.clearAllData();
        co_await std::move(erase);
    } catch (const std::exception& e) {
        refused = QString::fromUtf8(e.what());
    }
    if (!refused.isEmpty()) {
        // What is still on disk would sign the user in again at the next start: not a logout.
        qCWarning(lcApp).noquote() << QStringLiteral("Logout: the sign-in could not be erased: ") + refused;
        parts.notifier.error(QStringLiteral("Logout could not be completed: the saved sign-in could not be erased "
                                            "(%1). Please try again.")
                                 .arg(refused),
                             QStringLiteral("Logout"));
        co_return;
    }
    // The erased settings held the database location: the connection still open on it would take
    // the next user's sales into a file the next start no longer opens. The next use opens the
    // location configured then.
    parts.database.close();
    qCInfo(lcApp) << "signed out";
    // Replacing the stack disposes every route's controllers; the run's services stay.
    parts.router.offAll(route::splash);
}

} // namespace kalvory
