// Catalogue load: how long building Product records from a parsed catalogue takes compared with
// Boost.JSON parsing the text, and how much memory the records hold per product.
// Usage: bench_catalogue_load [product-count]   (default 50000)

#include "domain/json/JsonText.h"
#include "domain/records/Product.h"
#include "catalogue/Catalogue.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace kalvory;

namespace {

// The steady clock is monotonic, so a change of the system time during a run cannot distort the
// difference.
double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of `runs`, each run followed by `cleanup` (not timed).
double best(
    int runs, const std::function<void()>& work, const std::function<void()>& cleanup = [] {}) {
    // A start value far above a real run time, so the first run replaces it through `min`.
    double fastest = 1e100;
    for (int i = 0; i < runs; ++i) {
        fastest = std::min(fastest, seconds(work));
        // `seconds` has already returned here, so whatever `cleanup` frees stays out of the
        // figure.
        cleanup();
    }
    return fastest;
}

// The second field of statm is the resident set in pages, hence the page size: 1,000 pages of
// 4,096 bytes give 4,096,000. If the file cannot be read, both numbers stay 0 and so does the
// result.
long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// `uordblks` counts bytes handed out from malloc's arenas; large blocks that glibc maps on their
// own are not in it. With another C library both readings are 0, and so is the heap figure per
// product.
long long heapInUse() {
#if defined(__GLIBC__)
    return static_cast<long long>(mallinfo2().uordblks);
#else
    return 0;
#endif
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000;
    const int runs = 3;

    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) {
            text += ',';
        }
        appendJson(text, catalogue::generateProduct(i, 42));
    }
    text += ']';
    std::printf("products: %zu, JSON text: %.1f MB, %.0f bytes per product\n", count, text.size() / 1e6,
                static_cast<double>(text.size()) / static_cast<double>(count));

    // Memory first, while the heap has not yet been grown and freed by the parse timings.
    // Records from one arena-parsed document, as the catalogue load does it.
    std::optional<ArenaJson> document(std::in_place, text);
    const boost::json::array& list = document->value().as_array();

    // The text and the parsed tree exist before these first readings, so the differences cover
    // what building the records adds.
    const long long residentBefore = residentBytes();
    const long long heapBefore = heapInUse();
    std::vector<std::shared_ptr<const Product>> products;
    const double firstBuild = seconds([&] { products = Product::fromListJsonShared(list); });
    const long long residentAfter = residentBytes();
    const long long heapAfter = heapInUse();
    // The per-product figures divide by `count`, so a short read would make them look better than
    // they are.
    if (products.size() != count) {
        std::fprintf(stderr, "read %zu products, expected %zu\n", products.size(), count);
        return 1;
    }
    // `clear` alone would keep the vector's array allocated; the records and the array go before
    // the parse timings start.
    products.clear();
    products.shrink_to_fit();

    boost::json::value heapDom;
    const double boostParse = best(
        runs, [&] { heapDom = boost::json::parse(text); }, [&] { heapDom = nullptr; });
    // The last cleanup in `best` left `heapDom` null, so a tree has to be parsed again before
    // freeing it can be timed.
    heapDom = boost::json::parse(text);
    const double boostFree = seconds([&] { heapDom = nullptr; });
    double boostArenaParse = 0;
    {
        // Arena and tree are local to the timed work, so their release is counted, unlike in the
        // heap figure above. The tree uses the arena's memory and is declared after it, so it is
        // destroyed first.
        boostArenaParse = best(runs, [&] {
            boost::json::monotonic_resource arena;
            boost::json::value dom = boost::json::parse(text, &arena);
        });
    }
    std::optional<boost::json::value> oursHeap;
    const double oursParse = best(
        runs, [&] { oursHeap = parseJson(text); }, [&] { oursHeap.reset(); });
    // The first run also destroys the document kept from the memory measurement, as `emplace`
    // drops the old value first; later runs start empty after `reset`.
    const double oursArenaParse = best(
        runs, [&] { document.emplace(text); }, [&] { document.reset(); });

    std::printf("Boost.JSON parse (heap):           %8.3f s  (freeing the tree: %.3f s)\n", boostParse, boostFree);
    std::printf("Boost.JSON parse (arena):          %8.3f s  (incl. release)\n", boostArenaParse);
    std::printf("parseJson, exact doubles (heap):   %8.3f s\n", oursParse);
    std::printf("ArenaJson, exact doubles (arena):  %8.3f s\n", oursArenaParse);

    document.emplace(text);
    const boost::json::array& timedList = document->value().as_array();
    // The build timed during the memory measurement counts as one more run. Emptying `products`
    // between runs keeps the freeing of the previous records out of the next timing.
    const double build = std::min(firstBuild, best(
                                                  runs, [&] { products = Product::fromListJsonShared(timedList); },
                                                  [&] {
                                                      products.clear();
                                                      products.shrink_to_fit();
                                                  }));
    // For example, 409,600,000 bytes more over 50,000 products is 8,192 per product, exactly the
    // target.
    const double perProductResident = static_cast<double>(residentAfter - residentBefore) / static_cast<double>(count);
    const double perProductHeap = static_cast<double>(heapAfter - heapBefore) / static_cast<double>(count);

    std::printf("records from the parsed tree:      %8.3f s\n", build);
    std::printf("ratio records / Boost.JSON parse:  %8.2f   (target <= 2.0)\n", build / boostParse);
    std::printf("ratio records / arena parse:       %8.2f\n", build / oursArenaParse);
    std::printf("resident per product:              %8.0f bytes (target <= 8192)\n", perProductResident);
    std::printf("heap in use per product:           %8.0f bytes\n", perProductHeap);
    std::printf("parse + records (arena, exact):    %8.3f s\n", oursArenaParse + build);

    // The cleanup of the build timing left `products` empty, so the records are built once more;
    // the document is then dropped and the writers run without it.
    products = Product::fromListJsonShared(timedList);
    document.reset();
    std::string written;
    const double toJson = best(runs, [&] { written = writeJson(Product::toListJson(products)); });
    std::printf("records -> JSON text (toListJson + writeJson): %.3f s, %.1f MB\n", toJson, written.size() / 1e6);
    std::string direct;
    const double toText = best(runs, [&] { direct = Product::toListJsonText(products); });
    // Both writers must give the same bytes. A difference is printed but does not change the exit
    // status.
    std::printf("records -> JSON text (toListJsonText):         %.3f s%s\n", toText,
                direct == written ? "" : "  MISMATCH with the tree writer");
    return 0;
}
