#pragma once

#include "domain/records/Company.h"
#include "domain/records/Ledger.h"
#include "domain/records/Product.h"
#include "domain/records/User.h"
#include "domain/sale/ProductSource.h"

#include "storage/KeyValueStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kalvory {

class CatalogueCacheWriter;
class CatalogueGenerations;
class KeyValueStore;

// A stored value of the wrong shape (not an object where a record belongs, not a list where a list
// belongs). The stored value stays as it was; the calling action reports it.
class StoredValueError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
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
    // This PC's, not the signed-in user's: logout keeps them.
    static inline const QString kServerUrl = QStringLiteral("SERVER_URL");
    static inline const QString kWindowGeometry = QStringLiteral("WINDOW_GEOMETRY");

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

    // The stored user with the protected token put back, or none. Throws StoredValueError (or
    // JsonKindError) when the stored value is not a user object.
    std::optional<User> user() const;
    // Puts the token into protected storage first, then the rest of the user under its key, and
    // completes once the user is on disk. Throws VaultError when the protected storage refuses, or
    // StoreWriteError when the disk does; nothing is stored then (the token is taken back).
    QCoro::Task<void> setUser(User user);
    // Rewrites the stored user's other fields and keeps the token where it is (permission sync).
    StoreWrite updateUserKeepingToken(const User& user);

    // The setters below change the value at once; the StoreWrite they give tells when it is on
    // disk, or that the disk refused it (KeyValueStore).
    std::optional<Company> offlineCompanyDetails() const;
    StoreWrite setOfflineCompanyDetails(const std::optional<Company>& company);

    // The cached catalogue, in the order the server sent it, read in place from its cache file
    // (CatalogueCache): the keys are ready at once, each record is built when first asked for.
    // Empty when none is cached. A catalogue stored as JSON by an earlier version is converted
    // once (and its JSON dropped). Throws CatalogueCacheError for a damaged or foreign cache file
    // and StoredValueError / JsonKindError for an unreadable earlier catalogue; both stay as they
    // were. `Whole` checks every part of the cache file against its checksums now; `AsUsed`
    // (the counter's start) checks each stretch when it is first read, so the start does not grow
    // with the catalogue, and damage found then is reported as an unreadable product.
    enum class CatalogueCheck { Whole, AsUsed };
    std::shared_ptr<const sale::ProductSource> offlineCatalogue(CatalogueCheck check = CatalogueCheck::Whole);
    // Whether a non-empty catalogue is cached (reads the cache file's header only).
    bool hasOfflineProducts() const;
    // Why the cached catalogue cannot be used; none when it loads (or none is cached). Reads the
    // header, keys and table; checkCatalogueRecords() reads the rest.
    std::optional<QString> offlineCatalogueProblem();
    // Whether every record of the catalogue cache at `path` matches its checksum; why not when
    // one does not. Reads the whole file and touches nothing else: safe on a worker thread.
    static std::optional<QString> checkCatalogueRecords(const QString& path);
    // Every cached product as a record (tests, tools: the counter uses offlineCatalogue()).
    std::vector<std::shared_ptr<const Product>> offlineProducts();
    void setOfflineProducts(const std::vector<std::shared_ptr<const Product>>& products);
    void setOfflineProducts(const std::vector<Product>& products);
    // A new catalogue written page by page (the sync); it replaces the cached one only through
    // commitOfflineProducts. Dropped without that, nothing changes.
    std::unique_ptr<CatalogueCacheWriter> beginOfflineProducts();
    void commitOfflineProducts(CatalogueCacheWriter& writer);
    // The current catalogue cache file (beside the settings files): the generation the pointer
    // names, or the single file of earlier versions.
    QString offlineProductsPath() const;

    std::vector<Ledger> offlineShops() const;
    StoreWrite setOfflineShops(const std::vector<Ledger>& shops);
    std::vector<Ledger> offlinePaymentMethods() const;
    StoreWrite setOfflinePaymentMethods(const std::vector<Ledger>& methods);
    // Whether a payment can be recorded against a stored method: one of them has an id (a payment
    // is stored and uploaded under its method's id). Throws as offlinePaymentMethods does.
    bool hasUsablePaymentMethods() const;
    // Shown where payment methods cannot be used.
    static inline const QString kPaymentMethodsUnusable =
        QStringLiteral("The stored payment methods have no usable ids. Payment methods must be synced again: "
                       "open Sync and sync Payment Methods.");

    std::optional<QString> databasePath() const;
    void setDatabasePath(const QString& path);
    void clearDatabasePath();

    std::optional<QVariantMap> getConnectedPrinter() const;
    void savePrinter(const std::optional<QString>& name, const std::optional<QString>& address);
    void removeConnectedPrinter();

    // The ERP server's base URL as saved on the sign-in screen, or none.
    std::optional<QString> serverUrl() const;
    void setServerUrl(const QString& url);

    // The stored token, "" when nobody is signed in.
    QString accessToken() const;

    // Forgets a token the server no longer accepts, in protected storage too, and keeps the rest
    // of the user: the next start asks for a new sign-in as it does for any user without a token.
    void forgetAccessToken();

    // Erases everything but the server address and the window's place, and completes once the
    // erase is on disk and the protected token is gone. Throws StoreWriteError when the disk
    // refused, VaultError when the protected storage did; this run holds no token either way.
    QCoro::Task<void> clearAllData();

    KeyValueStore& store() { return *m_store; }
    const KeyValueStore& store() const { return *m_store; }
    TokenVault& vault() { return *m_vault; }

    // Blocks until every write so far is on disk (shutdown, tests).
    void flush();

Q_SIGNALS:
    // The remembered printer was saved or forgotten: every screen holding a printer follows it.
    void printerChanged();

private:
    CatalogueGenerations catalogueFiles() const;
    std::vector<Ledger> readLedgers(const QString& key) const;
    StoreWrite writeLedgers(const QString& key, const std::vector<Ledger>& ledgers);

    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<TokenVault> m_vault;
    QString m_token; // mirror of the protected token, read once at start-up
};

} // namespace kalvory
