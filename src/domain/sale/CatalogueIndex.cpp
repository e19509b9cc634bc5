#include "domain/sale/CatalogueIndex.h"

#include <algorithm>
#include <functional>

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

CatalogueIndex::CatalogueIndex(std::vector<ProductPtr> products) : m_products(std::move(products)) {
    m_starts.reserve(m_products.size() + 1);
    m_barcodes.reserve(m_products.size() * 2);
    for (std::size_t i = 0; i < m_products.size(); ++i) {
        const Product& p = *m_products[i];
        m_starts.push_back(m_keys.size());
        // A missing field adds nothing, so it can never match; the separator keeps a match from
        // spanning two fields.
        for (const auto* field : {&p.item_code, &p.name, &p.barcode, &p.internal_barcode}) {
            if (*field)
                m_keys += lowerKey(**field);
            m_keys += '\n';
        }
        for (const auto* code : {&p.barcode, &p.internal_barcode})
            if (*code && !(*code)->empty())
                m_barcodes.emplace(lowerKey(**code), i); // first in catalogue order stays
    }
    m_starts.push_back(m_keys.size());
}

std::vector<CatalogueIndex::ProductPtr> CatalogueIndex::search(std::string_view query) const {
    const std::string q = lowerKey(trimmed(query));
    if (q.empty())
        return m_products;
    std::vector<ProductPtr> found;
    const std::boyer_moore_horspool_searcher searcher(q.begin(), q.end());
    const auto begin = m_keys.begin();
    auto from = begin;
    std::size_t product = 0;
    while (true) {
        const auto hit = std::search(from, m_keys.end(), searcher);
        if (hit == m_keys.end())
            break;
        const auto offset = static_cast<std::size_t>(hit - begin);
        // The product whose keys hold the hit; products are found in order, so search forward.
        product = static_cast<std::size_t>(std::upper_bound(m_starts.begin() + static_cast<std::ptrdiff_t>(product),
                                                            m_starts.end(), offset)
                                           - m_starts.begin())
                  - 1;
        found.push_back(m_products[product]);
        from = begin + static_cast<std::ptrdiff_t>(m_starts[product + 1]);
        ++product;
    }
    return found;
}

CatalogueIndex::ProductPtr CatalogueIndex::findByBarcode(std::string_view text) const {
    const std::string q = lowerKey(trimmed(text));
    if (q.empty())
        return nullptr;
    const auto it = m_barcodes.find(q);
    return it == m_barcodes.end() ? nullptr : m_products[it->second];
}

} // namespace kalvory::sale
