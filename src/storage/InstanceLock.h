#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;

namespace kalvory {

// One running copy of the application per user profile.
//
// The first copy holds a lock file in the data folder and listens on a local socket named after
// that folder. A second copy finds the lock held, asks the first over the socket to come forward,
// and ends. A lock left by a copy that was killed is taken over (its process is gone), and so is
// anything in the lock file's place while no copy listens on the socket; a copy that is restarting
// itself hands the lock over before it starts its successor.
class InstanceLock final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Acquired,   // this is the one running copy
        ShownOther, // another copy runs and was asked to come forward
        Running,    // another copy holds the lock and did not answer
    };

    static inline const QString kFileName = QStringLiteral("kalvory.lock");

    // `folder` is created when missing.
    explicit InstanceLock(QString folder, QObject* parent = nullptr);
    ~InstanceLock() override;

    // The application's data folder of this user.
    static QString defaultFolder();

    // Takes the lock, or asks the copy that holds it to come forward. `answerWait`: how long the
    // holder has to answer; `handoverWait`: how long to wait for the lock after a holder that did
    // not answer (one that is ending, for a restart) before giving up.
    Outcome acquire(std::chrono::milliseconds answerWait = std::chrono::milliseconds(3000),
                    std::chrono::milliseconds handoverWait = std::chrono::milliseconds(5000));
    bool isHeld() const;

    // Stops answering and gives the lock up, so that a successor this copy starts can take it.
    void handOver();
    // Takes the lock back after a hand-over whose successor never started. False when someone
    // else took it meanwhile.
    bool takeBack();

    QString lockFilePath() const;
    QString socketName() const { return m_socketName; }

Q_SIGNALS:
    // Another copy was started; this one should bring its window forward.
    void showRequested();

private:
    bool listen();
    // Clears what holds the lock file's name when no copy listens, and takes the lock.
    bool takeOver();

    QString m_folder;
    QString m_socketName;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace kalvory
