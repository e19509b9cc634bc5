#pragma once

#include <QObject>

namespace kalvory {

// Lets other screens ask the sale counter to re-read its cached master data without knowing the
// counter's controller: the counter connects to the signal while it exists.
class SaleCounterLink final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void requestOfflineDataRefresh() { Q_EMIT offlineDataRefreshRequested(); }

Q_SIGNALS:
    void offlineDataRefreshRequested();
};

} // namespace kalvory
