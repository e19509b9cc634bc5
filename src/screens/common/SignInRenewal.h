#pragma once

#include <QString>

namespace kalvory {

class ServiceRegistry;

// A server that no longer accepts the stored sign-in (HTTP 401: a revoked or expired token) takes
// the road a missing token takes at start: the refused token is forgotten, no client sends it
// again, and the sign-in screen replaces every screen with the reason. The stored user, the stored
// sales and the database stay as they are, so the user signs in again to the same server and
// uploads from there.
namespace signInRenewal {

inline const QString kTitle = QStringLiteral("Sign In Again");

// What the user is told; `serverSaid` is the server's own words ("" when it gave none).
QString message(const QString& serverSaid);

// Does the above. Replacing the route stack closes every screen's controller, the caller's too:
// the caller touches none of its members afterwards.
void renew(ServiceRegistry& registry, const QString& serverSaid);

} // namespace signInRenewal

} // namespace kalvory
