#pragma once

#include <QObject>
#include <QStringList>

namespace kalvory {

class LocalStorageService;

// Feature flags from the signed-in user's user types. Nothing is cached: every query reads the
// stored user again, so a permission sync changes the counter's next decision without a restart.
class PermissionService final : public QObject {
    Q_OBJECT
public:
    explicit PermissionService(LocalStorageService& storage, QObject* parent = nullptr);

    bool isOrderMode() const;
    bool useBatch() const;
    bool useNewBatchMethod() const;
    bool useManualBatchPrice() const;
    bool useMarginFromMrp() const;
    bool useMarginFromPurchase() const;

    // The stored user's "user_types" as texts; empty when there is no user or no list.
    QStringList _types() const;

private:
    bool has(const QString& userType) const;

    LocalStorageService& m_storage;
};

} // namespace kalvory
