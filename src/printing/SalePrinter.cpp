#include "printing/SalePrinter.h"

#include "domain/escpos/EscPosTypes.h"
#include "domain/records/OfflineSaleRecord.h"
#include "domain/receipt/PrintGenerator.h"
#include "domain/receipt/ReceiptFromSale.h"
#include "framework/Dialogs.h"
#include "printing/PrintingLog.h"
#include "framework/Notifier.h"
#include "printing/PrinterFacility.h"
#include "storage/LocalStorageService.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <exception>

namespace kalvory {

using namespace Qt::StringLiterals;

namespace {

const QString kUnavailableTitle = u"Printing failed"_s;
const QString kUnavailableMessage = u"Company details are unavailable."_s;
const QString kFailedTitle = u"Failed Printing"_s;
// The same words for orders: the cashier only needs to know the receipt did not come out.
const QString kFailedMessage = u"Failed to print invoice. Please try again."_s;

} // namespace

SalePrinter::SalePrinter(PrinterFacility& facility, LocalStorageService& storage, Dialogs& dialogs,
                         Notifier& notifier, QObject* parent)
    : QObject(parent), _facility(facility), _storage(storage), _dialogs(dialogs), _notifier(notifier)
{
}

void SalePrinter::_onPrintersChanged(const PrinterList& printers)
{
    ++_listEvents;
    _availablePrinters = printers;
    Q_EMIT availablePrintersChanged();
}

void SalePrinter::_connect(const Printer& printer)
{
    _connectedPrinter = printer;
    _isPrinterConnected = true;
    Q_EMIT connectedPrinterChanged();
}

QCoro::Task<> SalePrinter::getAvailablePrinters()
{
    _availablePrinters.clear();
    Q_EMIT availablePrintersChanged();
    // One subscription for the object's life: every later list keeps replacing availablePrinters.
    if (!_subscribed) {
        connect(&_facility, &PrinterFacility::printersChanged, this, &SalePrinter::_onPrintersChanged);
        _subscribed = true;
    }
    const int eventsBefore = _listEvents;
    QPointer<SalePrinter> self = this;
    PrinterFacility* facility = &_facility;
    auto started = facility->startDiscovery();
    co_await std::move(started);
    if (!self || _listEvents != eventsBefore)
        co_return;
    // The facility promises a first list as discovery starts; wait for it when it was not sent yet.
    auto firstList = qCoro(facility, &PrinterFacility::printersChanged);
    co_await std::move(firstList);
}

QCoro::Task<> SalePrinter::restoreConnectedPrinter()
{
    const auto saved = _storage.getConnectedPrinter();
    if (!saved)
        co_return;
    const QVariant address = saved->value(u"address"_s);
    if (!address.isValid() || address.isNull())
        co_return;
    const QString wanted = address.toString();

    QPointer<SalePrinter> self = this;
    auto discovery = getAvailablePrinters();
    co_await std::move(discovery);
    if (!self)
        co_return;
    for (const auto& printer : std::as_const(_availablePrinters)) {
        if (printer.address == wanted) {
            _connect(printer);
            co_return;
        }
    }
}

QCoro::Task<> SalePrinter::printSale(OfflineSaleRecord sale)
{
    QPointer<SalePrinter> self = this;
    if (_isPrinterConnected && _connectedPrinter) {
        auto print = printBill(*_connectedPrinter, std::move(sale));
        co_await std::move(print);
        co_return;
    }

    auto discovery = getAvailablePrinters();
    co_await std::move(discovery);
    if (!self)
        co_return;

    // The rows are the list as it stands when the sheet opens; the answer indexes that copy, so a
    // list that changes while the sheet is open cannot shift the choice onto another printer.
    const PrinterList shown = _availablePrinters;
    QList<PrinterChoice> rows;
    rows.reserve(shown.size());
    for (const auto& printer : shown)
        rows.append(PrinterChoice{printer.name.value_or(QString()), printer.address});
    auto sheet = _dialogs.choosePrinter(std::move(rows));
    const std::optional<int> chosen = co_await std::move(sheet);
    if (!self || !chosen || *chosen < 0 || *chosen >= shown.size())
        co_return;

    const Printer printer = shown.at(*chosen);
    savePrinter(printer);
    _connect(printer);
    // The receipt comes out after the sheet has closed; the caller goes on without waiting for it.
    [[maybe_unused]] auto detached = printBill(printer, std::move(sale));
}

QCoro::Task<> SalePrinter::printBill(Printer printer, OfflineSaleRecord sale)
{
    std::optional<Company> company;
    try {
        company = _storage.offlineCompanyDetails();
    } catch (const std::exception& error) {
        qCWarning(lcPrinting).noquote() << u"printBill: stored company details unreadable: "_s
                                               + QString::fromStdString(error.what());
    }
    if (!company) {
        _notifier.error(kUnavailableMessage, kUnavailableTitle);
        Q_EMIT printBillFinished(false);
        co_return;
    }

    QPointer<SalePrinter> self = this;
    QString failure;
    try {
        const auto bytes = PrintGenerator::generate(*company, toReceiptSale(sale));
        auto sending = _facility.print(printer, toByteArray(bytes));
        co_await std::move(sending);
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
        if (failure.isEmpty())
            failure = u"unknown error"_s;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        qCDebug(lcPrinting).noquote() << u"printBill "_s + failure;
        _notifier.error(kFailedMessage, kFailedTitle);
        Q_EMIT printBillFinished(false);
        co_return;
    }
    Q_EMIT printBillFinished(true);
}

void SalePrinter::savePrinter(const Printer& printer)
{
    _storage.savePrinter(printer.name, printer.address);
}

} // namespace kalvory
