#include "storage/LocalStorageService.h"

#include "framework/Logging.h"
#include "storage/KeyValueStore.h"
#include "storage/TokenVault.h"

#include <QDir>
#include <QStandardPaths>

#include <boost/json.hpp>

namespace kalvory {

namespace json = boost::json;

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
    m_store->write(kDatabasePath, json::value(json::string(trimmed.toStdString())));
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
            printer.insert(name, QString::fromStdString(json::serialize(v)));
    }
    return printer;
}

void LocalStorageService::savePrinter(const QString& name, const std::optional<QString>& address) {
    json::object printer;
    printer["name"] = name.toStdString();
    printer["address"] = address ? json::value(address->toStdString()) : json::value(nullptr);
    m_store->write(kPrinter, printer);
}

void LocalStorageService::removeConnectedPrinter() {
    if (m_store->hasData(kPrinter))
        m_store->remove(kPrinter);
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
