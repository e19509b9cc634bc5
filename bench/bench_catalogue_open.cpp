// The counter start's catalogue step on its own, on Linux and on Windows alike (the Windows build
// runs it under Wine): opening a cached catalogue of N products as the counter does (blocks checked
// as used), building the counter's index over it and the first scan, with the memory the open adds.
// Before that, the writer's last two steps: finish (a sync runs it on a worker) and the commit
// that replaces the file (on the window thread), which should find nothing left to put on disk.
// Both systems map the index area of the file (a sync writes a file of its own rather than
// replacing a held one, which Windows refuses), so the memory the open adds should not grow with
// the catalogue on either. The figures are each step's min and median over the
// rounds, in one process (the file is in the system's cache after the first round).
// Usage: bench_catalogue_open [products [rounds]]   (default 100000 and 5). It writes the catalogue
// into a temporary folder of its own first and removes it at the end. For Windows, configure the
// cross-build with -DKALVORY_BUILD_BENCH=ON, build this target alone and run it with `wine`, with
// WINEPATH as packaging/windows/wine-check sets it (Wine is not Windows: a sanity figure only).

#include "catalogue/Catalogue.h"
#include "domain/records/Product.h"
#include "domain/sale/CatalogueIndex.h"
#include "storage/CatalogueCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <windows.h>

#include <psapi.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kalvory;

namespace {

struct Memory {
    double privateMb = -1;  // anonymous (Linux) or private (Windows) memory
    double residentMb = -1; // resident set (Linux) or working set (Windows)
};

Memory memoryNow() {
    Memory m;
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        m.privateMb = double(counters.PrivateUsage) / 1e6;
        m.residentMb = double(counters.WorkingSetSize) / 1e6;
    }
#else
    QFile file(QStringLiteral("/proc/self/status"));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const double kb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble();
            if (line.startsWith("RssAnon:")) {
                m.privateMb = kb * 1024 / 1e6;
            } else if (line.startsWith("VmRSS:")) {
                m.residentMb = kb * 1024 / 1e6;
            }
        }
    }
#endif
    return m;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("OFFLINE_PRODUCTS.cache"));
    QElapsedTimer t;
    t.start();
    {
        CatalogueCacheWriter writer(path);
        for (std::size_t i = 0; i < n; ++i) {
            writer.append(Product::fromJson(catalogue::generateProduct(i, 42)));
        }
        const double appended = double(t.nsecsElapsed()) / 1e6;
        writer.finish();
        const double finished = double(t.nsecsElapsed()) / 1e6;
        writer.commit();
        const double committed = double(t.nsecsElapsed()) / 1e6;
        std::printf("%zu products written in %.1f s, %.1f MB on disk; finish (a sync's worker) %.1f ms, "
                    "commit (the window thread) %.1f ms\n",
                    n, committed / 1e3, double(QFileInfo(path).size()) / 1e6, finished - appended,
                    committed - finished);
    }
    const std::string barcode = *Product::fromJson(catalogue::generateProduct(n / 2, 42)).barcode;

    std::vector<double> opens, indexes, scans, privateAdded, residentAdded;
    for (int round = 0; round < rounds; ++round) {
        const Memory before = memoryNow();
        t.restart();
        const auto source = CatalogueCacheFile::open(path, CatalogueCacheFile::Check::AsUsed);
        const double opened = double(t.nsecsElapsed()) / 1e6;
        const Memory after = memoryNow();
        const sale::CatalogueIndex index(source);
        const double indexed = double(t.nsecsElapsed()) / 1e6;
        if (!index.findByBarcode(barcode)) {
            std::fprintf(stderr, "the scanned barcode was not found\n");
            return 1;
        }
        const double scanned = double(t.nsecsElapsed()) / 1e6;
        opens.push_back(opened);
        indexes.push_back(indexed - opened);
        scans.push_back(scanned - indexed);
        privateAdded.push_back(after.privateMb - before.privateMb);
        residentAdded.push_back(after.residentMb - before.residentMb);
    }
    const auto line = [](const char* what, const std::vector<double>& v, const char* unit) {
        std::printf("%-28s min %8.2f  median %8.2f %s\n", what, *std::min_element(v.begin(), v.end()), median(v), unit);
    };
#ifdef Q_OS_WIN
    std::printf("Windows, %d rounds\n", rounds);
#else
    std::printf("Linux, %d rounds\n", rounds);
#endif
    line("open", opens, "ms");
    line("index over it", indexes, "ms");
    line("first scan", scans, "ms");
    line("private memory the open adds", privateAdded, "MB");
    line("resident the open adds", residentAdded, "MB");
    std::printf("private memory per product: %.0f B (median)\n", median(privateAdded) * 1e6 / double(n));
    return 0;
}
