// Sync To Cloud against the demo ERP on 127.0.0.1: stored invoices uploaded per second by the
// history's run (read, mark as sent, post, remove once accepted, each durable) against posting the
// same bodies to the same kind of server with nothing else (the wire's own rate). Each round uses
// fresh stores and servers; the median of 3 rounds is quoted. Target: at least 1,500 invoices a
// second. Resident memory added during the run is shown too: the run keeps no copy of the sales.
// Usage: bench_upload [invoices [lines]]   (default 2000 invoices of 10 lines). Run it under `nice -n 19`.

#include "BenchSupport.h"
#include "net/CommonService.h"
#include "screens/HistoryFixture.h"

#include <SQLiteCpp/Database.h>

#include <QApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Each request's debug lines would be most of the cost here; the shipped build does not write them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nkalvory.*.info=false"));
    const int invoices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int lines = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    std::vector<double> runRates, wireRates, addedKb;
    for (int round = 0; round < 3; ++round) {
        double runRate = 0, wireRate = 0;
        long added = 0;
        {
            HistoryFixture f;
            if (!f.signIn()) {
                std::fprintf(stderr, "sign-in failed\n");
                return 1;
            }
            store(f, invoices, lines);
            auto* history = f.open();
            testing::runTask(history->loadSales());
            const long before = bench::statusKb("VmRSS");
            const auto start = Steady::now();
            testing::runTask(history->syncSalesToCloud());
            runRate = invoices / seconds(start);
            added = bench::statusKb("VmRSS") - before;
            if (!f.database->getOfflineSales().empty() || f.erp.uploadedBodies().size() != std::size_t(invoices)) {
                std::fprintf(stderr, "the run did not upload every invoice\n");
                return 1;
            }
        }
        {
            HistoryFixture f;
            if (!f.signIn()) {
                std::fprintf(stderr, "sign-in failed\n");
                return 1;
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
                    return 1;
                }
            }
            wireRate = invoices / seconds(start);
        }
        std::printf("round %d: run %.0f invoices/s, plain posts %.0f/s (%.2fx), +%ld KB during the run\n", round + 1,
                    runRate, wireRate, runRate / wireRate, added);
        runRates.push_back(runRate);
        wireRates.push_back(wireRate);
        addedKb.push_back(double(added));
    }
    const double run = median(runRates), wire = median(wireRates);
    std::printf("%d invoices of %d lines (medians of 3): Sync To Cloud %.0f invoices/s (%.2fx of the 1,500 target), "
                "plain posts %.0f/s, run against posts %.2fx; +%.0f KB during the run\n",
                invoices, lines, run, run / 1500.0, wire, run / wire, median(addedKb));
    return 0;
}
