/*
 * Sends JSON by POST with a bearer token and turns the outcome, good or bad, into a value the
 * caller can inspect. postData awaits postRaw and decodes what it gives; postRaw builds the
 * request from m_mainHeaders, checks the address, waits under m_timeLimit and passes the finished
 * reply to rawResponse. A RawAnswer holds either a failure or the status, content type and bytes,
 * so readers look at its failure first. The headers come from updateHeader, which the constructor
 * runs with the stored token and which must run again whenever the token changes.
 */
#include "net/ApiService.h"

#include "domain/json/JsonText.h"
#include "framework/AppConfig.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/ServiceRegistry.h"
#include "storage/LocalStorageService.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <exception>

namespace kalvory {

namespace {

const QByteArray kContentType = QByteArrayLiteral("application/json; charset=UTF-8");

// Searches the whole tree by recursion, because a password may sit below the top level: {"users":
// [{"password": "x"}]} goes object, array, object and gives true. The key must match exactly;
// plain values give false.
bool carriesPassword(const boost::json::value& value) {
    if (value.is_object()) {
        for (const auto& entry : value.get_object()) {
            if (entry.key() == "password" || carriesPassword(entry.value())) {
                return true;
            }
        }
    } else if (value.is_array()) {
        for (const auto& element : value.get_array()) {
            if (carriesPassword(element)) {
                return true;
            }
        }
    }
    return false;
}

// The bearer token travels only over TLS, except to this machine (the demo server and tests).
bool isSafeServerUrl(const QUrl& url) {
    // With an empty base URL the address is just the endpoint, such as "login": a relative URL
    // without a host, which is turned down here.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    if (url.scheme() != QLatin1String("http")) {
        return false;
    }
    if (url.host() == QLatin1String("localhost")) {
        return true;
    }
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// Our writer: doubles keep their exact value and never turn into exponent form.
std::string encodeBody(const boost::json::object& body) { return writeJson(body); }

} // namespace

ApiService::ApiService(LocalStorageService& storage, QString baseUrl, Notifier* notifier, QObject* parent)
    : QObject(parent), m_storage(storage), m_notifier(notifier), m_network(new QNetworkAccessManager(this)),
      m_baseUrl(std::move(baseUrl)) {
    // Redirects reach the caller as they are: following one would turn the POST into a GET.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    updateHeader(m_storage.accessToken());
}

// The storage service must be registered before this runs, since it is dereferenced at once.
// Without an AppConfig the base URL is empty, and postRaw refuses to send until setBaseUrl
// supplies one.
ApiService::ApiService(ServiceRegistry& registry, QObject* parent)
    : ApiService(*registry.find<LocalStorageService>(),
                 registry.isRegistered<AppConfig>() ? registry.find<AppConfig>()->apiBaseUrl.toString() : QString(),
                 registry.tryFind<Notifier>(), parent) {}

ApiService::~ApiService() = default;

// Replaces the whole header list, so a header added elsewhere would be lost. A request already
// posted keeps the headers it was given; the new token counts from the next call on.
void ApiService::updateHeader(const QString& token) {
    m_token = token;
    m_mainHeaders = {
        {QByteArrayLiteral("Content-Type"), kContentType},
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
    };
}

void CallAbort::abort() {
    // Remembered as well as acted on, because the abort may come before postRaw has a reply to
    // stop; postRaw looks at the flag right after posting. Once the reply is deleted, m_reply is
    // null and only the flag is set.
    m_aborted = true;
    if (m_reply) {
        m_reply->abort();
    }
}

QCoro::Task<ApiResult> ApiService::postData(QString endpoint, boost::json::object body) {
    auto task = postRaw(std::move(endpoint), std::move(body));
    const RawAnswer raw = co_await std::move(task);
    co_return decodeApiAnswer(raw);
}

QCoro::Task<RawAnswer> ApiService::postRaw(QString endpoint, boost::json::object body,
                                           std::shared_ptr<CallAbort> abort) {
    // Wraps a failed result as a RawAnswer, so the early exits below have the same form as a real
    // answer.
    const auto failure = [](ApiResult result) {
        RawAnswer raw;
        raw.failure = std::move(result);
        return raw;
    };
    try {
        QString shownHeaders;
        for (const auto& [name, value] : m_mainHeaders) {
            // Keeps the bearer token out of the log.
            if (name == "Authorization") {
                continue;
            }
            shownHeaders += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value);
        }
        qCDebug(lcNet).noquote() << QStringLiteral("====> API Call: ") + endpoint + QStringLiteral("\nHeader: ") +
                                        shownHeaders;
        // Encoded inside the try, so that a throw here ends as a failed result like any other.
        const std::string payload = encodeBody(body);
        if (!carriesPassword(body)) {
            qCDebug(lcNet).noquote() << QStringLiteral("====> API Body: ") + QString::fromStdString(loggableJson(body));
        }

        const QUrl url(m_baseUrl + endpoint);
        if (!isSafeServerUrl(url)) {
            qCWarning(lcNet).noquote() << QStringLiteral("Not sent: the server address must be https "
                                                         "(or http on this machine): ")
                                       << url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
            ApiResult refused = ApiResult::failure(QStringLiteral("The server address is not allowed: it must start "
                                                                  "with https://."));
            // Lets the caller know that nothing left this machine: uploadOfflineSale then counts
            // the sale as refused, not as unknown.
            refused.neverSent = true;
            co_return failure(std::move(refused));
        }
        QNetworkRequest request(url);
        for (const auto& [name, value] : m_mainHeaders) {
            request.setRawHeader(name, value);
        }

        const auto started = std::chrono::steady_clock::now();
        const std::chrono::milliseconds limit = m_timeLimit;
        // The reply is a child of m_network, which is a child of this service. Destroying the
        // service during the wait deletes the reply too, and the QPointer then turns null.
        QPointer<QNetworkReply> reply = m_network->post(request, QByteArray::fromStdString(payload));
        if (abort) {
            abort->m_reply = reply;
            if (abort->m_aborted) {
                reply->abort();
            }
        }
        // False means the limit passed first. After this wait no member may be touched until the
        // reply is known to be alive, as the service may be gone with it.
        const bool finished = co_await qCoro(reply.data()).waitForFinished(limit);
        if (!reply) { // the service went away meanwhile
            co_return failure(ApiResult::failure(QStringLiteral("The request was cancelled.")));
        }
        // deleteLater, not delete: this coroutine may be resumed from within the reply's own
        // finished signal.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(),
                                                                       [](QNetworkReply* r) { r->deleteLater(); });
        if (!finished) {
            reply->abort();
            const auto waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            qCDebug(lcNet).noquote()
                << QStringLiteral("API call %1 timed out after %2 ms").arg(endpoint).arg(waited.count());
            co_return failure(ApiResult::failure(QStringLiteral("The server did not answer in time.")));
        }
        // The bytes are copied out before `owned` schedules the reply's deletion.
        co_return rawResponse(*reply);
    } catch (const std::exception& e) {
        qCDebug(lcNet).noquote() << QStringLiteral("API call %1 failed: %2").arg(endpoint, QString::fromUtf8(e.what()));
        co_return failure(ApiResult::failure(QStringLiteral("The request could not be sent.")));
    }
}

ApiResult ApiService::handleResponse(QNetworkReply& reply) { return decodeApiAnswer(rawResponse(reply)); }

RawAnswer ApiService::rawResponse(QNetworkReply& reply) {
    RawAnswer raw;
    // A 404 is reported as an error too, but one above 200, so it passes on with its status and
    // body. An aborted call has OperationCanceledError, below 200, and becomes a failure here.
    const QNetworkReply::NetworkError error = reply.error();
    // Errors below 200 are the transport's (refused, closed early, timed out, TLS, proxy); from
    // 200 on they only describe the HTTP status of an answer that did arrive.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
        qCDebug(lcNet).noquote() << QStringLiteral("API call failed: ") + reply.errorString();
        ApiResult failed =
            ApiResult::failure(QStringLiteral("No answer from the server (%1).").arg(reply.errorString()));
        // Refused or unknown: no connection was made, so the server cannot have taken anything.
        failed.neverSent = error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError;
        raw.failure = std::move(failed);
        return raw;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        raw.failure = ApiResult::failure(notOurServerReason());
        return raw;
    }
    raw.statusCode = status.toInt();
    raw.contentType = reply.rawHeader("Content-Type");
    // Reading empties the reply: a second rawResponse on the same reply would find no body.
    raw.bytes = reply.readAll();
    return raw;
}

ApiResult ApiService::handleResponse(int statusCode, const QByteArray& contentType, const QByteArray& bytes) {
    return decodeApiAnswer(statusCode, contentType, bytes);
}

std::string ApiService::loggableJson(const boost::json::value& body) { return loggableAnswer(body); }

void ApiService::showErrorSnackBar(const QString& message) {
    if (m_notifier) {
        m_notifier->error(message, QStringLiteral("Error"));
    } else {
        qCDebug(lcNet).noquote() << QStringLiteral("Error: ") + message;
    }
}

} // namespace kalvory
