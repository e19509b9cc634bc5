#include "domain/sale/CatalogueIndex.h"

#include "domain/sale/CaseFold.h"

#include <algorithm>
#include <functional>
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

void appendLowerKey(std::string& out, std::string_view text) {
    // Most keys are plain ASCII: copied whole, then lowered in place.
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    std::size_t i = 0;
    while (i < text.size() && ascii(text[i]))
        ++i;
    const std::size_t from = out.size();
    out.append(text.substr(0, i));
    for (auto it = out.begin() + static_cast<std::ptrdiff_t>(from); it != out.end(); ++it)
        if (*it >= 'A' && *it <= 'Z')
            *it = static_cast<char>(*it - 'A' + 'a');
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
}

std::string lowerKey(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendLowerKey(out, text);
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

CatalogueIndex::BarcodeTable::Builder::Builder(BarcodeTable& table, const std::string& keys, std::size_t expected)
    : m_table(table), m_keys(keys) {
    std::size_t capacity = 16;
    while (capacity < expected * 2)
        capacity *= 2;
    m_table.m_slots.assign(capacity, Slot{});
}

void CatalogueIndex::BarcodeTable::Builder::add(std::size_t at, std::size_t length, std::uint32_t row) {
    const std::string_view code(m_keys.data() + at, length);
    const std::size_t mask = m_table.m_slots.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(code) & mask;; i = (i + 1) & mask) {
        Slot& slot = m_table.m_slots[i];
        if (slot.row == kEmpty) {
            slot = Slot{at, static_cast<std::uint32_t>(length), row};
            return;
        }
        if (slot.length == length && std::string_view(m_keys.data() + slot.at, slot.length) == code)
            return;
    }
}

std::optional<std::size_t> CatalogueIndex::BarcodeTable::find(std::string_view keys, std::string_view code) const {
    if (m_slots.empty())
        return std::nullopt;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(code) & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.row == kEmpty)
            return std::nullopt;
        if (slot.length == code.size() && keys.substr(slot.at, slot.length) == code)
            return slot.row;
    }
}

CatalogueIndex::CatalogueIndex(std::vector<ProductPtr> list)
    : CatalogueIndex(std::make_shared<const ProductVectorSource>(std::move(list))) {}

CatalogueIndex::CatalogueIndex(std::shared_ptr<const ProductSource> source) : m_products(std::move(source)) {
    const ProductSource& products = *m_products;
    const std::size_t n = products.size();
    m_starts.reserve(n + 1);
    std::size_t size = 0;
    std::size_t codes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ProductKeys k = products.keys(i);
        for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode})
            size += (*field ? (*field)->size() : 0) + 1;
        codes += (k.barcode && !k.barcode->empty()) + (k.internal_barcode && !k.internal_barcode->empty());
    }
    m_keys.reserve(size + size / 16); // room for the odd letter whose lower case is longer
    BarcodeTable::Builder barcodes(m_barcodes, m_keys, codes);
    for (std::size_t i = 0; i < n; ++i) {
        const ProductKeys k = products.keys(i);
        m_starts.push_back(m_keys.size());
        // A missing field adds nothing, so it can never match; the separator keeps a match from
        // spanning two fields. The barcodes are looked up in this same buffer: their lower-case
        // forms are not kept twice.
        for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode}) {
            const std::size_t at = m_keys.size();
            if (*field)
                appendLowerKey(m_keys, **field);
            const bool code = field == &k.barcode || field == &k.internal_barcode;
            if (code && *field && !(*field)->empty() && m_keys.size() - at <= 0xffffffffu)
                barcodes.add(at, m_keys.size() - at, static_cast<std::uint32_t>(i)); // first in catalogue order stays
            m_keys += '\n';
        }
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
    const auto row = m_barcodes.find(m_keys, q);
    return row ? m_products->product(*row) : nullptr;
}

} // namespace kalvory::sale
