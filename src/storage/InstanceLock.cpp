#include "storage/InstanceLock.h"

#include "framework/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kalvory {

namespace {

constexpr char kShow[] = "show\n";
constexpr char kShown[] = "shown\n";

// Local socket names are global to the user's session, so the name carries the folder's digest:
// two profiles (two data folders) never meet.
QString socketNameFor(const QString& folder) {
    const QByteArray digest =
        QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("kalvory-") + QString::fromLatin1(digest);
}

// The lock file's path in `folder`, which is made first.
QString lockPathIn(const QString& folder) {
    QDir().mkpath(folder);
    return QDir(folder).filePath(InstanceLock::kFileName);
}

} // namespace

InstanceLock::InstanceLock(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_socketName(socketNameFor(m_folder)),
      m_lock(lockPathIn(m_folder)) {
    // A lock is stale only when the copy that wrote it is gone, never because it is old: a copy
    // may run for weeks.
    m_lock.setStaleLockTime(0);
}

InstanceLock::~InstanceLock() { handOver(); }

QString InstanceLock::defaultFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }

QString InstanceLock::lockFilePath() const { return QDir(m_folder).filePath(kFileName); }

bool InstanceLock::isHeld() const { return m_lock.isLocked(); }

InstanceLock::Outcome InstanceLock::acquire(std::chrono::milliseconds answerWait,
                                            std::chrono::milliseconds handoverWait) {
    if (m_lock.tryLock(0)) {
        listen();
        return Outcome::Acquired;
    }
    {
        QLocalSocket socket;
        socket.connectToServer(m_socketName);
        if (socket.waitForConnected(int(answerWait.count()))) {
            socket.write(kShow);
            socket.flush();
            while (socket.waitForReadyRead(int(answerWait.count()))) {
                if (socket.canReadLine()) {
                    break;
                }
            }
            if (socket.readLine() == kShown) {
                qCInfo(lcApp) << "Another copy of the application is running; it was asked to come forward";
                return Outcome::ShownOther;
            }
        }
    }
    // The holder did not answer: it may be ending (a restart hands over just before) or hung.
    if (m_lock.tryLock(int(handoverWait.count()))) {
        listen();
        return Outcome::Acquired;
    }
    qCWarning(lcApp).noquote() << "Another copy of the application holds" << lockFilePath() << "and does not answer";
    return Outcome::Running;
}

bool InstanceLock::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a copy that was killed would refuse the name.
    QLocalServer::removeServer(m_socketName);
    if (!m_server->listen(m_socketName)) {
        // Still the one copy: a later start just cannot bring this one forward.
        qCWarning(lcApp).noquote() << "Cannot listen for other copies of the application:" << m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine()) {
                    return;
                }
                if (peer->readLine() == kShow) {
                    peer->write(kShown);
                    peer->flush();
                    Q_EMIT showRequested();
                }
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

void InstanceLock::handOver() {
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock.isLocked()) {
        m_lock.unlock();
    }
}

bool InstanceLock::takeBack() {
    if (m_lock.isLocked()) {
        return true;
    }
    if (!m_lock.tryLock(0)) {
        return false;
    }
    listen();
    return true;
}

} // namespace kalvory
