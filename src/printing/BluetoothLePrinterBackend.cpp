#include "printing/BluetoothLePrinterBackend.h"

#include "printing/PrintingLog.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>

namespace kalvory {

namespace {

// One wait for "something happened" with a time limit. Signal handlers call wake(); wait()
// returns false when the limit passed first. Used where success and failure arrive as different
// signals, so neither has to wait out the other's timeout.
class Wakeup {
public:
    explicit Wakeup(std::chrono::milliseconds limit)
    {
        _timer.setSingleShot(true);
        _timer.setInterval(limit);
    }
    void wake()
    {
        _woken = true;
        _timer.start(0);
    }
    QCoro::Task<bool> wait()
    {
        if (!_woken) {
            _timer.start();
            co_await _timer;
        }
        const bool woken = _woken;
        _woken = false;
        co_return woken;
    }

private:
    QTimer _timer;
    bool _woken = false;
};

struct DeleteLater {
    void operator()(QObject* o) const
    {
        if (o)
            o->deleteLater();
    }
};

} // namespace

BluetoothLePrinterBackend::BluetoothLePrinterBackend(QObject* parent, std::chrono::milliseconds stepTimeout)
    : PrinterBackend(parent), _stepTimeout(stepTimeout)
{
}

QString BluetoothLePrinterBackend::label() const
{
    return QStringLiteral("Bluetooth LE");
}

QString BluetoothLePrinterBackend::addressOf(const QBluetoothDeviceInfo& info)
{
    return info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces) : info.address().toString();
}

PrinterList BluetoothLePrinterBackend::printers() const
{
    PrinterList out;
    for (const QBluetoothDeviceInfo& info : _devices) {
        const QString name = info.name().trimmed();
        out.append(Printer{name.isEmpty() ? std::nullopt : std::optional<QString>(info.name()), addressOf(info),
                           PrinterConnection::BluetoothLe});
    }
    return out;
}

QCoro::Task<> BluetoothLePrinterBackend::start()
{
    const QBluetoothLocalDevice local;
    if (!local.isValid())
        throw PrinterError("this PC has no Bluetooth adapter");
    if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff)
        throw PrinterError("the Bluetooth radio is switched off");

    if (!_agent) {
        _agent = new QBluetoothDeviceDiscoveryAgent(this);
        _agent->setLowEnergyDiscoveryTimeout(0); // scan until we are gone
        connect(_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                &BluetoothLePrinterBackend::_deviceSeen);
        connect(_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { _deviceSeen(info); });
        connect(_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                [this](QBluetoothDeviceDiscoveryAgent::Error) {
                    qCWarning(lcPrinting).noquote() << "Bluetooth LE scan:" << _agent->errorString();
                });
    }
    if (!_agent->isActive())
        _agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    if (_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        throw PrinterError("Bluetooth LE scan cannot start: " + _agent->errorString().toStdString());
    co_return;
}

void BluetoothLePrinterBackend::_deviceSeen(const QBluetoothDeviceInfo& info)
{
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
        return;
    const QString address = addressOf(info);
    const PrinterList before = printers();
    auto it = std::find_if(_devices.begin(), _devices.end(),
                           [&](const QBluetoothDeviceInfo& d) { return addressOf(d) == address; });
    if (it == _devices.end())
        _devices.append(info);
    else
        *it = info;
    if (printers() != before)
        Q_EMIT printersChanged();
}

QCoro::Task<> BluetoothLePrinterBackend::print(Printer printer, QByteArray bytes)
{
    const auto known = std::find_if(_devices.cbegin(), _devices.cend(),
                                    [&](const QBluetoothDeviceInfo& d) { return addressOf(d) == printer.address; });
    if (known == _devices.cend())
        throw PrinterError("Bluetooth printer " + printer.address.toStdString() + " has not been found nearby");
    const QBluetoothDeviceInfo device = *known;
    const std::string who = "Bluetooth printer " + printer.address.toStdString();

    std::unique_ptr<QLowEnergyController, DeleteLater> controller(QLowEnergyController::createCentral(device));
    Wakeup wakeup(_stepTimeout);
    const auto failed = [&] { return controller->error() != QLowEnergyController::NoError; };
    QObject context; // ends every connection below when this coroutine ends
    connect(controller.get(), &QLowEnergyController::connected, &context, [&] { wakeup.wake(); });
    connect(controller.get(), &QLowEnergyController::discoveryFinished, &context, [&] { wakeup.wake(); });
    connect(controller.get(), &QLowEnergyController::errorOccurred, &context, [&] { wakeup.wake(); });
    connect(controller.get(), &QLowEnergyController::disconnected, &context, [&] { wakeup.wake(); });

    controller->connectToDevice();
    if (!co_await wakeup.wait() || failed() || controller->state() != QLowEnergyController::ConnectedState)
        throw PrinterError(who + " cannot be connected: " + controller->errorString().toStdString());

    controller->discoverServices();
    if (!co_await wakeup.wait() || failed())
        throw PrinterError(who + ": its services cannot be read: " + controller->errorString().toStdString());

    std::unique_ptr<QLowEnergyService, DeleteLater> service;
    QLowEnergyCharacteristic target;
    for (const QBluetoothUuid& uuid : controller->services()) {
        std::unique_ptr<QLowEnergyService, DeleteLater> candidate(controller->createServiceObject(uuid));
        if (!candidate)
            continue;
        connect(candidate.get(), &QLowEnergyService::stateChanged, &context,
                [&wakeup](QLowEnergyService::ServiceState s) {
                    if (s == QLowEnergyService::RemoteServiceDiscovered)
                        wakeup.wake();
                });
        connect(candidate.get(), &QLowEnergyService::errorOccurred, &context, [&] { wakeup.wake(); });
        candidate->discoverDetails();
        if (!co_await wakeup.wait())
            throw PrinterError(who + ": its characteristics cannot be read in time");
        if (candidate->state() != QLowEnergyService::RemoteServiceDiscovered)
            continue;
        for (const QLowEnergyCharacteristic& c : candidate->characteristics()) {
            if (c.properties() & (QLowEnergyCharacteristic::Write | QLowEnergyCharacteristic::WriteNoResponse)) {
                target = c;
                break;
            }
        }
        if (target.isValid()) {
            service = std::move(candidate);
            break;
        }
    }
    if (!service)
        throw PrinterError(who + " offers nothing to write a receipt to");

    // Confirmed writes keep the pieces in order even on printers with small buffers; a device that
    // only takes unconfirmed writes gets them back to back.
    const bool confirmed = target.properties() & QLowEnergyCharacteristic::Write;
    connect(service.get(), &QLowEnergyService::characteristicWritten, &context, [&] { wakeup.wake(); });
    for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
        service->writeCharacteristic(target, bytes.mid(at, chunkSize),
                                     confirmed ? QLowEnergyService::WriteWithResponse
                                               : QLowEnergyService::WriteWithoutResponse);
        if (confirmed && (!co_await wakeup.wait() || service->error() != QLowEnergyService::NoError))
            throw PrinterError(who + ": writing the receipt failed at byte " + std::to_string(at));
        if (service->error() != QLowEnergyService::NoError)
            throw PrinterError(who + ": writing the receipt failed at byte " + std::to_string(at));
    }
    if (!confirmed) {
        // Unconfirmed writes are only queued by the stack; give them a moment to leave before the
        // link is dropped, or the end of the receipt (the cut) may be lost.
        co_await QCoro::sleepFor(std::chrono::milliseconds(200 + bytes.size() / chunkSize * 5));
    }
    controller->disconnectFromDevice();
    qCDebug(lcPrinting) << "Sent" << bytes.size() << "bytes to" << printer.address;
}

} // namespace kalvory
