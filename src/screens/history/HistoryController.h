#pragma once

#include "framework/Controller.h"
#include "printing/Printer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace kalvory {

class CommonService;
class Dialogs;
class LocalStorageService;
class Notifier;
class OfflineDatabaseService;
class PermissionService;
class PrinterDialogs;
class PrinterFacility;
class Router;
class SalePrinter;
class ServiceRegistry;
struct OfflineSaleRecord; // domain/records/OfflineSaleRecord.h (kept out of moc's way)
struct UploadAnswer;      // net/CommonService.h

// The history screen: every stored sale and order, newest first, the actions each one allows
// (print again, edit, turn an order into an invoice, cancel, delete) and the upload of the stored
// invoices to the server. Editing and converting are handed to the sale counter's controller.
class HistoryController final : public Controller {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(bool showsUploaded READ showsUploaded NOTIFY showsUploadedChanged)

public:
    struct Services {
        CommonService& commonService;
        OfflineDatabaseService& offlineDb;
        LocalStorageService& storage;
        PermissionService& permissionService;
        Dialogs& dialogs;
        PrinterDialogs& printerDialogs;
        Notifier& notifier;
        Router& router;
        // Where the sale counter's controller is found for editing and converting.
        ServiceRegistry& registry;
        // The host whose DNS lookup tells whether the PC is online; empty: the ERP server itself is
        // asked.
        QString probeHost;
        // Receipt printers; without one the print action does nothing.
        PrinterFacility* printerFacility = nullptr;
    };

    explicit HistoryController(Services services, QObject* parent = nullptr);
    ~HistoryController() override;

    void onInit() override;

    // ---- state -------------------------------------------------------------------------------
    // The stored sales, newest first, as the list shows them: headers only, their items and
    // payments left empty (a week of sales with their lines would cost several kilobytes each).
    // The actions read the sale they act on whole, as stored at that moment.
    const std::vector<OfflineSaleRecord>& sales() const { return m_sales; }
    // The number of lines of sales()[row].
    std::size_t itemCount(std::size_t row) const { return m_itemCounts[row]; }
    // The sale as stored now, with its lines and payments; none when it is no longer stored or
    // cannot be read (then the failure is logged and the error notice shown).
    std::optional<OfflineSaleRecord> storedSale(std::int64_t saleId);
    // What printing reads: the sale as stored now or, for an uploaded bill, as the journal keeps it.
    std::optional<OfflineSaleRecord> keptSale(const OfflineSaleRecord& sale);
    bool isLoading() const { return m_isLoading; }
    bool isSyncing() const { return m_isSyncing; }
    // True when the signed-in user takes orders rather than direct invoices.
    bool isOrderMode() const;

    // ---- uploaded bills ----------------------------------------------------------------------
    // The list shows the bills the server accepted in the last 30 days, as the journal keeps them,
    // in place of the stored sales. They can be printed again (marked as a reprint) and previewed;
    // nothing else: the server has them, and nothing about them is sent again.
    bool showsUploaded() const { return m_showsUploaded; }
    QCoro::Task<> setShowsUploaded(bool on);
    // A bill read from the journal after its upload.
    static bool isUploaded(const OfflineSaleRecord& sale);

    // ---- per-sale actions --------------------------------------------------------------------
    // Editing, converting, cancelling and deleting do nothing while `isSyncing`: the upload reads
    // each sale just before it sends it, and a change made then could reach the server half-way.
    // They are refused, with a notice, for a sale sent but not confirmed: the server may hold it
    // as it was sent, and the next Sync To Cloud settles which; and for an uploaded bill.
    QCoro::Task<> loadSales();
    QCoro::Task<> cancelSale(OfflineSaleRecord sale);
    QCoro::Task<> deleteSale(OfflineSaleRecord sale);
    QCoro::Task<> editSale(OfflineSaleRecord sale);
    QCoro::Task<> convertOrderToInvoice(OfflineSaleRecord sale);

    // Which actions a stored sale offers.
    static bool canGenerateInvoice(const OfflineSaleRecord& sale, bool orderMode);
    static bool canEdit(const OfflineSaleRecord& sale);
    static bool canCancel(const OfflineSaleRecord& sale);
    static bool canDelete(const OfflineSaleRecord& sale);
    // How confirmations and notices name a sale: its invoice number, or for a sale without one
    // (an order) "order 3 of 15-12-2026" (its number and the day it was taken).
    static QString saleReference(const OfflineSaleRecord& sale);

    // ---- printer -----------------------------------------------------------------------------
    SalePrinter* salePrinter() const { return m_printer; }
    std::optional<Printer> connectedPrinter() const;
    bool isPrinterConnected() const;
    PrinterList availablePrinters() const;
    QCoro::Task<> getAvailablePrinters();
    QCoro::Task<> restoreConnectedPrinter();
    // Prints the stored sale again, asking for a printer when none is connected. Never throws.
    QCoro::Task<> printSale(OfflineSaleRecord sale);
    QCoro::Task<> printBill(Printer printer, OfflineSaleRecord sale);
    // The header's "Printer" action: choose (or add) the printer receipts go to, printing nothing.
    QCoro::Task<> changePrinter();
    // The card's "Preview" action: the receipt a reprint would give, on screen.
    QCoro::Task<> previewSale(OfflineSaleRecord sale);

    // ---- upload ------------------------------------------------------------------------------
    QCoro::Task<bool> uploadSaleToCloud(OfflineSaleRecord sale);
    // Whether the ERP server can be reached: the configured server itself, or the probe host's
    // DNS lookup when one was given.
    QCoro::Task<bool> checkInternetConnection();
    QCoro::Task<> syncSalesToCloud();

Q_SIGNALS:
    void salesChanged();
    void isLoadingChanged(bool loading);
    void isSyncingChanged(bool syncing);
    void showsUploadedChanged(bool shown);

private:
    void setLoading(bool loading);
    void setSyncing(bool syncing);
    QCoro::Task<> _restorePrinterQuietly();
    // The sale counter's controller, loaded with the sale for editing; none when it could not be.
    QCoro::Task<bool> _startEditingAtCounter(OfflineSaleRecord sale);
    QCoro::Task<> _syncSales();
    QCoro::Task<UploadAnswer> _uploadSale(OfflineSaleRecord sale);
    // True, with the notice shown, when the stored sale awaits the server's confirmation.
    bool _refusedWhileAwaitingConfirmation(const OfflineSaleRecord& sale, const QString& change);
    // True, with the notice shown, for an uploaded bill.
    bool _refusedAsUploaded(const OfflineSaleRecord& sale, const QString& change);

    CommonService& m_commonService;
    OfflineDatabaseService& m_offlineDb;
    LocalStorageService& m_storage;
    PermissionService& m_permissionService;
    Dialogs& m_dialogs;
    Notifier& m_notifier;
    Router& m_router;
    ServiceRegistry& m_registry;
    QString m_probeHost;
    SalePrinter* m_printer = nullptr;

    std::vector<OfflineSaleRecord> m_sales;
    std::vector<std::size_t> m_itemCounts; // one per sale
    bool m_isLoading = false;
    bool m_isSyncing = false;
    bool m_showsUploaded = false;
};

} // namespace kalvory
