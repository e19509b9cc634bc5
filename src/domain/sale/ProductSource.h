#pragma once

#include "domain/records/Product.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvory::sale {

// What the counter needs of a product to search, scan, show a result row and find it again,
// without the whole record. The texts stay valid as long as the source does.
struct ProductKeys {
    std::optional<std::int64_t> id;
    std::optional<std::string_view> item_code;
    std::optional<std::string_view> name;
    std::optional<std::string_view> barcode;
    std::optional<std::string_view> internal_barcode;

    static ProductKeys of(const Product& product);
};

// The counter's search index as a source may already hold it, written beside the catalogue when it
// was stored (CatalogueIndexParts' layout), so that a start builds nothing. `usable` is asked
// before a stretch of these bytes is first read: false when that stretch is damaged (the source
// then counts it as unreadable, as it does a damaged record).
struct StoredIndex {
    std::string_view keys;
    std::string_view starts;
    std::string_view barcodes;
    std::string_view itemCodes;
    std::function<bool(std::string_view)> usable;
};

// A catalogue in catalogue order whose rows can be looked at by their keys alone; the full record
// of a row is built the first time it is asked for and then kept, so the same row always gives the
// same shared product (cart lines and result lists compare them by address).
class ProductSource {
public:
    using ProductPtr = std::shared_ptr<const Product>;

    virtual ~ProductSource() = default;

    virtual std::size_t size() const = 0;
    bool empty() const { return size() == 0; }
    virtual ProductKeys keys(std::size_t row) const = 0;
    // The row's record; null when its stored form cannot be read (the source says why in its log).
    // Not thread-safe: the counter asks from one thread.
    virtual const ProductPtr& product(std::size_t row) const = 0;
    const ProductPtr& operator[](std::size_t row) const { return product(row); }

    // The index stored with the catalogue, when there is one.
    virtual const StoredIndex* storedIndex() const { return nullptr; }

    // The first row with this id, or none.
    std::optional<std::size_t> rowOfId(std::int64_t id) const;

    // Walks the rows' records in order (each one built if it was not yet).
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ProductPtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const ProductPtr*;
        using reference = const ProductPtr&;

        Iterator() = default;
        Iterator(const ProductSource* source, std::size_t row) : m_source(source), m_row(row) {}
        reference operator*() const { return m_source->product(m_row); }
        Iterator& operator++() {
            ++m_row;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_row;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_row == other.m_row; }

    private:
        const ProductSource* m_source = nullptr;
        std::size_t m_row = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }
};

// A catalogue already held as records (tests, a catalogue just downloaded).
class ProductVectorSource final : public ProductSource {
public:
    explicit ProductVectorSource(std::vector<ProductPtr> products) : m_products(std::move(products)) {}

    std::size_t size() const override { return m_products.size(); }
    ProductKeys keys(std::size_t row) const override;
    const ProductPtr& product(std::size_t row) const override { return m_products[row]; }

private:
    std::vector<ProductPtr> m_products;
};

} // namespace kalvory::sale
