// SYNC ALL at shop scale against the floor it stands on. The demo ERP runs in its own process on
// 127.0.0.1, generating each page when asked, so that every CPU second counted here is the app's.
// Each round, in this process:
//  - download alone: every product page fetched one after the other by the app's HTTP client and
//    thrown away unread;
//  - SYNC ALL (the sync screen's getAll): wall time, this process's CPU seconds (every thread) and
//    its peak resident memory during the run, and the window thread's longest stall: the longest
//    gap between ticks of a 1 ms timer on this (the window) thread, which the final commit of the
//    catalogue file set at large catalogues when it ran here;
//  - the parsers on the same pages, each fetched again and parsed one at a time, CPU seconds of the
//    parse alone: simdjson's DOM parser, our Boost.JSON reader (exact doubles) with the default
//    allocator and into an arena, and Boost.JSON's own parse; the products read straight from the
//    text as the sync reads them, and simdjson's on-demand reader walking every value once.
// Nothing holds more than a page or two: the figures are good at a million products.
// Usage: bench_sync [product-count [page-size [rounds]]]   (default 100000, 500, 3). Linux only.
// Run the big one alone: flock /tmp/kalvory-bench.lock nice -n 5 build/bench/bench_sync 1000000
// KALVORY_BENCH_SKIP_PARSE=1 leaves out the parsers' step (it fetches every page again).
// KALVORY_DEMO_ERP names the demo ERP's executable when it is not beside the build's bench folder.

#include "BenchSupport.h"
#include "domain/json/JsonText.h"
#include "domain/json/RecordJson.h"
#include "domain/json/RecordStream.h"
#include "framework/Clock.h"
#include "framework/Notifier.h"
#include "framework/ServiceRegistry.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "screens/sync/OfflineSyncingController.h"
#include "storage/CatalogueCache.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/TokenVault.h"
#include "support/FakeDialogs.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#ifdef KALVORY_BENCH_SIMDJSON
#include <simdjson.h>
#endif

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kalvory;

using kalvory::bench::startDemoErp;
using kalvory::bench::statusKb;

namespace {

class CountingNotifier final : public Notifier {
public:
    void success(const QString& message, const QString&) override { last = message; }
    void error(const QString& message, const QString&) override {
        last = message;
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
        ++errors;
    }
    QString last;
    int errors = 0;
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double processCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Lets VmHWM start again from the present resident size.
void resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("5");
    }
}

QCoro::Task<QByteArray> fetchPage(CommonService& api, int page) {
    auto call = api.fetchProductPage(page);
    RawAnswer raw = co_await std::move(call);
    if (raw.failure || raw.statusCode != 200) {
        throw std::runtime_error("page " + std::to_string(page) + " failed");
    }
    co_return raw.bytes;
}

// Every page fetched one after the other and dropped unread: what the wire and the server cost.
QCoro::Task<std::uint64_t> downloadOnly(CommonService& api, int pages) {
    std::uint64_t bytes = 0;
    for (int page = 1; page <= pages; ++page) {
        auto call = fetchPage(api, page);
        const QByteArray body = co_await std::move(call);
        bytes += std::uint64_t(body.size());
    }
    co_return bytes;
}

struct ParseCpu {
    double simdjson = 0;
    double oursDefault = 0;
    double oursArena = 0;
    double boostDefault = 0;
    // The sync worker's own steps on a page, after the arena parse.
    double records = 0; // the products read out of the tree
    double store = 0;   // encoded and written to a cache file
    // The products read straight from the page's text, no tree (what the sync does now).
    double streamed = 0;
    // simdjson's on-demand reader walking every value of the page once (each text unescaped, each
    // number converted): less than reading the products would take, so a floor for that choice.
    double simdOnDemand = 0;
};

#ifdef KALVORY_BENCH_SIMDJSON
// Every value under `value`, read once; the sum only keeps the reads from being dropped.
std::size_t walk(simdjson::ondemand::value value) {
    std::size_t sum = 0;
    switch (value.type()) {
    case simdjson::ondemand::json_type::object:
        for (auto field : value.get_object()) {
            sum += std::string_view(field.unescaped_key().value()).size();
            sum += walk(field.value());
        }
        break;
    case simdjson::ondemand::json_type::array:
        for (auto element : value.get_array()) {
            sum += walk(element.value());
        }
        break;
    case simdjson::ondemand::json_type::string:
        sum += std::string_view(value.get_string().value()).size();
        break;
    case simdjson::ondemand::json_type::number:
        sum += value.get_number().value().is_double() ? 1 : 2;
        break;
    case simdjson::ondemand::json_type::boolean:
        sum += value.get_bool().value() ? 1 : 0;
        break;
    case simdjson::ondemand::json_type::null:
        sum += value.is_null() ? 1 : 0;
        break;
    }
    return sum;
}
#endif

// The same pages again, each parsed by every parser in turn; only the parse is counted.
QCoro::Task<ParseCpu> parsePages(CommonService& api, int pages, QString scratch) {
    ParseCpu cpu;
    CatalogueCacheWriter writer(scratch); // dropped unwritten
#ifdef KALVORY_BENCH_SIMDJSON
    simdjson::dom::parser simd;
    simdjson::ondemand::parser onDemand;
#endif
    std::size_t keep = 0;
    json::StreamedPage<Product> streamed;
    for (int page = 1; page <= pages; ++page) {
        auto call = fetchPage(api, page);
        const QByteArray body = co_await std::move(call);
        const std::string_view text(body.constData(), std::size_t(body.size()));
        double t = 0;
#ifdef KALVORY_BENCH_SIMDJSON
        {
            const simdjson::padded_string padded(text); // the padding it needs, outside the count
            t = threadCpu();
            const auto document = simd.parse(padded);
            if (document.error()) {
                throw std::runtime_error("simdjson refused page " + std::to_string(page));
            }
            cpu.simdjson += threadCpu() - t;
            t = threadCpu();
            auto document2 = onDemand.iterate(padded);
            keep += walk(document2.get_value().value());
            cpu.simdOnDemand += threadCpu() - t;
        }
#endif
        t = threadCpu();
        if (!json::readStreamedPage(text, streamed)) { // into the page before's products, as the sync does
            throw std::runtime_error("the streaming reader gave up on page " + std::to_string(page));
        }
        keep += streamed.records.size();
        cpu.streamed += threadCpu() - t;
        t = threadCpu();
        { const boost::json::value tree = parseJson(text); }
        cpu.oursDefault += threadCpu() - t; // the tree freed node by node is part of its cost
        t = threadCpu();
        {
            boost::json::monotonic_resource arena;
            const boost::json::value tree = parseJson(text, boost::json::storage_ptr(&arena));
            cpu.oursArena += threadCpu() - t;
            const auto& list = tree.at("data").at("data").as_array();
            std::vector<Product> read;
            read.reserve(list.size());
            t = threadCpu();
            for (std::size_t i = 0; i < list.size(); ++i) {
                read.push_back(json::readRecordAt<Product>(list, i));
            }
            cpu.records += threadCpu() - t;
            t = threadCpu();
            for (const Product& product : read) {
                writer.append(product);
            }
            cpu.store += threadCpu() - t;
            t = threadCpu();
        }
        cpu.oursArena += threadCpu() - t; // the arena dropped
        t = threadCpu();
        { const boost::json::value tree = boost::json::parse(text); }
        cpu.boostDefault += threadCpu() - t;
    }
    if (keep == 0) {
        throw std::runtime_error("nothing was read");
    }
    co_return cpu;
}

struct Round {
    double download = 0;
    double downloadCpu = 0;
    double sync = 0;
    double syncCpu = 0;
    long beforeKb = 0;
    long peakKb = 0;
    long afterKb = 0;
    double stallMs = 0;
    ParseCpu parse;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F>
void printRow(const char* name, const std::vector<Round>& rounds, F figure, const char* unit) {
    std::vector<double> values;
    for (const Round& r : rounds) {
        values.push_back(figure(r));
    }
    std::printf("  %-44s min %9.3f  median %9.3f %s   (", name, *std::min_element(values.begin(), values.end()),
                median(values), unit);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::printf("%s%.3f", i ? " " : "", values[i]);
    }
    std::printf(")\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=false\nkalvory.*.info=false"));

    const std::uint64_t products = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const std::uint64_t pageSize = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 500;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const int pages = int((products + pageSize - 1) / pageSize);

    QTemporaryDir dir;
    QProcess erp;
    const QString baseUrl = startDemoErp(erp, products, pageSize, dir.filePath(QStringLiteral("erp")));
    if (baseUrl.isEmpty()) {
        return 1;
    }

    ServiceRegistry registry;
    auto* storage = registry.put(
        std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings"))),
                                              std::make_unique<MemoryTokenVault>()),
        ServiceRegistry::Lifetime::Service);
    storage->open();
    storage->setDatabasePath(dir.filePath(QStringLiteral("kalvory.db")));
    SystemClock clock;
    OfflineDatabaseService database(*storage, clock);
    CountingNotifier notifier;
    CommonService api(*storage, baseUrl, &notifier);
    {
        AuthService auth(*storage, baseUrl);
        const ApiResult signedIn =
            testing::runTask(auth.login(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123")));
        if (signedIn.failed() || !signedIn.body->as_object().at("data").is_object()) {
            std::fprintf(stderr, "sign-in to the demo server failed\n");
            return 1;
        }
        storage->setUser(User::fromJson(signedIn.body->as_object().at("data").as_object()));
        const auto& token = signedIn.body->as_object().at("data").as_object().at("token").as_string();
        api.updateHeader(QString::fromUtf8(token.data(), qsizetype(token.size())));
    }
    testing::FakeDialogs dialogs;
    OfflineSyncingController sync(api, database, *storage, notifier, dialogs, registry, QString());

    std::uint64_t bytes = testing::runTask(downloadOnly(api, std::min(pages, 20))); // a warm connection
    std::vector<Round> results;
    for (int run = 0; run < rounds; ++run) {
        Round r;
        double start = now();
        double cpu = processCpu();
        bytes = testing::runTask(downloadOnly(api, pages));
        r.download = now() - start;
        r.downloadCpu = processCpu() - cpu;

        // The heap the steps before left free goes back first, so that the peak is the sync's own.
        malloc_trim(0);
        r.beforeKb = statusKb("VmRSS");
        resetPeak();
        start = now();
        cpu = processCpu();
        {
            QTimer ticks;
            ticks.setTimerType(Qt::PreciseTimer);
            ticks.setInterval(1);
            double lastTick = now();
            QObject::connect(&ticks, &QTimer::timeout, [&] {
                const double t = now();
                r.stallMs = std::max(r.stallMs, (t - lastTick) * 1000.0);
                lastTick = t;
            });
            ticks.start();
            testing::runTask(sync.getAll());
            r.stallMs = std::max(r.stallMs, (now() - lastTick) * 1000.0);
        }
        storage->flush();
        r.sync = now() - start;
        r.syncCpu = processCpu() - cpu;
        r.peakKb = statusKb("VmHWM");
        r.afterKb = statusKb("VmRSS");
        const auto stored = CatalogueCacheFile::storedCount(storage->offlineProductsPath());
        if (notifier.errors || !stored || *stored != products) {
            std::fprintf(stderr, "the sync did not store %llu products (%s)\n",
                         static_cast<unsigned long long>(products), qPrintable(notifier.last));
            return 1;
        }

        if (qEnvironmentVariableIntValue("KALVORY_BENCH_SKIP_PARSE") == 0) {
            r.parse = testing::runTask(parsePages(api, pages, dir.filePath(QStringLiteral("scratch.cache"))));
        }
        std::printf("round %d: download %.3f s, SYNC ALL %.3f s (%.2fx), app CPU %.3f s, peak %.1f MB, "
                    "longest window-thread stall %.1f ms\n",
                    run, r.download, r.sync, r.sync / r.download, r.syncCpu, double(r.peakKb) / 1024.0, r.stallMs);
        std::fflush(stdout);
        results.push_back(r);
    }
    erp.terminate();
    erp.waitForFinished(10000);

    std::printf("\nproducts %llu, page size %llu, pages %d, %.1f MB of JSON a round; %d rounds, ratios inside a "
                "round\n",
                static_cast<unsigned long long>(products), static_cast<unsigned long long>(pageSize), pages,
                double(bytes) / 1e6, rounds);
    printRow(
        "download alone", results, [](const Round& r) { return r.download; }, "s");
    printRow(
        "SYNC ALL", results, [](const Round& r) { return r.sync; }, "s");
    printRow(
        "SYNC ALL / download alone (target <= 1.2)", results, [](const Round& r) { return r.sync / r.download; }, "x");
    printRow(
        "longest window-thread stall during SYNC ALL", results, [](const Round& r) { return r.stallMs; }, "ms");
    printRow(
        "app CPU during SYNC ALL", results, [](const Round& r) { return r.syncCpu; }, "s");
    printRow(
        "app CPU during download alone", results, [](const Round& r) { return r.downloadCpu; }, "s");
#ifdef KALVORY_BENCH_SIMDJSON
    printRow(
        "simdjson DOM parse CPU", results, [](const Round& r) { return r.parse.simdjson; }, "s");
    printRow(
        "app CPU / simdjson parse (target <= 3)", results, [](const Round& r) { return r.syncCpu / r.parse.simdjson; },
        "x");
#endif
    printRow(
        "our reader, default allocator, CPU", results, [](const Round& r) { return r.parse.oursDefault; }, "s");
    printRow(
        "our reader, arena, CPU", results, [](const Round& r) { return r.parse.oursArena; }, "s");
    printRow(
        "arena / default allocator", results, [](const Round& r) { return r.parse.oursArena / r.parse.oursDefault; },
        "x");
    printRow(
        "boost::json::parse, default allocator, CPU", results, [](const Round& r) { return r.parse.boostDefault; },
        "s");
#ifdef KALVORY_BENCH_SIMDJSON
    printRow(
        "our reader, arena / simdjson", results, [](const Round& r) { return r.parse.oursArena / r.parse.simdjson; },
        "x");
#endif
    printRow(
        "the worker's steps: arena parse", results, [](const Round& r) { return r.parse.oursArena; }, "s");
    printRow(
        "  + products read from the tree", results, [](const Round& r) { return r.parse.records; }, "s");
    printRow(
        "  + encoded and written", results, [](const Round& r) { return r.parse.store; }, "s");
    printRow(
        "products streamed from the text (no tree), CPU", results, [](const Round& r) { return r.parse.streamed; },
        "s");
#ifdef KALVORY_BENCH_SIMDJSON
    printRow(
        "  / simdjson", results, [](const Round& r) { return r.parse.streamed / r.parse.simdjson; }, "x");
    printRow(
        "simdjson on-demand, every value read once", results, [](const Round& r) { return r.parse.simdOnDemand; }, "s");
#endif
    printRow(
        "peak resident during SYNC ALL (target <= 300)", results,
        [](const Round& r) { return double(r.peakKb) / 1024.0; }, "MB");
    printRow(
        "resident before SYNC ALL", results, [](const Round& r) { return double(r.beforeKb) / 1024.0; }, "MB");
    printRow(
        "resident after SYNC ALL", results, [](const Round& r) { return double(r.afterKb) / 1024.0; }, "MB");
    return 0;
}
