/*
 * Fills a product's keys with views into the record's own texts instead of copies, and finds a row
 * by scanning keys() without asking for full records.
 */
#include "domain/sale/ProductSource.h"

namespace kalvory::sale {

namespace {

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return std::string_view(*text);
}

} // namespace

ProductKeys ProductKeys::of(const Product& product) {
    return {product.id, view(product.item_code), view(product.name), view(product.barcode),
            view(product.internal_barcode)};
}

std::optional<std::size_t> ProductSource::rowOfId(std::int64_t id) const {
    for (std::size_t row = 0, n = size(); row < n; ++row) {
        if (keys(row).id == id) {
            return row;
        }
    }
    return std::nullopt;
}

ProductKeys ProductVectorSource::keys(std::size_t row) const {
    const ProductPtr& product = m_products[row];
    // A null record gives keys with nothing set, and an empty id equals no number, so rowOfId
    // passes over that row.
    return product ? ProductKeys::of(*product) : ProductKeys{};
}

} // namespace kalvory::sale
