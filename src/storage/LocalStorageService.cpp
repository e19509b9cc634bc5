/*
 * Keeps what the application remembers between runs by joining three kinds of storage: JSON values
 * in the key-value store, the access token in the vault, and catalogue cache files beside the
 * settings. open() has to run before the readers, because it loads the store, clears left-over
 * catalogue files and fills m_token, the in-memory copy that accessToken() and user() answer from.
 * Store changes show in the next read at once and reach the disk later; the returned StoreWrite
 * tells how that went. The catalogue bypasses the store: a writer fills a new generation file, and
 * commitOfflineProducts() then moves the pointer to it.
 */
#include "storage/LocalStorageService.h"

#include "framework/Spawn.h"
#include "framework/Logging.h"
#include "framework/PrivateFiles.h"
#include "storage/CatalogueCache.h"
#include "storage/CatalogueGenerations.h"
#include "storage/KeyValueStore.h"
#include "storage/TokenVault.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "domain/json/JsonText.h"

#include <boost/json.hpp>

#include <algorithm>
#include <exception>

namespace kalvory {

namespace bj = boost::json;

LocalStorageService::LocalStorageService(std::unique_ptr<KeyValueStore> store, std::unique_ptr<TokenVault> vault,
                                         QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_vault(std::move(vault)) {}

// Waits for writes whose StoreWrite was dropped, as setDatabasePath() and savePrinter() do, so
// that closing the application does not lose them. The check covers a service constructed without
// a store.
LocalStorageService::~LocalStorageService() {
    if (m_store) {
        m_store->flush();
    }
}

QString LocalStorageService::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("settings"));
}

// The store is loaded first because hasData() below answers from it. The vault is read only when a
// user is stored; otherwise the mirror stays empty and a token left in the vault is not picked up.
QStringList LocalStorageService::open() {
    const auto report = m_store->load();
    // Generations a crash orphaned, or that a counter held when the last sync replaced them, and
    // what a sync killed while writing left (no sync writes yet at start).
    catalogueFiles().removeStale();
    catalogueFiles().removeLeftovers();
    m_token = m_store->hasData(kCurrentUser) ? m_vault->load() : QString();
    return report.quarantined;
}

// Stricter than hasData(): a stored string or list is not a user. For such a value this gives
// false, while user() throws.
bool LocalStorageService::hasUser() const {
    const auto value = m_store->read(kCurrentUser);
    return value && value->is_object();
}

// The stored object carries no token, so the token comes from the mirror. After
// forgetAccessToken() the user is still returned, with an empty token rather than an unset one.
std::optional<User> LocalStorageService::user() const {
    const auto value = m_store->read(kCurrentUser);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        throw StoredValueError("The stored user is not a JSON object.");
    }
    User user = User::fromJson(value->get_object());
    user.token = m_token.toStdString();
    return user;
}

// Signs a user in, in an order that never leaves the new user stored without its token: the old
// user goes first, then the vault takes the token, then the user is written. If the vault refuses,
// the exception leaves from the first co_await with the old user already removed and the mirror
// empty.
QCoro::Task<void> LocalStorageService::setUser(User user) {
    const QString token = QString::fromStdString(user.token.value_or(std::string()));
    m_store->remove(kCurrentUser);
    m_token.clear();
    auto saved = m_vault->save(token);
    co_await std::move(saved); // throws before anything is stored when the vault refuses
    m_token = token;
    // The token is cut out of the object before it is written, so the settings file does not hold
    // it.
    StoreWrite written = updateUserKeepingToken(user);
    // C++ does not allow co_await inside a catch handler, so the handler only records the failure
    // and the undoing, which has to wait for the vault, happens after it.
    bool kept = true;
    try {
        co_await written;
    } catch (const StoreWriteError&) {
        kept = false;
    }
    if (!kept) {
        // Not on disk: the user is not signed in after a restart, so not now either; the store
        // has already put its memory back to what the disk holds.
        m_token.clear();
        // A vault failure here is logged and not thrown, so that the caller still gets the write's
        // error, which is the reason the sign-in failed.
        try {
            auto erased = m_vault->erase();
            co_await std::move(erased);
        } catch (const std::exception& e) {
            qCWarning(lcStorage).noquote()
                << QStringLiteral("The token could not be taken back: ") + QString::fromUtf8(e.what());
        }
        co_await written; // throws the write's error
    }
}

// Whatever token the given user carries is ignored: neither the vault nor the mirror changes. A
// caller with a new token has to use setUser().
StoreWrite LocalStorageService::updateUserKeepingToken(const User& user) {
    boost::json::object object = user.toJson();
    object.erase("token"); // the token lives in protected storage only
    return m_store->write(kCurrentUser, object);
}

std::optional<Company> LocalStorageService::offlineCompanyDetails() const {
    const auto value = m_store->read(kCompanyDetails);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        throw StoredValueError("The stored company details are not a JSON object.");
    }
    return Company::fromJson(value->get_object());
}

// No company means nothing to change, not a removal: the stored details stay, and the caller gets
// a future that is already finished.
StoreWrite LocalStorageService::setOfflineCompanyDetails(const std::optional<Company>& company) {
    if (!company) {
        return QtFuture::makeReadyFuture();
    }
    return m_store->write(kCompanyDetails, company->toJson());
}

// Ties the generations to the store's folder and the single cache name, the same path
// offlineProductsPath() falls back to.
CatalogueGenerations LocalStorageService::catalogueFiles() const {
    return CatalogueGenerations(QDir(m_store->folder()).filePath(kProducts + QStringLiteral(".cache")));
}

// Gives a path in every case, even when no catalogue is cached, so the file it names need not
// exist.
QString LocalStorageService::offlineProductsPath() const {
    const CatalogueGenerations files = catalogueFiles();
    try {
        if (QString current = files.current(); !current.isEmpty()) {
            return current;
        }
    } catch (const CatalogueCacheError&) {
        // offlineCatalogue() reports the damaged pointer; nothing is stored under the single name.
    }
    return QDir(m_store->folder()).filePath(kProducts + QStringLiteral(".cache"));
}

// Opens the current cache file, or first makes one from an older JSON catalogue. With neither, the
// result is an empty source and not a null pointer. It is not const because the conversion writes
// files and removes a key.
std::shared_ptr<const sale::ProductSource> LocalStorageService::offlineCatalogue(CatalogueCheck check) {
    const CatalogueGenerations files = catalogueFiles();
    QString path = files.current();
    if (path.isEmpty()) {
        const auto raw = m_store->readRaw(kProducts);
        if (!raw) {
            return std::make_shared<const sale::ProductVectorSource>(std::vector<std::shared_ptr<const Product>>());
        }
        // A catalogue stored as JSON by an earlier version: converted once, then read as a cache.
        std::vector<std::shared_ptr<const Product>> products;
        {
            // The parser reads straight from raw's bytes, so raw has to outlive the document. The
            // block ends the document's life before the cache is written, so both need not be in
            // memory during the write.
            const ArenaJson document(std::string_view(raw->constData(), size_t(raw->size())));
            if (!document.value().is_array()) {
                throw StoredValueError("The stored product list is not a JSON list.");
            }
            products = Product::fromListJsonShared(document.value().get_array());
        }
        qCInfo(lcStorage) << "catalogue: converting" << products.size() << "stored products into" << path;
        // The commit inside removes the JSON key as its last step. If writing fails before that,
        // the JSON is still there and the next call converts again. Afterwards the pointer names a
        // file, so it is asked for once more.
        setOfflineProducts(products);
        path = files.current();
    }
    return CatalogueCacheFile::open(path, check == CatalogueCheck::Whole ? CatalogueCacheFile::Check::Whole
                                                                         : CatalogueCacheFile::Check::AsUsed);
}

// Answers without building any product. The cache's stored count decides when there is one; with
// no current file or no readable count, the older JSON text is looked at instead.
bool LocalStorageService::hasOfflineProducts() const {
    QString path;
    try {
        path = catalogueFiles().current();
    } catch (const CatalogueCacheError&) {
        return false; // as for a file whose header is damaged
    }
    if (const auto count = path.isEmpty() ? std::nullopt : CatalogueCacheFile::storedCount(path)) {
        return *count > 0;
    }
    // Not converted yet: a stored JSON list that is not empty.
    const auto raw = m_store->readRaw(kProducts);
    if (!raw) {
        return false;
    }
    const QByteArray text = raw->trimmed();
    // Tells an empty list from a filled one without parsing: "[ ]" leaves "]" after the bracket
    // and gives false, while "[{...}]" leaves "{" and gives true. Text that is not a list gives
    // false as well.
    return text.startsWith('[') && !text.mid(1).trimmed().startsWith(']');
}

// Loads the catalogue with the Whole check and drops it, keeping only the error text. Like any
// call of offlineCatalogue(), it converts an older JSON catalogue on the way.
std::optional<QString> LocalStorageService::offlineCatalogueProblem() {
    try {
        offlineCatalogue();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

// A path without a file counts as no problem, since no catalogue is a normal state.
std::optional<QString> LocalStorageService::checkCatalogueRecords(const QString& path) {
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    try {
        CatalogueCacheFile::open(path)->verify();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<const Product>> LocalStorageService::offlineProducts() {
    const auto catalogue = offlineCatalogue();
    // offlineCatalogue() gives a cache file, or an in-memory source that is always empty, so a
    // failed cast means there are no products.
    if (const auto* cache = dynamic_cast<const CatalogueCacheFile*>(catalogue.get())) {
        return cache->readAll();
    }
    return {}; // nothing cached
}

// Replaces the whole catalogue and does not add to it. If an append throws, the commit is not
// reached and the old catalogue stays current.
void LocalStorageService::setOfflineProducts(const std::vector<std::shared_ptr<const Product>>& products) {
    const auto writer = beginOfflineProducts();
    writer->append(products);
    commitOfflineProducts(*writer);
}

void LocalStorageService::setOfflineProducts(const std::vector<Product>& products) {
    const auto writer = beginOfflineProducts();
    for (const Product& product : products) {
        writer->append(product);
    }
    commitOfflineProducts(*writer);
}

// The folder is made first, as the catalogue can be written before any setting has been. The
// writer gets a new generation's name, so the current file stays readable meanwhile.
std::unique_ptr<CatalogueCacheWriter> LocalStorageService::beginOfflineProducts() {
    privatefiles::makeFolder(m_store->folder());
    return std::make_unique<CatalogueCacheWriter>(catalogueFiles().next());
}

// Moves from the old catalogue to the new one in steps that can stop anywhere without losing both:
// finish the file, move the pointer, clear old generations, drop the older JSON.
void LocalStorageService::commitOfflineProducts(CatalogueCacheWriter& writer) {
    const CatalogueGenerations files = catalogueFiles();
    // The new generation is on the disk under its own name before the pointer names it: a crash
    // between the two leaves the old catalogue current and this one an orphan, removed later.
    writer.commit();
    try {
        files.makeCurrent(writer.path());
    } catch (const CatalogueCacheError&) {
        // The pointer could not be moved, so no one will read the new file; it is deleted and the
        // old catalogue stays current.
        QFile::remove(writer.path());
        throw;
    }
    // The generation the counter still holds is refused on Windows: it goes at the next commit or start.
    files.removeStale();
    // The cache now holds the catalogue: an earlier version's JSON of it must not come back.
    m_store->remove(kProducts);
}

// A missing key is an empty list, but a value of another shape throws, so callers can tell "never
// synced" from "unreadable".
std::vector<Ledger> LocalStorageService::readLedgers(const QString& key) const {
    const auto value = m_store->read(key);
    if (!value) {
        return {};
    }
    if (!value->is_array()) {
        throw StoredValueError("The stored " + key.toStdString() + " value is not a JSON list.");
    }
    return Ledger::fromListJson(value->get_array());
}

StoreWrite LocalStorageService::writeLedgers(const QString& key, const std::vector<Ledger>& ledgers) {
    return m_store->write(key, Ledger::toListJson(ledgers));
}

std::vector<Ledger> LocalStorageService::offlineShops() const { return readLedgers(kShops); }
StoreWrite LocalStorageService::setOfflineShops(const std::vector<Ledger>& shops) {
    return writeLedgers(kShops, shops);
}
std::vector<Ledger> LocalStorageService::offlinePaymentMethods() const { return readLedgers(kPaymentMethods); }
StoreWrite LocalStorageService::setOfflinePaymentMethods(const std::vector<Ledger>& methods) {
    return writeLedgers(kPaymentMethods, methods);
}
// A missing id and an id of 0 or below do not count. Methods with ids none, 0 and 7 give true
// because of the 7; none and 0 alone give false, as does an empty list.
bool LocalStorageService::hasUsablePaymentMethods() const {
    const std::vector<Ledger> methods = offlinePaymentMethods();
    return std::any_of(methods.begin(), methods.end(),
                       [](const Ledger& method) { return method.id && *method.id > 0; });
}

// A value that is not a string counts as no path and does not throw, unlike the records above.
std::optional<QString> LocalStorageService::databasePath() const {
    const auto value = m_store->read(kDatabasePath);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Surrounding blanks are cut before storing, and a path of blanks alone removes the key, so
// databasePath() then gives none and not an empty path.
void LocalStorageService::setDatabasePath(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        clearDatabasePath();
        return;
    }
    m_store->write(kDatabasePath, bj::value(bj::string(trimmed.toStdString())));
}

void LocalStorageService::clearDatabasePath() { m_store->remove(kDatabasePath); }

// Flattens the stored object so that each entry is text or null: strings go in as they are, null
// becomes an empty QVariant, and other kinds are turned into JSON text.
std::optional<QVariantMap> LocalStorageService::getConnectedPrinter() const {
    const auto value = m_store->read(kPrinter);
    if (!value || !value->is_object()) {
        return std::nullopt;
    }
    QVariantMap printer;
    for (const auto& [key, v] : value->get_object()) {
        const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
        if (v.is_string()) {
            printer.insert(name, QString::fromStdString(std::string(v.get_string())));
        } else if (v.is_null()) {
            printer.insert(name, QVariant());
        } else {
            printer.insert(name, QString::fromStdString(writeJson(v)));
        }
    }
    return printer;
}

void LocalStorageService::savePrinter(const std::optional<QString>& name, const std::optional<QString>& address) {
    bj::object printer;
    // A Bluetooth printer may have no name: kept as null, found again by its address alone.
    printer["name"] = name ? bj::value(name->toStdString()) : bj::value(nullptr);
    printer["address"] = address ? bj::value(address->toStdString()) : bj::value(nullptr);
    // The write comes before the signal: a screen that reads the printer back in its slot already
    // gets the new one, though it may not be on disk yet.
    m_store->write(kPrinter, printer);
    Q_EMIT printerChanged();
}

// The signal goes out even when no printer was stored, so screens still holding one let go of it.
void LocalStorageService::removeConnectedPrinter() {
    if (m_store->hasData(kPrinter)) {
        m_store->remove(kPrinter);
    }
    Q_EMIT printerChanged();
}

// A token is given out only while a user is stored, whatever the mirror holds.
QString LocalStorageService::accessToken() const { return m_store->hasData(kCurrentUser) ? m_token : QString(); }

std::optional<QString> LocalStorageService::serverUrl() const {
    const auto value = m_store->read(kServerUrl);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void LocalStorageService::setServerUrl(const QString& url) {
    m_store->write(kServerUrl, bj::value(bj::string(url.toStdString())));
}

// Only the token goes: hasUser() stays true while accessToken() turns empty.
void LocalStorageService::forgetAccessToken() {
    m_token.clear();
    // A failure there is logged as a warning; the mirror is already empty, so nothing in this run
    // sends the token again.
    spawn(m_vault->erase(), &lcStorage);
}

QCoro::Task<void> LocalStorageService::clearAllData() {
    std::vector<std::pair<QString, QByteArray>> kept;
    // Read before the erase, as raw JSON text so that the values return unchanged. A setting that
    // was not stored is skipped and not created.
    for (const QString& key : {kServerUrl, kWindowGeometry}) {
        if (auto text = m_store->readRaw(key)) {
            kept.emplace_back(key, std::move(*text));
        }
    }
    StoreWrite erased = m_store->erase();
    std::vector<StoreWrite> rewritten;
    for (auto& [key, text] : kept) {
        // Issued after the erase. The store writes in order, so the erase cannot take these files
        // away again.
        rewritten.push_back(m_store->writeRaw(key, std::move(text)));
    }
    catalogueFiles().removeAll();
    m_token.clear();
    // Both are started before either is waited for, so that a refused erase still takes the other.
    auto vaultErased = m_vault->erase();
    // Holds the first failure until every step has been waited for. If both the erase and the
    // vault fail, the caller gets the erase's error.
    std::exception_ptr failure;
    try {
        co_await erased;
    } catch (...) {
        failure = std::current_exception();
    }
    for (StoreWrite& write : rewritten) {
        try {
            co_await write;
        } catch (const std::exception& e) {
            // A kept setting that could not be written back is only logged; the sign-out itself
            // still counts as done.
            qCWarning(lcStorage).noquote()
                << QStringLiteral("A kept setting could not be written back: ") + QString::fromUtf8(e.what());
        }
    }
    try {
        co_await std::move(vaultErased);
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void LocalStorageService::flush() { m_store->flush(); }

} // namespace kalvory
