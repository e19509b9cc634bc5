#pragma once

#include "domain/records/Product.h"
#include "storage/CatalogueCache.h"
#include "storage/CatalogueGenerations.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

namespace kalvory::test {

// The catalogue a whole-app run stored at its last product sync, read from the catalogue cache file
// in its profile. Empty when there is none yet or it cannot be read (the caller's check then fails
// with its own message).
// The current catalogue cache file in a whole-app run's profile; empty when there is none.
inline QString syncedCataloguePath(const QString& profile) {
    QDirIterator it(profile, {QStringLiteral("OFFLINE_PRODUCTS.current"), QStringLiteral("OFFLINE_PRODUCTS.cache")},
                    QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    if (!it.hasNext()) {
        return {};
    }
    const QFileInfo found(it.next());
    try {
        return CatalogueGenerations(found.dir().filePath(QStringLiteral("OFFLINE_PRODUCTS.cache"))).current();
    } catch (const std::exception&) {
        return {};
    }
}

inline std::vector<std::shared_ptr<const Product>> syncedCatalogue(const QString& profile) {
    const QString path = syncedCataloguePath(profile);
    if (path.isEmpty()) {
        return {};
    }
    try {
        return CatalogueCacheFile::open(path)->readAll();
    } catch (const std::exception&) {
        return {};
    }
}

// A barcode of a synced product without batches: scanning it goes straight to the quantity dialog.
inline QString firstPlainBarcode(const QString& profile) {
    for (const auto& product : syncedCatalogue(profile)) {
        if (product && product->barcode && !product->barcode->empty() &&
            (!product->batches || product->batches->empty())) {
            return QString::fromStdString(*product->barcode);
        }
    }
    return {};
}

} // namespace kalvory::test
