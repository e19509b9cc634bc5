#pragma once

#include "domain/sale/ScaleLabel.h"
#include "storage/KeyValueStore.h"

#include <QString>

#include <vector>

namespace kalvory {

class LocalStorageService;

// The weighing-scale label formats the counter reads, kept in the settings store as a list in the
// order the shop set them up.
class ScaleLabelSettings final {
public:
    static inline const QString kKey = QStringLiteral("SCALE_LABEL_FORMATS");

    explicit ScaleLabelSettings(LocalStorageService& storage) : m_storage(storage) {}

    // The stored formats; an entry that is not a usable format (edited by hand, written by a
    // later version) is left out, so that the counter never reads labels by a broken layout.
    [[nodiscard]] std::vector<sale::ScaleLabelFormat> formats() const;
    // Replaces the stored list. Throws std::invalid_argument, storing nothing, when the formats
    // cannot be used together (sale::scaleLabelFormatsProblem says why).
    StoreWrite setFormats(const std::vector<sale::ScaleLabelFormat>& formats);

private:
    LocalStorageService& m_storage;
};

} // namespace kalvory
