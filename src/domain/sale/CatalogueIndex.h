#pragma once

#include "domain/records/Product.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kalvory::sale {

// Lower-case form used by the counter's look-ups: ASCII letters are lowered, every other byte
// (UTF-8 sequences included) is kept as it is.
std::string lowerKey(std::string_view text);
// `text` without surrounding blanks (space, tab, line breaks).
std::string_view trimmed(std::string_view text);

// The catalogue as the sale counter searches it. Built once per catalogue load: the lower-case
// search keys of every product and an index of barcodes, so that typing and scanning never lower
// or scan the whole catalogue again.
class CatalogueIndex {
public:
    using ProductPtr = std::shared_ptr<const Product>;

    CatalogueIndex() = default;
    explicit CatalogueIndex(std::vector<ProductPtr> products);

    const std::vector<ProductPtr>& products() const { return m_products; }

    // Every product, in catalogue order, whose item code, name, barcode or internal barcode
    // contains the trimmed query in lower case; the whole catalogue for a blank query.
    std::vector<ProductPtr> search(std::string_view query) const;

    // The first product in catalogue order whose barcode or internal barcode, in lower case,
    // equals the trimmed query in lower case (stored codes are compared whole); none for a blank
    // query. Answers exactly as a scan of the catalogue would.
    ProductPtr findByBarcode(std::string_view text) const;

private:
    std::vector<ProductPtr> m_products;
    // The four lower-case keys of every product laid end to end, each product's keys separated by
    // '\n' (a query never holds one: it is trimmed and typed on one line) so that one pass over
    // the buffer searches the whole catalogue. m_starts[i] is where product i's keys begin.
    std::string m_keys;
    std::vector<std::size_t> m_starts;
    std::unordered_map<std::string, std::size_t> m_barcodes;
};

} // namespace kalvory::sale
