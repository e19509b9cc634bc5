#pragma once

#include "domain/records/Product.h"
#include "domain/sale/ProductSource.h"

#include <cstddef>
#include <cstdint>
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

// The catalogue as the sale counter searches it. Built once per catalogue load: the lower-case
// search keys of every product and an index of barcodes, so that typing and scanning never lower
// or scan the whole catalogue again.
class CatalogueIndex {
public:
    using ProductPtr = std::shared_ptr<const Product>;

    CatalogueIndex() = default;
    explicit CatalogueIndex(std::vector<ProductPtr> products);
    // Built from the rows' keys alone: no record is built.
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

private:
    std::shared_ptr<const ProductSource> m_products =
        std::make_shared<const ProductVectorSource>(std::vector<ProductPtr>());
    // The four lower-case keys of every product laid end to end, each product's keys separated by
    // '\n' (a query never holds one: it is trimmed and typed on one line) so that one pass over
    // the buffer searches the whole catalogue. m_starts[i] is where product i's keys begin.
    std::string m_keys;
    std::vector<std::size_t> m_starts;

    // The barcodes' lower-case forms as places in m_keys, found through an open-addressing table of
    // 16-byte slots (place, length, a part of the code's hash, row): building it allocates a few
    // times, not once per code, and a look-up reads one slot and, when the hash parts agree, the key.
    class BarcodeTable {
    public:
        // Codes are given in catalogue order and put in the table at finish(), in the order of
        // their slots: a large table is then filled front to back instead of at random places,
        // which is what filling it used to cost (a cache miss per code).
        class Builder {
        public:
            Builder(BarcodeTable& table, std::size_t expected);
            void add(std::size_t at, std::size_t length, std::uint32_t row);
            // Keeps the first row that names a code.
            void finish(const std::string& keys);

        private:
            struct Code {
                std::size_t at;
                std::size_t length;
                std::uint32_t row;
            };
            BarcodeTable& m_table;
            std::vector<Code> m_codes; // in catalogue order
        };
        std::optional<std::size_t> find(std::string_view keys, std::string_view code) const;

    private:
        static constexpr std::uint32_t kEmpty = 0xffffffffu;
        static constexpr int kLengthBits = 24; // codes up to 16 MB; longer ones cannot be typed
        struct Slot {
            std::uint64_t place = 0; // where the code starts in m_keys, then its length
            std::uint32_t tag = 0;
            std::uint32_t row = kEmpty;

            std::size_t at() const { return static_cast<std::size_t>(place >> kLengthBits); }
            std::size_t length() const {
                return static_cast<std::size_t>(place & ((std::uint64_t{1} << kLengthBits) - 1));
            }
        };
        std::vector<Slot> m_slots;
    };
    BarcodeTable m_barcodes;
};

} // namespace kalvory::sale
