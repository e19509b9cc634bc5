#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <stdexcept>

namespace kalvory {

// The operating system's protected per-user storage for the bearer token. The token never goes to
// the settings files.
class TokenVault {
public:
    virtual ~TokenVault() = default;

    // Reads the stored token ("" when there is none). Called once at start-up, before any screen.
    virtual QString load() = 0;
    // Both throw VaultError when the protected storage refused or is unavailable.
    virtual QCoro::Task<void> save(QString token) = 0;
    virtual QCoro::Task<void> erase() = 0;
};

class VaultError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keeps the token in memory only. For tests, and a fallback that never writes the token anywhere.
class MemoryTokenVault final : public TokenVault {
public:
    QString load() override { return m_token; }
    QCoro::Task<void> save(QString token) override;
    QCoro::Task<void> erase() override;

    // Saving and erasing both refuse while failing.
    void setFailing(bool failing) { m_failing = failing; }

private:
    QString m_token;
    bool m_failing = false;
};

// QtKeychain: Credential Manager/DPAPI on Windows, Keychain on macOS, Secret Service on Linux.
class KeychainTokenVault final : public TokenVault {
public:
    explicit KeychainTokenVault(QString service = QStringLiteral("KALVORY"),
                                QString account = QStringLiteral("bearer-token"));

    QString load() override;
    QCoro::Task<void> save(QString token) override;
    QCoro::Task<void> erase() override;

private:
    QString m_service;
    QString m_account;
};

} // namespace kalvory
