/*
 * Turns what a user typed into a server base URL, judges it, and tests it with a live request.
 * fromTyped only completes text and leaves every verdict to problem, which returns the first
 * broken rule as a message or nullopt. checkServer runs problem again before it sends anything, so
 * a bad address costs no network traffic. It then sorts the outcome in two stages: with no HTTP
 * status the link itself failed, and with one the body decides whether an ERP answered.
 */
#include "net/ServerAddress.h"

#include "domain/json/JsonText.h"
#include "framework/Logging.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <exception>
#include <memory>

namespace kalvory {

namespace serverAddress {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QString> problem(const QUrl& url, const QString& typed) {
    if (!url.isValid() || url.host().isEmpty()) {
        // An invalid URL shows as "": what was typed tells the user what to correct.
        const QString shown = url.isValid() || typed.trimmed().isEmpty() ? url.toString() : typed.trimmed();
        return QStringLiteral("The server address \"%1\" is not a valid URL.").arg(shown);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") && !isLoopbackHost(url.host())) {
        return QStringLiteral(
                   "The server address \"%1\" is not secure: use https:// (plain http:// is allowed only for "
                   "this computer, such as 127.0.0.1 or localhost).")
            .arg(url.toString());
    }
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) {
        return QStringLiteral("The server address \"%1\" must start with https://.").arg(url.toString());
    }
    // The final slash matters to checkServer, which resolves a relative path against this URL:
    // without it, "api" would be replaced rather than extended.
    if (!url.path().endsWith(QStringLiteral("/api/"))) {
        return QStringLiteral("The server address \"%1\" must end in /api/.").arg(url.toString());
    }
    if (!url.userInfo().isEmpty()) {
        return QStringLiteral("The server address must not carry a user name or password.");
    }
    if (url.hasQuery() || url.hasFragment()) {
        return QStringLiteral("The server address \"%1\" must not carry a query (?) or a fragment (#).")
            .arg(url.toString());
    }
    return std::nullopt;
}

QUrl fromTyped(const QString& typed) {
    QString text = typed.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    if (!text.contains(QStringLiteral("://"))) {
        text.prepend(QStringLiteral("https://"));
    }
    // Strict mode leaves a malformed address invalid instead of repairing it, so problem can
    // report it with the typed text.
    QUrl url(text, QUrl::StrictMode);
    // Only an empty path, "/" or a path ending in "/api" is completed: "/shop/api" becomes
    // "/shop/api/", but "/shop" stays and is rejected by problem.
    if (url.isValid() && (url.path().isEmpty() || url.path() == QStringLiteral("/"))) {
        url.setPath(QStringLiteral("/api/"));
    } else if (url.isValid() && url.path().endsWith(QStringLiteral("/api"))) {
        url.setPath(url.path() + u'/');
    }
    return url;
}

} // namespace serverAddress

namespace {

// Judges the shape only, not the HTTP status, so an ERP error body also counts. {"status": true}
// alone is not enough, since the envelope needs "msg" too, while "message" or "errors" suffices
// alone. Text that fails to parse, such as an HTML page, ends in the catch as false.
bool looksLikeErpAnswer(const QByteArray& bytes) {
    try {
        const boost::json::value parsed = parseJson(bytes.toStdString());
        if (!parsed.is_object()) {
            return false;
        }
        const auto& object = parsed.get_object();
        // The envelope of every answer, or the error bodies the ERP sends before it gets that far.
        return (object.contains("status") && object.contains("msg")) || object.contains("message") ||
               object.contains("errors");
    } catch (const std::exception&) {
        return false;
    }
}

// UnknownNetworkError is not specific to TLS; the caller consults this only for an https address
// that gave no HTTP status.
bool isTlsFailure(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::SslHandshakeFailedError || error == QNetworkReply::UnknownNetworkError;
}

} // namespace

QCoro::Task<ServerCheckResult> checkServer(QNetworkAccessManager& network, QUrl base, std::chrono::milliseconds limit) {
    using Kind = ServerCheckResult::Kind;
    if (const auto problem = serverAddress::problem(base)) {
        co_return ServerCheckResult{Kind::Refused, *problem};
    }

    QNetworkRequest request(base.resolved(QUrl(QStringLiteral("get-company-details"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=UTF-8"));
    // Follows nothing: a redirect is an answer about the address, not from the ERP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A QPointer, because the reply can be destroyed while the coroutine is suspended, for
    // instance together with its manager. It then reads as null after the wait.
    QPointer<QNetworkReply> reply = network.post(request, QByteArrayLiteral("{}"));
    QString tlsDetail;
    QObject::connect(reply.data(), &QNetworkReply::sslErrors, reply.data(),
                     [&tlsDetail](const QList<QSslError>& errors) {
                         if (!errors.isEmpty()) {
                             tlsDetail = errors.first().errorString();
                         }
                     });
    // Tells a connection closed during the handshake from one closed after it.
    bool encrypted = false;
    QObject::connect(reply.data(), &QNetworkReply::encrypted, reply.data(), [&encrypted] { encrypted = true; });
    const bool finished = co_await qCoro(reply.data()).waitForFinished(limit);
    if (!reply) {
        co_return ServerCheckResult{Kind::Unreachable, QStringLiteral("Not reachable: the check was stopped.")};
    }
    // The handlers above hold references to locals of this coroutine, so they are disconnected
    // before those locals go. Deletion is deferred because a signal of the reply may still be
    // being delivered.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    if (!finished) {
        reply->abort();
        co_return ServerCheckResult{Kind::Unreachable,
                                    QStringLiteral("Not reachable: no answer from %1 within %2 seconds.")
                                        .arg(base.host(), QString::number(double(limit.count()) / 1000.0))};
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    qCDebug(lcNet).noquote() << QStringLiteral("Server check of %1: error %2 (%3), HTTP %4")
                                    .arg(base.toString(QUrl::RemoveUserInfo))
                                    .arg(int(error))
                                    .arg(reply->errorString())
                                    .arg(status.toInt());
    // No status means no HTTP answer arrived. A 401 or 500 has one, so it skips this block even
    // though error is set, and its body is judged below.
    if (!status.isValid()) {
        // A server that does not speak TLS makes OpenSSL fail the handshake, while Windows' own
        // TLS (Schannel) only sees the connection closed: either way no secure channel came up.
        const bool closedBeforeTls = error == QNetworkReply::RemoteHostClosedError && !encrypted;
        // A plain http address cannot end as TlsError, and an https server that hangs up after the
        // handshake falls through to Unreachable.
        if (base.scheme() == QStringLiteral("https") &&
            (isTlsFailure(error) || !tlsDetail.isEmpty() || closedBeforeTls)) {
            co_return ServerCheckResult{
                Kind::TlsError,
                QStringLiteral(
                    "TLS error: a secure connection to %1 could not be set up (%2). Check that the address is "
                    "right and that the server's certificate is valid.")
                    .arg(base.host(), tlsDetail.isEmpty() ? reply->errorString() : tlsDetail)};
        }
        if (error == QNetworkReply::HostNotFoundError) {
            co_return ServerCheckResult{
                Kind::NotFound, QStringLiteral("Not reachable: the server name \"%1\" was not found. Check the address "
                                               "and this computer's internet connection.")
                                    .arg(base.host())};
        }
        co_return ServerCheckResult{Kind::Unreachable, QStringLiteral("Not reachable: %1.").arg(reply->errorString())};
    }

    const QByteArray body = reply->readAll();
    if (looksLikeErpAnswer(body)) {
        co_return ServerCheckResult{Kind::Reachable,
                                    QStringLiteral("Reachable: the ERP server at %1 answered.").arg(base.host())};
    }
    // Keeps the media type only: "text/html; charset=utf-8" is shown as "text/html".
    QString contentType = QString::fromLatin1(reply->rawHeader("Content-Type")).section(u';', 0, 0).trimmed();
    if (contentType.isEmpty()) {
        contentType = QStringLiteral("no content type");
    }
    co_return ServerCheckResult{
        Kind::NotErp, QStringLiteral("Not an ERP answer: %1 answered HTTP %2 (%3). Check the address, including the "
                                     "path ending in /api/.")
                          .arg(base.host())
                          .arg(status.toInt())
                          .arg(contentType)};
}

} // namespace kalvory
