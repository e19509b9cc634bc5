#include "domain/sale/CatalogueIndex.h"

#include "domain/sale/CaseFold.h"

#include <algorithm>
#include <utility>


namespace kalvory::sale {

namespace {

// The code point at text[i] and its length in bytes; none (length 0) for bytes that do not make a
// well-formed UTF-8 sequence (overlong forms, surrogates and values past U+10FFFF included).
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (i + length > text.size())
        return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string lowerKey(std::string_view text) {
    // Most keys are plain ASCII: copied and lowered in place, as cheap as a copy.
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::size_t i = 0;
    while (i < text.size() && ascii(text[i]))
        ++i;
    std::string out(text.substr(0, i));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (i == text.size())
        return out;
    out.reserve(text.size() + 8);
    while (i < text.size()) {
        const char byte = text[i];
        if (static_cast<unsigned char>(byte) < 0x80) {
            out += byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
            ++i;
            continue;
        }
        const auto [c, length] = decode(text, i);
        if (length == 0) { // not UTF-8: the byte is kept as it is
            out += byte;
            ++i;
            continue;
        }
        const char32_t lower = lowerCodePoint(c);
        if (lower == c)
            out.append(text.substr(i, length));
        else
            encode(lower, out);
        i += length;
    }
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
