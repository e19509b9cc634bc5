/*
 * Ends a refused sign-in: drops the stored token, clears the header in both network services, then
 * moves to the sign-in screen and gives the reason. Services that are not registered are skipped.
 */
#include "screens/common/SignInRenewal.h"

#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "storage/LocalStorageService.h"

namespace kalvory::signInRenewal {

// With "Token expired" the text reads "The server no longer accepts this sign-in (it said: Token
// expired). Please sign in again; the stored sales stay on this PC."
QString message(const QString& serverSaid) {
    const QString why = serverSaid.isEmpty() ? QStringLiteral("The server no longer accepts this sign-in.")
                                             : QStringLiteral("The server no longer accepts this sign-in (it said: "
                                                              "%1).")
                                                   .arg(serverSaid);
    return why + QStringLiteral(" Please sign in again; the stored sales stay on this PC.");
}

void renew(ServiceRegistry& registry, const QString& serverSaid) {
    qCWarning(lcApp).noquote() << QStringLiteral("The server refused the stored sign-in (%1): signing in again")
                                      .arg(serverSaid.isEmpty() ? QStringLiteral("no reason given") : serverSaid);
    if (auto* storage = registry.tryFind<LocalStorageService>()) {
        storage->forgetAccessToken();
    }
    if (auto* auth = registry.tryFind<AuthService>()) {
        auth->updateHeader(QString());
    }
    if (auto* common = registry.tryFind<CommonService>()) {
        common->updateHeader(QString());
    }
    Notifier* notifier = registry.tryFind<Notifier>();
    if (auto* router = registry.tryFind<Router>()) {
        router->offAll(route::login);
    }
    if (notifier) {
        // serverSaid is a reference read here after the routes were replaced, so the caller must
        // not pass a string owned by a screen's controller.
        notifier->error(message(serverSaid), kTitle);
    }
}

} // namespace kalvory::signInRenewal
