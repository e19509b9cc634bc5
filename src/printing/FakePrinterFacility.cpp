#include "printing/FakePrinterFacility.h"

#include <qcoro/qcorosignal.h>

namespace kalvory {

void FakePrinterFacility::setPrinters(PrinterList printers)
{
    _printers = std::move(printers);
    Q_EMIT printersChanged(_printers);
}

void FakePrinterFacility::setDiscoveryError(std::optional<QString> message)
{
    _discoveryError = std::move(message);
}

void FakePrinterFacility::setPrintError(std::optional<QString> message)
{
    _printError = std::move(message);
}

QCoro::Task<> FakePrinterFacility::startDiscovery()
{
    ++_discoveries;
    if (_discoveryError)
        throw PrinterError(_discoveryError->toStdString());
    Q_EMIT printersChanged(_printers);
    co_return;
}

void FakePrinterFacility::setPrintOffline(std::optional<QString> message)
{
    _printOffline = std::move(message);
}

void FakePrinterFacility::release()
{
    _held = false;
    Q_EMIT released();
}

std::optional<Printer> FakePrinterFacility::addPrinter(const QString& address)
{
    if (!address.startsWith(QStringLiteral("tcp://")))
        return std::nullopt;
    const Printer printer{address.mid(6), address, PrinterConnection::Network};
    if (!_printers.contains(printer)) {
        _printers.append(printer);
        Q_EMIT printersChanged(_printers);
    }
    return printer;
}

QCoro::Task<> FakePrinterFacility::print(Printer printer, QByteArray bytes)
{
    ++_printAttempts;
    if (_held) {
        auto wait = qCoro(this, &FakePrinterFacility::released);
        co_await std::move(wait);
    }
    if (_printOffline)
        throw PrinterOfflineError(_printOffline->toStdString());
    if (_printError)
        throw PrinterError(_printError->toStdString());
    _jobs.append(Job{printer, std::move(bytes)});
    Q_EMIT printed(printer);
    co_return;
}

} // namespace kalvory
