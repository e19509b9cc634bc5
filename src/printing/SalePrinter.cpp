/*
 * Turns a sale or document into printer bytes and sends them to the connected printer, asking the
 * user for a printer when none is connected. Printing is asynchronous: a maker function builds the
 * bytes once the printer, and with it the paper, is known, and the facility then sends them. The
 * printing and choosing flags keep a second print or choice from starting while one is under way,
 * so each path that sets a flag must also release it. The coroutines can outlive this object, so
 * after a wait they check a QPointer before touching members. The saved printer and its failure
 * mark live in storage and decide whether the next start reconnects without asking.
 */
#include "printing/SalePrinter.h"

#include "domain/escpos/EscPosTypes.h"
#include "domain/receipt/PrintGenerator.h"
#include "domain/receipt/ReceiptFromSale.h"
#include "domain/records/Ledger.h"
#include "domain/records/OfflineSaleRecord.h"
#include "framework/Notifier.h"
#include "framework/Spawn.h"
#include "printing/PrinterDialogs.h"
#include "printing/PrinterFacility.h"
#include "printing/PrinterSettings.h"
#include "printing/PrintingLog.h"
#include "printing/ReceiptLineRenderer.h"
#include "printing/ReceiptQrCode.h"
#include "printing/ReceiptSettings.h"
#include "storage/LocalStorageService.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

#include <exception>
#include <vector>

namespace kalvory {

using namespace Qt::StringLiterals;

namespace {

const QString kUnavailableTitle = u"Printing failed"_s;
const QString kUnavailableMessage = u"Company details are unavailable."_s;
const QString kFailedTitle = u"Failed Printing"_s;

// What the cashier is told when a receipt did not come out: the reason in words and what to do.
struct FailureNotice {
    QString title;
    QString message;
};

// The first matching type decides the text, so a class derived from another one tested here has to
// be tested before its base. The last text covers any other exception and makes no claim about
// whether something was printed.
FailureNotice failureNotice(const Printer& printer, const std::exception& error) {
    // A printer without a name is shown by its address, so the message still tells which one is
    // meant.
    const QString name = printer.name.value_or(printer.address);
    if (dynamic_cast<const PrinterNoPaperError*>(&error)) {
        return {u"Printer out of paper"_s,
                u"The printer \"%1\" reports no paper, so nothing was sent. Load paper, then print again."_s.arg(name)};
    }
    if (dynamic_cast<const PrinterOfflineError*>(&error)) {
        return {u"Printer offline"_s, u"The printer \"%1\" is offline or paused, so nothing was sent. Switch it on or "
                                      u"resume its queue, then print again."_s.arg(name)};
    }
    if (dynamic_cast<const PrinterUnreachableError*>(&error)) {
        return {u"Printer not reachable"_s, u"The printer \"%1\" cannot be reached, so nothing was printed. Check that "
                                            u"it is switched on and connected, then print again."_s.arg(name)};
    }
    if (dynamic_cast<const PrinterStalledError*>(&error)) {
        return {u"Printing stopped"_s, u"The printer \"%1\" stopped taking the receipt, so it may have printed only "
                                       u"in part. Check its paper and cover, then print again."_s.arg(name)};
    }
    return {kFailedTitle, u"The receipt could not be sent to the printer \"%1\". Check the printer, then print "
                          u"again."_s.arg(name)};
}

} // namespace

SalePrinter::SalePrinter(PrinterFacility& facility, LocalStorageService& storage, PrinterDialogs& dialogs,
                         Notifier& notifier, QObject* parent)
    : QObject(parent), m_facility(facility), m_storage(storage), m_dialogs(dialogs), m_notifier(notifier),
      m_renderer(receiptLineRenderer()), m_qrPainter(receiptQrPainter()) {
    // Storage announces a change of the saved printer made anywhere, which keeps this object in
    // step with other screens. The facility's list signal is connected later, on the first call of
    // getAvailablePrinters.
    connect(&m_storage, &LocalStorageService::printerChanged, this, &SalePrinter::_onSavedPrinterChanged);
}

void SalePrinter::_onPrintersChanged(const PrinterList& printers) {
    // getAvailablePrinters compares this counter before and after starting discovery. A count,
    // unlike a look at the list, also notices a list that arrived empty.
    ++m_listEvents;
    m_availablePrinters = printers;
    Q_EMIT availablePrintersChanged();
}

void SalePrinter::_onSavedPrinterChanged() {
    const auto saved = m_storage.getConnectedPrinter();
    const QVariant address = saved ? saved->value(u"address"_s) : QVariant();
    if (!address.isValid() || address.isNull()) {
        _disconnect(); // forgotten in the settings
        return;
    }
    const QString wanted = address.toString();
    // Already on the saved printer: returning here spares listeners a change signal that changes
    // nothing.
    if (m_connectedPrinter && m_connectedPrinter->address == wanted) {
        return;
    }
    // Chosen on the other screen: follow it when this screen knows that printer, else ask next time.
    for (const auto& printer : std::as_const(m_availablePrinters)) {
        if (printer.address == wanted) {
            _connect(printer);
            return;
        }
    }
    _disconnect();
}

// Records the choice and tells listeners; nothing is sent to the printer here, so an unreachable
// one is noticed at the next print.
void SalePrinter::_connect(const Printer& printer) {
    m_connectedPrinter = printer;
    m_isPrinterConnected = true;
    Q_EMIT connectedPrinterChanged();
}

// The saved printer in storage is left alone: this clears the choice for this object only.
void SalePrinter::_disconnect() {
    if (!m_isPrinterConnected && !m_connectedPrinter) {
        return;
    }
    m_connectedPrinter.reset();
    m_isPrinterConnected = false;
    Q_EMIT connectedPrinterChanged();
}

void SalePrinter::_setPrinting(bool printing) {
    if (m_printing == printing) {
        return;
    }
    m_printing = printing;
    Q_EMIT printingChanged();
}

QCoro::Task<> SalePrinter::getAvailablePrinters() {
    // Listeners see an empty list while discovery starts, so rows from an earlier search are not
    // offered as current.
    m_availablePrinters.clear();
    Q_EMIT availablePrintersChanged();
    // One subscription for the object's life: every later list keeps replacing availablePrinters.
    if (!m_subscribed) {
        connect(&m_facility, &PrinterFacility::printersChanged, this, &SalePrinter::_onPrintersChanged);
        m_subscribed = true;
    }
    // Taken before discovery starts, because the first list may arrive while startDiscovery is
    // still running. If the count was 3 and is 4 afterwards, the list is already here; waiting for
    // another signal could then wait for one that does not come.
    const int eventsBefore = m_listEvents;
    QPointer<SalePrinter> self = this;
    PrinterFacility* facility = &m_facility;
    auto started = facility->startDiscovery();
    co_await std::move(started);
    if (!self || m_listEvents != eventsBefore) {
        co_return;
    }
    // The facility promises a first list as discovery starts; wait for it when it was not sent yet.
    auto firstList = qCoro(facility, &PrinterFacility::printersChanged);
    co_await std::move(firstList);
}

QCoro::Task<> SalePrinter::restoreConnectedPrinter() {
    const auto saved = m_storage.getConnectedPrinter();
    if (!saved) {
        co_return;
    }
    const QVariant address = saved->value(u"address"_s);
    if (!address.isValid() || address.isNull()) {
        co_return;
    }
    const QString wanted = address.toString();
    // The mark is written by _printBytes when the saved printer fails, and cleared by a later
    // successful print or by choosing a printer again.
    if (PrinterSettings(m_storage).failedPrinter() == wanted) {
        // Its last print failed: the first receipt asks instead of failing on it once more.
        qCDebug(lcPrinting).noquote() << u"Not restoring "_s + wanted + u": its last print failed"_s;
        co_return;
    }

    QPointer<SalePrinter> self = this;
    auto discovery = getAvailablePrinters();
    co_await std::move(discovery);
    if (!self) {
        co_return;
    }
    // Reads the member list afresh on each call, so it must run only after self has been checked.
    // _onPrintersChanged was connected before the waits below, so the member already holds the new
    // list when the loop looks again.
    const auto listed = [&]() -> std::optional<Printer> {
        for (const auto& printer : std::as_const(m_availablePrinters)) {
            if (printer.address == wanted) {
                return printer;
            }
        }
        return std::nullopt;
    };
    std::optional<Printer> found = listed();
    if (!found && wanted.startsWith(u"tcp://"_s)) {
        found = m_facility.addPrinter(wanted); // a network printer needs no discovery
    }
    // A Bluetooth printer is heard only some moments into the scan: give it a few seconds.
    const auto deadline = std::chrono::steady_clock::now() + m_restoreWait;
    while (!found) {
        // Each wait gets only what is left of one fixed deadline, so frequent list updates cannot
        // stretch the total. With a limit of 5 s and a list after 2 s that lacks the printer, the
        // next wait lasts at most 3 s.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            co_return;
        }
        PrinterFacility* facility = &m_facility;
        auto nextList = qCoro(facility, &PrinterFacility::printersChanged, left);
        const auto list = co_await std::move(nextList);
        // An empty result means the time ran out without a new list. That ends the attempt
        // quietly, and the next print asks for a printer.
        if (!self || !list) {
            co_return;
        }
        if (m_isPrinterConnected) {
            co_return; // a printer was chosen meanwhile
        }
        found = listed();
    }
    if (!m_storage.getConnectedPrinter()) {
        co_return; // forgotten meanwhile
    }
    _connect(*found);
}

QCoro::Task<SalePrinter::Asked> SalePrinter::_askForPrinter(bool offerPreview) {
    QPointer<SalePrinter> self = this;
    auto discovery = getAvailablePrinters();
    co_await std::move(discovery);
    if (!self) {
        co_return Asked{};
    }

    // The rows are the list as it stands when the sheet opens; the answer indexes that copy, so a
    // list that changes while the sheet is open cannot shift the choice onto another printer.
    const PrinterList shown = m_availablePrinters;
    QList<PrinterChoice> rows;
    rows.reserve(shown.size());
    for (const auto& printer : shown) {
        rows.append(PrinterChoice{printer.name.value_or(QString()), printer.address});
    }
    auto sheet = m_dialogs.printerSheet(std::move(rows), offerPreview);
    const PrinterSheetAnswer answer = co_await std::move(sheet);
    if (!self) {
        co_return Asked{};
    }
    if (answer.preview) {
        co_return Asked{std::nullopt, true};
    }

    std::optional<Printer> printer;
    // A typed network address wins over a selected row. When addPrinter returns nothing for it,
    // the user gets a message and no printer is chosen.
    if (!answer.networkAddress.trimmed().isEmpty()) {
        printer = m_facility.addPrinter(answer.networkAddress);
        if (!printer) {
            m_notifier.error(u"Enter the network printer as host or host:port, for example 192.168.1.50:9100."_s,
                             u"Printer address not valid"_s);
            co_return Asked{};
        }
    } else if (answer.row && *answer.row >= 0 && *answer.row < shown.size()) {
        printer = shown.at(*answer.row);
    } else {
        co_return Asked{};
    }
    // Both kinds of choice end here: storage keeps the printer for the next start, and this object
    // uses it from now on.
    savePrinter(*printer);
    _connect(*printer);
    co_return Asked{printer, false};
}

// Returns nothing when a print or another choice is running, when the user picks no printer, or
// when this object is destroyed meanwhile. The sheet is opened without the preview offer, since
// there is no receipt to show.
QCoro::Task<std::optional<Printer>> SalePrinter::choosePrinter() {
    if (m_choosing || m_printing) {
        co_return std::nullopt;
    }
    m_choosing = true;
    QPointer<SalePrinter> self = this;
    std::optional<Printer> chosen;
    try {
        auto ask = _askForPrinter(false);
        chosen = (co_await std::move(ask)).printer;
    } catch (...) {
        // The flag has to be released on an exception too, or every later print and choice would
        // be turned away.
        if (self) {
            m_choosing = false;
        }
        throw;
    }
    if (self) {
        m_choosing = false;
    }
    co_return chosen;
}

QCoro::Task<PrintResult> SalePrinter::printSale(OfflineSaleRecord sale, PrintKind kind) {
    // The sale is copied into both the maker and the preview callback, because either may run long
    // after this call, once the user has answered the sheet.
    auto print = _print(_saleMaker(sale, kind), [this, sale, kind] { previewSale(sale, kind); });
    co_return co_await std::move(print);
}

QCoro::Task<PrintResult> SalePrinter::printDocument(QString title, DocumentBytes make) {
    auto print = _print(_documentMaker(make), [this, title, make] { previewDocument(title, make); });
    co_return co_await std::move(print);
}

SalePrinter::Maker SalePrinter::_saleMaker(OfflineSaleRecord sale, PrintKind kind) const {
    // The function keeps a plain pointer to this object, so it may be called only while the object
    // exists. _printBytes calls it before its first wait, and _print checks self before going on
    // after the sheet.
    return [this, sale = std::move(sale), kind](const Company& company, const QString& address) {
        return _receiptBytes(company, sale, kind, address);
    };
}

SalePrinter::Maker SalePrinter::_documentMaker(DocumentBytes make) const {
    return [this, make = std::move(make)](const Company& company, const QString& address) {
        // The paper is looked up when the bytes are made, not when the maker is: at that earlier
        // point the printer may not have been chosen.
        return make(company, PrinterSettings(m_storage).paperFor(address), m_renderer);
    };
}

QCoro::Task<PrintResult> SalePrinter::_print(Maker make, std::function<void()> preview) {
    if (m_printing || m_choosing) {
        // A second press while the first print runs would print (and open the drawer) twice.
        qCDebug(lcPrinting) << "Print ignored: a print is already under way";
        co_return PrintResult::Ignored;
    }
    // Set before the first wait, so a second call that arrives during the sheet or the sending is
    // ignored.
    _setPrinting(true);
    QPointer<SalePrinter> self = this;
    // With a connected printer the caller waits for the outcome and gets Sent or Failed. Without
    // one it gets Previewed, NotChosen or Started, and Started says nothing yet about success.
    if (m_isPrinterConnected && m_connectedPrinter) {
        auto print = _printBytes(*m_connectedPrinter, std::move(make));
        const bool sent = co_await std::move(print);
        if (self) {
            _setPrinting(false);
        }
        co_return sent ? PrintResult::Sent : PrintResult::Failed;
    }

    Asked asked;
    try {
        auto ask = _askForPrinter(true);
        asked = co_await std::move(ask);
    } catch (...) {
        if (self) {
            _setPrinting(false);
        }
        throw;
    }
    // The object is gone, and the flag with it, so there is nothing to release and no member may
    // be touched.
    if (!self) {
        co_return PrintResult::NotChosen;
    }
    if (asked.preview) {
        preview();
        _setPrinting(false);
        co_return PrintResult::Previewed;
    }
    const std::optional<Printer> printer = asked.printer;
    if (!printer) {
        _setPrinting(false);
        co_return PrintResult::NotChosen;
    }
    // The receipt comes out after the sheet has closed; the caller goes on without waiting for it.
    spawn(_printThenRelease(*printer, std::move(make)), &lcPrinting);
    co_return PrintResult::Started;
}

QCoro::Task<> SalePrinter::_printThenRelease(Printer printer, Maker make) {
    QPointer<SalePrinter> self = this;
    auto print = _printBytes(std::move(printer), std::move(make));
    co_await std::move(print);
    if (self) {
        _setPrinting(false);
    }
}

// Prints to the given printer without looking at or setting the printing flag, so a caller that
// needs protection from a double print must provide it.
QCoro::Task<> SalePrinter::printBill(Printer printer, OfflineSaleRecord sale, PrintKind kind) {
    auto print = _printBytes(std::move(printer), _saleMaker(std::move(sale), kind));
    co_await std::move(print);
}

// Makes and sends the bytes, and reports failures to the user itself instead of throwing standard
// exceptions at the caller. printBillFinished is emitted once on each path, except when this
// object is destroyed during the sending.
QCoro::Task<bool> SalePrinter::_printBytes(Printer printer, Maker make) {
    std::optional<Company> company;
    try {
        company = m_storage.offlineCompanyDetails();
    } catch (const std::exception& error) {
        qCWarning(lcPrinting).noquote() << u"printBill: stored company details unreadable: "_s +
                                               QString::fromStdString(error.what());
    }
    if (!company) {
        m_notifier.alert(kUnavailableMessage, kUnavailableTitle);
        Q_EMIT printBillFinished(false);
        co_return false;
    }

    std::vector<std::uint8_t> bytes;
    try {
        // Runs before the wait below, so the maker's pointer to this object is still good. An
        // exception here means nothing was sent, so the printer gets no failure mark.
        bytes = make(*company, printer.address);
    } catch (const std::exception& error) {
        qCDebug(lcPrinting).noquote() << u"printBill "_s + QString::fromStdString(error.what());
        m_notifier.alert(u"The receipt for this sale could not be made, so nothing was printed."_s, kFailedTitle);
        Q_EMIT printBillFinished(false);
        co_return false;
    }

    QPointer<SalePrinter> self = this;
    std::optional<FailureNotice> failure;
    try {
        auto sending = m_facility.print(printer, toByteArray(bytes));
        co_await std::move(sending);
    } catch (const std::exception& error) {
        qCDebug(lcPrinting).noquote() << u"printBill "_s + (*error.what() ? QString::fromStdString(error.what())
                                                                          : u"unknown error"_s);
        // The notice is built here because the exception ends with this block. It is shown further
        // down, after the check that this object, and so its notifier, can still be used.
        failure = failureNotice(printer, error);
    }
    if (!self) {
        co_return !failure;
    }
    // Read after the sending, since the saved printer may have changed meanwhile. printBill can
    // also print to a printer that is not the saved one: if B fails while A is saved, neither the
    // mark nor A's entry changes.
    const auto saved = m_storage.getConnectedPrinter();
    const bool remembered = saved && saved->value(u"address"_s).toString() == printer.address;
    PrinterSettings settings(m_storage);
    if (failure) {
        // A printer that just failed is not trusted with the next receipt: the next print asks,
        // on this screen now and on every screen after a restart.
        if (m_connectedPrinter && m_connectedPrinter->address == printer.address) {
            // This drops the printer for the running session; the mark set below makes
            // restoreConnectedPrinter skip it after a restart. The saved address itself stays.
            _disconnect();
        }
        if (remembered) {
            settings.setFailedPrinter(printer.address);
        }
        m_notifier.alert(failure->message, failure->title);
        Q_EMIT printBillFinished(false);
        co_return false;
    }
    if (remembered && settings.failedPrinter() == printer.address) {
        settings.clearFailedPrinter(); // it works again
    }
    Q_EMIT printBillFinished(true);
    co_return true;
}

// Printing and previewing a sale share this method, so both follow the same paper, GST, UPI and
// reprint settings.
std::vector<std::uint8_t> SalePrinter::_receiptBytes(const Company& company, const OfflineSaleRecord& sale,
                                                     PrintKind kind, const QString& address) const {
    const PrinterSettings settings(m_storage);
    const ReceiptSettings receiptSettings(m_storage);
    ReceiptOptions options;
    options.paper = settings.paperFor(address);
    options.renderer = m_renderer;
    options.gst = receiptSettings.gst();
    options.upi = receiptSettings.upiFor(company);
    options.qr = m_qrPainter;
    ReceiptSale receipt = toReceiptSale(sale);
    // The credit party list is searched only when the GST details are switched on.
    if (options.gst.details) {
        receipt.buyerGstin = _buyerGstin(sale);
    }
    // The drawer opens for money taken: an invoice's first print, never an order's.
    options.openDrawer = kind == PrintKind::First && !sale.isOrder();
    if (kind == PrintKind::Reprint) {
        if (settings.reprintMarks()) {
            options.mark = PrintGenerator::reprintMark(receipt);
        }
    }
    return PrintGenerator::generate(company, receipt, options);
}

std::optional<std::string> SalePrinter::_buyerGstin(const OfflineSaleRecord& sale) const {
    if (!sale.credit_party_id) {
        return std::nullopt;
    }
    // The stored sale names its credit party; the party's GSTIN is in the synced list.
    try {
        // The list is searched from the front and the first party with the sale's id decides. No
        // match, or a list that cannot be read, leaves the GSTIN off and the receipt still prints.
        for (const Ledger& party : m_storage.offlineShops()) {
            if (party.id == sale.credit_party_id) {
                return party.gst;
            }
        }
    } catch (const std::exception& error) {
        qCWarning(lcPrinting).noquote() << u"printBill: stored credit parties unreadable: "_s +
                                               QString::fromStdString(error.what());
    }
    return std::nullopt;
}

// Tells the user itself when there is no company, so the preview methods just return false without
// a second message.
std::optional<Company> SalePrinter::_companyForPreview() {
    std::optional<Company> company;
    try {
        company = m_storage.offlineCompanyDetails();
    } catch (const std::exception& error) {
        qCWarning(lcPrinting).noquote() << u"preview: stored company details unreadable: "_s +
                                               QString::fromStdString(error.what());
    }
    if (!company) {
        m_notifier.error(kUnavailableMessage, kUnavailableTitle);
    }
    return company;
}

bool SalePrinter::previewSale(const OfflineSaleRecord& sale, PrintKind kind) {
    const std::optional<Company> company = _companyForPreview();
    if (!company) {
        return false;
    }
    // The bytes the connected printer (or, with none, a default 80 mm printer) would get.
    const QString address = m_connectedPrinter ? m_connectedPrinter->address : QString();
    const auto bytes = _receiptBytes(*company, sale, kind, address);
    // An order with number 12 and no invoice number is titled "Order 12"; once an invoice number
    // exists, that number is used with "Invoice". With neither number the title shows 0.
    const QString number = sale.invoice_number ? QString::fromStdString(*sale.invoice_number)
                                               : QString::number(sale.order_number.value_or(0));
    const QString title = (sale.isOrder() && !sale.invoice_number ? u"Order "_s : u"Invoice "_s) + number;
    m_dialogs.showReceiptPreview(title, toByteArray(bytes), PrinterSettings(m_storage).paperFor(address).lineDots);
    return true;
}

bool SalePrinter::previewDocument(const QString& title, const DocumentBytes& make) {
    const std::optional<Company> company = _companyForPreview();
    if (!company) {
        return false;
    }
    const QString address = m_connectedPrinter ? m_connectedPrinter->address : QString();
    // One paper value serves both the maker and the dialog, so the preview is as wide as the lines
    // the bytes were laid out for.
    const escpos::Paper paper = PrinterSettings(m_storage).paperFor(address);
    m_dialogs.showReceiptPreview(title, toByteArray(make(*company, paper, m_renderer)), paper.lineDots);
    return true;
}

void SalePrinter::savePrinter(const Printer& printer) {
    // Clears the mark whichever printer it named, so choosing the failed printer again lets the
    // next start restore it.
    PrinterSettings(m_storage).clearFailedPrinter(); // chosen again: trusted again
    m_storage.savePrinter(printer.name, printer.address);
}

} // namespace kalvory
