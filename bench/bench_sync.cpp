// Catalogue sync: the sync screen's whole product download (every page fetched, read into Product
// records, then stored in the settings store) against fetching and parsing the same pages and
// nothing else. Both talk to the demo ERP server running in this process on 127.0.0.1.
// Usage: bench_sync [product-count [page-size]]   (default 100000 products, 500 per page)
// Environment: KALVORY_BENCH_PRODUCTS overrides the default count (e.g. 5000 for a quick run).

#include "domain/json/JsonText.h"
#include "framework/AppConfig.h"
#include "framework/Clock.h"
#include "framework/Notifier.h"
#include "framework/ServiceRegistry.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "screens/sync/OfflineSyncingController.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/TokenVault.h"
#include "support/DemoErpFixture.h"
#include "support/FakeDialogs.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kalvory;

namespace {

class PrintingNotifier final : public Notifier {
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

// Fetches and parses every page, keeping nothing: the floor any sync has to pay.
QCoro::Task<int> downloadOnly(CommonService& api) {
    int pages = 0;
    for (int page = 1;; ++page) {
        auto call = api.postData(QStringLiteral("get-offline-products"), {{"page", page}});
        const ApiResult result = co_await std::move(call);
        ++pages;
        if (result.failed()) {
            throw std::runtime_error("page " + std::to_string(page) + " failed");
        }
        const auto* next = result.body->as_object().at("data").as_object().if_contains("next_page_url");
        if (!next || next->is_null()) {
            break;
        }
    }
    co_return pages;
}

// Fetches every page and reads it into records, storing nothing: shows what storing adds.
QCoro::Task<int> recordsOnly(CommonService& api) {
    int pages = 0;
    std::size_t count = 0;
    for (int page = 1;; ++page) {
        auto call = api.getProductsPaginated(page);
        const ProductPage answer = co_await std::move(call);
        ++pages;
        count += answer.products.size();
        if (!answer.nextPageUrl) {
            break;
        }
    }
    co_return pages + int(count * 0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=false\nkalvory.*.info=false"));

    std::uint64_t products = 100000;
    if (const char* env = std::getenv("KALVORY_BENCH_PRODUCTS")) {
        products = std::strtoull(env, nullptr, 10);
    }
    if (argc > 1) {
        products = std::strtoull(argv[1], nullptr, 10);
    }
    const std::uint64_t pageSize = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 500;

    test::DemoErpFixture erp({products, pageSize, 42});
    QTemporaryDir dir;
    ServiceRegistry registry;
    auto* storage = registry.put(
        std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("settings"))),
                                              std::make_unique<MemoryTokenVault>()),
        ServiceRegistry::Lifetime::Service);
    storage->open();
    storage->setDatabasePath(dir.filePath(QStringLiteral("kalvory.db")));
    SystemClock clock;
    OfflineDatabaseService database(*storage, clock);
    PrintingNotifier notifier;
    CommonService api(*storage, erp.baseUrl(), &notifier);
    {
        AuthService auth(*storage, erp.baseUrl());
        const ApiResult signedIn =
            testing::runTask(auth.login(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123")));
        if (signedIn.failed() || !signedIn.body->as_object().at("data").is_object()) {
            std::fprintf(stderr, "sign-in to the demo server failed\n");
            return 1;
        }
        const auto& token = signedIn.body->as_object().at("data").as_object().at("token").as_string();
        api.updateHeader(QString::fromUtf8(token.data(), qsizetype(token.size())));
    }
    testing::FakeDialogs dialogs;
    OfflineSyncingController sync(api, database, *storage, notifier, dialogs, registry, QString());

    // One download first, so that the connection and the allocators are warm for every run.
    testing::runTask(downloadOnly(api));

    const int runs = 3;
    double bestDownload = 1e100;
    double bestSync = 1e100;
    double bestRecords = 1e100;
    int pages = 0;
    for (int run = 0; run < runs; ++run) {
        double start = now();
        pages = testing::runTask(downloadOnly(api));
        bestDownload = std::min(bestDownload, now() - start);

        start = now();
        testing::runTask(recordsOnly(api));
        bestRecords = std::min(bestRecords, now() - start);

        start = now();
        testing::runTask(sync.getProducts(false));
        const double synced = now();
        storage->flush(); // the settings file is on disk
        bestSync = std::min(bestSync, now() - start);
        std::printf("  run %d: sync %.3f s, then waiting for the file %.3f s\n", run, synced - start, now() - synced);
    }
    {
        auto stored = storage->offlineProducts();
        double t = now();
        const std::string text = Product::toListJsonText(stored);
        std::printf("  writing the text: %.3f s (%zu bytes)\n", now() - t, text.size());
        t = now();
        storage->setOfflineProducts(stored);
        std::printf("  setOfflineProducts: %.3f s\n", now() - t);
        t = now();
        stored.clear();
        std::printf("  freeing the records: %.3f s\n", now() - t);
    }
    if (notifier.errors || storage->offlineProducts().size() != products) {
        std::fprintf(stderr, "the sync did not store %llu products (%s)\n", static_cast<unsigned long long>(products),
                     qPrintable(notifier.last));
        return 1;
    }
    std::printf("products: %llu, page size: %llu, pages: %d (best of %d)\n", static_cast<unsigned long long>(products),
                static_cast<unsigned long long>(pageSize), pages, runs);
    std::printf("download and parse only: %.3f s\n", bestDownload);
    std::printf("download, parse and records: %.3f s\n", bestRecords);
    std::printf("sync (records and store): %.3f s\n", bestSync);
    std::printf("ratio: %.2fx (target <= 3x)\n", bestSync / bestDownload);
    return bestSync <= 3 * bestDownload ? 0 : 2;
}
