// The product page read straight from its text (json::readStreamedPage) against the tree reader it
// stands in for: whatever the text, the streaming reader either gives up (the tree reader then
// reads it) or gives exactly what the tree reader gives: the same products, byte for byte in the
// cache's record form, and the same status and page links. It never takes a text the tree refuses,
// and reading into the products of a page before changes nothing of that.

#include "FuzzCheck.h"

#include "domain/json/JsonText.h"
#include "domain/json/RecordJson.h"
#include "domain/json/RecordStream.h"
#include "domain/records/Product.h"
#include "domain/records/ProductCodec.h"
#include "catalogue/Catalogue.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The value under `key`, as the tree has it; none when absent.
std::optional<boost::json::value> member(const boost::json::object& object, std::string_view key) {
    const auto* found = object.if_contains(key);
    return found ? std::optional<boost::json::value>(*found) : std::nullopt;
}

std::string records(const std::vector<kalvory::Product>& products) {
    std::string out;
    for (const kalvory::Product& product : products) {
        kalvory::productcodec::append(out, product);
        out += '|';
    }
    return out;
}

// Products with every list filled, for the reader to fill again: what a sync's reader holds from
// the page before.
const std::vector<kalvory::Product>& fuller() {
    static const std::vector<kalvory::Product> products =
        kalvory::json::readRecordList<kalvory::Product>(kalvory::catalogue::generateCatalogue(4, 42));
    return products;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto streamed = kalvory::json::readStreamedPage<kalvory::Product>(text);
    kalvory::json::StreamedPage<kalvory::Product> again;
    again.records = fuller();
    const bool readAgain = kalvory::json::readStreamedPage(text, again);
    FUZZ_CHECK(readAgain == streamed.has_value(), "products filled again change what is taken");
    if (!streamed) {
        return 0; // left to the tree reader
    }
    FUZZ_CHECK(records(again.records) == records(streamed->records), "products filled again differ");
    boost::json::value tree;
    try {
        tree = kalvory::parseJson(text);
    } catch (const std::exception&) {
        FUZZ_CHECK(false, "the streaming reader took a text the tree reader refuses");
    }
    FUZZ_CHECK(tree.is_object(), "the streaming reader took a page that is no object");
    const auto& envelope = tree.get_object();
    FUZZ_CHECK(member(envelope, "status") == streamed->parts.status, "another status");
    const auto* page = envelope.if_contains("data");
    FUZZ_CHECK(page && page->is_object(), "the streaming reader took a page without its object");
    const auto* list = page->get_object().if_contains("data");
    FUZZ_CHECK(list && list->is_array(), "the streaming reader took a page without its list");
    FUZZ_CHECK(member(page->get_object(), "next_page_url") == streamed->parts.nextPageUrl, "another next page");
    FUZZ_CHECK(member(page->get_object(), "last_page") == streamed->parts.lastPage, "another page count");
    std::vector<kalvory::Product> products;
    try {
        products = kalvory::json::readRecordList<kalvory::Product>(list->get_array());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(false, "the streaming reader took products the tree reader refuses");
    }
    FUZZ_CHECK(records(products) == records(streamed->records), "the products differ in the record form");
    return 0;
}
