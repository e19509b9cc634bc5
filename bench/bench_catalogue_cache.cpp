// The cached catalogue at shop scale, each figure from a fresh process so that memory is the
// counter's own:
//  - counter ready (barcode field focused, barcode look-up and search answering) from process
//    start, with the large catalogue cached against the small one;
//  - resident memory after that start, large minus small per product, and the peak during the
//    start against the resident memory after it;
//  - a whole product sync from the demo ERP (its own process on 127.0.0.1): peak resident during
//    the sync against resident after it, and its time against downloading and parsing the same
//    pages alone.
//  - what opening the sync screen adds: the cached catalogue loaded (window thread) and every
//    record checked (worker);
//  - the encoding choice: what the start pays to get the keys of every product from the cache
//    file against from an SQLite table of the same products (keys as columns, records as blobs).
// Usage: bench_catalogue_cache [large [small]]   (default 100000 and 1000). Linux only (/proc).
// `--scale N...` (smallest first): for each size, the cache file's bytes per product against the
// JSON it stands for, and three fresh counter starts until a scan is answered (min and median),
// resident memory then (anonymous and file-backed apart) and the first search's time; ratios
// against the first size. It writes the catalogue product by product and keeps only the counter's
// process per size, so a million products stay well under 3 GB; run it under
// `flock /tmp/kalvory-bench.lock`.
// Run it under `nice -n 19` on a shared machine. For a profiler: `--write FOLDER N` stores a
// cached catalogue of N products in FOLDER, `--counter FOLDER N` is one counter start over it.

#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "domain/records/Product.h"
#include "domain/records/ProductCodec.h"
#include "domain/json/JsonText.h"
#include "domain/sale/CatalogueIndex.h"
#include "framework/Clock.h"
#include "framework/Notifier.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "net/AuthService.h"
#include "net/CommonService.h"
#include "printing/FakePrinterFacility.h"
#include "screens/common/SaleCounterLink.h"
#include "screens/home/counter/HomeBinding.h"
#include "screens/home/counter/HomeController.h"
#include "screens/home/counter/HomeView.h"
#include "screens/home/counter/SaleInputSection.h"
#include "screens/sync/OfflineSyncingController.h"
#include "storage/CatalogueCache.h"
#include "storage/CatalogueGenerations.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/PermissionService.h"
#include "storage/TokenVault.h"
#include "support/FakeDialogs.h"
#include "support/RunTask.h"
#include "widgets/WidgetRouter.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kalvory;

using kalvory::bench::startDemoErp;
using kalvory::bench::statusKb;

namespace {

using Lifetime = ServiceRegistry::Lifetime;

// Lets VmHWM start again from the present resident size.
void resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("5");
    }
}

std::unique_ptr<LocalStorageService> openStorage(const QString& folder) {
    auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(folder),
                                                         std::make_unique<MemoryTokenVault>());
    storage->open();
    return storage;
}

// ---- child: the counter starting over a cached catalogue --------------------------------------

// `scanOnly`: ready when the barcode field is focused and a scan is answered; the first search is
// then timed on its own, with the memory before and after it.
// The file a catalogue written into `folder` by a sync is kept in: the generation its pointer names.
QString cacheFileIn(const QString& folder) {
    return CatalogueGenerations(QDir(folder).filePath(QStringLiteral("OFFLINE_PRODUCTS.cache"))).current();
}

int counterChild(int argc, char** argv, const QString& folder, std::size_t n, bool scanOnly = false) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    ServiceRegistry registry;
    QStackedWidget host;
    auto* storage = registry.put(openStorage(folder), Lifetime::Service);
    registry.put(std::make_unique<PermissionService>(*storage), Lifetime::Service);
    registry.put<Clock>(std::make_unique<SystemClock>(), Lifetime::Service);
    registry.put(std::make_unique<OfflineDatabaseService>(*storage, *registry.find<Clock>()), Lifetime::Permanent);
    testing::FakeDialogs::installIn(registry, Lifetime::Service);
    registry.put<Notifier>(std::make_unique<testing::FakeNotifier>(), Lifetime::Service);
    registry.put(std::make_unique<SaleCounterLink>(), Lifetime::Service);
    registry.put<PrinterFacility>(std::make_unique<FakePrinterFacility>(), Lifetime::Service);
    auto* router = static_cast<WidgetRouter*>(registry.put<Router>(
        std::make_unique<WidgetRouter>(
            registry, host,
            std::vector<RouteDefinition>{{route::home, &HomeBinding::dependencies,
                                          [](ServiceRegistry& r) -> QWidget* { return new HomeView(r); }}}),
        Lifetime::Service));
    host.resize(1366, 768);
    host.show();
    const std::string barcode = *Product::fromJson(catalogue::generateProduct(n / 2, 42)).barcode;
    QElapsedTimer phases;
    phases.start();
    double loadedMs = -1;
    router->offAll(route::home);
    for (;;) {
        if (loadedMs < 0 && registry.tryFind<HomeController>() &&
            !registry.tryFind<HomeController>()->isLoadingProducts()) {
            loadedMs = double(phases.nsecsElapsed()) / 1e6;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        auto* view = qobject_cast<HomeView*>(router->currentView());
        auto* controller = registry.tryFind<HomeController>();
        if (view && controller && !controller->isLoadingProducts() && controller->products().size() == n &&
            view->inputSection()->barcodeField()->hasFocus()) {
            const double focusedMs = double(phases.nsecsElapsed()) / 1e6;
            const auto found = controller->findProductByBarcode(QString::fromStdString(barcode));
            if (scanOnly && qEnvironmentVariableIsSet("KALVORY_BENCH_PHASES")) {
                std::fprintf(stderr,
                             "phases from the counter's route: products loaded %.1f ms, focused %.1f ms, "
                             "scanned %.1f ms\n",
                             loadedMs, focusedMs, double(phases.nsecsElapsed()) / 1e6);
            }
            if (scanOnly) {
                if (!found || !found->barcode || *found->barcode != barcode) {
                    std::fprintf(stderr, "the counter does not find what the catalogue holds\n");
                    return 1;
                }
                const long rss = statusKb("VmRSS"), anon = statusKb("RssAnon"), fileKb = statusKb("RssFile");
                std::printf("SCANNED\n"); // the moment the parent times; the search comes after it
                std::fflush(stdout);
                QElapsedTimer searching;
                searching.start();
                const bool searched = !controller->searchProducts(QStringLiteral("ra")).empty();
                const double searchMs = double(searching.nsecsElapsed()) / 1e6;
                QElapsedTimer again;
                again.start();
                controller->searchProducts(QStringLiteral("rb"));
                const double secondMs = double(again.nsecsElapsed()) / 1e6;
                if (!searched) {
                    std::fprintf(stderr, "the counter's search finds nothing\n");
                    return 1;
                }
                std::printf("READY %ld %ld %ld %ld %.3f %.3f %ld %ld\n", rss, statusKb("VmHWM"), anon, fileKb, searchMs,
                            secondMs, statusKb("RssAnon"), statusKb("RssFile"));
                std::fflush(stdout);
                return 0;
            }
            if (!found || !found->barcode || *found->barcode != barcode ||
                controller->searchProducts(QStringLiteral("ra")).empty()) {
                std::fprintf(stderr, "the counter does not find what the catalogue holds\n");
                return 1;
            }
            break;
        }
    }
    std::printf("READY %ld %ld\n", statusKb("VmRSS"), statusKb("VmHWM"));
    std::fflush(stdout);
    return 0;
}

// ---- child: a whole product sync ----------------------------------------------------------------

class QuietNotifier final : public Notifier {
public:
    void success(const QString& message, const QString&) override { last = message; }
    void error(const QString& message, const QString&) override {
        last = message;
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

int syncChild(int argc, char** argv, const QString& baseUrl, const QString& folder, std::size_t n) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=false\nkalvory.*.info=false"));
    ServiceRegistry registry;
    auto* storage = registry.put(openStorage(folder), Lifetime::Service);
    storage->setDatabasePath(QDir(folder).filePath(QStringLiteral("kalvory.db")));
    SystemClock clock;
    OfflineDatabaseService database(*storage, clock);
    QuietNotifier notifier;
    CommonService api(*storage, baseUrl, &notifier);
    {
        AuthService auth(*storage, baseUrl);
        const ApiResult signedIn =
            testing::runTask(auth.login(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123")));
        if (signedIn.failed()) {
            std::fprintf(stderr, "sign-in to the demo server failed\n");
            return 1;
        }
        const auto& token = signedIn.body->as_object().at("data").as_object().at("token").as_string();
        api.updateHeader(QString::fromUtf8(token.data(), qsizetype(token.size())));
    }
    testing::FakeDialogs dialogs;
    OfflineSyncingController sync(api, database, *storage, notifier, dialogs, registry, QString());
    testing::runTask(downloadOnly(api)); // the server builds each page's text at its first request

    double download = 1e100;
    for (int run = 0; run < 2; ++run) {
        const double start = now();
        testing::runTask(downloadOnly(api));
        download = std::min(download, now() - start);
    }
    double synced = 1e100;
    long peak = 0;
    long after = 0;
    for (int run = 0; run < 2; ++run) {
        resetPeak();
        const double start = now();
        testing::runTask(sync.getProducts(false));
        storage->flush();
        synced = std::min(synced, now() - start);
        peak = std::max(peak, statusKb("VmHWM"));
        after = statusKb("VmRSS");
    }
    if (notifier.errors || storage->offlineCatalogue()->size() != n) {
        std::fprintf(stderr, "the sync did not store %zu products (%s)\n", n, qPrintable(notifier.last));
        return 1;
    }
    std::printf("SYNC %.6f %.6f %ld %ld\n", download, synced, peak, after);
    return 0;
}

// ---- parent ----------------------------------------------------------------------------------

struct Start {
    double seconds = 1e100;
    long rssKb = 0;
    long peakKb = 0;
};

Start startCounter(const QString& self, const QString& folder, std::size_t n) {
    Start best;
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(self, {QStringLiteral("--counter"), folder, QString::number(n)});
        QByteArray out;
        while (!out.contains('\n') && child.waitForReadyRead(120000)) {
            out += child.readAllStandardOutput();
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        child.waitForFinished(60000);
        const QList<QByteArray> fields = out.trimmed().split(' ');
        if (fields.size() != 3 || fields[0] != "READY") {
            std::fprintf(stderr, "the counter with %zu products did not become ready\n", n);
            std::exit(1);
        }
        if (elapsed < best.seconds) {
            best = {elapsed, fields[1].toLong(), fields[2].toLong()};
        }
    }
    return best;
}

void writeCatalogue(const QString& folder, std::size_t n) {
    QDir().mkpath(folder);
    auto storage = openStorage(folder);
    storage->setDatabasePath(QDir(folder).filePath(QStringLiteral("kalvory.db")));
    const auto writer = storage->beginOfflineProducts();
    for (std::size_t i = 0; i < n; ++i) {
        writer->append(Product::fromJson(catalogue::generateProduct(i, 42)));
    }
    storage->commitOfflineProducts(*writer);
    storage->flush();
}

// The catalogue as an SQLite table: keys as columns, the compact record as a blob fetched by row.
class SqliteSource final : public sale::ProductSource {
public:
    explicit SqliteSource(const QString& path) : m_db(path.toStdString(), SQLite::OPEN_READONLY) {
        SQLite::Statement rows(m_db,
                               "SELECT id, item_code, name, barcode, internal_barcode FROM products ORDER BY row");
        while (rows.executeStep()) {
            Row row;
            if (!rows.getColumn(0).isNull()) {
                row.id = rows.getColumn(0).getInt64();
            }
            for (int c = 1; c <= 4; ++c) {
                if (!rows.getColumn(c).isNull()) {
                    row.texts[c - 1] = rows.getColumn(c).getString();
                }
            }
            m_rows.push_back(std::move(row));
        }
        m_decoded.resize(m_rows.size());
    }
    std::size_t size() const override { return m_rows.size(); }
    sale::ProductKeys keys(std::size_t i) const override {
        const Row& r = m_rows[i];
        const auto v = [](const std::optional<std::string>& t) {
            return t ? std::optional<std::string_view>(*t) : std::nullopt;
        };
        return {r.id, v(r.texts[0]), v(r.texts[1]), v(r.texts[2]), v(r.texts[3])};
    }
    const ProductPtr& product(std::size_t i) const override {
        if (!m_decoded[i]) {
            SQLite::Statement one(m_db, "SELECT record FROM products WHERE row = ?");
            one.bind(1, static_cast<std::int64_t>(i));
            if (one.executeStep()) {
                const auto blob = one.getColumn(0);
                m_decoded[i] = std::make_shared<const Product>(productcodec::read(
                    std::string_view(static_cast<const char*>(blob.getBlob()), std::size_t(blob.getBytes()))));
            }
        }
        return m_decoded[i];
    }

private:
    struct Row {
        std::optional<std::int64_t> id;
        std::optional<std::string> texts[4];
    };
    mutable SQLite::Database m_db;
    std::vector<Row> m_rows;
    mutable std::vector<ProductPtr> m_decoded;
};

// The same products as writeCatalogue's, generated again one by one: reading them back from the
// cache file would keep every record built (gigabytes at a million products).
void writeSqlite(const QString& path, std::size_t n) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE products (row INTEGER PRIMARY KEY, id INTEGER, item_code TEXT, name TEXT, barcode TEXT, "
            "internal_barcode TEXT, record BLOB NOT NULL)");
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, "INSERT INTO products VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::string record;
    for (std::size_t i = 0; i < n; ++i) {
        const Product product = Product::fromJson(catalogue::generateProduct(i, 42));
        const sale::ProductKeys k = sale::ProductKeys::of(product);
        insert.bind(1, static_cast<std::int64_t>(i));
        if (k.id) {
            insert.bind(2, *k.id);
        } else {
            insert.bind(2);
        }
        int column = 3;
        for (const auto* text : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode}) {
            if (*text) {
                insert.bind(column, std::string(**text));
            } else {
                insert.bind(column);
            }
            ++column;
        }
        record.clear();
        productcodec::append(record, product);
        insert.bind(7, record.data(), int(record.size()));
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

// Keys of every product ready and the counter's index built, through each encoding (best of 3).
void compareEncodings(const QString& cachePath, const QString& sqlitePath, std::size_t n) {
    // Best of three; a step that times itself gives its own figure.
    const auto time = [](const auto& work) {
        double best = 1e100;
        for (int i = 0; i < 3; ++i) {
            const double start = now();
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                best = std::min(best, now() - start);
            } else {
                best = std::min(best, double(work()));
            }
        }
        return best;
    };
    double fileKeys = time([&] {
        const auto cache = CatalogueCacheFile::open(cachePath);
        if (cache->size() != n) {
            std::exit(1);
        }
    });
    double fileIndex = time([&] { sale::CatalogueIndex index(CatalogueCacheFile::open(cachePath)); });
    double sqliteKeys = time([&] {
        SqliteSource source(sqlitePath);
        if (source.size() != n) {
            std::exit(1);
        }
    });
    double sqliteIndex = time([&] { sale::CatalogueIndex index(std::make_shared<const SqliteSource>(sqlitePath)); });
    // Fresh sources each time, so that every record is read and decoded from its file.
    double fileRecords = time([&] {
        const auto file = CatalogueCacheFile::open(cachePath);
        const double start = now();
        for (std::size_t i = 0; i < 1000; ++i) {
            if (!file->product(i * 97 % n)) {
                std::exit(1);
            }
        }
        return now() - start;
    });
    double sqliteRecords = time([&] {
        const SqliteSource table(sqlitePath);
        const double start = now();
        for (std::size_t i = 0; i < 1000; ++i) {
            if (!table.product(i * 97 % n)) {
                std::exit(1);
            }
        }
        return now() - start;
    });
    std::printf("encoding, %zu products: keys ready %.0f ms cache file / %.0f ms SQLite; index built %.0f / %.0f ms;\n"
                "  1,000 records first decoded %.1f / %.1f ms; files %.1f / %.1f MB\n",
                n, fileKeys * 1e3, sqliteKeys * 1e3, fileIndex * 1e3, sqliteIndex * 1e3, fileRecords * 1e3,
                sqliteRecords * 1e3, double(QFileInfo(cachePath).size()) / 1e6,
                double(QFileInfo(sqlitePath).size()) / 1e6);
}

// ---- scale: counter starts at several catalogue sizes, file size against the JSON ----------------

struct ScanStart {
    std::vector<double> seconds;
    long rss = 0, anon = 0, file = 0, anonAfterSearch = 0, fileAfterSearch = 0;
    double searchMs = 0, secondSearchMs = 0;
    double min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double median() const {
        std::vector<double> v = seconds;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// One fresh counter start over `folder`, added to `into`.
void scanStart(const QString& self, const QString& folder, std::size_t n, ScanStart& into) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(self, {QStringLiteral("--scan"), folder, QString::number(n)});
    QByteArray out;
    while (!out.contains('\n') && child.waitForReadyRead(300000)) {
        out += child.readAllStandardOutput();
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    child.waitForFinished(60000);
    out += child.readAllStandardOutput();
    const QList<QByteArray> f = out.mid(out.indexOf('\n') + 1).trimmed().split(' ');
    if (f.size() != 9 || f[0] != "READY") {
        std::fprintf(stderr, "the counter with %zu products did not become ready\n", n);
        std::exit(1);
    }
    into.seconds.push_back(elapsed);
    if (elapsed <= into.min()) { // memory and search times of the fastest start
        into.rss = f[1].toLong();
        into.anon = f[3].toLong();
        into.file = f[4].toLong();
        into.searchMs = f[5].toDouble();
        into.secondSearchMs = f[6].toDouble();
        into.anonAfterSearch = f[7].toLong();
        into.fileAfterSearch = f[8].toLong();
    }
}

// The bytes of the catalogue as the server sends it (each product's JSON text, as a page lists
// them) against the cache file written from it.
double jsonBytesPerProduct(std::size_t n) {
    const std::size_t sample = std::min<std::size_t>(n, 20000);
    double bytes = 0;
    for (std::size_t i = 0; i < sample; ++i) {
        bytes += double(writeJson(boost::json::value(catalogue::generateProduct(i * (n / sample), 42))).size()) + 1;
    }
    return bytes / double(sample);
}

int scale(const QString& self, const std::vector<std::size_t>& sizes) {
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("kalvory-bench-scale-XXXXXX")));
    std::vector<ScanStart> starts(sizes.size());
    std::vector<QString> folders;
    for (std::size_t n : sizes) {
        const QString folder = dir.filePath(QString::number(n));
        folders.push_back(folder);
        QElapsedTimer writing;
        writing.start();
        writeCatalogue(folder, n);
        const double fileBytes = double(QFileInfo(cacheFileIn(folder)).size());
        const double json = jsonBytesPerProduct(n);
        std::printf("%zu products: written in %.1f s (writer peak %.0f MB); cache file %.0f B per product, JSON %.0f B "
                    "per product, file/JSON %.3f\n",
                    n, double(writing.elapsed()) / 1e3, double(statusKb("VmHWM")) / 1024.0, fileBytes / double(n), json,
                    fileBytes / double(n) / json);
        std::fflush(stdout);
    }
    // Rounds of one start per size, so that each round's ratios share the machine's moment.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            scanStart(self, folders[i], sizes[i], starts[i]);
        }
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const ScanStart& s = starts[i];
        std::printf("%zu products: scan-ready min %.1f ms median %.1f ms (%.1f / %.1f / %.1f); resident %.1f MB "
                    "(anon %.1f, file %.1f); first search %.1f ms, next %.1f ms, then anon %.1f MB file %.1f MB\n",
                    sizes[i], s.min() * 1e3, s.median() * 1e3, s.seconds[0] * 1e3, s.seconds[1] * 1e3,
                    s.seconds[2] * 1e3, s.rss / 1024.0, s.anon / 1024.0, s.file / 1024.0, s.searchMs, s.secondSearchMs,
                    s.anonAfterSearch / 1024.0, s.fileAfterSearch / 1024.0);
    }
    const ScanStart& base = starts.front();
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const ScanStart& s = starts[i];
        const double extra = double(sizes[i] - sizes[0]);
        std::printf("%zu against %zu: scan-ready %.2fx (min) %.2fx (median); resident %.0f B per product above "
                    "(anon %.0f, file %.0f); after a search anon %.0f, file %.0f B per product\n",
                    sizes[i], sizes[0], s.min() / base.min(), s.median() / base.median(),
                    double(s.rss - base.rss) * 1024 / extra, double(s.anon - base.anon) * 1024 / extra,
                    double(s.file - base.file) * 1024 / extra,
                    double(s.anonAfterSearch - base.anonAfterSearch) * 1024 / extra,
                    double(s.fileAfterSearch - base.fileAfterSearch) * 1024 / extra);
        for (int round = 0; round < 3; ++round) {
            std::printf("  round %d: %.2fx\n", round + 1, s.seconds[round] / base.seconds[round]);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--counter") {
        return counterChild(argc, argv, QString::fromLocal8Bit(argv[2]), std::strtoull(argv[3], nullptr, 10));
    }
    if (argc >= 4 && std::string(argv[1]) == "--scan") {
        return counterChild(argc, argv, QString::fromLocal8Bit(argv[2]), std::strtoull(argv[3], nullptr, 10), true);
    }
    if (argc >= 4 && std::string(argv[1]) == "--open") {
        // The counter's catalogue steps alone, timed one by one (for a profiler or a quick look).
        QCoreApplication app(argc, argv);
        const auto storage = openStorage(QString::fromLocal8Bit(argv[2]));
        const std::size_t n = std::strtoull(argv[3], nullptr, 10);
        const std::string barcode = *Product::fromJson(catalogue::generateProduct(n / 2, 42)).barcode;
        QElapsedTimer t;
        t.start();
        const auto source = storage->offlineCatalogue(LocalStorageService::CatalogueCheck::AsUsed);
        const double opened = double(t.nsecsElapsed()) / 1e6;
        const sale::CatalogueIndex index(source);
        const double indexed = double(t.nsecsElapsed()) / 1e6;
        const bool found = index.findByBarcode(barcode) != nullptr;
        const double scanned = double(t.nsecsElapsed()) / 1e6;
        std::printf("open %.2f ms, index %.2f ms, first scan %.2f ms (%s); resident %ld kB (anon %ld)\n", opened,
                    indexed - opened, scanned - indexed, found ? "found" : "NOT FOUND", statusKb("VmRSS"),
                    statusKb("RssAnon"));
        // The other way: the index built from the keys after the counter shows (on a worker, a
        // scan waiting for it), as every start did before it was stored with the catalogue.
        const long anonBefore = statusKb("RssAnon");
        QElapsedTimer building;
        building.start();
        sale::CatalogueIndexBuilder builder(n);
        for (std::size_t i = 0; i < n; ++i) {
            builder.add(source->keys(i));
        }
        const sale::CatalogueIndexParts parts = builder.finish();
        const double builtMs = double(building.nsecsElapsed()) / 1e6;
        std::printf("built from the keys instead: %.1f ms, +%.0f B anonymous per product (%zu B of parts)\n", builtMs,
                    double(statusKb("RssAnon") - anonBefore) * 1024 / double(n),
                    (parts.keys.size() + parts.starts.size() + parts.barcodes.size() + parts.itemCodes.size()) / n);
        return found ? 0 : 1;
    }
    if (argc >= 3 && std::string(argv[1]) == "--scale") {
        QCoreApplication app(argc, argv);
        std::vector<std::size_t> sizes;
        for (int i = 2; i < argc; ++i) {
            sizes.push_back(std::strtoull(argv[i], nullptr, 10));
        }
        return scale(QCoreApplication::applicationFilePath(), sizes);
    }
    if (argc >= 4 && std::string(argv[1]) == "--write") {
        QCoreApplication app(argc, argv);
        writeCatalogue(QString::fromLocal8Bit(argv[2]), std::strtoull(argv[3], nullptr, 10));
        return 0;
    }
    if (argc >= 5 && std::string(argv[1]) == "--sync") {
        return syncChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         std::strtoull(argv[4], nullptr, 10));
    }

    QCoreApplication app(argc, argv);
    const std::size_t large = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const std::size_t small = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000;
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;

    std::printf("writing the cached catalogues (%zu and %zu products)...\n", small, large);
    const QString smallFolder = dir.filePath(QStringLiteral("small"));
    const QString largeFolder = dir.filePath(QStringLiteral("large"));
    writeCatalogue(smallFolder, small);
    writeCatalogue(largeFolder, large);
    std::printf("cache file: %.1f MB for %zu products (%.0f bytes each)\n",
                double(QFileInfo(cacheFileIn(largeFolder)).size()) / 1e6, large,
                double(QFileInfo(cacheFileIn(largeFolder)).size()) / double(large));

    {
        // What opening the sync screen adds: the cached catalogue loaded and every record checked
        // against its checksum (file in the page cache, as just written).
        const auto storage = openStorage(largeFolder);
        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        const auto problem = storage->offlineCatalogueProblem();
        const auto opened = Clock::now();
        const auto damaged = LocalStorageService::checkCatalogueRecords(storage->offlineProductsPath());
        const auto read = Clock::now();
        std::printf("sync screen's catalogue check, %zu products: loads %.0f ms (window thread), every record "
                    "read %.0f ms (worker)%s\n",
                    large, std::chrono::duration<double, std::milli>(opened - started).count(),
                    std::chrono::duration<double, std::milli>(read - opened).count(),
                    problem || damaged ? " (it reported a problem!)" : "");
    }

    {
        const QString cachePath = cacheFileIn(largeFolder);
        const QString sqlitePath = dir.filePath(QStringLiteral("products.sqlite"));
        writeSqlite(sqlitePath, large);
        compareEncodings(cachePath, sqlitePath, large);
    }

    const Start s = startCounter(self, smallFolder, small);
    const Start l = startCounter(self, largeFolder, large);
    const double readyRatio = l.seconds / s.seconds;
    const double perProduct = double(l.rssKb - s.rssKb) * 1024.0 / double(large - small);
    const double peakRatio = double(l.peakKb) / double(l.rssKb);
    std::printf(
        "counter ready from process start: %zu products %.0f ms, %zu products %.0f ms, ratio %.2f (target <= 2)\n",
        large, l.seconds * 1e3, small, s.seconds * 1e3, readyRatio);
    std::printf("resident after start: %.1f MB / %.1f MB, %.0f bytes per product (target <= 2048)\n", l.rssKb / 1024.0,
                s.rssKb / 1024.0, perProduct);
    std::printf("peak during start %.1f MB / resident after %.1f MB = %.2f (target <= 1.3)\n", l.peakKb / 1024.0,
                l.rssKb / 1024.0, peakRatio);

    // The sync, from the demo ERP running as its own process.
    QProcess erp;
    const QString baseUrl = startDemoErp(erp, large, 500, dir.filePath(QStringLiteral("erp")));
    if (baseUrl.isEmpty()) {
        return 1;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self,
                {QStringLiteral("--sync"), baseUrl, dir.filePath(QStringLiteral("sync")), QString::number(large)});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    erp.terminate();
    erp.waitForFinished(10000);
    if (fields.size() != 5 || fields[0] != "SYNC") {
        std::fprintf(stderr, "the sync run failed\n");
        return 1;
    }
    const double download = fields[1].toDouble(), synced = fields[2].toDouble();
    const double peak = fields[3].toDouble(), after = fields[4].toDouble();
    std::printf("sync of %zu products: %.2f s, download and parse alone %.2f s, ratio %.2f (target <= 2)\n", large,
                synced, download, synced / download);
    std::printf("sync memory: peak %.1f MB / resident after %.1f MB = %.2f (target <= 1.5)\n", peak / 1024.0,
                after / 1024.0, peak / after);
    const bool ok =
        readyRatio <= 2.0 && perProduct <= 2048 && peakRatio <= 1.3 && synced / download <= 2.0 && peak / after <= 1.5;
    std::printf("%s\n", ok ? "OK" : "SOME TARGETS MISSED");
    return ok ? 0 : 2;
}
