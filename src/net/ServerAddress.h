#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace kalvory {

// The ERP server's base URL as a shop types it, and the rules it must meet.
namespace serverAddress {

// Why the URL cannot be the server's base URL, or none when it can. The bearer token must never
// travel in the clear: only https, or plain http to this machine (127.0.0.0/8, ::1, localhost).
// `typed` is what the user gave; the message shows it when the URL made of it is not valid (and
// so has no text of its own to show).
std::optional<QString> problem(const QUrl& url, const QString& typed = {});

// The typed text made into a URL: spaces trimmed, "https://" put in front when no scheme is given,
// and "/api/" added to a bare host ("erp.shop.in" -> "https://erp.shop.in/api/"). Anything else is
// left as typed, for `problem` to judge.
QUrl fromTyped(const QString& typed);

bool isLoopbackHost(const QString& host);

} // namespace serverAddress

// What a test request to a server address found.
struct ServerCheckResult {
    enum class Kind {
        Reachable,   // an ERP server answered (any HTTP status with the ERP's JSON error or envelope)
        TlsError,    // the secure connection could not be set up
        NotFound,    // the host name does not resolve
        Unreachable, // refused, cut off, or no answer in time
        NotErp,      // something answered, but not the way an ERP server does
        Refused,     // the address itself breaks the rules: no request was sent
    };
    Kind kind = Kind::Unreachable;
    QString message; // one sentence for the cashier
};

// Sends one request without credentials to `base` + "get-company-details" and says what answered.
// The address is checked against the rules first; a refused one is not contacted.
QCoro::Task<ServerCheckResult> checkServer(QNetworkAccessManager& network, QUrl base,
                                           std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace kalvory
