// The product list as the catalogue sync stores it and the counter reads it back: any JSON text is
// refused with an exception or read into products, and products written and read again are the
// same products (the same text).

#include "FuzzCheck.h"

#include "domain/json/JsonText.h"
#include "domain/records/Product.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<kalvory::Product> products;
    try {
        products = kalvory::Product::fromListJson(kalvory::parseJson(text));
    } catch (const std::exception&) {
        return 0; // not a product list: refused with a reason
    }
    const std::string written = kalvory::Product::toListJsonText(products);
    std::vector<kalvory::Product> again;
    try {
        again = kalvory::Product::fromListJson(kalvory::parseJson(written));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(false, "a written product list does not read back");
    }
    FUZZ_CHECK(again.size() == products.size(), "products lost on the way through the text");
    FUZZ_CHECK(kalvory::Product::toListJsonText(again) == written, "products changed on the way through the text");
    // The list form for the screens (shared records) reads what the plain one reads.
    try {
        const auto shared = kalvory::Product::fromListJsonShared(kalvory::parseJson(written).as_array());
        FUZZ_CHECK(shared.size() == products.size(), "the shared reader read another number of products");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(false, "the shared reader refused a list the plain reader took");
    }
    return 0;
}
