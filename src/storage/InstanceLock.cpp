#include "storage/InstanceLock.h"

#include "framework/Logging.h"
#include "framework/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    privatefiles::makeFolder(folder);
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
    // Whether a copy is listening at all: one that accepts the connection but does not answer in
    // time is alive (busy or hung) and keeps the lock.
    bool reached = false;
    {
        QLocalSocket socket;
        socket.connectToServer(m_socketName);
        if (socket.waitForConnected(int(answerWait.count()))) {
            reached = true;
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
    // Nobody listens: what holds the name is no running copy but what a power cut (an empty file),
    // a renamed PC (another host name in it), another program or a stray folder left. Refusing would
    // refuse every start from now on.
    if (!reached && takeOver()) {
        listen();
        return Outcome::Acquired;
    }
    qCWarning(lcApp).noquote() << "Another copy of the application holds" << lockFilePath() << "and does not answer";
    return Outcome::Running;
}

namespace {

// Windows refuses to delete a file that carries the read-only attribute (Unix asks only the
// folder); making it writable first lets the same removal work on both.
bool removeReadOnlyFile(const QString& path) {
    if (QFile::remove(path)) {
        return true;
    }
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    return QFile::remove(path);
}

} // namespace

bool InstanceLock::takeOver() {
    const QString path = lockFilePath();
    const QFileInfo info(path);
    QString how;
    if (info.isDir() && !info.isSymLink()) {
        if (QDir(m_folder).rmdir(kFileName)) {
            how = QStringLiteral("removed the empty folder in its place");
        } else {
            // Whatever the folder holds is someone's: moved aside, never deleted.
            const QString aside = kFileName + QStringLiteral(".moved-") +
                                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
            if (!QDir(m_folder).rename(kFileName, aside)) {
                qCWarning(lcApp).noquote()
                    << "A folder stands where the lock file belongs and cannot be moved:" << path;
                return false;
            }
            how = QStringLiteral("moved the folder in its place to ") + QDir(m_folder).filePath(aside);
        }
    } else if (info.exists() || info.isSymLink()) {
        // The lock's own removal first: where the platform can tell, it refuses a lock a live
        // process still holds, and that refusal stands. Only a file this user may not write
        // (another user's, read-only) goes by its name. Asked of its permissions, not by opening
        // it: a user who may open a read-only file anyway (root) still cannot delete it on Windows.
        if (!m_lock.removeStaleLockFile()) {
            if (QFileInfo(path).isWritable() || !removeReadOnlyFile(path)) {
                qCWarning(lcApp).noquote() << "The lock file cannot be removed:" << path;
                return false;
            }
        }
        how = QStringLiteral("removed a lock file no running copy answers for");
    }
    if (!m_lock.tryLock(0)) {
        return false;
    }
    qCWarning(lcApp).noquote() << "Took over the lock" << path << QStringLiteral("(%1)").arg(how);
    return true;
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
