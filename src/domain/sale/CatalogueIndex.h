#pragma once

#include "domain/records/Product.h"
#include "domain/sale/ProductSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

namespace kalvory::sale {

// The folded form of a text as the counter's look-ups compare it (search keys, the query, barcodes):
// UTF-8 with every letter in lower case, Unicode letters too ("ÉCLAIR" → "éclair"); letters
// without case (Indic scripts) and bytes that are not UTF-8 stay as they are. Every search key and
// every query goes through this one function, so they always fold alike.
std::string lowerKey(std::string_view text);
// The same folded form appended to `out`.
void appendLowerKey(std::string& out, std::string_view text);
// `text` without surrounding blanks (space, tab, line breaks).
std::string_view trimmed(std::string_view text);

// Products picked out of one catalogue load, in catalogue order. Holds row numbers and shares the
// catalogue, so that building a long result list touches no product (and no reference count).
class ProductList {
public:
    using ProductPtr = std::shared_ptr<const Product>;

    ProductList() = default;
    ProductList(std::shared_ptr<const ProductSource> catalogue, std::vector<std::uint32_t> rows)
        : m_catalogue(std::move(catalogue)), m_rows(std::move(rows)) {}

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    // The record (built on first use; see ProductSource).
    const ProductPtr& operator[](std::size_t i) const { return m_catalogue->product(m_rows[i]); }
    const ProductPtr& at(std::size_t i) const { return m_catalogue->product(m_rows.at(i)); }
    // The keys alone: enough to show a result row without building its record.
    ProductKeys keys(std::size_t i) const { return m_catalogue->keys(m_rows[i]); }
    // Row numbers in the catalogue.
    const std::vector<std::uint32_t>& rows() const { return m_rows; }

private:
    std::shared_ptr<const ProductSource> m_catalogue;
    std::vector<std::uint32_t> m_rows;
};

// The parts of the counter's index, laid out so that they can be written to a file as they are and
// read back in place (little-endian):
//   keys       the four lower-case keys of every product end to end, each followed by '\n' (a
//              query never holds one: it is trimmed and typed on one line), so that one pass over
//              the buffer searches the whole catalogue;
//   starts     (products + 1) 32-bit places in `keys`: where each product's keys begin;
//   barcodes   an open-addressing table of 16-byte slots (place and length in `keys`, a part of
//              the code's hash, row) over the lower-case barcodes and internal barcodes;
//   itemCodes  the same over the lower-case item codes without surrounding blanks.
// A table's size is a power of two (or nothing for no codes); of two equal codes the first in
// catalogue order is the one kept.
struct CatalogueIndexParts {
    std::string keys;
    std::string starts;
    std::string barcodes;
    std::string itemCodes;
};

// Builds the parts product by product, in catalogue order. A writer that streams a large catalogue
// takes the lowered keys away as they grow (takeKeys) and, at the end, lets the builder read back
// the few codes it must compare (finish(textAt)); places stay counted from the first key.
class CatalogueIndexBuilder {
public:
    // The `length` bytes of the keys at `at`, read into `scratch` if need be.
    using TextAt = std::function<std::string_view(std::uint64_t at, std::size_t length, std::string& scratch)>;

    explicit CatalogueIndexBuilder(std::size_t expected = 0);
    void add(const ProductKeys& keys);
    std::size_t size() const { return m_rows; }
    // The lowered keys added since the last take.
    std::size_t pendingKeys() const { return m_parts.keys.size(); }
    std::string takeKeys();
    // Throws std::length_error when the keys outgrow what 32-bit places reach.
    CatalogueIndexParts finish();
    // The same when keys were taken: the result holds no keys, `textAt` reads them.
    CatalogueIndexParts finish(const TextAt& textAt);

private:
    struct Code {
        std::uint64_t place; // where in keys, then its length
        std::uint64_t hash;
        std::uint32_t row;
    };
    CatalogueIndexParts m_parts;
    std::uint64_t m_keysTaken = 0;
    std::vector<Code> m_barcodes;
    std::vector<Code> m_itemCodes;
    std::uint32_t m_rows = 0;
};

// The catalogue as the sale counter searches it. Over a source that holds its index (the cached
// catalogue file) it reads that one in place; otherwise it builds one once per catalogue load, so
// that typing and scanning never lower or scan the whole catalogue again.
class CatalogueIndex {
public:
    using ProductPtr = std::shared_ptr<const Product>;

    CatalogueIndex() = default;
    explicit CatalogueIndex(std::vector<ProductPtr> products);
    // Built from the rows' keys alone (or read from the source): no record is built.
    explicit CatalogueIndex(std::shared_ptr<const ProductSource> products);

    const ProductSource& products() const { return *m_products; }

    // Every product, in catalogue order, whose item code, name, barcode or internal barcode
    // contains the trimmed query in lower case; the whole catalogue for a blank query.
    ProductList search(std::string_view query) const;
    ProductList all() const;

    // The first product in catalogue order whose barcode or internal barcode, in lower case,
    // equals the trimmed query in lower case (stored codes are compared whole); none for a blank
    // query. Answers exactly as a scan of the catalogue would.
    ProductPtr findByBarcode(std::string_view text) const;
    // The first product in catalogue order whose item code, without surrounding blanks and in
    // lower case, equals the trimmed text in lower case; none for a blank text.
    ProductPtr findByItemCode(std::string_view text) const;
    // The row of that product.
    std::optional<std::size_t> findItemCodeRow(std::string_view text) const;

private:
    std::optional<std::uint32_t> start(std::size_t row) const;
    bool usable(std::string_view bytes) const;

    std::shared_ptr<const ProductSource> m_products =
        std::make_shared<const ProductVectorSource>(std::vector<ProductPtr>());
    std::shared_ptr<const CatalogueIndexParts> m_built; // the parts when this index built them
    const StoredIndex* m_stored = nullptr;              // the source's, when it holds them
    std::string_view m_keys;
    std::string_view m_starts;
    std::string_view m_barcodes;
    std::string_view m_itemCodes;
};

} // namespace kalvory::sale
