/*
 * Runs SystemPrinterFacility over backends scripted in memory, to check how it merges printer
 * lists, starts discovery and routes prints. A test gives each ScriptedBackend its list or start
 * error first; discovery then runs start(), and a list emitted there comes back out through the
 * facility's printersChanged, which a QSignalSpy records. runTask drives each coroutine to its end
 * and lets its exception reach the test. The last two tests cover the real Bluetooth backend
 * without a radio and the fake facility. No state is shared between tests.
 */
#include "printing/FakePrinterFacility.h"
#ifdef KALVORY_HAVE_BLUETOOTH
#include "printing/BluetoothLePrinterBackend.h"

#include <QBluetoothLocalDevice>
#endif
#include "printing/PrinterBackend.h"
#include "printing/SystemPrinterFacility.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "support/RunTask.h"

using namespace kalvory;
using kalvory::testing::runTask;
using namespace Qt::StringLiterals;

namespace {

// A backend whose list, start-up failure and prints the test controls.
class ScriptedBackend final : public PrinterBackend {
public:
    ScriptedBackend(PrinterConnection connection, QString label)
        : m_connection(connection), m_label(std::move(label)) {}

    // The list is stored before the signal goes out, so a slot that calls printers() sees the new
    // one. The signal is sent even for an equal list.
    void setPrinters(PrinterList printers) {
        m_printers = std::move(printers);
        Q_EMIT printersChanged();
    }
    // Printers that appear while start() runs, as a spooler's first reading does.
    PrinterList foundOnStart;
    // Unset means start() succeeds. It is checked before foundOnStart, so a backend given both
    // throws and lists nothing.
    std::optional<std::string> startError;
    // Payloads in call order. The Printer is not kept: tests tell the route by which backend's
    // list grew.
    QList<QByteArray> printed;

    PrinterConnection connection() const override { return m_connection; }
    QString label() const override { return m_label; }
    PrinterList printers() const override { return m_printers; }
    QCoro::Task<> start() override {
        if (startError) {
            throw PrinterError(*startError);
        }
        // An empty foundOnStart sends no signal and leaves a list set earlier in place.
        if (!foundOnStart.isEmpty()) {
            setPrinters(foundOnStart);
        }
        co_return;
    }
    QCoro::Task<> print(Printer, QByteArray bytes) override {
        printed.append(bytes);
        co_return;
    }

private:
    PrinterConnection m_connection;
    QString m_label;
    PrinterList m_printers;
};

// The name doubles as the address, so two calls with the same name give equal printers.
Printer usb(const QString& name) { return Printer{name, name, PrinterConnection::Usb}; }

Printer ble(std::optional<QString> name, const QString& address) {
    return Printer{std::move(name), address, PrinterConnection::BluetoothLe};
}

} // namespace

class TestPrinterFacility : public QObject {
    Q_OBJECT

private slots:
    // QSignalSpy keeps signal arguments as QVariant, so the list type is registered before any spy
    // is made.
    void initTestCase() { qRegisterMetaType<PrinterList>(); }

    void discoveryListsFirstThenWhatBackendsFind() {
        SystemPrinterFacility facility;
        auto* spooler = new ScriptedBackend(PrinterConnection::Usb, u"spooler"_s);
        spooler->foundOnStart = {usb(u"TM-T82"_s)};
        facility.addBackend(spooler);

        QSignalSpy lists(&facility, &PrinterFacility::printersChanged);
        runTask(facility.startDiscovery());

        // The list as it stood (empty) came first, then the spooler's reading, before completion.
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.at(0).at(0).value<PrinterList>(), PrinterList{});
        QCOMPARE(lists.at(1).at(0).value<PrinterList>(), PrinterList{usb(u"TM-T82"_s)});

        // A later discovery again opens with the complete current list.
        runTask(facility.startDiscovery());
        // One more signal, not two: the opening list counts, while a spooler reading equal to the
        // current list must add nothing.
        QCOMPARE(lists.size(), 3);
        QCOMPARE(lists.at(2).at(0).value<PrinterList>(), PrinterList{usb(u"TM-T82"_s)});
    }

    void listsAreMergedWithoutNamelessOrRepeatedPrinters() {
        SystemPrinterFacility facility;
        auto* spooler = new ScriptedBackend(PrinterConnection::Usb, u"spooler"_s);
        auto* bluetooth = new ScriptedBackend(PrinterConnection::BluetoothLe, u"Bluetooth LE"_s);
        facility.addBackend(spooler);
        facility.addBackend(bluetooth);
        QSignalSpy lists(&facility, &PrinterFacility::printersChanged);

        // Four entries reduce to one: the absent and the empty name are dropped, and the second
        // AA:BB repeats an address, so the first name, RPP02N, stays.
        bluetooth->setPrinters({ble(u"RPP02N"_s, u"AA:BB"_s), ble(std::nullopt, u"CC:DD"_s), ble(u""_s, u"EE:FF"_s),
                                ble(u"RPP02N (again)"_s, u"AA:BB"_s)});
        spooler->setPrinters({usb(u"Counter"_s)});

        // Counter comes first although the Bluetooth list was reported first, so merged order does
        // not follow the order of reports.
        const PrinterList expected{usb(u"Counter"_s), ble(u"RPP02N"_s, u"AA:BB"_s)};
        QCOMPARE(facility.printers(), expected);
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.last().at(0).value<PrinterList>(), expected);

        // No event when nothing visible changed.
        bluetooth->setPrinters(bluetooth->printers());
        // The backend did emit here, so the facility itself must have held the signal back.
        QCOMPARE(lists.size(), 2);
    }

    // A PC without Bluetooth, or with the radio off, must still print on its spooler printers.
    void bluetoothFailureDoesNotStopSpoolerDiscovery() {
        SystemPrinterFacility facility;
        auto* spooler = new ScriptedBackend(PrinterConnection::Usb, u"spooler"_s);
        spooler->foundOnStart = {usb(u"Counter"_s)};
        auto* bluetooth = new ScriptedBackend(PrinterConnection::BluetoothLe, u"Bluetooth LE"_s);
        bluetooth->startError = "the Bluetooth radio is switched off";
        facility.addBackend(bluetooth); // failing first: the spooler must still be started
        facility.addBackend(spooler);

        // Set before discovery, because an expected message that never arrives fails the test. The
        // pattern also requires the label to come before the reason.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Bluetooth LE.*the Bluetooth radio is switched off"_s));
        runTask(facility.startDiscovery());
        QCOMPARE(facility.printers(), PrinterList{usb(u"Counter"_s)});

        runTask(facility.print(usb(u"Counter"_s), "receipt"));
        QCOMPARE(spooler->printed, QList<QByteArray>{"receipt"});
    }

    void discoveryFailsOnlyWhenNothingCanBeDiscovered() {
        SystemPrinterFacility facility;
        auto* bluetooth = new ScriptedBackend(PrinterConnection::BluetoothLe, u"Bluetooth LE"_s);
        bluetooth->startError = "this PC has no Bluetooth adapter";
        facility.addBackend(bluetooth);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no Bluetooth adapter"_s));
        // With no other backend to fall back on, the failure is thrown to the caller as well as
        // logged.
        QVERIFY_THROWS_EXCEPTION(PrinterError, runTask(facility.startDiscovery()));
    }

    void printGoesToTheBackendOfItsConnection() {
        SystemPrinterFacility facility;
        auto* spooler = new ScriptedBackend(PrinterConnection::Usb, u"spooler"_s);
        auto* bluetooth = new ScriptedBackend(PrinterConnection::BluetoothLe, u"Bluetooth LE"_s);
        facility.addBackend(spooler);
        facility.addBackend(bluetooth);

        // No discovery has run and neither printer is listed, so routing must rest on the
        // printer's connection alone.
        runTask(facility.print(ble(u"RPP02N"_s, u"AA:BB"_s), "ble"));
        runTask(facility.print(usb(u"Counter"_s), "usb"));
        QCOMPARE(bluetooth->printed, QList<QByteArray>{"ble"});
        QCOMPARE(spooler->printed, QList<QByteArray>{"usb"});

        // A connection without a backend is an error; the job must not fall through to the
        // spooler.
        SystemPrinterFacility spoolerOnly;
        spoolerOnly.addBackend(new ScriptedBackend(PrinterConnection::Usb, u"spooler"_s));
        QVERIFY_THROWS_EXCEPTION(PrinterError, runTask(spoolerOnly.print(ble(u"RPP02N"_s, u"AA:BB"_s), "x")));
    }

    // The real backend on a PC without a usable radio: it must fail cleanly (so the facility can
    // carry on with the spooler), not hang or crash.
    void bluetoothBackendWithoutRadioFails() {
#ifdef KALVORY_HAVE_BLUETOOTH
        const QBluetoothLocalDevice local;
        // A present but powered-off adapter still runs the test. With a working radio start() need
        // not throw, so the test is skipped.
        if (local.isValid() && local.hostMode() != QBluetoothLocalDevice::HostPoweredOff) {
            QSKIP("This machine has a working Bluetooth radio");
        }
        BluetoothLePrinterBackend backend;
        QVERIFY_THROWS_EXCEPTION(PrinterError, runTask(backend.start()));
        QCOMPARE(backend.printers(), PrinterList{});
        QVERIFY_THROWS_EXCEPTION(PrinterError, runTask(backend.print(ble(u"RPP02N"_s, u"AA:BB"_s), "x")));
#else
        QSKIP("Built without QtBluetooth");
#endif
    }

    void fakeRecordsAndFailsOnRequest() {
        FakePrinterFacility fake;
        QSignalSpy lists(&fake, &PrinterFacility::printersChanged);
        fake.setPrinters({usb(u"Counter"_s)});
        runTask(fake.startDiscovery());
        // One signal from setPrinters() and one from startDiscovery(), even though the list is the
        // same.
        QCOMPARE(lists.size(), 2);
        QCOMPARE(fake.discoveryCount(), 1);

        runTask(fake.print(usb(u"Counter"_s), "one"));
        fake.setPrintError(u"paper out"_s);
        // Written as try/catch because the message is compared too; QFAIL is reached only if
        // print() returns normally.
        try {
            runTask(fake.print(usb(u"Counter"_s), "two"));
            QFAIL("print did not fail");
        } catch (const PrinterError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), u"paper out"_s);
        }
        // The failed print counts as an attempt but leaves no job: "one" and "two" give two
        // attempts and one job.
        QCOMPARE(fake.jobs().size(), 1);
        QCOMPARE(fake.jobs().at(0).bytes, QByteArray("one"));
        QCOMPARE(fake.printAttempts(), 2);

        fake.setDiscoveryError(u"radio off"_s);
        QVERIFY_THROWS_EXCEPTION(PrinterError, runTask(fake.startDiscovery()));
    }
};

// Runs with an event loop but no GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestPrinterFacility)
#include "tst_printerfacility.moc"
