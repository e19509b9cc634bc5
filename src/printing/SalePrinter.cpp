#include "printing/SalePrinter.h"

#include "domain/escpos/EscPosTypes.h"
#include "domain/receipt/PrintGenerator.h"
#include "domain/receipt/ReceiptFromSale.h"
#include "domain/records/OfflineSaleRecord.h"
#include "framework/Notifier.h"
#include "framework/Spawn.h"
#include "printing/PrinterDialogs.h"
#include "printing/PrinterFacility.h"
#include "printing/PrinterSettings.h"
#include "printing/PrintingLog.h"
#include "printing/ReceiptLineRenderer.h"
#include "storage/LocalStorageService.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <vector>

namespace kalvory {

using namespace Qt::StringLiterals;

namespace {

const QString kUnavailableTitle = u"Printing failed"_s;
const QString kUnavailableMessage = u"Company details are unavailable."_s;
const QString kFailedTitle = u"Failed Printing"_s;
// The same words for orders: the cashier only needs to know the receipt did not come out.
const QString kFailedMessage = u"Failed to print invoice. Please try again."_s;
const QString kOfflineTitle = u"Printer offline"_s;

QString offlineMessage(const Printer& printer)
{
    return u"The printer \"%1\" is offline or paused, so nothing was sent. Switch it on or resume its queue, "
           u"then print again."_s.arg(printer.name.value_or(printer.address));
}

} // namespace

SalePrinter::SalePrinter(PrinterFacility& facility, LocalStorageService& storage, PrinterDialogs& dialogs,
                         Notifier& notifier, QObject* parent)
    : QObject(parent), _facility(facility), _storage(storage), _dialogs(dialogs), _notifier(notifier),
      _renderer(receiptLineRenderer())
{
    connect(&_storage, &LocalStorageService::printerChanged, this, &SalePrinter::_onSavedPrinterChanged);
}

void SalePrinter::_onPrintersChanged(const PrinterList& printers)
{
    ++_listEvents;
    _availablePrinters = printers;
    Q_EMIT availablePrintersChanged();
}

void SalePrinter::_onSavedPrinterChanged()
{
    const auto saved = _storage.getConnectedPrinter();
    const QVariant address = saved ? saved->value(u"address"_s) : QVariant();
    if (!address.isValid() || address.isNull()) {
        _disconnect(); // forgotten in the settings
        return;
    }
    const QString wanted = address.toString();
    if (_connectedPrinter && _connectedPrinter->address == wanted)
        return;
    // Chosen on the other screen: follow it when this screen knows that printer, else ask next time.
    for (const auto& printer : std::as_const(_availablePrinters)) {
        if (printer.address == wanted) {
            _connect(printer);
            return;
        }
    }
    _disconnect();
}

void SalePrinter::_connect(const Printer& printer)
{
    _connectedPrinter = printer;
    _isPrinterConnected = true;
    Q_EMIT connectedPrinterChanged();
}

void SalePrinter::_disconnect()
{
    if (!_isPrinterConnected && !_connectedPrinter)
        return;
    _connectedPrinter.reset();
    _isPrinterConnected = false;
    Q_EMIT connectedPrinterChanged();
}

void SalePrinter::_setPrinting(bool printing)
{
    if (_printing == printing)
        return;
    _printing = printing;
    Q_EMIT printingChanged();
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
    const auto listed = [&]() -> std::optional<Printer> {
        for (const auto& printer : std::as_const(_availablePrinters))
            if (printer.address == wanted)
                return printer;
        return std::nullopt;
    };
    std::optional<Printer> found = listed();
    if (!found && wanted.startsWith(u"tcp://"_s))
        found = _facility.addPrinter(wanted); // a network printer needs no discovery
    // A Bluetooth printer is heard only some moments into the scan: give it a few seconds.
    const auto deadline = std::chrono::steady_clock::now() + _restoreWait;
    while (!found) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            co_return;
        PrinterFacility* facility = &_facility;
        auto nextList = qCoro(facility, &PrinterFacility::printersChanged, left);
        const auto list = co_await std::move(nextList);
        if (!self || !list)
            co_return;
        if (_isPrinterConnected)
            co_return; // a printer was chosen meanwhile
        found = listed();
    }
    if (!_storage.getConnectedPrinter())
        co_return; // forgotten meanwhile
    _connect(*found);
}

QCoro::Task<SalePrinter::Asked> SalePrinter::_askForPrinter(bool offerPreview)
{
    QPointer<SalePrinter> self = this;
    auto discovery = getAvailablePrinters();
    co_await std::move(discovery);
    if (!self)
        co_return Asked{};

    // The rows are the list as it stands when the sheet opens; the answer indexes that copy, so a
    // list that changes while the sheet is open cannot shift the choice onto another printer.
    const PrinterList shown = _availablePrinters;
    QList<PrinterChoice> rows;
    rows.reserve(shown.size());
    for (const auto& printer : shown)
        rows.append(PrinterChoice{printer.name.value_or(QString()), printer.address});
    auto sheet = _dialogs.printerSheet(std::move(rows), offerPreview);
    const PrinterSheetAnswer answer = co_await std::move(sheet);
    if (!self)
        co_return Asked{};
    if (answer.preview)
        co_return Asked{std::nullopt, true};

    std::optional<Printer> printer;
    if (!answer.networkAddress.trimmed().isEmpty()) {
        printer = _facility.addPrinter(answer.networkAddress);
        if (!printer) {
            _notifier.error(u"Enter the network printer as host or host:port, for example 192.168.1.50:9100."_s,
                            u"Printer address not valid"_s);
            co_return Asked{};
        }
    } else if (answer.row && *answer.row >= 0 && *answer.row < shown.size()) {
        printer = shown.at(*answer.row);
    } else {
        co_return Asked{};
    }
    savePrinter(*printer);
    _connect(*printer);
    co_return Asked{printer, false};
}

QCoro::Task<std::optional<Printer>> SalePrinter::choosePrinter()
{
    if (_choosing || _printing)
        co_return std::nullopt;
    _choosing = true;
    QPointer<SalePrinter> self = this;
    std::optional<Printer> chosen;
    try {
        auto ask = _askForPrinter(false);
        chosen = (co_await std::move(ask)).printer;
    } catch (...) {
        if (self)
            _choosing = false;
        throw;
    }
    if (self)
        _choosing = false;
    co_return chosen;
}

QCoro::Task<> SalePrinter::printSale(OfflineSaleRecord sale, PrintKind kind)
{
    if (_printing || _choosing) {
        // A second press while the first print runs would print (and open the drawer) twice.
        qCDebug(lcPrinting) << "Print ignored: a print is already under way";
        co_return;
    }
    _setPrinting(true);
    QPointer<SalePrinter> self = this;
    if (_isPrinterConnected && _connectedPrinter) {
        auto print = printBill(*_connectedPrinter, std::move(sale), kind);
        co_await std::move(print);
        if (self)
            _setPrinting(false);
        co_return;
    }

    Asked asked;
    try {
        auto ask = _askForPrinter(true);
        asked = co_await std::move(ask);
    } catch (...) {
        if (self)
            _setPrinting(false);
        throw;
    }
    if (!self)
        co_return;
    if (asked.preview)
        previewSale(sale, kind);
    const std::optional<Printer> printer = asked.printer;
    if (!printer) {
        _setPrinting(false);
        co_return;
    }
    // The receipt comes out after the sheet has closed; the caller goes on without waiting for it.
    spawn(_printThenRelease(*printer, std::move(sale), kind), &lcPrinting);
}

QCoro::Task<> SalePrinter::_printThenRelease(Printer printer, OfflineSaleRecord sale, PrintKind kind)
{
    QPointer<SalePrinter> self = this;
    auto print = printBill(std::move(printer), std::move(sale), kind);
    co_await std::move(print);
    if (self)
        _setPrinting(false);
}

QCoro::Task<> SalePrinter::printBill(Printer printer, OfflineSaleRecord sale, PrintKind kind)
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
    bool offline = false;
    try {
        const auto bytes = _receiptBytes(*company, sale, kind, printer.address);
        auto sending = _facility.print(printer, toByteArray(bytes));
        co_await std::move(sending);
    } catch (const PrinterOfflineError& error) {
        offline = true;
        failure = QString::fromStdString(error.what());
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
        if (failure.isEmpty())
            failure = u"unknown error"_s;
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        qCDebug(lcPrinting).noquote() << u"printBill "_s + failure;
        // A printer that just failed is not trusted with the next receipt: the next print asks.
        if (_connectedPrinter && _connectedPrinter->address == printer.address)
            _disconnect();
        if (offline)
            _notifier.error(offlineMessage(printer), kOfflineTitle);
        else
            _notifier.error(kFailedMessage, kFailedTitle);
        Q_EMIT printBillFinished(false);
        co_return;
    }
    Q_EMIT printBillFinished(true);
}

std::vector<std::uint8_t> SalePrinter::_receiptBytes(const Company& company, const OfflineSaleRecord& sale,
                                                     PrintKind kind, const QString& address) const
{
    const PrinterSettings settings(_storage);
    ReceiptOptions options;
    options.paper = settings.paperFor(address);
    options.renderer = _renderer;
    const ReceiptSale receipt = toReceiptSale(sale);
    if (kind == PrintKind::Reprint) {
        options.openDrawer = false;
        if (settings.reprintMarks())
            options.mark = PrintGenerator::reprintMark(receipt);
    }
    return PrintGenerator::generate(company, receipt, options);
}

bool SalePrinter::previewSale(const OfflineSaleRecord& sale, PrintKind kind)
{
    std::optional<Company> company;
    try {
        company = _storage.offlineCompanyDetails();
    } catch (const std::exception& error) {
        qCWarning(lcPrinting).noquote() << u"preview: stored company details unreadable: "_s
                                               + QString::fromStdString(error.what());
    }
    if (!company) {
        _notifier.error(kUnavailableMessage, kUnavailableTitle);
        return false;
    }
    // The bytes the connected printer (or, with none, a default 80 mm printer) would get.
    const QString address = _connectedPrinter ? _connectedPrinter->address : QString();
    const auto bytes = _receiptBytes(*company, sale, kind, address);
    const QString number = sale.invoice_number ? QString::fromStdString(*sale.invoice_number)
                                               : QString::number(sale.order_number.value_or(0));
    const QString title = (sale.isOrder() && !sale.invoice_number ? u"Order "_s : u"Invoice "_s) + number;
    _dialogs.showReceiptPreview(title, toByteArray(bytes), PrinterSettings(_storage).paperFor(address).lineDots);
    return true;
}

void SalePrinter::savePrinter(const Printer& printer)
{
    _storage.savePrinter(printer.name, printer.address);
}

} // namespace kalvory
