/*
 * Finds Bluetooth LE receipt printers by a continuous scan and sends receipts to them. The scan
 * begun by start feeds _deviceSeen, which keeps the likely printers in m_devices; printers() and
 * print both read that list, so a device must have been seen before it can be printed to. Each
 * print makes its own connection and walks through fixed steps: connect, discover services, find a
 * writable characteristic, write the pieces, disconnect. Each step starts an asynchronous Qt call,
 * suspends until a signal wakes it, and then checks what really happened. A step that fails
 * throws, which ends the print.
 */
#include "printing/BluetoothLePrinterBackend.h"

#include "printing/BlePrinterProfile.h"
#include "printing/PrintingLog.h"
#include "printing/Wakeup.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <memory>

namespace kalvory {

namespace {

// For QObjects owned by a coroutine: it may end while one of their signals is still being
// delivered, so deletion waits for the event loop.
struct DeleteLater {
    void operator()(QObject* o) const {
        if (o) {
            o->deleteLater();
        }
    }
};

} // namespace

BluetoothLePrinterBackend::BluetoothLePrinterBackend(QObject* parent, std::chrono::milliseconds stepTimeout)
    : PrinterBackend(parent), m_stepTimeout(stepTimeout) {}

QString BluetoothLePrinterBackend::label() const { return QStringLiteral("Bluetooth LE"); }

// The key that ties everything together: _deviceSeen uses it to recognise a device seen before,
// and print to find the device behind a Printer.
QString BluetoothLePrinterBackend::addressOf(const QBluetoothDeviceInfo& info) {
    return info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces) : info.address().toString();
}

PrinterList BluetoothLePrinterBackend::printers() const {
    PrinterList out;
    for (const QBluetoothDeviceInfo& info : m_devices) {
        const QString name = info.name().trimmed();
        // A blank name is reported as none; any other name is passed on untrimmed.
        out.append(Printer{name.isEmpty() ? std::nullopt : std::optional<QString>(info.name()), addressOf(info),
                           PrinterConnection::BluetoothLe});
    }
    return out;
}

QCoro::Task<> BluetoothLePrinterBackend::start() {
    const QBluetoothLocalDevice local;
    if (!local.isValid()) {
        throw PrinterError("this PC has no Bluetooth adapter");
    }
    if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff) {
        throw PrinterError("the Bluetooth radio is switched off");
    }

    // Created once, so calling start again does not connect the handlers twice; a scan already
    // running is left alone.
    if (!m_agent) {
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        m_agent->setLowEnergyDiscoveryTimeout(0); // scan until we are gone
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                &BluetoothLePrinterBackend::_deviceSeen);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { _deviceSeen(info); });
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error) {
                    qCWarning(lcPrinting).noquote() << "Bluetooth LE scan:" << m_agent->errorString();
                });
    }
    if (!m_agent->isActive()) {
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    }
    // Catches a scan that fails as soon as it is started. Errors that come later reach only the
    // log, through errorOccurred.
    if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
        throw PrinterError("Bluetooth LE scan cannot start: " + m_agent->errorString().toStdString());
    }
    co_return;
}

void BluetoothLePrinterBackend::_deviceSeen(const QBluetoothDeviceInfo& info) {
    // A flag test, so devices that support both classic Bluetooth and LE pass too.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) {
        return;
    }
    QList<QUuid> advertised;
    for (const QBluetoothUuid& uuid : info.serviceUuids()) {
        advertised << uuid;
    }
    const bool imaging = info.majorDeviceClass() == QBluetoothDeviceInfo::ImagingDevice;
    // Returning here leaves m_devices untouched, so a printer already listed stays listed even if
    // a later update no longer looks like one.
    if (!ble::looksLikePrinter(info.name(), advertised, imaging)) {
        return; // phones, headsets and watches nearby are not offered as printers
    }
    const QString address = addressOf(info);
    // Taken before the update so that the signal goes out only when the visible list changes. A
    // new signal strength, say, refreshes the stored info without telling anyone.
    const PrinterList before = printers();
    auto it = std::find_if(m_devices.begin(), m_devices.end(),
                           [&](const QBluetoothDeviceInfo& d) { return addressOf(d) == address; });
    // Replacing in place keeps one entry per address and the order in which devices were first
    // seen.
    if (it == m_devices.end()) {
        m_devices.append(info);
    } else {
        *it = info;
    }
    if (printers() != before) {
        Q_EMIT printersChanged();
    }
}

QCoro::Task<> BluetoothLePrinterBackend::print(Printer printer, QByteArray bytes) {
    const auto known = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                    [&](const QBluetoothDeviceInfo& d) { return addressOf(d) == printer.address; });
    if (known == m_devices.cend()) {
        throw PrinterUnreachableError("Bluetooth printer " + printer.address.toStdString() +
                                      " has not been found nearby");
    }
    // Copied, because the scan can change m_devices while this coroutine is suspended, which would
    // leave the iterator dangling.
    const QBluetoothDeviceInfo device = *known;
    const std::string who = "Bluetooth printer " + printer.address.toStdString();

    std::unique_ptr<QLowEnergyController, DeleteLater> controller(QLowEnergyController::createCentral(device));
    // Shared by all the steps below. A wake does not say which signal caused it, so each wait is
    // followed by a check of error or state.
    Wakeup wakeup(m_stepTimeout);
    const auto failed = [&] { return controller->error() != QLowEnergyController::NoError; };
    // Declared after controller and wakeup, so it is destroyed first and no handler can run with a
    // reference to either once they are gone.
    QObject context; // ends every connection below when this coroutine ends
    connect(controller.get(), &QLowEnergyController::connected, &context, [&] { wakeup.wake(); });
    connect(controller.get(), &QLowEnergyController::discoveryFinished, &context, [&] { wakeup.wake(); });
    connect(controller.get(), &QLowEnergyController::errorOccurred, &context, [&] { wakeup.wake(); });
    connect(controller.get(), &QLowEnergyController::disconnected, &context, [&] { wakeup.wake(); });

    controller->connectToDevice();
    auto connected = wakeup.wait();
    // A disconnect also wakes the wait, possibly with no error set, hence the test of the state as
    // well. Failures up to here are PrinterUnreachableError; later ones are PrinterError, since
    // the device did answer.
    if (!co_await std::move(connected) || failed() || controller->state() != QLowEnergyController::ConnectedState) {
        throw PrinterUnreachableError(who + " cannot be connected: " + controller->errorString().toStdString());
    }

    controller->discoverServices();
    auto discovered = wakeup.wait();
    if (!co_await std::move(discovered) || failed()) {
        throw PrinterError(who + ": its services cannot be read: " + controller->errorString().toStdString());
    }

    std::unique_ptr<QLowEnergyService, DeleteLater> service;
    QLowEnergyCharacteristic target;
    // Printer services first; the device-name, device-information and firmware-update services
    // are never written to.
    QList<QUuid> found;
    // Copied into plain QUuid values, the type the ble helpers work on.
    for (const QBluetoothUuid& uuid : controller->services()) {
        found << uuid;
    }
    for (const QUuid& uuid : ble::servicesToTry(found)) {
        std::unique_ptr<QLowEnergyService, DeleteLater> candidate(
            controller->createServiceObject(QBluetoothUuid(uuid)));
        if (!candidate) {
            continue;
        }
        // Only the final state wakes the step; waking on the discovering state before it would
        // have the characteristics read too early.
        connect(candidate.get(), &QLowEnergyService::stateChanged, &context,
                [&wakeup](QLowEnergyService::ServiceState s) {
                    if (s == QLowEnergyService::RemoteServiceDiscovered) {
                        wakeup.wake();
                    }
                });
        connect(candidate.get(), &QLowEnergyService::errorOccurred, &context, [&] { wakeup.wake(); });
        candidate->discoverDetails();
        auto detailed = wakeup.wait();
        // A timeout here ends the whole print, while a service that merely reports an error fails
        // the state test below and the next one is tried.
        if (!co_await std::move(detailed)) {
            throw PrinterError(who + ": its characteristics cannot be read in time");
        }
        if (candidate->state() != QLowEnergyService::RemoteServiceDiscovered) {
            continue;
        }
        const QList<QLowEnergyCharacteristic> characteristics = candidate->characteristics();
        QList<ble::CharacteristicInfo> infos;
        // infos keeps the order of characteristics, so the index that pickCharacteristic returns
        // is valid for both lists.
        for (const QLowEnergyCharacteristic& c : characteristics) {
            infos << ble::CharacteristicInfo{c.uuid(), bool(c.properties() & QLowEnergyCharacteristic::Write),
                                             bool(c.properties() & QLowEnergyCharacteristic::WriteNoResponse)};
        }
        if (const auto pick = ble::pickCharacteristic(infos)) {
            target = characteristics.at(*pick);
            // Moved out of the loop to keep the chosen service alive for the writes; a candidate
            // not chosen is released at the end of its round.
            service = std::move(candidate);
            break;
        }
    }
    if (!service) {
        throw PrinterError(who + " offers nothing to write a receipt to");
    }

    // Confirmed writes keep the pieces in order even on printers with small buffers; a device that
    // only takes unconfirmed writes gets them back to back.
    const bool confirmed = target.properties() & QLowEnergyCharacteristic::Write;
    connect(service.get(), &QLowEnergyService::characteristicWritten, &context, [&] { wakeup.wake(); });
    // The MTU is read only now, because it belongs to the established link. At an MTU of 23 a
    // 50-byte receipt goes out as 20, 20 and 10 bytes.
    const QList<QByteArray> pieces = ble::pieces(bytes, controller->mtu());
    qsizetype at = 0;
    // at advances only after a piece has passed its checks, so it is the offset of the piece that
    // failed: if the third of those pieces fails, the message says byte 40.
    for (const QByteArray& piece : pieces) {
        service->writeCharacteristic(
            target, piece, confirmed ? QLowEnergyService::WriteWithResponse : QLowEnergyService::WriteWithoutResponse);
        // The next confirmed piece is not handed over until this one is acknowledged, so at most
        // one is under way.
        if (confirmed) {
            auto answered = wakeup.wait();
            if (!co_await std::move(answered) || service->error() != QLowEnergyService::NoError) {
                throw PrinterError(who + ": writing the receipt failed at byte " + std::to_string(at));
            }
        }
        // For unconfirmed writes this is the only check in the loop, and it sees just the errors
        // already reported by this point.
        if (service->error() != QLowEnergyService::NoError) {
            throw PrinterError(who + ": writing the receipt failed at byte " + std::to_string(at));
        }
        at += piece.size();
    }
    // The pause grows with the receipt: 1000 bytes in pieces of 20 make 50 pieces, so 200 + 50 * 5
    // = 450 ms.
    if (!confirmed) {
        // Unconfirmed writes are only queued by the stack; give them a moment to leave before the
        // link is dropped, or the end of the receipt (the cut) may be lost.
        auto drained = QCoro::sleepFor(std::chrono::milliseconds(200 + pieces.size() * 5));
        co_await std::move(drained);
    }
    controller->disconnectFromDevice();
    qCDebug(lcPrinting) << "Sent" << bytes.size() << "bytes to" << printer.address;
}

} // namespace kalvory
