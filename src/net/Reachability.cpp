#include "net/Reachability.h"

#include "framework/Logging.h"

#include <QCoro/QCoroFuture>
#include <QHostInfo>
#include <QPromise>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace kalvory {

namespace {

QCoro::Task<bool> probeHostResolves(QString host) {
    // The look-up runs on a worker thread, so the result comes back even if the asker is gone.
    QFuture<QHostInfo> lookup = QtConcurrent::run([host] { return QHostInfo::fromName(host); });
    auto finished = qCoro(lookup).waitForFinished();
    co_await std::move(finished);
    const QHostInfo info = lookup.result();
    co_return info.error() == QHostInfo::NoError && !info.addresses().isEmpty() && !info.addresses().first().isNull();
}

QCoro::Task<bool> serverAccepts(QUrl server, std::chrono::milliseconds limit) {
    const QString host = server.host();
    const int port = server.port(server.scheme() == QLatin1String("http") ? 80 : 443);
    if (host.isEmpty() || port <= 0 || port > 65535) {
        co_return false;
    }
    // Deleted later: a signal of it may still be on its way when this returns.
    std::unique_ptr<QTcpSocket, void (*)(QTcpSocket*)> socket(new QTcpSocket, [](QTcpSocket* s) {
        s->disconnect();
        s->abort();
        s->deleteLater();
    });
    // Settled once, by whichever comes first: the connection, its failure (refused, unknown
    // name: at once), or the limit (a host that does not answer).
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> settled = promise->future();
    const auto settle = [promise](bool connected) {
        if (!promise->future().isFinished()) {
            promise->addResult(connected);
            promise->finish();
        }
    };
    QObject::connect(socket.get(), &QAbstractSocket::connected, socket.get(), [settle] { settle(true); });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, socket.get(), [settle] { settle(false); });
    auto* timer = new QTimer(socket.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, socket.get(), [settle] { settle(false); });
    timer->start(limit);
    socket->connectToHost(host, quint16(port));
    auto finished = qCoro(settled).waitForFinished();
    co_await std::move(finished);
    const bool connected = settled.result();
    if (!connected) {
        qCDebug(lcNet).noquote() << QStringLiteral("Server %1:%2 not reachable: %3")
                                        .arg(host)
                                        .arg(port)
                                        .arg(socket->error() == QAbstractSocket::UnknownSocketError
                                                 ? QStringLiteral("no answer in time")
                                                 : socket->errorString());
    }
    co_return connected;
}

} // namespace

QCoro::Task<bool> isServerReachable(QString probeHost, QUrl server, std::chrono::milliseconds limit) {
    if (!probeHost.isEmpty()) {
        auto lookup = probeHostResolves(std::move(probeHost));
        co_return co_await std::move(lookup);
    }
    auto connect = serverAccepts(std::move(server), limit);
    co_return co_await std::move(connect);
}

} // namespace kalvory
