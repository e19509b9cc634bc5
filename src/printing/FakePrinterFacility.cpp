#include "printing/FakePrinterFacility.h"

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

QCoro::Task<> FakePrinterFacility::print(Printer printer, QByteArray bytes)
{
    ++_printAttempts;
    if (_printError)
        throw PrinterError(_printError->toStdString());
    _jobs.append(Job{printer, std::move(bytes)});
    Q_EMIT printed(printer);
    co_return;
}

} // namespace kalvory
