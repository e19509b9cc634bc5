/*
 * Keeps the product catalogue in one binary file and reads it back by row. The writer streams
 * encoded records into the file while their keys gather in spill files, then lays the index behind
 * the records, fills in the header last and puts the file in place on commit. The reader checks
 * the header and the list of block checksums at opening, maps the index and checks its blocks as
 * they are first touched, and decodes a product from disk when it is asked for. Failed lookups are
 * logged and counted rather than thrown, and the damage watch turns that count into a message.
 */
#include "storage/CatalogueCache.h"

#include "domain/records/ProductCodec.h"
#include "framework/Logging.h"
#include "framework/PrivateFiles.h"
#include "storage/DiskSync.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kalvory {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'Y', 'C', 'A', 'T', '\r', '\n'};
// The 8-byte checksum at 168 ends the header, so 176 is also the offset of the first record, and
// the reader refuses a file whose records start elsewhere.
constexpr std::size_t kHeaderSize = 176;
// One table row per product: record offset (8 bytes), record size (4), record checksum (4), key
// offset (8). Both offsets count from the start of their own part, not of the file.
constexpr std::size_t kEntrySize = 24;
constexpr std::size_t kChecksummed = 168; // the header's bytes before its checksum
// The size is part of the format, since writer and reader must cut the index at the same places.
// An index area of 40,000 bytes has three blocks, the last one 7,232 bytes long, and so 24 bytes
// of sums.
constexpr std::size_t kBlockSize = 16384; // the stretch of the index area one checksum covers
constexpr std::size_t kSumSize = 8;
constexpr std::uint64_t kCheckedAtStart = 1u << 20; // index bytes always checked at opening

// Header fields and where they sit.
enum Offset : std::size_t {
    MagicAt = 0,
    VersionAt = 8,
    HeaderSizeAt = 12,
    LayoutAt = 16,
    CountAt = 24,
    // Part i has its pair at 32 + 16 * i: the item codes, i = 6, sit at 128. Both load and finish
    // compute the places this way, so the fields from here to the sums must stay evenly spaced.
    RecordsAt = 32, // each part: where it starts, then its length
    KeysAt = 48,
    TableAt = 64,
    SearchAt = 80,
    StartsAt = 96,
    BarcodesAt = 112,
    ItemCodesAt = 128,
    SumsAt = 144,
    FileSizeAt = 160,
    ChecksumAt = 168,
};
constexpr std::size_t kParts = 8; // records … sums, back to back in this order

// The outcome is remembered per block, so a block is summed once per opened file and a damaged one
// stays damaged until the file is opened anew.
enum BlockState : std::uint8_t { Unchecked = 0, Matches = 1, Damaged = 2 };

// One byte of these flags opens each product's keys and tells which of the fields follow. An
// absent field takes no further room.
enum KeyFlag : std::uint8_t {
    HasId = 1,
    HasItemCode = 2,
    HasName = 4,
    HasBarcode = 8,
    HasInternalBarcode = 16,
};

// Numbers are little-endian on disk whatever the processor. Qt's pointer versions also accept
// unaligned addresses, which the keys need because their fields follow one another without
// padding.
std::uint64_t u64(const char* p) { return qFromLittleEndian<quint64>(p); }
std::uint32_t u32(const char* p) { return qFromLittleEndian<quint32>(p); }
void put64(char* p, std::uint64_t v) { qToLittleEndian<quint64>(v, p); }
void put32(char* p, std::uint32_t v) { qToLittleEndian<quint32>(v, p); }

// Seven bits go into each byte, lowest first, and the high bit says that more follow. 300 becomes
// AC 02: its low seven bits, 2C, with the high bit set, then 300 >> 7 = 2.
void putVarint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// Reads one varint at `p`, not past `end`; none when it does not end in time.
std::optional<std::uint64_t> varintAt(const char*& p, const char* end) {
    std::uint64_t v = 0;
    // The shifts run from 0 to 63, so at most ten bytes are taken. The caller's pointer moves
    // along and ends behind the last byte read.
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const auto b = static_cast<std::uint8_t>(*p++);
        v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            return v;
        }
    }
    return std::nullopt;
}

[[noreturn]] void damaged(const QString& path, const char* what) {
    throw CatalogueCacheError("The catalogue cache " + path.toStdString() + " " + what + ".");
}

// Where one part of the file lies, checked against the file's length.
bool partFits(std::uint64_t at, std::uint64_t size, std::uint64_t length) {
    // Subtracting avoids a sum that could wrap. With a length of 200, a start of 100 and a size of
    // 2^64 - 50, adding would give 50 and pass, while here the size is compared with 100 and
    // refused.
    return at <= length && size <= length - at;
}

} // namespace

// ---- reading ---------------------------------------------------------------------------------

std::shared_ptr<const CatalogueCacheFile> CatalogueCacheFile::open(const QString& path, Check check) {
    std::shared_ptr<CatalogueCacheFile> cache(new CatalogueCacheFile);
    cache->m_path = path;
    cache->m_file.setFileName(path);
    if (!cache->m_file.open(QIODevice::ReadOnly)) {
        damaged(path, "cannot be opened");
    }
    // If this throws, the half-loaded object is destroyed with the pointer, and its destructor
    // unmaps whatever was already mapped.
    cache->load(check);
    return cache;
}

// Unmaps only what was mapped: m_areaBytes holds at least one byte when the area was read into
// memory instead, and then m_area points into that array.
CatalogueCacheFile::~CatalogueCacheFile() {
    if (m_area && m_areaBytes.isEmpty()) {
        m_file.unmap(reinterpret_cast<uchar*>(const_cast<char*>(m_area)));
    }
}

void CatalogueCacheFile::load(Check check) {
    const QString& path = m_path;
    QFile& file = m_file;
    const auto length = static_cast<std::uint64_t>(file.size());
    m_header = file.read(kHeaderSize);
    // Sixteen bytes are enough to judge the magic, version and header size. Asking for the full
    // header only after those tests lets a short file of another version be reported as such, not
    // as cut short.
    if (m_header.size() < qsizetype(VersionAt + 8)) {
        damaged(path, "is shorter than its header");
    }
    const char* h = m_header.constData();
    if (std::memcmp(h + MagicAt, kMagic, sizeof kMagic) != 0) {
        damaged(path, "is not a catalogue cache");
    }
    if (u32(h + VersionAt) != kFormatVersion || u32(h + HeaderSizeAt) != kHeaderSize) {
        damaged(path, "has a format version this build does not read");
    }
    if (m_header.size() != qsizetype(kHeaderSize)) {
        damaged(path, "is shorter than its header");
    }
    if (u64(h + LayoutAt) != productcodec::layoutFingerprint()) {
        damaged(path, "was written for another product layout");
    }
    if (u64(h + FileSizeAt) != length) {
        damaged(path, "is not as long as its header says (cut short or extended)");
    }
    const std::uint64_t count = u64(h + CountAt);
    std::uint64_t at[kParts], size[kParts];
    for (std::size_t i = 0; i < kParts; ++i) {
        at[i] = u64(h + RecordsAt + 16 * i);
        size[i] = u64(h + RecordsAt + 16 * i + 8);
    }
    enum { Records, Keys, Table, Search, Starts, Barcodes, ItemCodes, Sums };
    // The parts lie back to back in this order, the sums ending the file; the index's parts have
    // the sizes their counts give them.
    bool fits = at[Records] == kHeaderSize && at[Sums] + size[Sums] == length;
    // On a damaged header the sum tested above may wrap, but partFits for the sums then fails
    // here. Part i - 1 has passed partFits before part i is compared with its end, so that
    // addition cannot wrap either.
    for (std::size_t i = 0; fits && i < kParts; ++i) {
        fits = partFits(at[i], size[i], length) && (i == 0 || at[i] == at[i - 1] + size[i - 1]);
    }
    // A code table consists of 16-byte slots, their number a power of two or zero. 64 bytes give 4
    // slots and pass, since 4 & 3 is 0; 48 bytes give 3 slots and fail, since 3 & 2 is 2.
    const auto table = [](std::uint64_t bytes) {
        const std::uint64_t slotCount = bytes / 16;
        return bytes % 16 == 0 && (slotCount & (slotCount - 1)) == 0;
    };
    // Zero when the parts do not fit, because the subtraction could then wrap. In the test below
    // the count is bounded before it is multiplied, so the products cannot overflow.
    const std::uint64_t areaSize = fits ? at[Sums] - at[Keys] : 0;
    fits = fits && count <= std::numeric_limits<std::uint32_t>::max() && size[Table] == count * kEntrySize &&
           size[Starts] == (count + 1) * 4 && size[Search] <= std::numeric_limits<std::uint32_t>::max() &&
           table(size[Barcodes]) && table(size[ItemCodes]) &&
           size[Sums] == (areaSize + kBlockSize - 1) / kBlockSize * kSumSize;
    if (!fits) {
        damaged(path, "has parts that do not fit in it");
    }
    m_sums = file.seek(qint64(at[Sums])) ? file.read(qint64(size[Sums])) : QByteArray();
    if (m_sums.size() != qsizetype(size[Sums])) {
        damaged(path, "cannot be read");
    }
    // The header's checksum runs on over the list of sums, each sum covers one block of the index,
    // and the table in the index holds the checksum of each record. Opening can therefore check
    // this much and leave blocks and records until they are used.
    std::uint64_t sum = productcodec::checksum(std::string_view(h, kChecksummed));
    sum = productcodec::checksum(std::string_view(m_sums.constData(), m_sums.size()), sum);
    if (sum != u64(h + ChecksumAt)) {
        damaged(path, "is damaged (its checksum does not match)");
    }

    // The index area is mapped: nothing that grows with the catalogue is read at start. A sync never
    // replaces or removes a file that is held (it writes a generation of its own, see
    // CatalogueGenerations), so this works on Windows too, where a held file cannot be replaced.
    // The area is read instead only when the system will not map it.
    if (areaSize > 0) {
        if (uchar* mapped = file.map(qint64(at[Keys]), qint64(areaSize))) {
            m_area = reinterpret_cast<const char*>(mapped);
        }
    }
    if (!m_area) {
        if (!file.seek(qint64(at[Keys]))) {
            damaged(path, "cannot be read");
        }
        m_areaBytes = file.read(qint64(areaSize));
        if (m_areaBytes.size() != qsizetype(areaSize)) {
            damaged(path, "cannot be read");
        }
        m_areaBytes.append('\0'); // never empty, so that "read" and "mapped" stay apart
        m_area = m_areaBytes.constData();
        // The bytes are in memory now, so the file need not be held. Records are read through a
        // QFile of their own in any case.
        file.close();
    }
    // The size and the block states must be set before the loop below, because blockMatches works
    // from them.
    m_areaSize = areaSize;
    m_blocks.assign(std::size_t(size[Sums] / kSumSize), Unchecked);
    // A small catalogue is checked whole whatever was asked: it costs the start well under a
    // millisecond, and its damage is then reported at start as a large catalogue's is at use.
    if (check == Check::Whole || areaSize <= kCheckedAtStart) {
        for (std::size_t block = 0; block < m_blocks.size(); ++block) {
            if (!blockMatches(block)) {
                damaged(path, "is damaged (its checksum does not match)");
            }
        }
    }

    m_count = static_cast<std::size_t>(count);
    m_recordsAt = at[Records];
    m_recordsSize = size[Records];
    // The header gives offsets in the file, while m_area starts at the keys. With the keys at
    // 1,176 and a part at 1,676, the part begins 500 bytes into the area.
    const auto part = [&](std::size_t i) { return std::string_view(m_area + (at[i] - at[Keys]), size[i]); };
    m_keys = m_area;
    m_keysSize = size[Keys];
    m_table = m_area + (at[Table] - at[Keys]);
    m_index.keys = part(Search);
    m_index.starts = part(Starts);
    m_index.barcodes = part(Barcodes);
    m_index.itemCodes = part(ItemCodes);
    // The callback holds this object's address, so the object must not be moved or copied; it is
    // handed out behind a shared pointer and stays where load filled it.
    m_index.usable = [this](std::string_view bytes) { return usable(bytes); };
}

// Sums a block on its first use and answers from m_blocks afterwards, so this const method does
// write to the object. The last block may be shorter and is summed over its real length, as the
// writer did.
bool CatalogueCacheFile::blockMatches(std::size_t block) const {
    std::uint8_t& state = m_blocks[block];
    if (state == Unchecked) {
        const std::uint64_t from = block * kBlockSize;
        const std::uint64_t to = std::min<std::uint64_t>(from + kBlockSize, m_areaSize);
        const std::uint64_t sum = productcodec::checksum(std::string_view(m_area + from, std::size_t(to - from)));
        state = sum == u64(m_sums.constData() + block * kSumSize) ? Matches : Damaged;
    }
    return state == Matches;
}

// Tells whether a stretch of the index may be read by checking each block it touches: ten bytes at
// offset 16,380 end at 16,389 and so need blocks 0 and 1. An empty stretch reads nothing and
// passes. One outside the area is refused silently, while a damaged block is also logged and
// counted.
bool CatalogueCacheFile::usable(std::string_view bytes) const {
    if (bytes.empty()) {
        return true;
    }
    const std::uint64_t from = static_cast<std::uint64_t>(bytes.data() - m_area);
    if (bytes.data() < m_area || from > m_areaSize || bytes.size() > m_areaSize - from) {
        return false;
    }
    for (std::size_t block = from / kBlockSize, last = (from + bytes.size() - 1) / kBlockSize; block <= last; ++block) {
        if (!blockMatches(block)) {
            unreadable("the catalogue's index is damaged at block " + std::to_string(block + 1) + " of " +
                       std::to_string(m_blocks.size()) + " (its checksum does not match)");
            return false;
        }
    }
    return true;
}

// The count only grows, which lets a damage watch notice trouble by comparing it with an earlier
// value. Touching the same damaged block again counts and logs again; the last message replaces
// the one before.
void CatalogueCacheFile::unreadable(const std::string& what) const {
    qCWarning(lcStorage).noquote()
        << QStringLiteral("Catalogue cache %1: %2").arg(m_path, QString::fromStdString(what));
    ++m_unreadable;
    m_lastUnreadable = what;
}

// Null means either a row past the end or an entry in a damaged block, and callers must test for
// it. The row is tested first, so usable is not asked about an entry beyond the table.
const char* CatalogueCacheFile::tableEntry(std::size_t row) const {
    const char* entry = m_table + row * kEntrySize;
    return row < m_count && usable(std::string_view(entry, kEntrySize)) ? entry : nullptr;
}

// Reads the count from the header alone, without loading the index. Neither the checksum nor the
// product layout is compared, so a file that open refuses may still yield a count here.
std::optional<std::uint64_t> CatalogueCacheFile::storedCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray header = file.read(kHeaderSize);
    if (header.size() != qsizetype(kHeaderSize) || std::memcmp(header.constData(), kMagic, sizeof kMagic) != 0 ||
        u32(header.constData() + VersionAt) != kFormatVersion ||
        u64(header.constData() + FileSizeAt) != static_cast<std::uint64_t>(file.size())) {
        return std::nullopt;
    }
    return u64(header.constData() + CountAt);
}

sale::ProductKeys CatalogueCacheFile::keys(std::size_t row) const {
    // Every length and place is checked before it is followed: the keys are read in place, and a
    // block that matches its checksum is still no promise about memory.
    sale::ProductKeys out;
    const char* entry = tableEntry(row);
    // An offset equal to the size of the keys is refused too, because even a product without keys
    // has its flag byte.
    if (!entry || u64(entry + 16) >= m_keysSize) {
        return out;
    }
    const char* p = m_keys + u64(entry + 16);
    // The first check below covers 29 bytes: one for the flags, eight for the id and five for each
    // of four lengths. It is cut at the end of the keys, so the last products are not refused for
    // having less behind them.
    const char* end = m_keys + m_keysSize;
    // A product's keys are far shorter than a block or two; a long one is checked as it is read.
    if (!usable(std::string_view(p, std::min<std::size_t>(std::size_t(end - p), 1 + 8 + 4 * 5)))) {
        return out;
    }
    const auto flags = static_cast<std::uint8_t>(*p++);
    if (flags & HasId) {
        if (end - p < 8) {
            return {};
        }
        out.id = static_cast<std::int64_t>(u64(p));
        p += 8;
    }
    // Fields carry no names, so this order must be the one append writes. The views point into the
    // index area itself and are valid only while this object lives.
    for (auto [flag, field] :
         {std::pair{HasItemCode, &out.item_code}, std::pair{HasName, &out.name}, std::pair{HasBarcode, &out.barcode},
          std::pair{HasInternalBarcode, &out.internal_barcode}}) {
        if (!(flags & flag)) {
            continue;
        }
        const auto length = varintAt(p, end);
        // The length comes from the file and is held against what is left before it is followed.
        // On a failure the fields already read are dropped as well, so the caller gets no keys
        // rather than some of them.
        if (!length || *length > static_cast<std::uint64_t>(end - p) ||
            !usable(std::string_view(p, static_cast<std::size_t>(*length)))) {
            return {};
        }
        *field = std::string_view(p, static_cast<std::size_t>(*length));
        p += *length;
    }
    return out;
}

// The header includes the checksum over the index sums, so comparing it whole tells another
// catalogue at the same path from the loaded one. Without this, offsets from the old table would
// be applied to the new file's records.
void CatalogueCacheFile::reopen(QFile& file) const {
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly)) {
        throw CatalogueCacheError("the file cannot be opened any more");
    }
    if (!file.seek(0) || file.read(kHeaderSize) != m_header) {
        throw CatalogueCacheError("the file was replaced since it was loaded");
    }
}

// Reads one record by its table entry and throws at the first thing that does not hold. The
// messages leave out path and row because the callers add them. The file must have passed reopen,
// and its position does not matter, since the record is sought here.
CatalogueCacheFile::ProductPtr CatalogueCacheFile::decode(QFile& file, std::size_t row) const {
    const char* entry = tableEntry(row);
    if (!entry) {
        throw CatalogueCacheError("its place in the table is damaged");
    }
    const std::uint32_t size = u32(entry + 8);
    if (!partFits(u64(entry), size, m_recordsSize)) {
        throw CatalogueCacheError("its place lies outside the records");
    }
    if (!file.seek(qint64(m_recordsAt + u64(entry)))) {
        throw CatalogueCacheError("the record cannot be read");
    }
    const QByteArray bytes = file.read(size);
    if (bytes.size() != qsizetype(size)) {
        throw CatalogueCacheError("the record is cut short");
    }
    const std::string_view record(bytes.constData(), std::size_t(bytes.size()));
    // The table keeps the low 32 bits of the checksum, so the computed one is cut to the same
    // width before comparing.
    if (static_cast<std::uint32_t>(productcodec::checksum(record)) != u32(entry + 12)) {
        throw CatalogueCacheError("its checksum does not match");
    }
    return std::make_shared<const Product>(productcodec::read(record));
}

// Decodes a row on first request and keeps it in m_decoded. A failure is logged and counted and
// gives a null pointer; the slot stays empty, so the next request tries the file again. The static
// null pointer is there because a reference is returned and needs something that outlives the
// call.
const CatalogueCacheFile::ProductPtr& CatalogueCacheFile::product(std::size_t row) const {
    static const ProductPtr none;
    if (row >= m_count) {
        return none;
    }
    ProductPtr& slot = m_decoded[row];
    if (slot) {
        return slot;
    }
    try {
        QFile file(m_path);
        reopen(file);
        slot = decode(file, row);
    } catch (const std::exception& e) {
        unreadable("product " + std::to_string(row + 1) + " of " + std::to_string(m_count) + " cannot be read (" +
                   e.what() + ")");
        return none;
    }
    return slot;
}

// Reads the whole file against its checksums without decoding a product, and throws at the first
// mismatch. The index blocks come first, because the record checks rely on the table stored in
// them.
void CatalogueCacheFile::verify() const {
    for (std::size_t block = 0; block < m_blocks.size(); ++block) {
        if (!blockMatches(block)) {
            throw CatalogueCacheError("The catalogue cache " + m_path.toStdString() + " is damaged: block " +
                                      std::to_string(block + 1) + " of " + std::to_string(m_blocks.size()) +
                                      " of its index does not match its checksum.");
        }
    }
    QFile file(m_path);
    try {
        reopen(file);
    } catch (const std::exception& e) {
        throw CatalogueCacheError("The catalogue cache " + m_path.toStdString() + " cannot be read: " + e.what());
    }
    for (std::size_t row = 0; row < m_count; ++row) {
        // The entry is used without asking tableEntry: the loop above has already matched each
        // block of the index.
        const char* entry = m_table + row * kEntrySize;
        const std::uint32_t size = u32(entry + 8);
        QByteArray bytes;
        if (partFits(u64(entry), size, m_recordsSize) && file.seek(qint64(m_recordsAt + u64(entry)))) {
            bytes = file.read(size);
        }
        if (bytes.size() != qsizetype(size) ||
            static_cast<std::uint32_t>(productcodec::checksum(std::string_view(bytes.constData(), bytes.size()))) !=
                u32(entry + 12)) {
            throw CatalogueCacheError("The catalogue cache " + m_path.toStdString() + " is damaged: product " +
                                      std::to_string(row + 1) + " of " + std::to_string(m_count) +
                                      " does not match its checksum.");
        }
    }
}

// Compares the cache's count of failed reads with the one held in m_before, so damage counted
// earlier is not reported. Of several failures the message names the latest.
std::optional<QString> CatalogueDamageWatch::damage() const {
    if (!m_cache || m_cache->unreadableCount() == m_before) {
        return std::nullopt;
    }
    return QStringLiteral("The product catalogue stored on this computer is damaged: %1. Sync Products again on the "
                          "Sync Offline Data screen.")
        .arg(QString::fromStdString(m_cache->lastUnreadable()));
}

// Gives either the complete list in row order or an exception, never a shortened list. Products
// decoded here stay in m_decoded and share ownership with the result, so the whole catalogue
// remains in memory afterwards.
std::vector<CatalogueCacheFile::ProductPtr> CatalogueCacheFile::readAll() const {
    std::vector<ProductPtr> products;
    products.reserve(m_count);
    m_decoded.reserve(m_count);
    QFile file(m_path);
    for (std::size_t row = 0; row < m_count; ++row) {
        ProductPtr& slot = m_decoded[row];
        if (!slot) {
            try {
                // The file is opened at the first row not yet decoded and then kept for the rest;
                // when all rows are already in memory it is not touched.
                if (!file.isOpen()) {
                    reopen(file);
                }
                slot = decode(file, row);
            } catch (const std::exception& e) {
                throw CatalogueCacheError("The catalogue cache " + m_path.toStdString() + ": product " +
                                          std::to_string(row) + " cannot be read: " + e.what());
            }
        }
        products.push_back(slot);
    }
    return products;
}

// ---- writing ---------------------------------------------------------------------------------

CatalogueCacheWriter::CatalogueCacheWriter(const QString& path)
    : m_file(path), m_keysSpill(path + QStringLiteral(".keys-XXXXXX")),
      m_searchSpill(path + QStringLiteral(".search-XXXXXX")) {
    if (!m_file.open(QIODevice::WriteOnly) || !m_keysSpill.open() || !m_searchSpill.open()) {
        throw CatalogueCacheError("The catalogue cache " + path.toStdString() +
                                  " cannot be written: " + m_file.errorString().toStdString());
    }
    // These zeros hold the header's place, so the first record lands at byte 176. m_recordsSize
    // does not count them, which keeps record offsets relative to the first record.
    m_pending.assign(kHeaderSize, '\0'); // the header is written last, once everything is known
}

// Without a commit the new file is discarded and whatever stood at the path stays as it was. This
// also covers a writer dropped after an exception.
CatalogueCacheWriter::~CatalogueCacheWriter() {
    if (!m_committed) {
        m_file.cancelWriting();
    }
}

void CatalogueCacheWriter::writeOut(const std::string& bytes) {
    if (m_file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() +
                                  " cannot be written: " + m_file.errorString().toStdString());
    }
}

// Adds one product as the next row: its record goes to m_pending, its entry to m_entries, its keys
// to m_keys and the search index. All four must advance together, because they are matched by
// order alone. It must not be called after finish, which has by then laid the index behind the
// records.
void CatalogueCacheWriter::append(const Product& product) {
    const std::size_t start = m_pending.size();
    productcodec::append(m_pending, product);
    // A view into m_pending, good only until that buffer grows or is cleared, so its size and
    // checksum are taken right away.
    const std::string_view record(m_pending.data() + start, m_pending.size() - start);
    if (record.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw CatalogueCacheError("A product record is too large for the catalogue cache.");
    }
    // The key offset counts what was spilled already plus what still waits in memory: with
    // 1,048,600 bytes spilled and 200 waiting, this product's keys start at 1,048,800.
    Entry entry{m_recordsSize, static_cast<std::uint32_t>(record.size()),
                static_cast<std::uint32_t>(productcodec::checksum(record)), m_keysSpilled + m_keys.size()};
    m_recordsSize += record.size();
    m_entries.push_back(entry);

    const sale::ProductKeys k = sale::ProductKeys::of(product);
    std::uint8_t flags = 0;
    if (k.id) {
        flags |= HasId;
    }
    for (auto [flag, field] : {std::pair{HasItemCode, &k.item_code}, std::pair{HasName, &k.name},
                               std::pair{HasBarcode, &k.barcode}, std::pair{HasInternalBarcode, &k.internal_barcode}}) {
        if (*field) {
            flags |= flag;
        }
    }
    m_keys += static_cast<char>(flags);
    if (k.id) {
        char id[8];
        put64(id, static_cast<std::uint64_t>(*k.id));
        m_keys.append(id, 8);
    }
    // The same order as in keys(). A field that is present but empty still writes its length, a
    // single zero byte, and so stays distinct from an absent one.
    for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode}) {
        if (*field) {
            putVarint(m_keys, (*field)->size());
            m_keys.append(**field);
        }
    }

    m_index.add(k);

    // The keys wait in files of their own until the records are all written: in memory they were
    // most of what a large sync held (180 MB at a million products).
    if (m_keys.size() >= (1u << 20)) {
        spill(m_keysSpill, m_keys);
        m_keysSpilled += m_keys.size();
        m_keys.clear();
    }
    if (m_index.pendingKeys() >= (1u << 20)) {
        spill(m_searchSpill, m_index.takeKeys());
    }
    if (m_pending.size() >= (1u << 20)) {
        writeOut(m_pending);
        m_pending.clear();
    }
}

// Null pointers are skipped and take no row, so a product's row can be lower than its place in the
// list.
void CatalogueCacheWriter::append(const std::vector<std::shared_ptr<const Product>>& products) {
    for (const auto& product : products) {
        if (product) {
            append(*product);
        }
    }
}

void CatalogueCacheWriter::spill(QFile& file, const std::string& bytes) {
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() +
                                  " cannot be written: " + file.errorString().toStdString());
    }
}

// Appends a spill file to the index area in pieces of 1 MiB, so its size does not matter to
// memory. The rewind is needed because writing left the position at the end.
void CatalogueCacheWriter::copyArea(QFile& file) {
    if (!file.flush() || !file.seek(0)) {
        throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() + " cannot be written.");
    }
    std::string chunk(1u << 20, '\0');
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        if (n < 0) {
            throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() +
                                      " cannot be written: " + file.errorString().toStdString());
        }
        if (n == 0) {
            return;
        }
        writeArea(std::string_view(chunk.data(), std::size_t(n)));
    }
}

// Bytes collect in m_block across calls until a block is full. With 100 bytes waiting and 16,500
// arriving, 16,284 complete the block, which is summed and written, and 216 wait for the next call
// or for finish.
void CatalogueCacheWriter::writeArea(std::string_view bytes) {
    // Summed in blocks as the reader checks them, whatever the parts' own lengths.
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), kBlockSize - m_block.size());
        m_block.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (m_block.size() == kBlockSize) {
            char sum[kSumSize];
            put64(sum, productcodec::checksum(m_block));
            m_sums.append(sum, kSumSize);
            writeOut(m_block);
            m_block.clear();
        }
    }
}

// Completes the file without putting it in place. It may run on a worker ahead of commit, whose
// own call then returns at once. Since the file is written front to back, the waiting records must
// go out before any of the index.
void CatalogueCacheWriter::finish() {
    if (m_finished) {
        return;
    }
    writeOut(m_pending);
    m_pending = std::string();
    spill(m_keysSpill, m_keys);
    m_keysSpilled += m_keys.size();
    m_keys = std::string();
    spill(m_searchSpill, m_index.takeKeys());
    if (!m_searchSpill.flush()) {
        throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() + " cannot be written.");
    }
    const std::uint64_t searchSize = static_cast<std::uint64_t>(m_searchSpill.size());
    sale::CatalogueIndexParts index;
    try {
        // Codes are compared only when their hash parts agree: a read now and then, not the keys
        // held in memory.
        index = m_index.finish([this, searchSize](std::uint64_t at, std::size_t length, std::string& scratch) {
            // The range is checked against the spilled size before seeking. The returned view
            // points into the caller's scratch string and holds until that string changes.
            scratch.assign(length, '\0');
            if (at > searchSize || length > searchSize - at || !m_searchSpill.seek(qint64(at)) ||
                m_searchSpill.read(scratch.data(), qint64(length)) != qint64(length)) {
                throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() +
                                          " cannot be written: its keys cannot be read back.");
            }
            return std::string_view(scratch);
        });
    } catch (const std::length_error& e) {
        throw CatalogueCacheError(std::string("The catalogue cannot be cached: ") + e.what() + ".");
    }

    std::uint64_t at[kParts], size[kParts];
    at[0] = kHeaderSize;
    size[0] = m_recordsSize;
    // Each part starts where the one before ends. With 1,000 bytes of records the keys start at
    // 1,176; 300 bytes of keys put the table at 1,476, and ten products put the search keys at
    // 1,716.
    const auto next = [&](std::size_t i, std::uint64_t bytes) {
        at[i] = at[i - 1] + size[i - 1];
        size[i] = bytes;
    };
    next(1, m_keysSpilled);
    next(2, m_entries.size() * kEntrySize);
    next(3, searchSize);
    next(4, index.starts.size());
    next(5, index.barcodes.size());
    next(6, index.itemCodes.size());
    const std::uint64_t areaSize = at[6] + size[6] - at[1];
    next(7, (areaSize + kBlockSize - 1) / kBlockSize * kSumSize);
    const std::uint64_t length = at[7] + size[7];

    // From here the parts must be written in exactly the order numbered above, because the header
    // describes their places by calculation and not by where the writes ended up.
    copyArea(m_keysSpill);
    std::string table(kEntrySize * 4096, '\0');
    // The table is built 4,096 entries at a time in a buffer of 98,304 bytes, so that it is not
    // held a second time in full beside m_entries.
    for (std::size_t from = 0; from < m_entries.size(); from += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, m_entries.size() - from);
        for (std::size_t i = 0; i < n; ++i) {
            const Entry& entry = m_entries[from + i];
            char* e = table.data() + i * kEntrySize;
            put64(e, entry.recordOffset);
            put32(e + 8, entry.recordSize);
            put32(e + 12, entry.recordChecksum);
            put64(e + 16, entry.keyOffset);
        }
        writeArea(std::string_view(table.data(), n * kEntrySize));
    }
    m_entries = std::vector<Entry>();
    copyArea(m_searchSpill);
    for (std::string* part : {&index.starts, &index.barcodes, &index.itemCodes}) {
        writeArea(*part);
        *part = std::string();
    }
    // The last block is rarely full. It gets a sum over its real length, without padding, and has
    // to be out before the sums, which end the file.
    if (!m_block.empty()) {
        char sum[kSumSize];
        put64(sum, productcodec::checksum(m_block));
        m_sums.append(sum, kSumSize);
        writeOut(m_block);
        m_block = std::string();
    }
    writeOut(m_sums);

    std::string header(kHeaderSize, '\0');
    char* h = header.data();
    std::memcpy(h + MagicAt, kMagic, sizeof kMagic);
    put32(h + VersionAt, CatalogueCacheFile::kFormatVersion);
    put32(h + HeaderSizeAt, kHeaderSize);
    put64(h + LayoutAt, productcodec::layoutFingerprint());
    // The count is taken from the table's size because m_entries has been emptied by now.
    put64(h + CountAt, size[2] / kEntrySize);
    for (std::size_t i = 0; i < kParts; ++i) {
        put64(h + RecordsAt + 16 * i, at[i]);
        put64(h + RecordsAt + 16 * i + 8, size[i]);
    }
    put64(h + FileSizeAt, length);
    // The same chain as in load: the header up to its checksum field, then the sums. All other
    // fields must be filled in before this.
    std::uint64_t sum = productcodec::checksum(std::string_view(h, kChecksummed));
    sum = productcodec::checksum(m_sums, sum);
    put64(h + ChecksumAt, sum);
    if (!m_file.seek(0)) {
        throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() + " cannot be written.");
    }
    writeOut(header);
    m_sums = std::string();
    // The file is put on the disk here, off the window thread: QSaveFile's commit syncs it again
    // before the rename, and then finds nothing left to write (on Windows too, where that sync is
    // FlushFileBuffers: seconds at a million products). A failure is left to that commit, which
    // reports it (a write the disk refused is remembered by the file).
    if (m_file.flush() && !syncToDisk(m_file.handle())) {
        qCWarning(lcStorage) << "The new catalogue cache" << m_file.fileName()
                             << "could not be put on the disk before its commit";
    }
    m_finished = true;
}

// Replaces the file at the path with the new one, finishing it first if that was not done. If
// either step throws, m_committed stays false and the destructor cancels the writing.
void CatalogueCacheWriter::commit() {
    finish();
    if (!m_file.commit()) {
        throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() +
                                  " cannot be replaced: " + m_file.errorString().toStdString());
    }
    m_committed = true;
    // The name is the final path, which refers to the new file only once the commit has succeeded,
    // so the access rights are set after it.
    privatefiles::restrictToOwner(m_file.fileName());
}

QString CatalogueCacheWriter::path() const { return m_file.fileName(); }

} // namespace kalvory
