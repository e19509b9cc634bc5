#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kalvory::ble {

// What a Bluetooth LE receipt printer looks like from the outside, kept free of the Bluetooth
// stack so that the choices can be checked without a radio.

// Standard services no receipt goes to: generic access (device name), generic attribute, device
// information, battery, and firmware-update services.
[[nodiscard]] bool isStandardService(const QUuid& service);
// Services receipt printers are known to take their data on.
[[nodiscard]] bool isPrinterService(const QUuid& service);

// The services worth looking into for a writable characteristic, in the order to try them: known
// printer services first, then any other non-standard service; standard ones are left out.
[[nodiscard]] QList<QUuid> servicesToTry(const QList<QUuid>& services);

struct CharacteristicInfo {
    QUuid uuid;
    bool write = false;           // takes writes with response
    bool writeNoResponse = false; // takes writes without response
};
// The characteristic of one service to write the receipt to: a known printer data characteristic
// if the service has one, else its first writable one; none when nothing there takes writes.
[[nodiscard]] std::optional<int> pickCharacteristic(const QList<CharacteristicInfo>& characteristics);

// Size of each write for the link's ATT MTU: MTU - 3 bytes of payload (20 on the default MTU of 23).
[[nodiscard]] int pieceSize(int mtu);
// The receipt cut into pieces of pieceSize(mtu), in order.
[[nodiscard]] QList<QByteArray> pieces(const QByteArray& bytes, int mtu);

// Whether a device seen in the scan belongs in the printer list: it advertises a printer service,
// or its name reads like a printer's. Phones, headsets and watches nearby stay out.
[[nodiscard]] bool looksLikePrinter(const QString& name, const QList<QUuid>& advertisedServices,
                                    bool imagingDeviceClass);

} // namespace kalvory::ble
