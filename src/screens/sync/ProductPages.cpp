// The product download of the sync screen: pages asked for on the window thread, read on workers
// straight into the cache file, in order, and the finished file committed. Kept apart from the
// controller's other kinds, which are one call each.

#include "screens/sync/OfflineSyncingController.h"

#include "framework/Dialogs.h"
#include "net/CommonService.h"
#include "net/ServerCallError.h"
#include "screens/sync/ControllerGone.h"
#include "storage/CatalogueCache.h"
#include "storage/LocalStorageService.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QPointer>
#include <QThreadPool>

#include <deque>
#include <exception>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace kalvory {

using syncing::ControllerGone;

namespace {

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
                    // Each reader fills the products of its previous page again (see readProductPage).
                    thread_local std::vector<Product> spare;
                    auto answer =
                        std::make_shared<ProductPageAnswer>(CommonService::readProductPage(raw, std::move(spare)));
                    if (!answer->isPage) {
                        read.notAPage = std::move(answer);
                    } else if (!before.get()) {
                        read.unwanted = true;
                    } else {
                        if (answer->productsRefused) {
                            std::rethrow_exception(answer->productsRefused);
                        }
                        for (const Product& product : answer->products) {
                            writer->append(product);
                        }
                        read.count = answer->products.size();
                        spare = std::move(answer->products);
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
    // The oldest page being read, taken once it is done (the screen may close meanwhile).
    const auto takeOldestRead = [&]() -> QCoro::Task<> {
        auto oldest = oldestRead();
        const PageRead read = co_await std::move(oldest);
        if (!self) {
            throw ControllerGone{};
        }
        takeRead(read);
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
                auto take = takeOldestRead();
                co_await std::move(take);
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
                    auto take = takeOldestRead();
                    co_await std::move(take);
                }
                if (more) {
                    startFetch(page + 1);
                }
            }
        }
        // The last pages still being read.
        while (!reading.empty()) {
            auto take = takeOldestRead();
            co_await std::move(take);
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

} // namespace kalvory
