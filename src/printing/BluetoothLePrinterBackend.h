#pragma once

#include "printing/PrinterBackend.h"

#include <QBluetoothDeviceInfo>
#include <QList>

#include <chrono>

class QBluetoothDeviceDiscoveryAgent;

namespace kalvory {

// Bluetooth LE receipt printers. Discovery scans for LE devices for as long as the facility lives
// and lists those that look like printers (BlePrinterProfile). Printing connects to the device,
// looks for a writable characteristic in its printer services (never the standard device-name or
// firmware-update ones), writes the receipt to it in pieces of MTU - 3 bytes, in order, then
// disconnects.
class BluetoothLePrinterBackend final : public PrinterBackend {
    Q_OBJECT

public:
    explicit BluetoothLePrinterBackend(QObject* parent = nullptr,
                                       std::chrono::milliseconds stepTimeout = std::chrono::seconds(15));

    [[nodiscard]] PrinterConnection connection() const override { return PrinterConnection::BluetoothLe; }
    [[nodiscard]] QString label() const override;
    [[nodiscard]] PrinterList printers() const override;

    // Fails with PrinterError when the PC has no Bluetooth adapter or its radio is switched off.
    QCoro::Task<> start() override;
    // Fails with PrinterError when the device cannot be reached or has nothing to write to: a
    // receipt that never reached the printer is reported, not silently lost.
    QCoro::Task<> print(Printer printer, QByteArray bytes) override;

    // The address a device is known by: its Bluetooth address, or the system's device id where
    // addresses are hidden (macOS).
    [[nodiscard]] static QString addressOf(const QBluetoothDeviceInfo& info);

private:
    void _deviceSeen(const QBluetoothDeviceInfo& info);

    QBluetoothDeviceDiscoveryAgent* m_agent = nullptr;
    QList<QBluetoothDeviceInfo> m_devices;
    std::chrono::milliseconds m_stepTimeout;
};

} // namespace kalvory
