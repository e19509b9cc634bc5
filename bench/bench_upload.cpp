// Sync To Cloud against the demo ERP on 127.0.0.1: stored invoices uploaded per second by the
// history's run (read, mark as sent, post, remove once accepted, each durable) against posting the
// same bodies to the same kind of server with nothing else (the wire's own rate). The run is timed
// twice: at the default location (the write-ahead log, one sync per commit) and at a location
// chosen in Settings (the rollback journal, kept where the file may be on a share). Each round
// uses fresh stores and servers; the minimum and median of 3 rounds are quoted. Target: at least
// 1,500 invoices a second at the default location. Resident memory added during the run is shown
// too: the run keeps no copy of the sales.
// Usage: bench_upload [invoices [lines]]   (default 2000 invoices of 10 lines). Run it under `nice -n 19`.

#include "BenchSupport.h"
#include "net/CommonService.h"
#include "screens/HistoryFixture.h"

#include <SQLiteCpp/Database.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <vector>

using namespace kalvory;
using namespace kalvory::test;
using Steady = std::chrono::steady_clock;

namespace {

double seconds(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

void store(HistoryFixture& f, int invoices, int lines) {
    // Filling the store is not measured: no sync to disk for it.
    f.database->database().exec("PRAGMA synchronous = OFF");
    std::vector<CartProduct> cart;
    for (int l = 0; l < lines; ++l) {
        cart.push_back(HistoryFixture::line(100 + l, "Item number " + std::to_string(l), 1.0 + l, 10.0 * (l + 1)));
    }
    for (int i = 0; i < invoices; ++i) {
        f.database->saveSale(QString::number(100000 + i), {.customerName = "Asha " + std::to_string(i % 50),
                                                           .grandTotal = 100.0 + i,
                                                           .lines = cart,
                                                           .payments = {{1, 100.0 + i}}});
    }
    // The run itself under the settings the application stores sales with.
    f.database->database().exec("PRAGMA synchronous = FULL");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct RunFigures {
    double rate = 0;
    long addedKb = 0;
};

// One Sync To Cloud of `invoices` stored invoices; `defaultLocation` keeps the file where the
// application keeps it unless told otherwise (under a fresh home folder), else in the fixture's
// folder as if chosen in Settings.
std::optional<RunFigures> timedRun(int invoices, int lines, bool defaultLocation) {
    QTemporaryDir home;
    if (defaultLocation) {
        qputenv("HOME", home.path().toUtf8());
    }
    HistoryFixture f;
    if (defaultLocation) {
        f.storage->clearDatabasePath();
    }
    if (!f.signIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return std::nullopt;
    }
    store(f, invoices, lines);
    const std::string mode = f.database->database().execAndGet("PRAGMA journal_mode").getString();
    if ((mode == "wal") != defaultLocation) {
        std::fprintf(stderr, "unexpected journal mode %s\n", mode.c_str());
        return std::nullopt;
    }
    auto* history = f.open();
    testing::runTask(history->loadSales());
    RunFigures figures;
    const long before = bench::statusKb("VmRSS");
    const auto start = Steady::now();
    testing::runTask(history->syncSalesToCloud());
    figures.rate = invoices / seconds(start);
    figures.addedKb = bench::statusKb("VmRSS") - before;
    if (!f.database->getOfflineSales().empty() || f.erp.uploadedBodies().size() != std::size_t(invoices)) {
        std::fprintf(stderr, "the run did not upload every invoice\n");
        return std::nullopt;
    }
    f.database->close();
    return figures;
}

// The same bodies posted one after the other, nothing else done.
std::optional<double> plainPosts(int invoices, int lines) {
    HistoryFixture f;
    if (!f.signIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return std::nullopt;
    }
    store(f, invoices, lines);
    std::vector<boost::json::object> bodies;
    for (const OfflineSaleRecord& sale : f.database->getOfflineSales(QStringLiteral("id ASC"))) {
        bodies.push_back(CommonService::offlineSaleBody(sale));
    }
    CommonService client(f.registry);
    CommonService* api = &client;
    const auto start = Steady::now();
    for (const auto& body : bodies) {
        auto post = api->postData(QStringLiteral("place-offline-kalvory"), body);
        const ApiResult result = testing::runTask(std::move(post));
        if (result.failed()) {
            std::fprintf(stderr, "a plain post failed\n");
            return std::nullopt;
        }
    }
    return invoices / seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The default location is the documents folder under HOME, which each timed run points at a
    // fresh folder of its own.
    qunsetenv("XDG_DOCUMENTS_DIR");
    qunsetenv("XDG_CONFIG_HOME");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Each request's debug lines would be most of the cost here; the shipped build does not write them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nkalvory.*.info=false"));
    const int invoices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int lines = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const QByteArray realHome = qgetenv("HOME");

    std::vector<double> walRates, rollbackRates, wireRates, ratios, addedKb;
    for (int round = 0; round < 3; ++round) {
        const std::optional<RunFigures> wal = timedRun(invoices, lines, true);
        qputenv("HOME", realHome);
        const std::optional<RunFigures> rollback = timedRun(invoices, lines, false);
        const std::optional<double> wire = plainPosts(invoices, lines);
        if (!wal || !rollback || !wire) {
            return 1;
        }
        std::printf("round %d: run %.0f invoices/s (%.2fx of plain posts), rollback journal %.0f/s (%.2fx), plain "
                    "posts %.0f/s, +%ld KB during the run\n",
                    round + 1, wal->rate, wal->rate / *wire, rollback->rate, rollback->rate / *wire, *wire,
                    wal->addedKb);
        walRates.push_back(wal->rate);
        rollbackRates.push_back(rollback->rate);
        wireRates.push_back(*wire);
        ratios.push_back(wal->rate / *wire);
        addedKb.push_back(double(std::max(wal->addedKb, rollback->addedKb)));
    }
    const auto lowest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("%d invoices of %d lines, min/median of 3: Sync To Cloud %.0f/%.0f invoices/s (median %.2fx of the "
                "1,500 target); rollback journal %.0f/%.0f; plain posts %.0f/%.0f; run against posts %.2f/%.2fx; "
                "+%.0f KB during the run (median)\n",
                invoices, lines, lowest(walRates), median(walRates), median(walRates) / 1500.0, lowest(rollbackRates),
                median(rollbackRates), lowest(wireRates), median(wireRates), lowest(ratios), median(ratios),
                median(addedKb));
    return 0;
}
