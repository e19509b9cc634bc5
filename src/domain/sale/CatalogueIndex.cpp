#include "domain/sale/CatalogueIndex.h"

#include "domain/sale/CaseFold.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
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

namespace {

static_assert(std::endian::native == std::endian::little, "the stored index is read in place, little-endian");

constexpr std::size_t kSlotSize = 16;
constexpr int kLengthBits = 24;                    // codes up to 16 MB; longer ones cannot be typed
constexpr std::uint32_t kEmptyRow = 0xffffffffu;   // a slot nobody took
constexpr std::uint64_t kMaxPlace = 0xffffffffULL; // places are 32-bit (the starts are)

// A slot of a code table, as it lies in the parts.
struct Slot {
    std::uint64_t place = 0; // where the code starts in the keys, then its length
    std::uint32_t tag = 0;
    std::uint32_t row = kEmptyRow;

    std::size_t at() const { return static_cast<std::size_t>(place >> kLengthBits); }
    std::size_t length() const { return static_cast<std::size_t>(place & ((std::uint64_t{1} << kLengthBits) - 1)); }
};
static_assert(sizeof(Slot) == kSlotSize);

Slot slotAt(std::string_view table, std::size_t i) {
    Slot slot;
    std::memcpy(&slot, table.data() + i * kSlotSize, kSlotSize);
    return slot;
}

// The code tables are stored, so their hash must not change with the compiler or the standard
// library (std::hash may): a multiply-and-shift over eight bytes at a time, then a full mix.
std::uint64_t codeHash(std::string_view text) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    const char* p = text.data();
    std::size_t n = text.size();
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

std::uint32_t tagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

// `textAt(at, length, scratch)` gives a code's text; it is asked only when two codes' hash parts
// agree (equal codes, or the rare collision), so the keys need not be in memory.
template <class Code, class TextAt>
std::string buildTable(const std::vector<Code>& codes, const TextAt& textAt) {
    if (codes.empty()) {
        return {};
    }
    std::size_t capacity = 16;
    while (capacity < codes.size() * 2) {
        capacity *= 2;
    }
    // Filled in place in the bytes that are stored: no second copy of a table of many megabytes.
    std::string table(capacity * kSlotSize, '\0');
    for (std::size_t i = 0; i < capacity; ++i) {
        const Slot empty;
        std::memcpy(table.data() + i * kSlotSize, &empty, kSlotSize);
    }
    const auto lengthOf = [](std::uint64_t place) {
        return static_cast<std::size_t>(place & ((std::uint64_t{1} << kLengthBits) - 1));
    };
    std::string scratch, other;

    // The codes put in by the stretch of the table their first slot lies in, catalogue order kept
    // within a stretch (so that of two equal codes the earlier is put in first and stays): a large
    // table is then filled front to back instead of at random places (a cache miss per code).
    const std::size_t mask = capacity - 1;
    int shift = 0;
    while ((mask >> shift) >= 4096) {
        ++shift;
    }
    std::vector<std::size_t> starts((mask >> shift) + 2, 0);
    for (const Code& code : codes) {
        ++starts[((code.hash & mask) >> shift) + 1];
    }
    for (std::size_t b = 1; b < starts.size(); ++b) {
        starts[b] += starts[b - 1];
    }
    std::vector<std::uint32_t> order(codes.size());
    for (std::size_t c = 0; c < codes.size(); ++c) {
        order[starts[(codes[c].hash & mask) >> shift]++] = static_cast<std::uint32_t>(c);
    }
    for (std::uint32_t c : order) {
        const Code& code = codes[c];
        const std::uint32_t tag = tagOf(code.hash);
        for (std::size_t i = code.hash & mask;; i = (i + 1) & mask) {
            const Slot slot = slotAt(table, i);
            if (slot.row == kEmptyRow) {
                const Slot taken{code.place, tag, code.row};
                std::memcpy(table.data() + i * kSlotSize, &taken, kSlotSize);
                break;
            }
            if (slot.tag == tag && slot.length() == lengthOf(code.place)) {
                const std::string_view text = textAt(code.place >> kLengthBits, lengthOf(code.place), scratch);
                if (textAt(slot.at(), slot.length(), other) == text) {
                    break; // the same code: the earlier row stays
                }
            }
        }
    }
    return table;
}

// The row of `code` in a code table over `keys`; none when absent. Every place read from the table
// is checked against the keys first: a stored table is trusted for its answers, never for memory.
std::optional<std::uint32_t> findCode(std::string_view table, std::string_view keys, std::string_view code,
                                      const std::function<bool(std::string_view)>& usable) {
    const std::size_t slots = table.size() / kSlotSize;
    if (slots == 0 || (slots & (slots - 1)) != 0) {
        return std::nullopt;
    }
    const std::uint64_t hash = codeHash(code);
    const std::uint32_t tag = tagOf(hash);
    const std::size_t mask = slots - 1;
    for (std::size_t i = hash & mask, probes = 0; probes < slots; i = (i + 1) & mask, ++probes) {
        if (usable && !usable(table.substr(i * kSlotSize, kSlotSize))) {
            return std::nullopt;
        }
        const Slot slot = slotAt(table, i);
        if (slot.row == kEmptyRow) {
            return std::nullopt;
        }
        if (slot.tag != tag || slot.length() != code.size() || slot.at() > keys.size() ||
            code.size() > keys.size() - slot.at()) {
            continue;
        }
        const std::string_view stored = keys.substr(slot.at(), code.size());
        if (usable && !usable(stored)) {
            return std::nullopt;
        }
        if (stored == code) {
            return slot.row;
        }
    }
    return std::nullopt;
}

void putU32(std::string& out, std::uint32_t v) {
    char bytes[4];
    std::memcpy(bytes, &v, 4);
    out.append(bytes, 4);
}

} // namespace

CatalogueIndexBuilder::CatalogueIndexBuilder(std::size_t expected) {
    m_parts.starts.reserve((expected + 1) * 4);
    m_barcodes.reserve(expected);
}

void CatalogueIndexBuilder::add(const ProductKeys& k) {
    std::string& keys = m_parts.keys;
    if (m_keysTaken + keys.size() > kMaxPlace) {
        throw std::length_error("the catalogue's search keys do not fit in the index");
    }
    putU32(m_parts.starts, static_cast<std::uint32_t>(m_keysTaken + keys.size()));
    const std::uint32_t row = m_rows++;
    // A missing field adds nothing, so it can never match; the separator keeps a match from
    // spanning two fields. The codes are looked up in this same buffer: their lower-case forms
    // are not kept twice.
    for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode}) {
        const std::size_t at = keys.size();
        if (*field) {
            appendLowerKey(keys, **field);
        }
        const std::string_view lowered(keys.data() + at, keys.size() - at);
        const auto remember = [&](std::vector<Code>& codes, std::string_view code) {
            const auto from = m_keysTaken + static_cast<std::uint64_t>(code.data() - keys.data());
            if (!code.empty() && code.size() < (std::size_t{1} << kLengthBits) && from <= kMaxPlace) {
                codes.push_back(Code{(from << kLengthBits) | code.size(), codeHash(code), row});
            }
        };
        if (field == &k.barcode || field == &k.internal_barcode) {
            remember(m_barcodes, lowered);
        } else if (field == &k.item_code) {
            remember(m_itemCodes, trimmed(lowered)); // lowering keeps blanks and makes none
        }
        keys += '\n';
    }
}

std::string CatalogueIndexBuilder::takeKeys() {
    m_keysTaken += m_parts.keys.size();
    return std::exchange(m_parts.keys, std::string());
}

CatalogueIndexParts CatalogueIndexBuilder::finish() {
    if (m_keysTaken != 0) {
        throw std::logic_error("the index's keys were taken: finish with a way to read them");
    }
    const std::string& keys = m_parts.keys;
    return finish([&keys](std::uint64_t at, std::size_t length, std::string&) {
        return std::string_view(keys).substr(static_cast<std::size_t>(at), length);
    });
}

CatalogueIndexParts CatalogueIndexBuilder::finish(const TextAt& textAt) {
    const std::uint64_t total = m_keysTaken + m_parts.keys.size();
    if (total > kMaxPlace) {
        throw std::length_error("the catalogue's search keys do not fit in the index");
    }
    putU32(m_parts.starts, static_cast<std::uint32_t>(total));
    m_parts.barcodes = buildTable(m_barcodes, textAt);
    m_barcodes = {};
    m_parts.itemCodes = buildTable(m_itemCodes, textAt);
    m_itemCodes = {};
    m_rows = 0;
    m_keysTaken = 0;
    return std::move(m_parts);
}

CatalogueIndex::CatalogueIndex(std::vector<ProductPtr> list)
    : CatalogueIndex(std::make_shared<const ProductVectorSource>(std::move(list))) {}

CatalogueIndex::CatalogueIndex(std::shared_ptr<const ProductSource> source) : m_products(std::move(source)) {
    if (const StoredIndex* stored = m_products->storedIndex()) {
        m_stored = stored;
        m_keys = stored->keys;
        m_starts = stored->starts;
        m_barcodes = stored->barcodes;
        m_itemCodes = stored->itemCodes;
        return;
    }
    const ProductSource& products = *m_products;
    const std::size_t n = products.size();
    CatalogueIndexBuilder builder(n);
    for (std::size_t i = 0; i < n; ++i) {
        builder.add(products.keys(i));
    }
    m_built = std::make_shared<const CatalogueIndexParts>(builder.finish());
    m_keys = m_built->keys;
    m_starts = m_built->starts;
    m_barcodes = m_built->barcodes;
    m_itemCodes = m_built->itemCodes;
}

bool CatalogueIndex::usable(std::string_view bytes) const {
    return !m_stored || !m_stored->usable || m_stored->usable(bytes);
}

std::optional<std::uint32_t> CatalogueIndex::start(std::size_t row) const {
    if (row >= m_starts.size() / 4) {
        return std::nullopt;
    }
    std::uint32_t at;
    std::memcpy(&at, m_starts.data() + row * 4, 4);
    if (at > m_keys.size()) {
        return std::nullopt;
    }
    return at;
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
    const std::size_t n = m_products->size();
    if (m_starts.size() != (n + 1) * 4 || !usable(m_starts) || !usable(m_keys)) {
        return ProductList(m_products, std::move(found));
    }
    found.reserve(std::min<std::size_t>(n, 1024));
    const std::string_view keys(m_keys);
    std::size_t product = 0;
    std::size_t from = 0;
    while (product < n) {
        const std::size_t hit = keys.find(q, from);
        if (hit == std::string_view::npos) {
            break;
        }
        // Hits come in catalogue order, so the product holding this one is found by walking on.
        while (product < n && start(product + 1).value_or(0) <= hit) {
            ++product;
        }
        if (product >= n) {
            break;
        }
        found.push_back(static_cast<std::uint32_t>(product));
        ++product;
        // One result per product: go on with the next one's keys (and always past this hit).
        from = std::max<std::size_t>(start(product).value_or(keys.size()), hit + 1);
    }
    return ProductList(m_products, std::move(found));
}

CatalogueIndex::ProductPtr CatalogueIndex::findByBarcode(std::string_view text) const {
    const std::string q = lowerKey(trimmed(text));
    if (q.empty()) {
        return nullptr;
    }
    static const std::function<bool(std::string_view)> noCheck;
    const auto row = findCode(m_barcodes, m_keys, q, m_stored ? m_stored->usable : noCheck);
    return row && *row < m_products->size() ? m_products->product(*row) : nullptr;
}

std::optional<std::size_t> CatalogueIndex::findItemCodeRow(std::string_view text) const {
    const std::string q = lowerKey(trimmed(text));
    if (q.empty()) {
        return std::nullopt;
    }
    static const std::function<bool(std::string_view)> noCheck;
    const auto row = findCode(m_itemCodes, m_keys, q, m_stored ? m_stored->usable : noCheck);
    if (!row || *row >= m_products->size()) {
        return std::nullopt;
    }
    return std::size_t(*row);
}

CatalogueIndex::ProductPtr CatalogueIndex::findByItemCode(std::string_view text) const {
    const auto row = findItemCodeRow(text);
    return row ? m_products->product(*row) : nullptr;
}

} // namespace kalvory::sale
