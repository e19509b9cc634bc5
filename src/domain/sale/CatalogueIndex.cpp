#include "domain/sale/CatalogueIndex.h"

#include "domain/sale/CaseFold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    if (i + length > text.size()) {
        return {0, 0};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return {0, 0};
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {0, 0};
    }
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
    // Most keys are plain ASCII: lowered on the way in, eight bytes at a time while they last.
    std::size_t i = 0;
    const std::size_t from = out.size();
    out.resize(from + text.size());
    char* to = out.data() + from;
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & highs) {
            break;
        }
        // Per byte (all below 0x80, so no carry crosses a byte): the high bit says ">= 'A'" after
        // adding 0x80 - 'A', and "> 'Z'" after adding 0x7f - 'Z'; letters get 0x20 added.
        const std::uint64_t atLeastA = word + ones * (0x80 - 'A');
        const std::uint64_t pastZ = word + ones * (0x7f - 'Z');
        word |= ((atLeastA & ~pastZ) & highs) >> 2;
        std::memcpy(to + i, &word, 8);
    }
    for (; i < text.size(); ++i) {
        const char byte = text[i];
        if (static_cast<unsigned char>(byte) >= 0x80) {
            break;
        }
        to[i] = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
    }
    out.resize(from + i);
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
        if (lower == c) {
            out.append(text.substr(i, length));
        } else {
            encode(lower, out);
        }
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
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

CatalogueIndex::BarcodeTable::Builder::Builder(BarcodeTable& table, std::size_t expected) : m_table(table) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) {
        capacity *= 2;
    }
    m_table.m_slots.assign(capacity, Slot{});
    m_codes.reserve(expected);
}

void CatalogueIndex::BarcodeTable::Builder::add(std::size_t at, std::size_t length, std::uint32_t row) {
    if (length < (std::size_t{1} << kLengthBits) && at < (std::uint64_t{1} << (64 - kLengthBits))) {
        m_codes.push_back(Code{at, length, row});
    }
}

namespace {

std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32); }

} // namespace

void CatalogueIndex::BarcodeTable::Builder::finish(const std::string& keys) {
    std::vector<std::size_t> hashes;
    hashes.reserve(m_codes.size());
    for (const Code& code : m_codes) {
        hashes.push_back(std::hash<std::string_view>{}(std::string_view(keys.data() + code.at, code.length)));
    }

    // The codes ordered by the stretch of the table their first slot lies in, catalogue order kept
    // within a stretch (so that of two equal codes the earlier is put in first and stays).
    const std::size_t mask = m_table.m_slots.size() - 1;
    int shift = 0;
    while ((mask >> shift) >= 4096) {
        ++shift;
    }
    std::vector<std::size_t> starts((mask >> shift) + 2, 0);
    for (std::size_t hash : hashes) {
        ++starts[((hash & mask) >> shift) + 1];
    }
    for (std::size_t b = 1; b < starts.size(); ++b) {
        starts[b] += starts[b - 1];
    }
    std::vector<std::size_t> order(m_codes.size());
    for (std::size_t c = 0; c < m_codes.size(); ++c) {
        order[starts[(hashes[c] & mask) >> shift]++] = c;
    }

    for (std::size_t c : order) {
        const Code& code = m_codes[c];
        const std::size_t hash = hashes[c];
        const std::uint32_t tag = tagOf(hash);
        const std::string_view text(keys.data() + code.at, code.length);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_table.m_slots[i];
            if (slot.row == kEmpty) {
                slot = Slot{(std::uint64_t{code.at} << kLengthBits) | code.length, tag, code.row};
                break;
            }
            if (slot.tag == tag && std::string_view(keys.data() + slot.at(), slot.length()) == text) {
                break;
            }
        }
    }
    m_codes = std::vector<Code>();
}

std::optional<std::size_t> CatalogueIndex::BarcodeTable::find(std::string_view keys, std::string_view code) const {
    if (m_slots.empty()) {
        return std::nullopt;
    }
    const std::size_t hash = std::hash<std::string_view>{}(code);
    const std::uint32_t tag = tagOf(hash);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.row == kEmpty) {
            return std::nullopt;
        }
        if (slot.tag == tag && slot.length() == code.size() && keys.substr(slot.at(), code.size()) == code) {
            return slot.row;
        }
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
        for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode}) {
            size += (*field ? (*field)->size() : 0) + 1;
        }
        codes += (k.barcode && !k.barcode->empty()) + (k.internal_barcode && !k.internal_barcode->empty());
    }
    m_keys.reserve(size + size / 16); // room for the odd letter whose lower case is longer
    BarcodeTable::Builder barcodes(m_barcodes, codes);
    for (std::size_t i = 0; i < n; ++i) {
        const ProductKeys k = products.keys(i);
        m_starts.push_back(m_keys.size());
        // A missing field adds nothing, so it can never match; the separator keeps a match from
        // spanning two fields. The barcodes are looked up in this same buffer: their lower-case
        // forms are not kept twice.
        for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode}) {
            const std::size_t at = m_keys.size();
            if (*field) {
                appendLowerKey(m_keys, **field);
            }
            const bool code = field == &k.barcode || field == &k.internal_barcode;
            if (code && *field && !(*field)->empty()) {
                barcodes.add(at, m_keys.size() - at, static_cast<std::uint32_t>(i)); // first in catalogue order stays
            }
            m_keys += '\n';
        }
    }
    m_starts.push_back(m_keys.size());
    barcodes.finish(m_keys);
}

ProductList CatalogueIndex::all() const {
    std::vector<std::uint32_t> rows(m_products->size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint32_t>(i);
    }
    return ProductList(m_products, std::move(rows));
}

ProductList CatalogueIndex::search(std::string_view query) const {
    const std::string q = lowerKey(trimmed(query));
    if (q.empty()) {
        return all();
    }
    std::vector<std::uint32_t> found;
    found.reserve(std::min<std::size_t>(m_products->size(), 1024));
    const std::string_view keys(m_keys);
    std::size_t product = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t hit = keys.find(q, from);
        if (hit == std::string_view::npos) {
            break;
        }
        // Hits come in catalogue order, so the product holding this one is found by walking on.
        while (m_starts[product + 1] <= hit) {
            ++product;
        }
        found.push_back(static_cast<std::uint32_t>(product));
        ++product;
        from = m_starts[product]; // one result per product: go on with the next one's keys
    }
    return ProductList(m_products, std::move(found));
}

CatalogueIndex::ProductPtr CatalogueIndex::findByBarcode(std::string_view text) const {
    const std::string q = lowerKey(trimmed(text));
    if (q.empty()) {
        return nullptr;
    }
    const auto row = m_barcodes.find(m_keys, q);
    return row ? m_products->product(*row) : nullptr;
}

} // namespace kalvory::sale
