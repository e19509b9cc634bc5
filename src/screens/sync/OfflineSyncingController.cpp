/*
 * Fetches six kinds of master data from the server into local storage, one kind on request or all
 * in a row through getAll(), and tracks whether each kind is syncing, synced or failed. Every
 * request goes through sync(), which gets the kind's coroutine from work() and turns its result or
 * exception into flags and notices. The flags sit in arrays indexed by Kind, and a change is
 * announced by stateChanged(). The controller can be destroyed during an await, so a QPointer
 * taken beforehand is tested before a member is touched again. m_catalogueGeneration tells a
 * background check that its catalogue has since been replaced.
 */
#include "screens/sync/OfflineSyncingController.h"

#include "domain/json/RecordJson.h"
#include "framework/Dialogs.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/ServiceRegistry.h"
#include "framework/Spawn.h"
#include "net/CommonService.h"
#include "net/Reachability.h"
#include "net/ServerCallError.h"
#include "screens/common/SaleCounterLink.h"
#include "screens/common/SignInRenewal.h"
#include "screens/sync/ControllerGone.h"
#include "storage/CatalogueCache.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace kalvory {

using syncing::ControllerGone;

namespace {

// sync() reads only the failure text; the success text is handed back by the kind's own coroutine,
// which is why it may be empty here.
struct KindTexts {
    QString success;
    QString failure;
};

KindTexts textsFor(OfflineSyncingController::Kind kind) {
    using Kind = OfflineSyncingController::Kind;
    switch (kind) {
    case Kind::Permissions:
        return {QStringLiteral("Permissions Synced"), QStringLiteral("Failed to sync permissions")};
    case Kind::Ledgers:
        return {QStringLiteral("Ledgers Synced"), QStringLiteral("Failed to sync ledgers")};
    case Kind::Products:
        return {QString(), QStringLiteral("Failed to sync products")};
    case Kind::PaymentMethods:
        return {QStringLiteral("Payment Methods Synced"), QStringLiteral("Failed to sync payment methods")};
    case Kind::Company:
        return {QStringLiteral("Company Details Synced"), QStringLiteral("Failed to sync company details")};
    case Kind::InvoiceNumber:
        // The trailing space is needed: sync() appends the reason of the error directly to this
        // text.
        return {QStringLiteral("Invoice Number Synced"), QStringLiteral("Failed to sync invoice number ")};
    }
    // Reached only for a value outside the enumeration; both texts are then empty.
    return {};
}

const char* kindName(OfflineSyncingController::Kind kind) {
    // Looked up by the enumerator's value, so the order must follow that of Kind, and a new kind
    // needs its name here. A value outside the range would read past the array.
    static const char* const names[] = {"permissions",     "ledgers",         "products",
                                        "payment methods", "company details", "invoice number"};
    return names[static_cast<int>(kind)];
}

QString whatOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

OfflineSyncingController::OfflineSyncingController(CommonService& commonService, OfflineDatabaseService& offlineDb,
                                                   LocalStorageService& storage, Notifier& notifier, Dialogs& dialogs,
                                                   ServiceRegistry& registry, QString probeHost)
    : m_commonService(commonService), m_offlineDb(offlineDb), m_storage(storage), m_notifier(notifier),
      m_dialogs(dialogs), m_registry(registry), m_probeHost(std::move(probeHost)) {}

OfflineSyncingController::~OfflineSyncingController() = default;

// Shows what is stored before any network answer arrives. The first connectivity check is started
// by hand because the timer fires only after a full period.
void OfflineSyncingController::onInit() {
    refreshSyncStatuses();
    checkInternetConnection();
    m_connectivityTimer = new QTimer(this);
    connect(m_connectivityTimer, &QTimer::timeout, this, &OfflineSyncingController::checkInternetConnection);
    m_connectivityTimer->start(kConnectivityPeriodMs);
}

// The timer is null if the controller closes before onInit() ran. A check already under way is not
// cancelled; _checkOnline() notices by itself when the controller is gone.
void OfflineSyncingController::onClose() {
    if (m_connectivityTimer) {
        m_connectivityTimer->stop();
    }
}

// Like the two setters below, stores the value before signalling, so a slot reads the new state,
// and stays silent when nothing changes. That lets callers set a flag without looking at it first.
void OfflineSyncingController::setSyncing(Kind kind, bool syncing) {
    if (m_syncing[index(kind)] == syncing) {
        return;
    }
    m_syncing[index(kind)] = syncing;
    Q_EMIT stateChanged();
}

void OfflineSyncingController::setSynced(Kind kind, bool synced) {
    if (m_synced[index(kind)] == synced) {
        return;
    }
    m_synced[index(kind)] = synced;
    Q_EMIT stateChanged();
}

void OfflineSyncingController::setFailed(Kind kind, bool failed) {
    if (m_failed[index(kind)] == failed) {
        return;
    }
    m_failed[index(kind)] = failed;
    Q_EMIT stateChanged();
}

// Answers from the stored data and not from the flags, so it can correct a flag after a failed
// write. A record that cannot be read counts as absent: the error is logged and the kind shows as
// not synced.
bool OfflineSyncingController::presence(Kind kind) const {
    try {
        switch (kind) {
        case Kind::Permissions: {
            const auto user = m_storage.user();
            // A user with an empty list of types counts as not synced, just like no user at all.
            return user && user->user_types && !user->user_types->empty();
        }
        case Kind::Ledgers:
            return !m_storage.offlineShops().empty();
        case Kind::Products:
            // Present means the counter can load it, not that a file is there.
            return m_storage.hasOfflineProducts() && m_catalogueProblem.isEmpty();
        case Kind::PaymentMethods:
            // Methods without ids cannot take a payment: they count as not synced.
            return m_storage.hasUsablePaymentMethods();
        case Kind::Company:
            return m_storage.offlineCompanyDetails().has_value();
        case Kind::InvoiceNumber:
            return m_offlineDb.hasInvoiceSequence();
        }
    } catch (const std::exception& e) {
        qCWarning(lcApp).noquote() << QStringLiteral("Sync: the stored %1 could not be read: %2")
                                          .arg(QLatin1String(kindName(kind)), whatOf(e));
    }
    return false;
}

// Works in two stages: the stored state is judged at once, then the catalogue's records are
// checked in the background if the first stage found nothing wrong. m_catalogueProblem has to be
// set before the loop, because presence() reads it for the products.
void OfflineSyncingController::refreshSyncStatuses() {
    const std::optional<QString> problem = m_storage.offlineCatalogueProblem();
    if (problem) {
        qCWarning(lcApp).noquote() << QStringLiteral("Sync: the stored catalogue must be synced again: ") + *problem;
    }
    if (m_catalogueProblem != problem.value_or(QString())) {
        m_catalogueProblem = problem.value_or(QString());
        Q_EMIT stateChanged();
    }
    for (int i = 0; i < kKinds; ++i) {
        setSynced(static_cast<Kind>(i), presence(static_cast<Kind>(i)));
    }
    // A catalogue that is missing or already known to be bad needs no closer look.
    if (!problem && isSynced(Kind::Products)) {
        spawn(checkCatalogueRecords());
    }
}

// Checks the stored records on a pool thread, so the screen stays responsive. The worker gets
// copies of the path and the hook and never touches the controller, which may be destroyed while
// it runs.
QCoro::Task<> OfflineSyncingController::checkCatalogueRecords() {
    QPointer<OfflineSyncingController> self(this);
    const int generation = m_catalogueGeneration;
    QFuture<std::optional<QString>> checked =
        QtConcurrent::run([path = m_storage.offlineProductsPath(), hook = m_beforeCatalogueCheck] {
            if (hook) {
                hook();
            }
            return LocalStorageService::checkCatalogueRecords(path);
        });
    // Drops the checks that have ended, so the list holds only running ones and does not grow with
    // every refresh.
    std::erase_if(m_catalogueChecks, [](const auto& check) { return check.isFinished(); });
    m_catalogueChecks.push_back(checked);
    auto finished = qCoro(checked).waitForFinished();
    co_await std::move(finished);
    // A verdict on a replaced file must not mark the new one as bad. For example, a check started
    // at generation 4 is ignored once a download has raised it to 5, even if that download failed.
    // The last condition covers a check that began while a download was already running, since its
    // generation may still match.
    if (!self || generation != m_catalogueGeneration || isSyncing(Kind::Products)) {
        co_return;
    }
    if (const std::optional<QString> problem = checked.result()) {
        qCWarning(lcApp).noquote() << QStringLiteral("Sync: the stored catalogue must be synced again: ") + *problem;
        m_catalogueProblem = *problem;
        setSynced(Kind::Products, false);
        // Signalled even if the synced flag was already false, because the text of the problem has
        // changed too.
        Q_EMIT stateChanged();
    }
}

void OfflineSyncingController::checkInternetConnection() {
    // One check at a time: a server that does not answer holds a check for a few seconds.
    if (m_checkingOnline) {
        return;
    }
    // Raised before the coroutine starts, as that may run at once up to its first wait.
    // _checkOnline() lowers it again.
    m_checkingOnline = true;
    spawn(_checkOnline(), &lcApp);
}

QCoro::Task<> OfflineSyncingController::_checkOnline() {
    QPointer<OfflineSyncingController> self(this);
    // The server itself unless a probe host was given: a shop's own network may have no internet.
    auto check = isServerReachable(m_probeHost, QUrl(m_commonService.baseUrl()));
    const bool online = co_await std::move(check);
    if (!self) {
        co_return;
    }
    // Lowered before the comparison below: returning with it still raised would stop all later
    // checks.
    m_checkingOnline = false;
    if (online == m_online) {
        co_return;
    }
    m_online = online;
    Q_EMIT onlineChanged(online);
}

// Without a registered sale counter there is nothing to reload and the call does nothing.
void OfflineSyncingController::refreshHomeController() {
    if (auto* link = m_registry.tryFind<SaleCounterLink>()) {
        link->requestOfflineDataRefresh();
    }
}

// This and the next five methods are not coroutines themselves; they pass on the task of sync().
// With refreshHome set, the sale counter is asked to reload once the kind is stored.
QCoro::Task<> OfflineSyncingController::getPermissions(bool refreshHome) {
    return sync(Kind::Permissions, refreshHome);
}
QCoro::Task<> OfflineSyncingController::getLedgers(bool refreshHome) { return sync(Kind::Ledgers, refreshHome); }
QCoro::Task<> OfflineSyncingController::getProducts(bool refreshHome) { return sync(Kind::Products, refreshHome); }
QCoro::Task<> OfflineSyncingController::getPaymentMethods(bool refreshHome) {
    return sync(Kind::PaymentMethods, refreshHome);
}
QCoro::Task<> OfflineSyncingController::getCompanyDetails(bool refreshHome) { return sync(Kind::Company, refreshHome); }
QCoro::Task<> OfflineSyncingController::getInvoiceNumber(bool refreshHome) {
    return sync(Kind::InvoiceNumber, refreshHome);
}

// Runs one kind from start to end: refuses where it must, raises the flags, awaits the work, then
// sets the result. Errors derived from std::exception that the work throws are handled here, so
// getAll() can go on with the next kind after one has failed.
QCoro::Task<> OfflineSyncingController::sync(Kind kind, bool refreshHome) {
    // Only the catalogue refuses a second start: two downloads would race to store it.
    if (kind == Kind::Products && isSyncing(Kind::Products)) {
        co_return;
    }

    if (kind == Kind::InvoiceNumber) {
        // A stored invoice was numbered from the local sequence; taking the server's number now
        // could hand out that number again.
        bool inUse = false;
        try {
            // If this cannot be read, nobody knows whether the local numbers are in use, so the
            // sync fails and the sequence is left untouched.
            inUse = m_offlineDb.hasOfflineSaleWithInvoiceNumber();
        } catch (const std::exception& e) {
            qCWarning(lcApp).noquote() << QStringLiteral("Sync invoice number: ") + whatOf(e);
            m_notifier.error(textsFor(kind).failure + whatOf(e));
            setFailed(kind, true);
            co_return;
        }
        if (inUse) {
            // The local sequence is the valid one in this case, so the kind counts as synced
            // although the server was not asked. The syncing flag has not been raised yet and
            // needs no lowering on these early returns.
            setSynced(kind, true);
            if (refreshHome) {
                refreshHomeController();
            }
            m_notifier.error(QStringLiteral("Offline sale already exists. Invoice number is already in use."));
            co_return;
        }
    }

    QPointer<OfflineSyncingController> self(this);
    if (kind == Kind::Products) {
        // Makes the result of a record check that is already running worthless. The second
        // increment, after the download, does the same for checks started in between.
        ++m_catalogueGeneration; // the file is about to be replaced
    }
    setFailed(kind, false);
    setSyncing(kind, true);
    bool failed = false;
    // Declared outside the try block because the exception object, and the text in it, end with
    // the handler.
    std::optional<QString> signInRefused; // what the server said when it refused the sign-in
    try {
        auto task = work(kind);
        // An empty result is not a failure: it only means that no success notice is to be shown.
        const std::optional<QString> success = co_await std::move(task);
        if (!self) {
            co_return;
        }
        // The catalogue just stored is known here; reading it back would wait for the disk write.
        if (kind == Kind::Products) {
            m_catalogueProblem.clear();
            ++m_catalogueGeneration;
        }
        // For the products the number received decides, so an empty catalogue does not count as
        // synced. The other kinds are read back from storage.
        setSynced(kind, kind == Kind::Products ? m_productsReceived > 0 : presence(kind));
        if (refreshHome) {
            refreshHomeController();
        }
        if (success) {
            m_notifier.success(*success);
        }
    } catch (const ControllerGone&) {
        // ControllerGone does not derive from std::exception, so the general handler would not
        // catch it. Not even a flag may be reset here, since the object no longer exists.
        co_return;
    } catch (const SignInRefusedError& e) {
        if (!self) {
            co_return;
        }
        // `failed` stays false: a refused sign-in concerns the user and not this kind of data, and
        // is dealt with after the handlers.
        signInRefused = e.serverSaid();
    } catch (const std::exception& e) {
        if (!self) {
            co_return;
        }
        failed = true;
        qCWarning(lcApp).noquote()
            << QStringLiteral("Sync %1 failed: %2").arg(QLatin1String(kindName(kind)), whatOf(e));
        // The data arrived but the disk refused it: say so, or the cashier would blame the server.
        // The store has put back what the disk holds (a catalogue cache that could not be written is
        // dropped and the old one kept); the card follows it.
        if (dynamic_cast<const StoreWriteError*>(&e) || dynamic_cast<const CatalogueCacheError*>(&e)) {
            m_notifier.error(QStringLiteral("Could not save on this computer: ") + whatOf(e));
            setSynced(kind, presence(kind));
        }
        const KindTexts texts = textsFor(kind);
        // Only the invoice number shows its reason to the user; for the other kinds the reason of
        // this general notice goes to the log.
        m_notifier.error(kind == Kind::InvoiceNumber ? texts.failure + whatOf(e) : texts.failure);
    }
    if (!self) {
        co_return;
    }
    if (signInRefused) {
        // Nothing else can be synced with this sign-in: the user signs in again first.
        signInRenewal::renew(m_registry, *signInRefused); // closes this controller
        co_return;
    }
    // The result and the product counters are settled before the syncing flag drops, so a slot
    // that sees the kind at rest also sees its final state.
    setFailed(kind, failed);
    if (kind == Kind::Products) {
        m_productsPage = 0;
        m_productsReceived = 0;
    }
    setSyncing(kind, false);
}

// Only picks the task and does not await it. The exception for an unknown kind is thrown directly
// to sync(), inside its try block.
QCoro::Task<std::optional<QString>> OfflineSyncingController::work(Kind kind) {
    switch (kind) {
    case Kind::Permissions:
        return _syncPermissions();
    case Kind::Ledgers:
        return _syncLedgers();
    case Kind::Products:
        return _syncProducts();
    case Kind::PaymentMethods:
        return _syncPaymentMethods();
    case Kind::Company:
        return _syncCompany();
    case Kind::InvoiceNumber:
        return _syncInvoiceNumber();
    }
    throw std::logic_error("unknown kind of master data");
}

QCoro::Task<std::optional<QString>> OfflineSyncingController::_syncPermissions() {
    // Nobody is signed in: there is no one to give the permissions to, and the server would only
    // refuse a request without a token.
    if (!m_storage.user()) {
        // sync() then asks presence(), which finds no user, so the kind ends as not synced and
        // without a notice.
        co_return std::nullopt;
    }
    QPointer<OfflineSyncingController> self(this);
    auto task = m_commonService.getUserTypes();
    boost::json::array types = co_await std::move(task);
    if (!self) {
        throw ControllerGone{};
    }
    // Read again because the user may have signed out or changed during the request; writing back
    // the earlier copy would undo that. Only the types are replaced in the fresh record.
    auto user = m_storage.user();
    if (!user) {
        co_return std::nullopt; // signed out meanwhile
    }
    user->user_types = std::move(types);
    auto userWritten = m_storage.updateUserKeepingToken(*user);
    // The write is awaited before the success text is returned, so the notice does not come ahead
    // of the storing. The ledgers, payment methods and company details below follow the same
    // pattern.
    co_await userWritten;
    if (!self) {
        throw ControllerGone{};
    }
    co_return textsFor(Kind::Permissions).success;
}

// The ledgers are stored as the offline shops, which is where presence() looks for them.
QCoro::Task<std::optional<QString>> OfflineSyncingController::_syncLedgers() {
    QPointer<OfflineSyncingController> self(this);
    auto task = m_commonService.getLedgers();
    const std::vector<Ledger> ledgers = co_await std::move(task);
    if (!self) {
        throw ControllerGone{};
    }
    auto shopsWritten = m_storage.setOfflineShops(ledgers);
    co_await shopsWritten;
    if (!self) {
        throw ControllerGone{};
    }
    co_return textsFor(Kind::Ledgers).success;
}

QCoro::Task<std::optional<QString>> OfflineSyncingController::_syncPaymentMethods() {
    QPointer<OfflineSyncingController> self(this);
    auto task = m_commonService.getPaymentMethods();
    const std::vector<Ledger> methods = co_await std::move(task);
    if (!self) {
        throw ControllerGone{};
    }
    // Stored, they would give the counter a payment dialog without a mode to pay by.
    if (!methods.empty() && std::none_of(methods.begin(), methods.end(),
                                         [](const Ledger& method) { return method.id && *method.id > 0; })) {
        const QString problem = QStringLiteral("The server's payment methods have no ids; the stored ones were kept. "
                                               "Ask the ERP administrator to check the payment methods.");
        // Shown here because sync() has only a general failure text for this kind. The throw comes
        // before the write, which is what keeps the stored methods.
        m_notifier.error(problem);
        throw ServerCallError(problem.toStdString());
    }
    auto methodsWritten = m_storage.setOfflinePaymentMethods(methods);
    co_await methodsWritten;
    if (!self) {
        throw ControllerGone{};
    }
    co_return textsFor(Kind::PaymentMethods).success;
}

QCoro::Task<std::optional<QString>> OfflineSyncingController::_syncCompany() {
    QPointer<OfflineSyncingController> self(this);
    auto task = m_commonService.getCompany();
    const Company company = co_await std::move(task);
    if (!self) {
        throw ControllerGone{};
    }
    auto companyWritten = m_storage.setOfflineCompanyDetails(company);
    co_await companyWritten;
    if (!self) {
        throw ControllerGone{};
    }
    co_return textsFor(Kind::Company).success;
}

// Takes the server's next number only if it lies above every number already issued here. The local
// sequence is written in a single place on each path, after all checks, so a bad answer leaves it
// as it was.
QCoro::Task<std::optional<QString>> OfflineSyncingController::_syncInvoiceNumber() {
    QPointer<OfflineSyncingController> self(this);
    auto task = m_commonService.getInvoiceNumber();
    const QString text = co_await std::move(task);
    if (!self) {
        throw ControllerGone{};
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_notifier.error(QStringLiteral("Invalid invoice number"));
    }
    const std::string digits = trimmed.toStdString();
    std::int64_t next = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), next);
    // from_chars stops at the first character that is not a digit, so the end must be compared as
    // well: "1042" gives 1042, while "1042A" also parses as 1042 but stops early and is refused. A
    // number too large for 64 bits is refused through the error code.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument("Invalid invoice number");
    }
    // Invoices this PC numbered may have been uploaded and deleted since: a server that answers a
    // number at or below them (a restored ERP, another counter's series) would make this PC give
    // the same numbers to other sales. The numbering goes on from the highest one given out.
    const std::optional<std::int64_t> issued = m_offlineDb.highestIssuedInvoiceNumber();
    if (issued && next <= *issued) {
        // Never moves the sequence backwards. With 120 issued and 118 from the server, a local
        // sequence of 125 stays at 125, while a missing one counts as 0 and gives 121. A server
        // answer of 121 does not come here and is stored as it is.
        const std::int64_t ours = std::max(m_offlineDb.getInvoiceSequence().value_or(0), *issued + 1);
        m_offlineDb.setInvoiceSequence(ours);
        qCWarning(lcApp).noquote() << QStringLiteral("Sync invoice number: the server answered %1, below %2 already "
                                                     "issued here; numbering goes on from %3")
                                          .arg(next)
                                          .arg(*issued)
                                          .arg(ours);
        m_notifier.error(QStringLiteral("The server's next invoice number is %1, but this computer has already "
                                        "issued invoice numbers up to %2. It goes on from %3 so that no number is "
                                        "used twice. Ask your ERP administrator to set the next invoice number for "
                                        "this counter on the server to %3 or higher.")
                             .arg(next)
                             .arg(*issued)
                             .arg(ours),
                         QStringLiteral("Invoice number kept"));
        // No success notice follows, as the notice above has told the outcome. The kind is not
        // marked as failed either, because a valid sequence is stored.
        co_return std::nullopt;
    }
    m_offlineDb.setInvoiceSequence(next);
    co_return textsFor(Kind::InvoiceNumber).success;
}

// Syncs the kinds strictly one after the other, in the order of their values. A second call during
// a run returns at once.
QCoro::Task<> OfflineSyncingController::getAll() {
    if (m_syncingAll) {
        co_return;
    }
    QPointer<OfflineSyncingController> self(this);
    m_syncingAll = true;
    Q_EMIT stateChanged();
    try {
        for (int i = 0; i < kKinds; ++i) {
            // The counter is not refreshed for each kind but once after the loop, when all the new
            // data is in place. If a product download is already running, sync() returns
            // immediately and the loop moves on without waiting for it.
            auto task = sync(static_cast<Kind>(i), false);
            co_await std::move(task);
            // A kind can end with the controller destroyed, for instance when the screen was
            // closed; the loop must then stop without touching m_syncingAll.
            if (!self) {
                co_return;
            }
        }
        refreshHomeController();
    } catch (const std::exception& e) {
        if (!self) {
            co_return;
        }
        qCWarning(lcApp).noquote() << QStringLiteral("Sync all failed: ") + whatOf(e);
        m_notifier.error(QStringLiteral("Sync failed unexpectedly"));
    }
    if (!self) {
        co_return;
    }
    m_syncingAll = false;
    Q_EMIT stateChanged();
}

} // namespace kalvory
