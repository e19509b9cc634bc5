// Which Bluetooth LE services, characteristics and devices a receipt goes to, checked without a radio.

#include "printing/BlePrinterProfile.h"

#include <QtTest>

using namespace kalvory;
using namespace Qt::StringLiterals;

namespace {

// Puts a 16-bit number into the Bluetooth base UUID: sig(0x18F0) is
// 000018f0-0000-1000-8000-00805f9b34fb.
QUuid sig(quint16 value) { return QUuid(value, 0x0000, 0x1000, 0x80, 0x00, 0x00, 0x80, 0x5f, 0x9b, 0x34, 0xfb); }

// Lies outside the Bluetooth base UUID, so sig() could not produce it.
const QUuid vendor(u"{6e400001-b5a3-f393-e0a9-e50e24dcca9e}"_s);

} // namespace

// Each test function feeds table rows to one ble:: function and compares the returned value, so
// rows can be added or reordered freely.
class TestBleProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Standard services (device name, attributes, device information, battery, firmware update)
    // are never written to; printer services go first.
    void serviceOrder_data() {
        QTest::addColumn<QList<QUuid>>("found");
        QTest::addColumn<QList<QUuid>>("tried");
        QTest::newRow("device name first, printer after")
            << QList<QUuid>{sig(0x1800), sig(0x1801), sig(0x180A), sig(0x18F0)} << QList<QUuid>{sig(0x18F0)};
        // 0xFF00 is found last and must be tried first. The vendor service stays as a fallback,
        // and 0xFE59 is dropped.
        QTest::newRow("printer service before other vendor services")
            << QList<QUuid>{vendor, sig(0xFE59), sig(0xFF00)} << QList<QUuid>{sig(0xFF00), vendor};
        // With nothing left to try the list is empty; it does not fall back to a standard service.
        QTest::newRow("only standard services") << QList<QUuid>{sig(0x1800), sig(0x180F)} << QList<QUuid>{};
    }
    void serviceOrder() {
        QFETCH(QList<QUuid>, found);
        QFETCH(QList<QUuid>, tried);
        QCOMPARE(ble::servicesToTry(found), tried);
    }

    void characteristicChoice_data() {
        using C = ble::CharacteristicInfo;
        QTest::addColumn<QList<C>>("characteristics");
        QTest::addColumn<int>("chosen"); // -1: none
        // The chosen value is an index into the list. 0x2AF1 at index 2 wins with just its second
        // flag set, over the vendor entry at index 1 with just its first flag set.
        QTest::newRow("known data characteristic over an earlier writable one")
            << QList<C>{{sig(0x2AF0), false, false}, {vendor, true, false}, {sig(0x2AF1), false, true}} << 2;
        QTest::newRow("first writable when none is known")
            << QList<C>{{sig(0x2A00), false, false}, {vendor, true, false}} << 1;
        QTest::newRow("nothing writable") << QList<C>{{sig(0x2A00), false, false}} << -1;
    }
    void characteristicChoice() {
        QFETCH(QList<ble::CharacteristicInfo>, characteristics);
        QFETCH(int, chosen);
        // An empty optional becomes -1, which cannot be mistaken for an index.
        QCOMPARE(ble::pickCharacteristic(characteristics).value_or(-1), chosen);
    }

    // Pieces of MTU - 3 bytes, in order, nothing lost.
    void pieces_data() {
        QTest::addColumn<int>("mtu");
        QTest::addColumn<int>("size");
        QTest::newRow("default MTU") << 23 << 20;
        QTest::newRow("negotiated 185") << 185 << 182;
        // Taking 3 from 0 would give a negative size, so 0 is treated like 23 and gives 20.
        QTest::newRow("unknown (0) taken as the minimum") << 0 << 20;
        // The size is capped: 1000 - 3 would be 997, but pieces stop at 514 bytes.
        QTest::newRow("above the ATT maximum") << 1000 << 514;
    }
    void pieces() {
        QFETCH(int, mtu);
        QFETCH(int, size);
        QByteArray receipt;
        for (int i = 0; i < 1000; ++i) {
            // The pattern repeats after 251 bytes, which is no multiple of the piece sizes 20, 182
            // and 514, so swapped pieces would change the joined bytes.
            receipt += char(i % 251);
        }
        const QList<QByteArray> pieces = ble::pieces(receipt, mtu);
        // The first piece must be full, which rules out needlessly small ones. At 514 the 1000
        // bytes split into 514 and 486.
        QCOMPARE(pieces.first().size(), qMin<qsizetype>(size, receipt.size()));
        QVERIFY(std::all_of(pieces.begin(), pieces.end(), [&](const QByteArray& p) { return p.size() <= size; }));
        QCOMPARE(pieces.join(), receipt);
    }

    void printerLikeDevices_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<QUuid>>("services");
        QTest::addColumn<bool>("imaging");
        QTest::addColumn<bool>("listed");
        // An advertised printer service is enough without a name; a name or the imaging flag is
        // likewise enough in the rows below.
        QTest::newRow("advertises a printer service, no name")
            << QString() << QList<QUuid>{sig(0x18F0)} << false << true;
        QTest::newRow("printer name") << u"MTP-II Printer"_s << QList<QUuid>{} << false << true;
        QTest::newRow("thermal receipt name") << u"Thermal58"_s << QList<QUuid>{} << false << true;
        QTest::newRow("imaging device class") << u"X1"_s << QList<QUuid>{} << true << true;
        // A battery service does not count as a printer service.
        QTest::newRow("phone") << u"Ravi's Galaxy"_s << QList<QUuid>{sig(0x180F)} << false << false;
        QTest::newRow("headset") << u"Buds Pro"_s << QList<QUuid>{} << false << false;
        QTest::newRow("unnamed, nothing advertised") << QString() << QList<QUuid>{} << false << false;
    }
    void printerLikeDevices() {
        QFETCH(QString, name);
        QFETCH(QList<QUuid>, services);
        QFETCH(bool, imaging);
        QFETCH(bool, listed);
        QCOMPARE(ble::looksLikePrinter(name, services, imaging), listed);
    }
};

// The functions under test need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestBleProfile)
#include "tst_bleprofile.moc"
