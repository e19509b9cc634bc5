#pragma once

#include "framework/Controller.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace kalvory {

class CommonService;
class Dialogs;
class LocalStorageService;
class Notifier;
class OfflineDatabaseService;
class ServiceRegistry;

// The master-data sync screen: six kinds of data pulled from the server into the settings store
// and the invoice sequence, one at a time or all in a row, and an online badge.
class OfflineSyncingController final : public Controller {
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY onlineChanged)
    Q_PROPERTY(bool isSyncingAll READ isSyncingAll NOTIFY stateChanged)
public:
    enum class Kind { Permissions, Ledgers, Products, PaymentMethods, Company, InvoiceNumber };
    static constexpr int kKinds = 6;
    static constexpr int kConnectivityPeriodMs = 5000;
    // A catalogue download stops, as failed, before asking for a page beyond the number of pages
    // the server's own answer announces ("last_page"), or beyond this when it announces none or
    // more: a hundred million products at a hundred a page, far above any shop, still a bound on
    // a server whose pages never end.
    static constexpr int kMaxProductPages = 1000000;

    // `probeHost`: the host whose DNS lookup tells whether the PC is online; empty: the ERP server
    // itself is asked.
    OfflineSyncingController(CommonService& commonService, OfflineDatabaseService& offlineDb,
                             LocalStorageService& storage, Notifier& notifier, Dialogs& dialogs,
                             ServiceRegistry& registry, QString probeHost);
    ~OfflineSyncingController() override;

    void onInit() override;
    void onClose() override;

    bool isOnline() const { return m_online; }
    bool isSyncingAll() const { return m_syncingAll; }
    bool isSyncing(Kind kind) const { return m_syncing[index(kind)]; }
    // Any sync under way, one card's or all of them.
    bool isBusy() const {
        return m_syncingAll || std::find(m_syncing.begin(), m_syncing.end(), true) != m_syncing.end();
    }
    bool isSynced(Kind kind) const { return m_synced[index(kind)]; }
    // The kind's latest sync in this screen failed (its card says so until the next one starts).
    bool hasFailed(Kind kind) const { return m_failed[index(kind)]; }
    // Why the stored catalogue cannot be loaded (it must be synced again); empty when it loads or
    // none is stored.
    QString catalogueProblem() const { return m_catalogueProblem; }

    bool isSyncingPermissions() const { return isSyncing(Kind::Permissions); }
    bool isSyncingLedgers() const { return isSyncing(Kind::Ledgers); }
    bool isSyncingProducts() const { return isSyncing(Kind::Products); }
    bool isSyncingPaymentMethods() const { return isSyncing(Kind::PaymentMethods); }
    bool isSyncingCompany() const { return isSyncing(Kind::Company); }
    bool isSyncingInvoiceNumber() const { return isSyncing(Kind::InvoiceNumber); }
    bool permissionsSynced() const { return isSynced(Kind::Permissions); }
    bool ledgersSynced() const { return isSynced(Kind::Ledgers); }
    bool productsSynced() const { return isSynced(Kind::Products); }
    bool paymentMethodsSynced() const { return isSynced(Kind::PaymentMethods); }
    bool companySynced() const { return isSynced(Kind::Company); }
    bool invoiceNumberSynced() const { return isSynced(Kind::InvoiceNumber); }

    // While products download: the page being fetched and how many products have arrived so far.
    int productsPage() const { return m_productsPage; }
    qsizetype productsReceived() const { return m_productsReceived; }
    // The bound used when the server announces no page count (tests lower it).
    void setProductPageLimit(int pages) { m_productPageLimit = pages; }
    // Runs on the worker that writes out a downloaded catalogue, just before it does (tests hold
    // the write there to act while it runs).
    void setBeforeCatalogueFinish(std::function<void()> hook) { m_beforeCatalogueFinish = std::move(hook); }
    // Runs on the worker that checks the stored catalogue's records, just before it reads them.
    void setBeforeCatalogueCheck(std::function<void()> hook) { m_beforeCatalogueCheck = std::move(hook); }

    void refreshSyncStatuses();
    void checkInternetConnection();

    QCoro::Task<> getPermissions(bool refreshHome = true);
    QCoro::Task<> getLedgers(bool refreshHome = true);
    QCoro::Task<> getProducts(bool refreshHome = true);
    QCoro::Task<> getPaymentMethods(bool refreshHome = true);
    QCoro::Task<> getCompanyDetails(bool refreshHome = true);
    QCoro::Task<> getInvoiceNumber(bool refreshHome = true);
    QCoro::Task<> sync(Kind kind, bool refreshHome = true);
    QCoro::Task<> getAll();

    void refreshHomeController();

Q_SIGNALS:
    void onlineChanged(bool online);
    // Any syncing flag, presence flag or the download progress changed.
    void stateChanged();

private:
    static int index(Kind kind) { return static_cast<int>(kind); }
    void setSyncing(Kind kind, bool syncing);
    void setSynced(Kind kind, bool synced);
    void setFailed(Kind kind, bool failed);
    bool presence(Kind kind) const;
    // Reads every record of the stored catalogue on a worker (a large one is hundreds of MB) and
    // marks the catalogue for a new sync when one is damaged.
    QCoro::Task<> checkCatalogueRecords();

    // The kind's work; gives the success notice's text, or none when nothing is to be said.
    QCoro::Task<std::optional<QString>> work(Kind kind);
    QCoro::Task<> _checkOnline();
    QCoro::Task<std::optional<QString>> _syncPermissions();
    QCoro::Task<std::optional<QString>> _syncLedgers();
    QCoro::Task<std::optional<QString>> _syncProducts();
    QCoro::Task<std::optional<QString>> _syncPaymentMethods();
    QCoro::Task<std::optional<QString>> _syncCompany();
    QCoro::Task<std::optional<QString>> _syncInvoiceNumber();

    CommonService& m_commonService;
    OfflineDatabaseService& m_offlineDb;
    LocalStorageService& m_storage;
    Notifier& m_notifier;
    Dialogs& m_dialogs;
    ServiceRegistry& m_registry;
    QString m_probeHost;
    QTimer* m_connectivityTimer = nullptr;

    bool m_online = true;
    bool m_checkingOnline = false;
    bool m_syncingAll = false;
    std::array<bool, kKinds> m_syncing{};
    std::array<bool, kKinds> m_synced{};
    std::array<bool, kKinds> m_failed{};
    QString m_catalogueProblem;
    // Moves on at every catalogue sync: a record check of the file before it no longer counts.
    int m_catalogueGeneration = 0;
    int m_productPageLimit = kMaxProductPages;
    std::function<void()> m_beforeCatalogueFinish;
    std::function<void()> m_beforeCatalogueCheck;
    // The record checks started and perhaps still reading the stored file.
    std::vector<QFuture<std::optional<QString>>> m_catalogueChecks;
    int m_productsPage = 0;
    qsizetype m_productsReceived = 0;
};

} // namespace kalvory
