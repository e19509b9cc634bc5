/*
 * Answers feature questions by looking for fixed texts in the `user_types` list of the stored
 * current user. Each public flag goes through has, which calls _types and so reads the store
 * again. With no user or no list, every flag is false.
 */
#include "storage/PermissionService.h"

#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"

#include <boost/json.hpp>

namespace kalvory {

PermissionService::PermissionService(LocalStorageService& storage, QObject* parent)
    : QObject(parent), m_storage(storage) {}

QStringList PermissionService::_types() const {
    QStringList types;
    const auto user = m_storage.store().read(LocalStorageService::kCurrentUser);
    if (!user || !user->is_object()) {
        return types;
    }
    const auto* list = user->get_object().if_contains("user_types");
    if (!list || !list->is_array()) {
        return types;
    }
    for (const auto& element : list->get_array()) {
        // Elements that are not strings are skipped, so one odd entry does not discard the rest.
        if (element.is_string()) {
            types << QString::fromUtf8(element.get_string().data(), qsizetype(element.get_string().size()));
        }
    }
    return types;
}

// Matches the whole text including case, so "batch" or "Batch " does not switch on "Batch".
bool PermissionService::has(const QString& userType) const { return _types().contains(userType, Qt::CaseSensitive); }

bool PermissionService::isOrderMode() const { return has(QStringLiteral("Offline Order")); }
bool PermissionService::useBatch() const { return has(QStringLiteral("Batch")); }
bool PermissionService::useNewBatchMethod() const { return has(QStringLiteral("Use New Batch")); }
bool PermissionService::useManualBatchPrice() const { return has(QStringLiteral("MANUAL BATCH PRICE")); }
bool PermissionService::useMarginFromMrp() const { return has(QStringLiteral("Use Margin From MRP")); }
bool PermissionService::useMarginFromPurchase() const { return has(QStringLiteral("Use Margin From PURCHASE")); }

} // namespace kalvory
