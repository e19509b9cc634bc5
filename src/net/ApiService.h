#pragma once

#include "net/ApiAnswer.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kalvory {

class LocalStorageService;
class Notifier;
class ServiceRegistry;

// Stops a call its caller no longer needs (a page asked for ahead of time, when the download
// failed meanwhile): the call then ends at once as failed instead of waiting for its answer. On
// the window's thread only.
class CallAbort final {
public:
    void abort();

private:
    friend class ApiService;
    QPointer<QNetworkReply> m_reply;
    bool m_aborted = false;
};

// The one way to the ERP server: a JSON POST to baseUrl + endpoint with a bearer token, answered
// by JSON. Every failure on the way becomes ApiResult::failure(); nothing is thrown to callers.
class ApiService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{30000};

    // Reads the stored token. `notifier` shows the red error notice; it may be null (then the
    // message only goes to the debug log).
    explicit ApiService(LocalStorageService& storage, QString baseUrl, Notifier* notifier = nullptr,
                        QObject* parent = nullptr);
    // Takes the settings store, the base URL (AppConfig) and the notices from the registry.
    explicit ApiService(ServiceRegistry& registry, QObject* parent = nullptr);
    ~ApiService() override;

    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& baseUrl) { m_baseUrl = baseUrl; }
    QString token() const { return m_token; }
    LocalStorageService& storage() const { return m_storage; }

    // Rebuilds the request headers from the token ("" when nobody is signed in).
    void updateHeader(const QString& token);
    const QList<QPair<QByteArray, QByteArray>>& mainHeaders() const { return m_mainHeaders; }

    // Limit for a whole call, from sending the request to the complete answer. 30 s unless a test
    // shortens it.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    QCoro::Task<ApiResult> postData(QString endpoint, boost::json::object body);
    // The same call, giving the answer as it arrived, for a caller that reads it elsewhere.
    // `abort`, when given, lets the caller stop the call while it waits.
    QCoro::Task<RawAnswer> postRaw(QString endpoint, boost::json::object body, std::shared_ptr<CallAbort> abort = {});

    // The decoding step of postData, usable on its own.
    static ApiResult handleResponse(QNetworkReply& reply);
    static RawAnswer rawResponse(QNetworkReply& reply);
    static ApiResult handleResponse(int statusCode, const QByteArray& contentType, const QByteArray& bytes);

    void showErrorSnackBar(const QString& message);

    // A request or answer body as the debug log may show it: customers' names and phone numbers
    // are masked, whatever the nesting.
    static std::string loggableJson(const boost::json::value& body);

private:
    LocalStorageService& m_storage;
    Notifier* m_notifier;
    QNetworkAccessManager* m_network;
    QString m_baseUrl;
    QString m_token;
    QList<QPair<QByteArray, QByteArray>> m_mainHeaders;
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
};

} // namespace kalvory
