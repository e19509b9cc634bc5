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
#include "storage/CatalogueCache.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <deque>
#include <exception>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace kalvory {

namespace {

// Thrown inside a kind's work when the screen closed during an await: nothing of the controller
// may be touched any more.
struct ControllerGone {};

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
        return {QStringLiteral("Invoice Number Synced"), QStringLiteral("Failed to sync invoice number ")};
    }
    return {};
}

const char* kindName(OfflineSyncingController::Kind kind) {
    static const char* const names[] = {"permissions",     "ledgers",         "products",
                                        "payment methods", "company details", "invoice number"};
    return names[static_cast<int>(kind)];
}

QString whatOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A server that repeats a page's address or keeps sending empty pages would keep the download
// going until memory runs out: each of these ends it as failed.
void guardNextPage(bool empty, const std::optional<std::string>& nextPageUrl, int page, int pageLimit,
                   std::optional<std::int64_t> announcedPages, std::set<std::string>& seenUrls) {
    if (!nextPageUrl) {
        return;
    }
    // The page count the server announces is its own word on where the catalogue ends; a larger
    // one than the fixed bound counts for no more than the bound.
    if (announcedPages && *announcedPages < pageLimit) {
        pageLimit = int(*announcedPages);
    }
    if (empty) {
        throw ServerCallError("Product page " + std::to_string(page) + " is empty but names a next page.");
    }
    if (!seenUrls.insert(*nextPageUrl).second) {
        throw ServerCallError("Product page " + std::to_string(page) +
                              " names a page already asked for: " + *nextPageUrl);
    }
    if (page >= pageLimit) {
        throw ServerCallError("The server names more than " + std::to_string(pageLimit) + " product pages.");
    }
}

} // namespace

OfflineSyncingController::OfflineSyncingController(CommonService& commonService, OfflineDatabaseService& offlineDb,
                                                   LocalStorageService& storage, Notifier& notifier, Dialogs& dialogs,
                                                   ServiceRegistry& registry, QString probeHost)
    : m_commonService(commonService), m_offlineDb(offlineDb), m_storage(storage), m_notifier(notifier),
      m_dialogs(dialogs), m_registry(registry), m_probeHost(std::move(probeHost)) {}

OfflineSyncingController::~OfflineSyncingController() = default;

void OfflineSyncingController::onInit() {
    refreshSyncStatuses();
    checkInternetConnection();
    m_connectivityTimer = new QTimer(this);
    connect(m_connectivityTimer, &QTimer::timeout, this, &OfflineSyncingController::checkInternetConnection);
    m_connectivityTimer->start(kConnectivityPeriodMs);
}

void OfflineSyncingController::onClose() {
    if (m_connectivityTimer) {
        m_connectivityTimer->stop();
    }
}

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

bool OfflineSyncingController::presence(Kind kind) const {
    try {
        switch (kind) {
        case Kind::Permissions: {
            const auto user = m_storage.user();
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
    if (!problem && isSynced(Kind::Products)) {
        spawn(checkCatalogueRecords());
    }
}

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
    std::erase_if(m_catalogueChecks, [](const auto& check) { return check.isFinished(); });
    m_catalogueChecks.push_back(checked);
    auto finished = qCoro(checked).waitForFinished();
    co_await std::move(finished);
    if (!self || generation != m_catalogueGeneration || isSyncing(Kind::Products)) {
        co_return;
    }
    if (const std::optional<QString> problem = checked.result()) {
        qCWarning(lcApp).noquote() << QStringLiteral("Sync: the stored catalogue must be synced again: ") + *problem;
        m_catalogueProblem = *problem;
        setSynced(Kind::Products, false);
        Q_EMIT stateChanged();
    }
}

void OfflineSyncingController::checkInternetConnection() {
    // One check at a time: a server that does not answer holds a check for a few seconds.
    if (m_checkingOnline) {
        return;
    }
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
    m_checkingOnline = false;
    if (online == m_online) {
        co_return;
    }
    m_online = online;
    Q_EMIT onlineChanged(online);
}

void OfflineSyncingController::refreshHomeController() {
    if (auto* link = m_registry.tryFind<SaleCounterLink>()) {
        link->requestOfflineDataRefresh();
    }
}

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
            inUse = m_offlineDb.hasOfflineSaleWithInvoiceNumber();
        } catch (const std::exception& e) {
            qCWarning(lcApp).noquote() << QStringLiteral("Sync invoice number: ") + whatOf(e);
            m_notifier.error(textsFor(kind).failure + whatOf(e));
            setFailed(kind, true);
            co_return;
        }
        if (inUse) {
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
        ++m_catalogueGeneration; // the file is about to be replaced
    }
    setFailed(kind, false);
    setSyncing(kind, true);
    bool failed = false;
    std::optional<QString> signInRefused; // what the server said when it refused the sign-in
    try {
        auto task = work(kind);
        const std::optional<QString> success = co_await std::move(task);
        if (!self) {
            co_return;
        }
        // The catalogue just stored is known here; reading it back would wait for the disk write.
        if (kind == Kind::Products) {
            m_catalogueProblem.clear();
            ++m_catalogueGeneration;
        }
        setSynced(kind, kind == Kind::Products ? m_productsReceived > 0 : presence(kind));
        if (refreshHome) {
            refreshHomeController();
        }
        if (success) {
            m_notifier.success(*success);
        }
    } catch (const ControllerGone&) {
        co_return;
    } catch (const SignInRefusedError& e) {
        if (!self) {
            co_return;
        }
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
    setFailed(kind, failed);
    if (kind == Kind::Products) {
        m_productsPage = 0;
        m_productsReceived = 0;
    }
    setSyncing(kind, false);
}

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
        co_return std::nullopt;
    }
    QPointer<OfflineSyncingController> self(this);
    auto task = m_commonService.getUserTypes();
    boost::json::array types = co_await std::move(task);
    if (!self) {
        throw ControllerGone{};
    }
    auto user = m_storage.user();
    if (!user) {
        co_return std::nullopt; // signed out meanwhile
    }
    user->user_types = std::move(types);
    auto userWritten = m_storage.updateUserKeepingToken(*user);
    co_await userWritten;
    if (!self) {
        throw ControllerGone{};
    }
    co_return textsFor(Kind::Permissions).success;
}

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

QCoro::Task<std::optional<QString>> OfflineSyncingController::_syncProducts() {
    QPointer<OfflineSyncingController> self(this);
    // Each page goes into a new cache file as it arrives. This thread only asks for the pages;
    // workers parse each one into an arena, read its products, encode and write them, then drop
    // the page in one step. Two pages are read at a time, each parsing while the one before is
    // written, and each written only after the one before it, so that they are stored in order.
    // Once the server has said how many pages there are, the next page is asked for as soon as one
    // arrives: the download never waits for the reading, and at most one page is downloading and
    // two being read, so memory stays at a few pages. The file replaces the stored catalogue only
    // once every page is in: a failure on the way drops it. The workers share the writer, so a
    // screen closed mid-download cannot free it under a page being written.
    const std::shared_ptr<CatalogueCacheWriter> writer = m_storage.beginOfflineProducts();
    // A page read on a worker: what it threw (carried back as it was; a QFuture alone would wrap
    // it), or the server's answer when it was no page, or what the window thread needs of it.
    struct PageRead {
        int page = 0;
        std::exception_ptr failure;
        std::shared_ptr<const ProductPageAnswer> notAPage;
        bool unwanted = false; // the page before was the last one after all: nothing was written
        std::size_t count = 0;
        std::optional<std::string> nextPageUrl;
        std::optional<std::int64_t> lastPage;
        bool failed() const { return failure || notAPage; }
    };
    // Whether a page's successor may write: it was written and names a next page.
    using Turn = std::shared_future<bool>;
    struct Reading {
        QFuture<PageRead> done;
        // Stops the page being downloaded when this one fails, rather than waiting for it.
        std::unique_ptr<QFutureWatcher<PageRead>> watch;
    };
    constexpr std::size_t kPagesInWork = 2;
    QThreadPool readers; // its own: a page waits for its predecessor, which must not wait for a thread
    readers.setMaxThreadCount(int(kPagesInWork));
    std::deque<Reading> reading;
    std::promise<bool> first;
    first.set_value(true);
    Turn turn = first.get_future().share();
    std::optional<QCoro::Task<RawAnswer>> fetching;
    std::shared_ptr<CallAbort> fetchAbort;
    int fetchingPage = 0;
    std::size_t received = 0;
    std::set<std::string> seenUrls;
    std::optional<std::int64_t> announcedPages; // the latest page count the server gave
    bool more = true;

    const auto startFetch = [&](int page) {
        fetchAbort = std::make_shared<CallAbort>();
        fetching.emplace(m_commonService.fetchProductPage(page, fetchAbort));
        fetchingPage = page;
        m_productsPage = page;
        m_productsReceived = qsizetype(received);
        Q_EMIT stateChanged();
    };
    const auto startRead = [&](RawAnswer raw, int page) {
        auto mine = std::make_shared<std::promise<bool>>();
        Turn before = std::exchange(turn, mine->get_future().share());
        QFuture<PageRead> done =
            QtConcurrent::run(&readers, [writer, raw = std::move(raw), page, before, mine]() -> PageRead {
                PageRead read;
                read.page = page;
                bool next = false;
                try {
                    auto answer = std::make_shared<ProductPageAnswer>(CommonService::readProductPage(raw));
                    if (!answer->products) {
                        read.notAPage = std::move(answer);
                    } else if (!before.get()) {
                        read.unwanted = true;
                    } else {
                        const boost::json::array& products = *answer->products;
                        for (std::size_t i = 0; i < products.size(); ++i) {
                            writer->append(json::readRecordAt<Product>(products, i));
                        }
                        read.count = products.size();
                        read.nextPageUrl = std::move(answer->nextPageUrl);
                        read.lastPage = answer->lastPage;
                        next = read.nextPageUrl.has_value();
                    }
                } catch (...) {
                    read.failure = std::current_exception();
                }
                mine->set_value(next);
                return read;
            });
        Reading entry{done, std::make_unique<QFutureWatcher<PageRead>>()};
        QFutureWatcher<PageRead>* watch = entry.watch.get();
        connect(watch, &QFutureWatcherBase::finished, this, [watch, &fetchAbort] {
            if (watch->future().result().failed() && fetchAbort) {
                fetchAbort->abort();
            }
        });
        watch->setFuture(done);
        reading.push_back(std::move(entry));
    };
    // The oldest page being read, once it is done.
    const auto oldestRead = [&reading]() -> QCoro::Task<PageRead> {
        QFuture<PageRead> done = reading.front().done;
        auto finished = qCoro(done).waitForFinished();
        co_await std::move(finished);
        reading.pop_front();
        co_return done.result();
    };
    // What the window thread does with a page that has been read: a failure or a refusal ends the
    // download (the refusal's notice is shown here), and the guards decide whether there is more.
    const auto takeRead = [&](const PageRead& read) {
        if (!more) {
            return; // a page after the last one, asked for ahead: whatever it holds is not wanted
        }
        if (read.failure) {
            std::rethrow_exception(read.failure);
        }
        if (read.notAPage) {
            m_commonService.payload(read.notAPage->result, CommonService::productsEndpoint());
            throw ServerCallError("The server's product page could not be read.");
        }
        if (read.unwanted) { // the page before it ended the catalogue
            more = false;
            return;
        }
        guardNextPage(read.count == 0, read.nextPageUrl, read.page, m_productPageLimit, read.lastPage, seenUrls);
        received += read.count;
        if (read.lastPage) {
            announcedPages = read.lastPage;
        }
        more = read.nextPageUrl.has_value();
        m_productsReceived = qsizetype(received);
        Q_EMIT stateChanged();
    };

    std::exception_ptr failure;
    try {
        startFetch(1);
        while (more) {
            QCoro::Task<RawAnswer> arriving = std::move(*fetching);
            fetching.reset();
            const int page = fetchingPage;
            RawAnswer raw = co_await std::move(arriving);
            if (!self) {
                throw ControllerGone{};
            }
            // The pages read meanwhile, in order; the oldest is waited for when two are in work.
            while (!reading.empty() && (reading.front().done.isFinished() || reading.size() >= kPagesInWork)) {
                auto oldest = oldestRead();
                const PageRead read = co_await std::move(oldest);
                if (!self) {
                    throw ControllerGone{};
                }
                takeRead(read);
            }
            if (!more) {
                break; // a page before was the last after all: this one is not wanted
            }
            const int ahead = page + 1;
            if (announcedPages && ahead <= *announcedPages && ahead <= m_productPageLimit) {
                startFetch(ahead);
            }
            startRead(std::move(raw), page);
            if (!fetching) {
                // No page count known: one page at a time, as each names the next.
                while (!reading.empty()) {
                    auto oldest = oldestRead();
                    const PageRead read = co_await std::move(oldest);
                    if (!self) {
                        throw ControllerGone{};
                    }
                    takeRead(read);
                }
                if (more) {
                    startFetch(page + 1);
                }
            }
        }
        // The last pages still being read.
        while (!reading.empty()) {
            auto oldest = oldestRead();
            const PageRead read = co_await std::move(oldest);
            if (!self) {
                throw ControllerGone{};
            }
            takeRead(read);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing is left running behind this sync: a page asked for ahead is stopped, and the pages
    // being read are let finish, so that the dropped file is gone when this returns.
    if (fetching) {
        fetchAbort->abort();
        QCoro::Task<RawAnswer> stopped = std::move(*fetching);
        fetching.reset();
        co_await std::move(stopped);
    }
    while (!reading.empty()) {
        auto oldest = oldestRead();
        co_await std::move(oldest);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!self) {
        throw ControllerGone{};
    }
    m_productsReceived = qsizetype(received);
    Q_EMIT stateChanged();
    // An empty answer would leave the counter nothing to sell: only the cashier may decide that.
    if (received == 0 && presence(Kind::Products)) {
        auto ask = m_dialogs.confirm(QStringLiteral("No Products"), QStringLiteral("dialog-warning"),
                                     QStringLiteral("The server sent an empty product list. Remove every product "
                                                    "stored on this computer? The counter will have nothing to "
                                                    "sell until the next product sync."),
                                     QStringLiteral("Remove Products"));
        const bool replace = co_await std::move(ask);
        if (!self) {
            throw ControllerGone{};
        }
        if (!replace) {
            throw std::runtime_error("the server sent no products; the stored ones were kept");
        }
    }
    // Only a complete catalogue replaces the stored one. Writing out its index and syncing the
    // file to disk take seconds at a million products: a worker does it, so the window keeps
    // drawing. The replacement itself (a rename) and what follows it stay on this thread, in the
    // same turn as the counter being told, so the counter never reads a replaced file unknowingly.
    // A screen closed meanwhile drops the writer, and with it the new file: the old one stays.
    struct Written {
        std::exception_ptr failure; // as it was thrown: a QFuture would wrap it
    };
    QFuture<Written> finished = QtConcurrent::run([writer, hook = m_beforeCatalogueFinish]() -> Written {
        try {
            if (hook) {
                hook();
            }
            writer->finish();
        } catch (...) {
            return {std::current_exception()};
        }
        return {};
    });
    auto written = qCoro(finished).waitForFinished();
    co_await std::move(written);
    if (!self) {
        throw ControllerGone{};
    }
    if (const std::exception_ptr refused = finished.result().failure) {
        std::rethrow_exception(refused);
    }
    // A record check of the stored catalogue (started when the screen opened, seconds at a million
    // products) may still be reading it. Its answer no longer counts. The new catalogue is a file of
    // its own, so the commit would work without waiting; but on Windows the old one cannot be
    // removed while the check holds it, and waiting for the check lets it go at this commit instead
    // of staying on the disk (1.7 GB at a million products) until the next one.
    while (!m_catalogueChecks.empty()) {
        QFuture<std::optional<QString>> check = m_catalogueChecks.back();
        m_catalogueChecks.pop_back();
        if (check.isFinished()) {
            continue;
        }
        auto letGo = qCoro(check).waitForFinished();
        co_await std::move(letGo);
        if (!self) {
            throw ControllerGone{};
        }
    }
    m_storage.commitOfflineProducts(*writer);
    co_return QString::number(received) + QStringLiteral(" Products Synced");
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
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument("Invalid invoice number");
    }
    // Invoices this PC numbered may have been uploaded and deleted since: a server that answers a
    // number at or below them (a restored ERP, another counter's series) would make this PC give
    // the same numbers to other sales. The numbering goes on from the highest one given out.
    const std::optional<std::int64_t> issued = m_offlineDb.highestIssuedInvoiceNumber();
    if (issued && next <= *issued) {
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
        co_return std::nullopt;
    }
    m_offlineDb.setInvoiceSequence(next);
    co_return textsFor(Kind::InvoiceNumber).success;
}

QCoro::Task<> OfflineSyncingController::getAll() {
    if (m_syncingAll) {
        co_return;
    }
    QPointer<OfflineSyncingController> self(this);
    m_syncingAll = true;
    Q_EMIT stateChanged();
    try {
        for (int i = 0; i < kKinds; ++i) {
            auto task = sync(static_cast<Kind>(i), false);
            co_await std::move(task);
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
