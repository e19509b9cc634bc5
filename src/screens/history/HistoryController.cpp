#include "screens/history/HistoryController.h"

#include "domain/AppDateFormats.h"
#include "domain/records/OfflineSaleRecord.h"
#include "framework/Dialogs.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "framework/Spawn.h"
#include "net/CommonService.h"
#include "net/Reachability.h"
#include "printing/SalePrinter.h"
#include "screens/common/SignInRenewal.h"
#include "screens/home/counter/HomeController.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/PermissionService.h"

#include <algorithm>
#include <exception>

namespace kalvory {

namespace {

// Missing text becomes a null QString, which adds nothing when joined into a message.
QString qs(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A number made only of spaces counts as missing, just like an empty or absent one.
bool hasInvoiceNumber(const OfflineSaleRecord& sale) {
    return sale.invoice_number && !QString::fromStdString(*sale.invoice_number).trimmed().isEmpty();
}

// How many invoices an upload run marks as sent in one durable commit, ahead of sending them. A
// crash leaves at most this many marked, shown as sent and not confirmed until the next run; a
// power cut may also bring back this many removals of accepted invoices, marked, which the next
// run settles first.
constexpr std::size_t kMarkedAhead = 16;

} // namespace

HistoryController::HistoryController(Services services, QObject* parent)
    : Controller(parent), m_commonService(services.commonService), m_offlineDb(services.offlineDb),
      m_storage(services.storage), m_permissionService(services.permissionService), m_dialogs(services.dialogs),
      m_notifier(services.notifier), m_router(services.router), m_registry(services.registry),
      m_probeHost(std::move(services.probeHost)) {
    // Printing is optional. The printer methods test m_printer first and return an empty result or
    // do nothing without it.
    if (services.printerFacility) {
        m_printer = new SalePrinter(*services.printerFacility, m_storage, services.printerDialogs, m_notifier, this);
    }
}

HistoryController::~HistoryController() = default;

void HistoryController::onInit() {
    // The list is read first; the printer is looked for without waiting for it.
    spawn(loadSales(), &lcUi);
    spawn(_restorePrinterQuietly(), &lcUi);
}

bool HistoryController::isOrderMode() const { return m_permissionService.isOrderMode(); }

void HistoryController::setLoading(bool loading) {
    // Listeners hear only real changes. The member is set before the signal, so a slot that reads
    // it back sees the new value. setSyncing works the same way.
    if (m_isLoading == loading) {
        return;
    }
    m_isLoading = loading;
    Q_EMIT isLoadingChanged(loading);
}

void HistoryController::setSyncing(bool syncing) {
    if (m_isSyncing == syncing) {
        return;
    }
    m_isSyncing = syncing;
    Q_EMIT isSyncingChanged(syncing);
}

// ---- actions a sale offers ------------------------------------------------------------------

bool HistoryController::canGenerateInvoice(const OfflineSaleRecord& sale, bool orderMode) {
    return orderMode && sale.isOrder();
}

bool HistoryController::canEdit(const OfflineSaleRecord& sale) { return !sale.isCancelled(); }

// For a sale that is not cancelled, exactly one of canCancel and canDelete is true: a numbered
// invoice is cancelled and stays in the history, a sale without a number is removed for good.
bool HistoryController::canCancel(const OfflineSaleRecord& sale) {
    return !sale.isCancelled() && hasInvoiceNumber(sale);
}

bool HistoryController::canDelete(const OfflineSaleRecord& sale) {
    return !sale.isCancelled() && !hasInvoiceNumber(sale);
}

// Takes the first reference that exists: the invoice number, then the order number with its day,
// then the database id with its day. A sale with a blank invoice number and order number 7 reads
// "order 7 of" followed by the day it was created.
QString HistoryController::saleReference(const OfflineSaleRecord& sale) {
    if (hasInvoiceNumber(sale)) {
        return QString::fromStdString(*sale.invoice_number);
    }
    // Order numbers start again every day, so the number alone does not tell which order it is.
    const QString day = QString::fromStdString(sale.created_at.format(AppDateFormats::ddMmYyyy));
    if (sale.order_number) {
        return QStringLiteral("order %1 of %2").arg(*sale.order_number).arg(day);
    }
    return QStringLiteral("sale %1 of %2").arg(sale.id).arg(day);
}

// ---- list and per-sale actions --------------------------------------------------------------

QCoro::Task<> HistoryController::loadSales() {
    setLoading(true);
    try {
        std::vector<StoredSaleSummary> summaries =
            m_showsUploaded ? m_offlineDb.getUploadedJournalSummaries() : m_offlineDb.getOfflineSaleSummaries();
        std::vector<OfflineSaleRecord> sales;
        std::vector<std::size_t> counts;
        sales.reserve(summaries.size());
        counts.reserve(summaries.size());
        for (StoredSaleSummary& summary : summaries) {
            sales.push_back(std::move(summary.sale));
            counts.push_back(summary.itemCount);
        }
        m_sales = std::move(sales);
        m_itemCounts = std::move(counts);
        // Which list a keyboard-driven run is looking at.
        qCInfo(lcUi).noquote() << QStringLiteral("history lists %1 %2")
                                      .arg(m_sales.size())
                                      .arg(m_showsUploaded ? QStringLiteral("uploaded bills")
                                                           : QStringLiteral("stored sales"));
        Q_EMIT salesChanged();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to load offline sales: ") + errorText(e);
        m_notifier.error(QStringLiteral("Unable to load sales history."), QStringLiteral("History"));
    }
    setLoading(false);
    co_return;
}

QCoro::Task<> HistoryController::setShowsUploaded(bool on) {
    if (on == m_showsUploaded) {
        co_return;
    }
    m_showsUploaded = on;
    Q_EMIT showsUploadedChanged(on);
    auto reload = loadSales();
    co_await std::move(reload);
}

bool HistoryController::isUploaded(const OfflineSaleRecord& sale) {
    return sale.sync_status == OfflineDatabaseService::kUploadedSyncStatus;
}

bool HistoryController::_refusedAsUploaded(const OfflineSaleRecord& sale, const QString& change) {
    if (!isUploaded(sale)) {
        return false;
    }
    m_notifier.error(QStringLiteral("Invoice %1 was uploaded to the server. It is kept here only to be printed "
                                    "again, and cannot be %2.")
                         .arg(saleReference(sale), change),
                     QStringLiteral("Uploaded"));
    return true;
}

std::optional<OfflineSaleRecord> HistoryController::keptSale(const OfflineSaleRecord& sale) {
    if (!isUploaded(sale)) {
        return storedSale(sale.id);
    }
    try {
        if (auto kept = m_offlineDb.getUploadedJournalSale(sale.id)) {
            return kept;
        }
        qCWarning(lcUi) << "An uploaded bill is no longer in the journal:" << sale.id;
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to read an uploaded bill: ") + errorText(e);
    }
    m_notifier.error(QStringLiteral("Unable to load sales history."), QStringLiteral("History"));
    return std::nullopt;
}

std::optional<OfflineSaleRecord> HistoryController::storedSale(std::int64_t saleId) {
    try {
        return m_offlineDb.getOfflineSaleById(saleId);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to read a stored sale: ") + errorText(e);
        m_notifier.error(QStringLiteral("Unable to load sales history."), QStringLiteral("History"));
    }
    return std::nullopt;
}

QCoro::Task<> HistoryController::cancelSale(OfflineSaleRecord sale) {
    if (_refusedAsUploaded(sale, QStringLiteral("cancelled"))) {
        co_return;
    }
    // While an upload runs a stored sale may be in flight: it is not changed under the upload.
    if (m_isSyncing || _refusedWhileAwaitingConfirmation(sale, QStringLiteral("cancelled"))) {
        co_return;
    }
    const QString number = qs(sale.invoice_number);
    QPointer<HistoryController> self(this);
    auto ask = m_dialogs.confirm(QStringLiteral("Cancel Sale"), QStringLiteral("process-stop"),
                                 QStringLiteral("Are you sure you want to cancel invoice ") + number +
                                     QStringLiteral("?\n\nThe invoice will remain in history with Cancelled status."),
                                 QStringLiteral("Cancel Sale"));
    const bool confirmed = co_await std::move(ask);
    if (!self || !confirmed || m_isSyncing) {
        co_return;
    }
    try {
        m_offlineDb.cancelSale(sale.id);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to cancel sale: ") + errorText(e);
        m_notifier.error(QStringLiteral("Unable to cancel invoice ") + number + QStringLiteral("."),
                         QStringLiteral("Cancellation Failed"));
        co_return;
    }
    auto reload = loadSales();
    co_await std::move(reload);
    if (!self) {
        co_return;
    }
    m_notifier.success(QStringLiteral("Invoice ") + number + QStringLiteral(" cancelled successfully."),
                       QStringLiteral("Sale Cancelled"));
}

QCoro::Task<> HistoryController::deleteSale(OfflineSaleRecord sale) {
    if (_refusedAsUploaded(sale, QStringLiteral("deleted"))) {
        co_return;
    }
    if (m_isSyncing || _refusedWhileAwaitingConfirmation(sale, QStringLiteral("deleted"))) {
        co_return;
    }
    // "order 3 of 15-12-2026": named as what it is, not "invoice order 3" (Delete is offered only
    // for sales without an invoice number, orders).
    const QString reference =
        hasInvoiceNumber(sale) ? QStringLiteral("invoice ") + saleReference(sale) : saleReference(sale);
    const QString named = reference.left(1).toUpper() + reference.mid(1);
    QPointer<HistoryController> self(this);
    auto ask = m_dialogs.confirm(QStringLiteral("Delete Sale"), QStringLiteral("edit-delete"),
                                 QStringLiteral("Are you sure you want to delete ") + reference +
                                     QStringLiteral("?\n\nThe sale, its items and payment details will be "
                                                    "permanently removed."),
                                 QStringLiteral("Delete"));
    const bool confirmed = co_await std::move(ask);
    if (!self || !confirmed || m_isSyncing) {
        co_return;
    }
    try {
        m_offlineDb.deleteSale(sale.id);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to delete sale: ") + errorText(e);
        m_notifier.error(QStringLiteral("Unable to delete ") + reference + QStringLiteral("."),
                         QStringLiteral("Delete Failed"));
        co_return;
    }
    auto reload = loadSales();
    co_await std::move(reload);
    if (!self) {
        co_return;
    }
    m_notifier.success(named + QStringLiteral(" deleted successfully."), QStringLiteral("Sale Deleted"));
}

bool HistoryController::_refusedWhileAwaitingConfirmation(const OfflineSaleRecord& sale, const QString& change) {
    // The stored sale decides, not the list's copy: a run may have marked it since the list was read.
    bool awaiting = sale.isAwaitingUploadConfirmation();
    try {
        if (const auto stored = m_offlineDb.getOfflineSaleById(sale.id)) {
            awaiting = stored->isAwaitingUploadConfirmation();
        }
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to read the stored sale: ") + errorText(e);
    }
    if (!awaiting) {
        return false;
    }
    // The server may already hold the sale as it was sent: a changed sale would be refused as
    // different from it, and every later upload would stop behind it.
    m_notifier.error(QStringLiteral("Invoice %1 was sent to the server, which has not confirmed it yet, so it "
                                    "cannot be %2 now. The next Sync To Cloud settles it.")
                         .arg(saleReference(sale), change),
                     QStringLiteral("Sent, Not Confirmed"));
    return true;
}

// Hands the sale to the open counter and tells whether the counter is now editing it. The answer
// is false when there is no counter, when the counter or this controller went away during the
// wait, or when the counter did not enter editing. Callers open the counter screen only on true.
QCoro::Task<bool> HistoryController::_startEditingAtCounter(OfflineSaleRecord sale) {
    // Held as a QPointer because the counter can be destroyed while startEditingOfflineSale is
    // awaited.
    QPointer<HomeController> home = m_registry.tryFind<HomeController>();
    if (!home) {
        // The history is opened from the counter, so this only happens when the counter is gone.
        qCWarning(lcUi) << "Editing a stored sale needs the sale counter, and none is open";
        m_notifier.error(QStringLiteral("The sale counter is not open."), QStringLiteral("Edit failed"));
        co_return false;
    }
    QPointer<HistoryController> self(this);
    auto start = home->startEditingOfflineSale(std::move(sale));
    co_await std::move(start);
    co_return self&& home && home->isEditing();
}

QCoro::Task<> HistoryController::editSale(OfflineSaleRecord sale) {
    if (_refusedAsUploaded(sale, QStringLiteral("edited"))) {
        co_return;
    }
    if (m_isSyncing || _refusedWhileAwaitingConfirmation(sale, QStringLiteral("edited"))) {
        co_return;
    }
    QPointer<HistoryController> self(this);
    std::optional<OfflineSaleRecord> stored = storedSale(sale.id);
    if (!stored) {
        co_return;
    }
    auto start = _startEditingAtCounter(std::move(*stored));
    const bool editing = co_await std::move(start);
    if (!self || !editing) {
        co_return;
    }
    auto counter = m_router.push(route::home);
    const QVariant saved = co_await std::move(counter);
    if (!self) {
        co_return;
    }
    // Leaving the counter without saving changed nothing stored.
    if (saved.toBool()) {
        auto reload = loadSales();
        co_await std::move(reload);
    }
}

QCoro::Task<> HistoryController::convertOrderToInvoice(OfflineSaleRecord sale) {
    if (_refusedAsUploaded(sale, QStringLiteral("converted to an invoice"))) {
        co_return;
    }
    if (!sale.isOrder() || m_isSyncing ||
        _refusedWhileAwaitingConfirmation(sale, QStringLiteral("converted to an invoice"))) {
        co_return;
    }
    QPointer<HistoryController> self(this);
    std::optional<OfflineSaleRecord> stored = storedSale(sale.id);
    if (!stored) {
        co_return;
    }
    auto start = _startEditingAtCounter(std::move(*stored));
    const bool editing = co_await std::move(start);
    if (!self || !editing) {
        co_return;
    }
    if (auto* home = m_registry.tryFind<HomeController>()) {
        home->convertEditingOrderToInvoice();
    }
    auto counter = m_router.push(route::home);
    co_await std::move(counter);
    if (!self) {
        co_return;
    }
    auto reload = loadSales();
    co_await std::move(reload);
}

// ---- printer --------------------------------------------------------------------------------

std::optional<Printer> HistoryController::connectedPrinter() const {
    return m_printer ? m_printer->connectedPrinter() : std::nullopt;
}

bool HistoryController::isPrinterConnected() const { return m_printer && m_printer->isPrinterConnected(); }

PrinterList HistoryController::availablePrinters() const {
    return m_printer ? m_printer->availablePrinters() : PrinterList();
}

QCoro::Task<> HistoryController::getAvailablePrinters() {
    if (!m_printer) {
        co_return;
    }
    auto discovery = m_printer->getAvailablePrinters();
    co_await std::move(discovery);
}

// Lets exceptions through to the caller; _restorePrinterQuietly is the variant that logs them.
QCoro::Task<> HistoryController::restoreConnectedPrinter() {
    if (!m_printer) {
        co_return;
    }
    auto restore = m_printer->restoreConnectedPrinter();
    co_await std::move(restore);
}

QCoro::Task<> HistoryController::_restorePrinterQuietly() {
    // A printer that cannot be looked for now (Bluetooth switched off) is asked for at the first
    // print instead; the list works without it.
    QPointer<HistoryController> self(this);
    // onInit spawns this and does not await it, so a failure is dealt with here and goes to the
    // log without a message to the user.
    try {
        auto restore = restoreConnectedPrinter();
        co_await std::move(restore);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to restore the saved printer: ") + errorText(e);
    }
}

QCoro::Task<> HistoryController::printSale(OfflineSaleRecord sale) {
    if (!m_printer) {
        co_return;
    }
    QPointer<HistoryController> self(this);
    std::optional<OfflineSaleRecord> stored = keptSale(sale);
    if (!stored) {
        co_return;
    }
    try {
        // Printed again: no drawer pulse, and the DUPLICATE / CANCELLED mark.
        auto print = m_printer->printSale(std::move(*stored), PrintKind::Reprint);
        if (co_await std::move(print) == PrintResult::NotChosen && self) {
            m_notifier.alert(QStringLiteral("No printer was chosen, so the receipt was not printed."),
                             QStringLiteral("Not printed"));
        }
    } catch (const std::exception& e) {
        // Only a discovery that cannot start gets here; the stored sale is untouched.
        qCWarning(lcUi).noquote() << QStringLiteral("printBill ") + errorText(e);
        if (self) {
            m_notifier.alert(QStringLiteral("No printers can be looked for now, so the receipt was not printed."),
                             QStringLiteral("Failed Printing"));
        }
    }
}

QCoro::Task<> HistoryController::printBill(Printer printer, OfflineSaleRecord sale) {
    if (!m_printer) {
        co_return;
    }
    std::optional<OfflineSaleRecord> stored = keptSale(sale);
    if (!stored) {
        co_return;
    }
    auto print = m_printer->printBill(std::move(printer), std::move(*stored), PrintKind::Reprint);
    co_await std::move(print);
}

QCoro::Task<> HistoryController::changePrinter() {
    if (!m_printer) {
        co_return;
    }
    QPointer<HistoryController> self(this);
    try {
        auto choose = m_printer->choosePrinter();
        co_await std::move(choose);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to look for printers: ") + errorText(e);
        // The user asked for this search, so its failure is shown, unlike that of the restore at
        // start-up.
        if (self) {
            m_notifier.error(QStringLiteral("No printers can be looked for now."), QStringLiteral("Printer"));
        }
    }
}

QCoro::Task<> HistoryController::previewSale(OfflineSaleRecord sale) {
    if (!m_printer) {
        co_return;
    }
    if (const std::optional<OfflineSaleRecord> stored = keptSale(sale)) {
        m_printer->previewSale(*stored, PrintKind::Reprint);
    }
    co_return;
}

// ---- upload ---------------------------------------------------------------------------------

QCoro::Task<bool> HistoryController::uploadSaleToCloud(OfflineSaleRecord sale) {
    auto upload = _uploadSale(std::move(sale));
    const UploadAnswer answer = co_await std::move(upload);
    co_return answer.accepted();
}

QCoro::Task<UploadAnswer> HistoryController::_uploadSale(OfflineSaleRecord sale) {
    const QString number = qs(sale.invoice_number);
    try {
        auto upload = m_commonService.uploadOfflineSale(std::move(sale));
        co_return co_await std::move(upload);
    } catch (const std::exception& e) {
        qCWarning(lcNet).noquote() << QStringLiteral("Exception uploading invoice ") + number + QStringLiteral(": ") +
                                          errorText(e);
    }
    co_return UploadAnswer{};
}

QCoro::Task<bool> HistoryController::checkInternetConnection() {
    // The server itself unless a probe host was given: a shop's own network may have no internet.
    auto check = isServerReachable(m_probeHost, QUrl(m_commonService.baseUrl()));
    co_return co_await std::move(check);
}

QCoro::Task<> HistoryController::syncSalesToCloud() {
    if (m_isSyncing) {
        co_return;
    }
    QPointer<HistoryController> self(this);
    // Set before the look-up, so that a second press while it runs does nothing.
    setSyncing(true);
    auto probe = checkInternetConnection();
    const bool online = co_await std::move(probe);
    if (!self) {
        co_return;
    }
    if (!online) {
        // The lock is released on this path too; left set, it would block later syncs and the
        // editing, cancelling and deleting of sales.
        setSyncing(false);
        m_notifier.error(QStringLiteral("Please check your internet connection and try again."),
                         QStringLiteral("No Internet Connection"));
        co_return;
    }
    // _syncSales handles standard exceptions itself, so control comes back here and the lock is
    // released after a failed run as well. It stays held through the reload at the end of the run.
    auto run = _syncSales();
    co_await std::move(run);
    if (!self) {
        co_return;
    }
    setSyncing(false);
}

QCoro::Task<> HistoryController::_syncSales() {
    QPointer<HistoryController> self(this);
    // The database is a permanent service: an invoice the server accepted is removed even when
    // this screen was closed while its upload ran, so it is never sent twice.
    OfflineDatabaseService& offlineDb = m_offlineDb;
    ServiceRegistry& registry = m_registry;
    bool failed = false;
    std::vector<StoredSaleSummary> sales;
    // sales[next, markedEnd) carry this run's mark but were not sent yet.
    std::size_t next = 0;
    std::size_t markedEnd = 0;
    // sales[next] has been sent in this run; it keeps its mark whatever fails after that.
    bool sent = false;
    // The sale after the one on its way, read while it was, with the service's change count then.
    struct ReadAhead {
        std::int64_t id = 0;
        std::uint64_t changes = 0;
        std::optional<OfflineSaleRecord> sale;
    };
    std::optional<ReadAhead> ahead;
    // Marks taken back from sales this run marked and never sent, so that a stopped run leaves
    // only the sale whose answer it did not get shown as perhaps held. With `leftBefore`, also the
    // marks an earlier run left on the sales after sales[next]: see the refusal below.
    const auto unmarkUnsent = [&offlineDb, &sales, &next, &markedEnd](bool leftBefore) {
        std::vector<std::int64_t> unsent;
        for (std::size_t i = next; i < sales.size(); ++i) {
            const bool markedBefore = sales[i].sale.isAwaitingUploadConfirmation();
            if ((i < markedEnd && !markedBefore) || (leftBefore && markedBefore)) {
                unsent.push_back(sales[i].sale.id);
            }
        }
        markedEnd = next;
        if (!unsent.empty()) {
            offlineDb.clearUploadSent(unsent);
        }
    };
    try {
        // The list without the lines: each invoice is read whole only when it is sent.
        sales = offlineDb.getOfflineSaleSummaries(QStringLiteral("id ASC"));
        const bool orderMode = isOrderMode();
        if (orderMode) {
            std::erase_if(sales, [](const StoredSaleSummary& summary) {
                return summary.sale.document_type != OfflineSaleRecord::kInvoice || !hasInvoiceNumber(summary.sale);
            });
        }
        // An upload the server may have taken without this PC hearing back goes first, so it is
        // settled before anything newer is sent.
        std::stable_partition(sales.begin(), sales.end(), [](const StoredSaleSummary& summary) {
            return summary.sale.isAwaitingUploadConfirmation();
        });
        if (sales.empty()) {
            m_notifier.success(orderMode ? QStringLiteral("No invoices to sync. Orders will remain on this device.")
                                         : QStringLiteral("No offline sales to sync."),
                               QStringLiteral("Sync Complete"));
            co_return;
        }
        int uploaded = 0;
        for (; next < sales.size(); ++next) {
            sent = false;
            if (next == markedEnd) {
                // Marked before they leave, a few at a time in one durable commit: if an answer
                // never comes (a crash, a time-out after the server stored it), the next run knows
                // that sale may be there already.
                markedEnd = std::min(sales.size(), next + kMarkedAhead);
                std::vector<std::int64_t> ids;
                for (std::size_t i = next; i < markedEnd; ++i) {
                    if (!sales[i].sale.isAwaitingUploadConfirmation()) {
                        ids.push_back(sales[i].sale.id);
                    }
                }
                offlineDb.markUploadSent(ids);
            }
            // What is sent is the sale as stored now, not as it was when the run started: read
            // while the one before it was on its way, unless it has changed since.
            std::optional<OfflineSaleRecord> current;
            if (ahead && ahead->id == sales[next].sale.id && ahead->changes == offlineDb.saleChanges()) {
                current = std::move(ahead->sale);
            } else {
                current = offlineDb.getOfflineSaleById(sales[next].sale.id);
            }
            ahead.reset();
            if (!current) {
                continue;
            }
            const OfflineSaleRecord& sale = *current;
            const bool wasAwaiting = sales[next].sale.isAwaitingUploadConfirmation();
            const QString number = qs(sale.invoice_number);
            qCInfo(lcNet).noquote() << QStringLiteral("Uploading invoice ") + number + QStringLiteral("...");
            sent = true;
            auto upload = _uploadSale(sale);
            // The request has left; the next sale is read while the answer is on its way.
            if (next + 1 < sales.size()) {
                try {
                    const std::int64_t id = sales[next + 1].sale.id;
                    ahead = ReadAhead{id, offlineDb.saleChanges(), offlineDb.getOfflineSaleById(id)};
                } catch (const std::exception&) {
                    // Read again in its turn, where a failure stops the run.
                    ahead.reset();
                }
            }
            const UploadAnswer answer = co_await std::move(upload);
            if (!answer.accepted()) {
                // Certainly not taken: the sale is no longer shown, nor guarded, as perhaps held. The
                // server's own refusal says so of any earlier send too (the same sale sent again is
                // accepted once held); no connection, or a refused sign-in, only of this one.
                const bool serverRefused = answer.kind == UploadAnswer::Kind::Refused && !answer.neverSent;
                const bool thisSendOnly = answer.kind == UploadAnswer::Kind::SignInRefused || answer.neverSent;
                if (serverRefused || (thisSendOnly && !wasAwaiting)) {
                    offlineDb.clearUploadSent(sale.id);
                }
                ++next;
                sent = false;
                // A run that was killed leaves the marks of a whole commit, on sales it never
                // sent: every run sends in this order and stops at the first sale not accepted,
                // so none after a sale the server certainly does not hold was sent since. Left
                // marked, they would be shown as perhaps held and, sent first, would pass the
                // refused sale, which is the oldest and must go first next time. After an answer
                // that leaves it open they stay: a power cut may have brought back removals of
                // sales the server accepted, and the server holds those.
                unmarkUnsent(serverRefused);
                if (!self) {
                    co_return;
                }
                if (answer.kind == UploadAnswer::Kind::SignInRefused) {
                    // Every later upload would be refused the same way; the sales stay for after.
                    signInRenewal::renew(registry, answer.said); // closes this controller
                    co_return;
                }
                QString shown =
                    QStringLiteral("Failed to upload invoice ") + number + QStringLiteral(". Please try again.");
                if (!answer.said.isEmpty()) {
                    shown += (answer.fromServer ? QStringLiteral("\nThe server said: ") : QStringLiteral("\n")) +
                             answer.said;
                }
                m_notifier.error(shown, QStringLiteral("Sync Stopped"));
                auto reload = loadSales();
                co_await std::move(reload);
                co_return;
            }
            // Removed before the next request leaves: after a crash at most this one invoice is
            // both here and on the server, and it is the one still marked.
            offlineDb.deleteAcceptedSale(sale.id);
            qCInfo(lcNet).noquote() << QStringLiteral("Invoice ") + number +
                                           QStringLiteral(" uploaded successfully and removed from local database.");
            ++uploaded;
            if (!self) {
                ++next;
                sent = false;
                unmarkUnsent(false);
                co_return;
            }
        }
        auto reload = loadSales();
        co_await std::move(reload);
        if (!self) {
            co_return;
        }
        m_notifier.success(QString::number(uploaded) + QStringLiteral(" sales uploaded successfully."),
                           QStringLiteral("Sync Complete"));
    } catch (const std::exception& e) {
        qCWarning(lcNet).noquote() << QStringLiteral("Sales sync failed: ") + errorText(e);
        failed = true;
    }
    // (A coroutine cannot wait inside a catch block.)
    if (!failed) {
        co_return;
    }
    try {
        // A sale already sent keeps its mark (the server may hold it); those after it were never sent.
        if (sent) {
            ++next;
        }
        unmarkUnsent(false);
    } catch (const std::exception& e) {
        qCWarning(lcNet).noquote() << QStringLiteral("Sales sync failed: ") + errorText(e);
    }
    if (!self) {
        co_return;
    }
    m_notifier.error(QStringLiteral("Unable to sync offline sales."), QStringLiteral("Sync Failed"));
    auto reload = loadSales();
    co_await std::move(reload);
}

} // namespace kalvory
