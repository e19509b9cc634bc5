#pragma once

#include <QWidget>

namespace kalvory {

class SettingsController;

// The receipt's own settings on the settings screen: the GST details of a registered shop
// ("GST details", "Composition dealer", the HSN) and the UPI details for the payment QR code.
// The GST boxes take effect as they change; the UPI details when saved.
class ReceiptSettingsSection final : public QWidget {
    Q_OBJECT
public:
    ReceiptSettingsSection(SettingsController& controller, int fontPx, QWidget* parent = nullptr);
};

} // namespace kalvory
