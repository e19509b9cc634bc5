/*
 * Stores one token either in a member variable or through QtKeychain jobs. The keychain load()
 * holds its caller in a nested event loop until the job finishes, while save() and erase() are
 * coroutines that suspend on the same finished signal. Failed writes and deletes reach the
 * awaiting caller as VaultError; a failed read is only logged and looks like an absent token.
 */
#include "storage/TokenVault.h"

#include "framework/Logging.h"

#include <QCoro/QCoroSignal>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace kalvory {

QCoro::Task<void> MemoryTokenVault::save(QString token) {
    if (m_failing) {
        throw VaultError("The protected token storage is unavailable.");
    }
    m_token = std::move(token);
    // Makes this function a coroutine, so the exception above arrives when the task is awaited,
    // not at the call.
    co_return;
}

QCoro::Task<void> MemoryTokenVault::erase() {
    if (m_failing) {
        throw VaultError("The protected token storage is unavailable.");
    }
    m_token.clear();
    co_return;
}

KeychainTokenVault::KeychainTokenVault(QString service, QString account)
    : m_service(std::move(service)), m_account(std::move(account)) {}

QString KeychainTokenVault::load() {
    QKeychain::ReadPasswordJob job(m_service);
    // The job lives on the stack, so it must not delete itself after finishing.
    job.setAutoDelete(false);
    job.setKey(m_account);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() == QKeychain::EntryNotFound) {
        return {};
    }
    if (job.error() != QKeychain::NoError) {
        qCWarning(lcStorage) << "token vault: could not read the stored token:" << job.errorString();
        return {};
    }
    return job.textData();
}

QCoro::Task<void> KeychainTokenVault::save(QString token) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(false); // read after `finished`; deleted below
    // Makes the job fail where no protected storage exists, instead of writing the token
    // unencrypted.
    job->setInsecureFallback(false);
    job->setKey(m_account);
    job->setTextData(token);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // Deletion waits for the event loop, so error() can still be read below.
    job->deleteLater();
    if (job->error() != QKeychain::NoError) {
        throw VaultError("The system's protected storage could not keep the sign-in: " +
                         job->errorString().toStdString());
    }
}

QCoro::Task<void> KeychainTokenVault::erase() {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(false);
    job->setKey(m_account);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    job->deleteLater();
    // An entry that does not exist counts as erased, so erasing twice succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        qCWarning(lcStorage) << "token vault: could not delete the stored token:" << job->errorString();
        throw VaultError("The protected token storage refused to delete the token: " +
                         job->errorString().toStdString());
    }
}

} // namespace kalvory
