#include "domain/sale/CatalogueIndex.h"

#include <algorithm>


namespace kalvory::sale {

std::string lowerKey(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

CatalogueIndex::CatalogueIndex(std::vector<ProductPtr> list)
    : CatalogueIndex(std::make_shared<const ProductVectorSource>(std::move(list))) {}

CatalogueIndex::CatalogueIndex(std::shared_ptr<const ProductSource> source) : m_products(std::move(source)) {
    const ProductSource& products = *m_products;
    const std::size_t n = products.size();
    m_starts.reserve(n + 1);
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ProductKeys k = products.keys(i);
        for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode})
            size += (*field ? (*field)->size() : 0) + 1;
    }
    m_keys.reserve(size);
    m_barcodes.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        const ProductKeys k = products.keys(i);
        m_starts.push_back(m_keys.size());
        // A missing field adds nothing, so it can never match; the separator keeps a match from
        // spanning two fields.
        for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode}) {
            if (*field)
                m_keys += lowerKey(**field);
            m_keys += '\n';
        }
        for (const auto* code : {&k.barcode, &k.internal_barcode})
            if (*code && !(*code)->empty())
                m_barcodes.emplace(lowerKey(**code), i); // first in catalogue order stays
    }
    m_starts.push_back(m_keys.size());
}

ProductList CatalogueIndex::all() const {
    std::vector<std::uint32_t> rows(m_products->size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint32_t>(i);
    return ProductList(m_products, std::move(rows));
}

ProductList CatalogueIndex::search(std::string_view query) const {
    const std::string q = lowerKey(trimmed(query));
    if (q.empty())
        return all();
    std::vector<std::uint32_t> found;
    found.reserve(std::min<std::size_t>(m_products->size(), 1024));
    const std::string_view keys(m_keys);
    std::size_t product = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t hit = keys.find(q, from);
        if (hit == std::string_view::npos)
            break;
        // Hits come in catalogue order, so the product holding this one is found by walking on.
        while (m_starts[product + 1] <= hit)
            ++product;
        found.push_back(static_cast<std::uint32_t>(product));
        ++product;
        from = m_starts[product]; // one result per product: go on with the next one's keys
    }
    return ProductList(m_products, std::move(found));
}

CatalogueIndex::ProductPtr CatalogueIndex::findByBarcode(std::string_view text) const {
    const std::string q = lowerKey(trimmed(text));
    if (q.empty())
        return nullptr;
    const auto it = m_barcodes.find(q);
    return it == m_barcodes.end() ? nullptr : m_products->product(it->second);
}

} // namespace kalvory::sale
