// Item look-up at the counter over a large catalogue:
//  - searchProducts for a short query against a plain scan of precomputed lower-case keys that
//    only counts matches (the floor any search over these keys has to pay);
//  - findProductByBarcode through the index against the catalogue scan it replaces: the same
//    answers, and the cost of one look-up in 100,000 products against one in 1,000.
// Usage: bench_search [product-count]   (default 100000)

#include "catalogue/Catalogue.h"
#include "domain/records/Product.h"
#include "domain/sale/CatalogueIndex.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kalvory;
using namespace kalvory::sale;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the work once and returns the elapsed time in seconds. The clock is steady, so a change of
// the system time during the work cannot distort the difference.
double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the fastest run, because interruptions by the rest of the machine mostly add time. The
// start value 1e100 is replaced by the first run; with zero runs it would be returned as it is.
// The work is called again for each run, so it must reset any result it leaves behind.
double best(int runs, const std::function<void()>& work) {
    double fastest = 1e100;
    for (int i = 0; i < runs; ++i) {
        fastest = std::min(fastest, seconds(work));
    }
    return fastest;
}

// The records are held by shared pointers, so the vector, a smaller selection of it and the
// expected answers of the scan can all refer to the same objects.
std::vector<std::shared_ptr<const Product>> makeCatalogue(std::size_t n) {
    std::vector<std::shared_ptr<const Product>> products;
    products.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        products.push_back(std::make_shared<const Product>(Product::fromJson(catalogue::generateProduct(i, 42))));
    }
    return products;
}

// The query is trimmed and lower-cased, while the stored codes are only lower-cased. The first
// product in catalogue order wins when two share a code, so the index has to settle duplicates the
// same way to agree with this scan.
std::shared_ptr<const Product> scanBarcode(const std::vector<std::shared_ptr<const Product>>& products,
                                           std::string_view text) {
    const std::string q = lowerKey(trimmed(text));
    // A blank query has to stop here, as an empty key would equal the key of a product stored with
    // an empty barcode.
    if (q.empty()) {
        return nullptr;
    }
    for (const auto& p : products) {
        if ((p->barcode && lowerKey(*p->barcode) == q) ||
            (p->internal_barcode && lowerKey(*p->internal_barcode) == q)) {
            return p;
        }
    }
    return nullptr;
}

// Barcode queries: every stored code (as stored, upper-cased, padded with blanks) and misses.
std::vector<std::string> barcodeQueries(const std::vector<std::shared_ptr<const Product>>& products,
                                        std::size_t count) {
    std::vector<std::string> queries;
    for (std::size_t i = 0; queries.size() < count && i < products.size(); ++i) {
        // The stride of 7919 spreads the picks over the catalogue: with 1,000 products the first
        // are 0, 919 and 838. As 7919 is prime, no product is picked twice unless the catalogue
        // size is a multiple of it. The count is tested between products and one product adds up
        // to five queries, so asking for 2,000 can give 2,004.
        const Product& p = *products[i * 7919 % products.size()];
        if (p.barcode) {
            queries.push_back(*p.barcode);
            std::string upper = *p.barcode;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            queries.push_back(" " + upper + " ");
            // The code without its last character checks that a prefix is not taken for a match,
            // unless it is another product's whole code. A code of one character gives an empty
            // query, which must find nothing.
            queries.push_back(p.barcode->substr(0, p.barcode->size() > 1 ? p.barcode->size() - 1 : 0));
        }
        if (p.internal_barcode) {
            queries.push_back(*p.internal_barcode);
        }
        queries.push_back("no-such-code-" + std::to_string(i));
    }
    return queries;
}

// One timed run makes 20 rounds, so 2,000 queries mean 40,000 look-ups and the cost of reading the
// clock all but vanishes in the average. The list of queries must not be empty, since the total is
// divided by its size.
double perLookup(const CatalogueIndex& index, const std::vector<std::string>& queries) {
    std::size_t found = 0;
    const double total = best(5, [&] {
        for (int round = 0; round < 20; ++round) {
            for (const auto& q : queries) {
                found += index.findByBarcode(q) != nullptr;
            }
        }
    });
    if (found == 0) {
        std::printf("(no barcode found)\n");
    }
    return total / (20.0 * static_cast<double>(queries.size()));
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    std::printf("generating %zu products...\n", n);
    const auto products = makeCatalogue(n);

    CatalogueIndex index;
    const double build = seconds([&] { index = CatalogueIndex(products); });
    std::printf("index built once per catalogue load: %.1f ms\n", build * 1e3);

    // The floor: lower-case keys already made, one pass, matches only counted.
    std::vector<std::array<std::string, 4>> keys;
    keys.reserve(products.size());
    for (const auto& p : products) {
        keys.push_back(
            std::array<std::string, 4>{lowerKey(p->item_code.value_or("")), lowerKey(p->name.value_or("")),
                                       p->barcode ? lowerKey(*p->barcode) : std::string(),
                                       p->internal_barcode ? lowerKey(*p->internal_barcode) : std::string()});
    }

    bool ok = true;
    for (const char* query : {"ra", "an", "89", "qz"}) {
        const std::string q = query;
        std::size_t counted = 0;
        const double plain = best(20, [&] {
            // The work runs 20 times; without this reset the count would add up over the runs and
            // no longer equal the result of one search.
            counted = 0;
            for (const auto& k : keys) {
                // The alternatives are joined before adding, so a product counts once even when
                // several of its keys contain the query.
                counted += k[0].find(q) != std::string::npos || k[1].find(q) != std::string::npos ||
                           k[2].find(q) != std::string::npos || k[3].find(q) != std::string::npos;
            }
        });
        std::size_t found = 0;
        const double searched = best(20, [&] { found = index.search(q).size(); });
        const double ratio = searched / plain;
        std::printf(
            "search \"%s\": %zu results; searchProducts %.2f ms, plain scan %.2f ms, ratio %.2f (limit 3.00)%s\n",
            query, found, searched * 1e3, plain * 1e3, ratio, found == counted ? "" : "  RESULT MISMATCH");
        // A search fails on speed or on its count: 2.0 ms for the plain scan and 5.0 ms for the
        // search give 2.5 and pass, while 7.0 ms gives 3.5 and fails.
        ok = ok && ratio <= 3.0 && found == counted;
    }

    // Barcodes: same answers as the scan, and cost that does not grow with the catalogue.
    const auto queries = barcodeQueries(products, 2000);
    std::size_t mismatches = 0;
    for (const auto& q : queries) {
        // This compares pointers, so the index must return the very record the scan found, and
        // null where the scan found none. An equal copy would count as a difference.
        mismatches += index.findByBarcode(q) != scanBarcode(products, q);
    }
    std::printf("barcode: %zu queries compared with the catalogue scan, %zu differ\n", queries.size(), mismatches);

    const std::vector<std::shared_ptr<const Product>> small(products.begin(),
                                                            products.begin() + std::min<std::size_t>(1000, n));
    const CatalogueIndex smallIndex(small);
    const double large = perLookup(index, queries);
    // The small index gets queries drawn from its own products, so both measurements have hits as
    // well as misses. Reusing the large list would turn most of its look-ups into misses.
    const double little = perLookup(smallIndex, barcodeQueries(small, 2000));
    std::printf("barcode look-up: %.0f ns in %zu products, %.0f ns in %zu products, ratio %.2f (limit 2.00)\n",
                large * 1e9, products.size(), little * 1e9, small.size(), large / little);
    ok = ok && mismatches == 0 && large / little <= 2.0;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
