#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace kalvory {

class KeyValueStore;
class TokenVault;

// The one place that names the settings store's keys. Everything the application remembers between
// runs, apart from the sales themselves, goes through here.
class LocalStorageService final : public QObject {
    Q_OBJECT
public:
    static inline const QString kCurrentUser = QStringLiteral("CURRENT_USER");
    static inline const QString kCompanyDetails = QStringLiteral("OFFLINE_COMPANY_DETAILS");
    static inline const QString kProducts = QStringLiteral("OFFLINE_PRODUCTS");
    static inline const QString kShops = QStringLiteral("OFFLINE_SHOPS");
    static inline const QString kPaymentMethods = QStringLiteral("OFFLINE_PAYMENT_METHODS");
    static inline const QString kDatabasePath = QStringLiteral("DATABASE_PATH");
    static inline const QString kPrinter = QStringLiteral("Printer_key");

    // Takes over both. Call `open()` before anything else reads.
    LocalStorageService(std::unique_ptr<KeyValueStore> store, std::unique_ptr<TokenVault> vault,
                        QObject* parent = nullptr);
    ~LocalStorageService() override;

    // The default container: a folder in the application's data location.
    static QString defaultFolder();

    // Loads the container and the protected token. Files that could not be read were moved aside;
    // their new names are returned so that the user can be told once.
    QStringList open();

    // Whether a signed-in user is stored (the key holds a user object).
    bool hasUser() const;

    std::optional<QString> databasePath() const;
    void setDatabasePath(const QString& path);
    void clearDatabasePath();

    std::optional<QVariantMap> getConnectedPrinter() const;
    void savePrinter(const QString& name, const std::optional<QString>& address);
    void removeConnectedPrinter();

    // The stored token, "" when nobody is signed in.
    QString accessToken() const;

    void clearAllData();

    KeyValueStore& store() { return *m_store; }
    const KeyValueStore& store() const { return *m_store; }
    TokenVault& vault() { return *m_vault; }

    // Blocks until every write so far is on disk (shutdown, tests).
    void flush();

private:
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<TokenVault> m_vault;
    QString m_token; // mirror of the protected token, read once at start-up
};

} // namespace kalvory
