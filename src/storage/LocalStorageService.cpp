#include "storage/LocalStorageService.h"

#include "framework/Logging.h"
#include "storage/KeyValueStore.h"
#include "storage/TokenVault.h"

#include <QDir>
#include <QStandardPaths>

#include "domain/json/JsonText.h"

#include <boost/json.hpp>

namespace kalvory {

namespace bj = boost::json;

LocalStorageService::LocalStorageService(std::unique_ptr<KeyValueStore> store, std::unique_ptr<TokenVault> vault,
                                         QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_vault(std::move(vault)) {}

LocalStorageService::~LocalStorageService() {
    if (m_store)
        m_store->flush();
}

QString LocalStorageService::defaultFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("settings"));
}

QStringList LocalStorageService::open() {
    const auto report = m_store->load();
    m_token = m_store->hasData(kCurrentUser) ? m_vault->load() : QString();
    return report.quarantined;
}

bool LocalStorageService::hasUser() const {
    const auto value = m_store->read(kCurrentUser);
    return value && value->is_object();
}

std::optional<User> LocalStorageService::user() const {
    const auto value = m_store->read(kCurrentUser);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        throw StoredValueError("The stored user is not a JSON object.");
    User user = User::fromJson(value->get_object());
    user.token = m_token.toStdString();
    return user;
}

QCoro::Task<void> LocalStorageService::setUser(User user) {
    const QString token = QString::fromStdString(user.token.value_or(std::string()));
    m_store->remove(kCurrentUser);
    m_token.clear();
    co_await m_vault->save(token); // throws before anything is stored when the vault refuses
    m_token = token;
    updateUserKeepingToken(user);
}

void LocalStorageService::updateUserKeepingToken(const User& user) {
    boost::json::object object = user.toJson();
    object.erase("token"); // the token lives in protected storage only
    m_store->write(kCurrentUser, object);
}

std::optional<Company> LocalStorageService::offlineCompanyDetails() const {
    const auto value = m_store->read(kCompanyDetails);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        throw StoredValueError("The stored company details are not a JSON object.");
    return Company::fromJson(value->get_object());
}

void LocalStorageService::setOfflineCompanyDetails(const std::optional<Company>& company) {
    if (company)
        m_store->write(kCompanyDetails, company->toJson());
}

std::vector<std::shared_ptr<const Product>> LocalStorageService::offlineProducts() const {
    const auto raw = m_store->readRaw(kProducts);
    if (!raw)
        return {};
    // The catalogue can be hundreds of megabytes: parse into an arena that is dropped at once.
    const ArenaJson document(std::string_view(raw->constData(), size_t(raw->size())));
    if (!document.value().is_array())
        throw StoredValueError("The stored product list is not a JSON list.");
    return Product::fromListJsonShared(document.value().get_array());
}

// Written straight from the records: building the JSON tree of the whole catalogue first costs
// several times as much.
void LocalStorageService::setOfflineProducts(const std::vector<std::shared_ptr<const Product>>& products) {
    m_store->writeRaw(kProducts, QByteArray::fromStdString(Product::toListJsonText(products)));
}

void LocalStorageService::setOfflineProductsText(QByteArray listText) {
    m_store->writeRaw(kProducts, std::move(listText));
}

void LocalStorageService::setOfflineProducts(const std::vector<Product>& products) {
    m_store->writeRaw(kProducts, QByteArray::fromStdString(Product::toListJsonText(products)));
}

std::vector<Ledger> LocalStorageService::readLedgers(const QString& key) const {
    const auto value = m_store->read(key);
    if (!value)
        return {};
    if (!value->is_array())
        throw StoredValueError("The stored " + key.toStdString() + " value is not a JSON list.");
    return Ledger::fromListJson(value->get_array());
}

void LocalStorageService::writeLedgers(const QString& key, const std::vector<Ledger>& ledgers) {
    m_store->write(key, Ledger::toListJson(ledgers));
}

std::vector<Ledger> LocalStorageService::offlineShops() const { return readLedgers(kShops); }
void LocalStorageService::setOfflineShops(const std::vector<Ledger>& shops) { writeLedgers(kShops, shops); }
std::vector<Ledger> LocalStorageService::offlinePaymentMethods() const { return readLedgers(kPaymentMethods); }
void LocalStorageService::setOfflinePaymentMethods(const std::vector<Ledger>& methods) {
    writeLedgers(kPaymentMethods, methods);
}

std::optional<QString> LocalStorageService::databasePath() const {
    const auto value = m_store->read(kDatabasePath);
    if (!value || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void LocalStorageService::setDatabasePath(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        clearDatabasePath();
        return;
    }
    m_store->write(kDatabasePath, bj::value(bj::string(trimmed.toStdString())));
}

void LocalStorageService::clearDatabasePath() {
    m_store->remove(kDatabasePath);
}

std::optional<QVariantMap> LocalStorageService::getConnectedPrinter() const {
    const auto value = m_store->read(kPrinter);
    if (!value || !value->is_object())
        return std::nullopt;
    QVariantMap printer;
    for (const auto& [key, v] : value->get_object()) {
        const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
        if (v.is_string())
            printer.insert(name, QString::fromStdString(std::string(v.get_string())));
        else if (v.is_null())
            printer.insert(name, QVariant());
        else
            printer.insert(name, QString::fromStdString(writeJson(v)));
    }
    return printer;
}

void LocalStorageService::savePrinter(const std::optional<QString>& name, const std::optional<QString>& address) {
    bj::object printer;
    // A Bluetooth printer may have no name: kept as null, found again by its address alone.
    printer["name"] = name ? bj::value(name->toStdString()) : bj::value(nullptr);
    printer["address"] = address ? bj::value(address->toStdString()) : bj::value(nullptr);
    m_store->write(kPrinter, printer);
    Q_EMIT printerChanged();
}

void LocalStorageService::removeConnectedPrinter() {
    if (m_store->hasData(kPrinter))
        m_store->remove(kPrinter);
    Q_EMIT printerChanged();
}

QString LocalStorageService::accessToken() const {
    return m_store->hasData(kCurrentUser) ? m_token : QString();
}

void LocalStorageService::clearAllData() {
    m_store->erase();
    m_token.clear();
    // The protected token goes too; a failure there is logged by the vault and the mirror is already
    // empty, so nothing in this run can use it again.
    [](TokenVault* vault) -> QCoro::Task<void> { co_await vault->erase(); }(m_vault.get());
}

void LocalStorageService::flush() {
    m_store->flush();
}

} // namespace kalvory
