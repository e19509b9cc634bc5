/*
 * Decides, from identifiers and names alone, which Bluetooth LE devices, services and
 * characteristics suit a receipt, and how the receipt is cut up. The functions keep no state
 * between calls. They follow the course of a print job: `looksLikePrinter` filters the scan,
 * `servicesToTry` orders a device's services, `pickCharacteristic` chooses within one service, and
 * `pieces` splits the data for the link.
 */
#include "printing/BlePrinterProfile.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace kalvory::ble {

namespace {

// 0000xxxx-0000-1000-8000-00805f9b34fb, the base of the 16-bit assigned numbers.
QUuid shortUuid(quint16 value) { return QUuid(value, 0x0000, 0x1000, 0x80, 0x00, 0x00, 0x80, 0x5f, 0x9b, 0x34, 0xfb); }

// Gives the 16-bit number only when all the other bits match the Bluetooth base UUID.
// 000018f0-0000-1000-8000-00805f9b34fb gives 0x18F0; a vendor's own 128-bit UUID gives none and is
// looked up in the long lists instead.
std::optional<quint16> asShort(const QUuid& uuid) {
    if (uuid.data2 != 0x0000 || uuid.data3 != 0x1000 || uuid.data1 > 0xFFFF) {
        return std::nullopt;
    }
    const QUuid base = shortUuid(0);
    if (!std::equal(std::begin(uuid.data4), std::end(uuid.data4), std::begin(base.data4))) {
        return std::nullopt;
    }
    return static_cast<quint16>(uuid.data1);
}

// A service found neither here nor in the printer lists is still tried, after the known printer
// services.
const std::array<quint16, 6> kStandard{0x1800, 0x1801, 0x180A, 0x180F, 0xFE59, 0x1812};
// Data services of common thermal receipt printers.
const std::array<quint16, 5> kPrinterShort{0x18F0, 0xFF00, 0xFFE0, 0xAE30, 0xFEE7};
const QList<QUuid> kPrinterLong{QUuid(QStringLiteral("{e7810a71-73ae-499d-8c15-faa9aef0c3f2}")),
                                QUuid(QStringLiteral("{49535343-fe7d-4ae5-8fa9-9fafd205e455}"))};
// Their data characteristics.
const std::array<quint16, 4> kPrinterDataShort{0x2AF1, 0xFF02, 0xFFE1, 0xAE01};
const QList<QUuid> kPrinterDataLong{QUuid(QStringLiteral("{bef8d6c9-9c21-4c9e-b632-bd58c1009f9f}")),
                                    QUuid(QStringLiteral("{49535343-8841-43f4-a8d4-ecbe34729bb3}"))};

} // namespace

bool isStandardService(const QUuid& service) {
    const auto s = asShort(service);
    return s && std::find(kStandard.begin(), kStandard.end(), *s) != kStandard.end();
}

bool isPrinterService(const QUuid& service) {
    if (const auto s = asShort(service)) {
        return std::find(kPrinterShort.begin(), kPrinterShort.end(), *s) != kPrinterShort.end();
    }
    return kPrinterLong.contains(service);
}

// Order within each group is kept. For 0x1800, a vendor UUID and 0xFF00, the result is 0xFF00
// followed by the vendor UUID.
QList<QUuid> servicesToTry(const QList<QUuid>& services) {
    QList<QUuid> known;
    QList<QUuid> others;
    for (const QUuid& s : services) {
        if (isPrinterService(s)) {
            known << s;
        } else if (!isStandardService(s)) {
            others << s;
        }
    }
    return known + others;
}

// The result is an index into the given list, so a caller can use it on a parallel list. The
// service itself is not considered. With a notify-only entry, a writable unknown one and a
// writable 0xFF02, the answer is 2; without the last, it is 1.
std::optional<int> pickCharacteristic(const QList<CharacteristicInfo>& characteristics) {
    std::optional<int> firstWritable;
    for (int i = 0; i < characteristics.size(); ++i) {
        const CharacteristicInfo& c = characteristics.at(i);
        if (!c.write && !c.writeNoResponse) {
            continue;
        }
        const auto s = asShort(c.uuid);
        const bool known =
            s ? std::find(kPrinterDataShort.begin(), kPrinterDataShort.end(), *s) != kPrinterDataShort.end()
              : kPrinterDataLong.contains(c.uuid);
        if (known) {
            return i;
        }
        if (!firstWritable) {
            firstWritable = i;
        }
    }
    return firstWritable;
}

// The clamp also covers an MTU that is not known, which Qt reports as -1: that gives 20 bytes. 185
// gives 182, and anything above 517 gives 514.
int pieceSize(int mtu) {
    // 23 is the smallest MTU a link can have; 517 the largest.
    return std::clamp(mtu, 23, 517) - 3;
}

// At MTU 23, 45 bytes become pieces of 20, 20 and 5. Empty input gives no pieces. The size is at
// least 20, so the loop always advances.
QList<QByteArray> pieces(const QByteArray& bytes, int mtu) {
    const int size = pieceSize(mtu);
    QList<QByteArray> out;
    for (qsizetype at = 0; at < bytes.size(); at += size) {
        out << bytes.mid(at, size);
    }
    return out;
}

bool looksLikePrinter(const QString& name, const QList<QUuid>& advertisedServices, bool imagingDeviceClass) {
    if (imagingDeviceClass) {
        return true;
    }
    if (std::any_of(advertisedServices.begin(), advertisedServices.end(), isPrinterService)) {
        return true;
    }
    // Short abbreviations are tied to a word start, and some also to a digit, to keep out
    // unrelated names: "BT-58" matches, "BT Headset" does not. An empty name matches nothing, so
    // such a device needs one of the two tests above.
    static const QRegularExpression printerName(
        QStringLiteral(
            "print|\\bpos\\b|pos[-_ ]?\\d|thermal|receipt|\\btm[-_ ]|\\brpp|\\bmtp|\\bmpt|\\bpt-?\\d|\\bbt[-_ ]?\\d|"
            "\\bqs-?\\d|\\bmp-?\\d"),
        QRegularExpression::CaseInsensitiveOption);
    return printerName.match(name).hasMatch();
}

} // namespace kalvory::ble
