#include "storage/CatalogueCache.h"

#include "domain/records/ProductCodec.h"
#include "framework/Logging.h"
#include "framework/PrivateFiles.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace kalvory {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'Y', 'C', 'A', 'T', '\r', '\n'};
constexpr std::size_t kHeaderSize = 96;
constexpr std::size_t kEntrySize = 24;
constexpr std::size_t kChecksummed = 88; // the header's bytes before its checksum

// Header fields and where they sit.
enum Offset : std::size_t {
    MagicAt = 0,
    VersionAt = 8,
    HeaderSizeAt = 12,
    LayoutAt = 16,
    CountAt = 24,
    RecordsAt = 32,
    RecordsSizeAt = 40,
    KeysAt = 48,
    KeysSizeAt = 56,
    TableAt = 64,
    TableSizeAt = 72,
    FileSizeAt = 80,
    ChecksumAt = 88,
};

enum KeyFlag : std::uint8_t {
    HasId = 1,
    HasItemCode = 2,
    HasName = 4,
    HasBarcode = 8,
    HasInternalBarcode = 16,
};

std::uint64_t u64(const char* p) { return qFromLittleEndian<quint64>(p); }
std::uint32_t u32(const char* p) { return qFromLittleEndian<quint32>(p); }
void put64(char* p, std::uint64_t v) { qToLittleEndian<quint64>(v, p); }
void put32(char* p, std::uint32_t v) { qToLittleEndian<quint32>(v, p); }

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
    return at <= length && size <= length - at;
}

} // namespace

// ---- reading ---------------------------------------------------------------------------------

std::shared_ptr<const CatalogueCacheFile> CatalogueCacheFile::open(const QString& path) {
    std::shared_ptr<CatalogueCacheFile> cache(new CatalogueCacheFile);
    cache->m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        damaged(path, "cannot be opened");
    }
    cache->load(file);
    return cache;
}

void CatalogueCacheFile::load(QFile& file) {
    const QString& path = m_path;
    const auto length = static_cast<std::uint64_t>(file.size());
    m_header = file.read(kHeaderSize);
    if (m_header.size() != qsizetype(kHeaderSize)) {
        damaged(path, "is shorter than its header");
    }
    const char* h = m_header.constData();
    if (std::memcmp(h + MagicAt, kMagic, sizeof kMagic) != 0) {
        damaged(path, "is not a catalogue cache");
    }
    if (u32(h + VersionAt) != kFormatVersion || u32(h + HeaderSizeAt) != kHeaderSize) {
        damaged(path, "has a format version this build does not read");
    }
    if (u64(h + LayoutAt) != productcodec::layoutFingerprint()) {
        damaged(path, "was written for another product layout");
    }
    if (u64(h + FileSizeAt) != length) {
        damaged(path, "is not as long as its header says (cut short or extended)");
    }
    const std::uint64_t count = u64(h + CountAt);
    const std::uint64_t recordsAt = u64(h + RecordsAt), recordsSize = u64(h + RecordsSizeAt);
    const std::uint64_t keysAt = u64(h + KeysAt), keysSize = u64(h + KeysSizeAt);
    const std::uint64_t tableAt = u64(h + TableAt), tableSize = u64(h + TableSizeAt);
    // The parts lie back to back in this order, the table ending the file.
    if (recordsAt != kHeaderSize || !partFits(recordsAt, recordsSize, length) || keysAt != recordsAt + recordsSize ||
        !partFits(keysAt, keysSize, length) || tableAt != keysAt + keysSize || !partFits(tableAt, tableSize, length) ||
        tableAt + tableSize != length || tableSize / kEntrySize < count || tableSize != count * kEntrySize ||
        count > std::numeric_limits<std::uint32_t>::max()) {
        damaged(path, "has parts that do not fit in it");
    }
    if (!file.seek(qint64(keysAt))) {
        damaged(path, "cannot be read");
    }
    m_index = file.read(qint64(keysSize + tableSize));
    if (m_index.size() != qsizetype(keysSize + tableSize)) {
        damaged(path, "cannot be read");
    }
    std::uint64_t sum = productcodec::checksum(std::string_view(h, kChecksummed));
    sum = productcodec::checksum(std::string_view(m_index.constData(), m_index.size()), sum);
    if (sum != u64(h + ChecksumAt)) {
        damaged(path, "is damaged (its checksum does not match)");
    }

    m_count = static_cast<std::size_t>(count);
    m_recordsAt = recordsAt;
    m_keys = m_index.constData();
    m_keysSize = keysSize;
    m_table = m_index.constData() + keysSize;

    // One walk over the table and the keys, so that keys() and product() can trust them later.
    const char* keysEnd = m_keys + m_keysSize;
    for (std::size_t row = 0; row < m_count; ++row) {
        const char* entry = m_table + row * kEntrySize;
        if (!partFits(u64(entry), u32(entry + 8), recordsSize) || u64(entry + 16) >= m_keysSize) {
            damaged(path, "has a table entry outside its parts");
        }
        const char* p = m_keys + u64(entry + 16);
        const auto flags = static_cast<std::uint8_t>(*p++);
        if (flags & HasId) {
            if (keysEnd - p < 8) {
                damaged(path, "has keys cut short");
            }
            p += 8;
        }
        for (std::uint8_t flag : {HasItemCode, HasName, HasBarcode, HasInternalBarcode}) {
            if (!(flags & flag)) {
                continue;
            }
            const auto length = varintAt(p, keysEnd);
            if (!length || *length > static_cast<std::uint64_t>(keysEnd - p)) {
                damaged(path, "has keys cut short");
            }
            p += *length;
        }
    }
}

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
    sale::ProductKeys out;
    const char* p = m_keys + u64(m_table + row * kEntrySize + 16);
    const char* end = m_keys + m_keysSize;
    const auto flags = static_cast<std::uint8_t>(*p++);
    if (flags & HasId) {
        out.id = static_cast<std::int64_t>(u64(p));
        p += 8;
    }
    for (auto [flag, field] :
         {std::pair{HasItemCode, &out.item_code}, std::pair{HasName, &out.name}, std::pair{HasBarcode, &out.barcode},
          std::pair{HasInternalBarcode, &out.internal_barcode}}) {
        if (!(flags & flag)) {
            continue;
        }
        const std::uint64_t length = *varintAt(p, end); // checked when the file was loaded
        *field = std::string_view(p, static_cast<std::size_t>(length));
        p += length;
    }
    return out;
}

void CatalogueCacheFile::reopen(QFile& file) const {
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly)) {
        throw CatalogueCacheError("the file cannot be opened any more");
    }
    if (!file.seek(0) || file.read(kHeaderSize) != m_header) {
        throw CatalogueCacheError("the file was replaced since it was loaded");
    }
}

CatalogueCacheFile::ProductPtr CatalogueCacheFile::decode(QFile& file, std::size_t row) const {
    const char* entry = m_table + row * kEntrySize;
    const std::uint32_t size = u32(entry + 8);
    if (!file.seek(qint64(m_recordsAt + u64(entry)))) {
        throw CatalogueCacheError("the record cannot be read");
    }
    const QByteArray bytes = file.read(size);
    if (bytes.size() != qsizetype(size)) {
        throw CatalogueCacheError("the record is cut short");
    }
    const std::string_view record(bytes.constData(), std::size_t(bytes.size()));
    if (static_cast<std::uint32_t>(productcodec::checksum(record)) != u32(entry + 12)) {
        throw CatalogueCacheError("its checksum does not match");
    }
    return std::make_shared<const Product>(productcodec::read(record));
}

const CatalogueCacheFile::ProductPtr& CatalogueCacheFile::product(std::size_t row) const {
    static const ProductPtr none;
    // The slots are made at the first record asked for, not at start: a start touches no more
    // memory than the keys need.
    if (m_decoded.empty()) {
        m_decoded.resize(m_count);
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
        qCWarning(lcStorage).noquote() << QStringLiteral("Catalogue cache %1: product %2 cannot be read: %3")
                                              .arg(m_path)
                                              .arg(row)
                                              .arg(QString::fromUtf8(e.what()));
        ++m_unreadable;
        m_lastUnreadable = "product " + std::to_string(row + 1) + " of " + std::to_string(m_count) +
                           " cannot be read (" + e.what() + ")";
        return none;
    }
    return slot;
}

void CatalogueCacheFile::verify() const {
    QFile file(m_path);
    try {
        reopen(file);
    } catch (const std::exception& e) {
        throw CatalogueCacheError("The catalogue cache " + m_path.toStdString() + " cannot be read: " + e.what());
    }
    for (std::size_t row = 0; row < m_count; ++row) {
        const char* entry = m_table + row * kEntrySize;
        const std::uint32_t size = u32(entry + 8);
        QByteArray bytes;
        if (file.seek(qint64(m_recordsAt + u64(entry)))) {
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

std::optional<QString> CatalogueDamageWatch::damage() const {
    if (!m_cache || m_cache->unreadableCount() == m_before) {
        return std::nullopt;
    }
    return QStringLiteral("The product catalogue stored on this computer is damaged: %1. Sync Products again on the "
                          "Sync Offline Data screen.")
        .arg(QString::fromStdString(m_cache->lastUnreadable()));
}

std::vector<CatalogueCacheFile::ProductPtr> CatalogueCacheFile::readAll() const {
    std::vector<ProductPtr> products;
    products.reserve(m_count);
    if (m_decoded.empty()) {
        m_decoded.resize(m_count);
    }
    QFile file(m_path);
    for (std::size_t row = 0; row < m_count; ++row) {
        ProductPtr& slot = m_decoded[row];
        if (!slot) {
            try {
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

CatalogueCacheWriter::CatalogueCacheWriter(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly)) {
        throw CatalogueCacheError("The catalogue cache " + path.toStdString() +
                                  " cannot be written: " + m_file.errorString().toStdString());
    }
    m_pending.assign(kHeaderSize, '\0'); // the header is written last, once everything is known
}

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

void CatalogueCacheWriter::append(const Product& product) {
    const std::size_t start = m_pending.size();
    productcodec::append(m_pending, product);
    const std::string_view record(m_pending.data() + start, m_pending.size() - start);
    if (record.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw CatalogueCacheError("A product record is too large for the catalogue cache.");
    }
    Entry entry{m_recordsSize, static_cast<std::uint32_t>(record.size()),
                static_cast<std::uint32_t>(productcodec::checksum(record)), m_keys.size()};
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
    for (const auto* field : {&k.item_code, &k.name, &k.barcode, &k.internal_barcode}) {
        if (*field) {
            putVarint(m_keys, (*field)->size());
            m_keys.append(**field);
        }
    }

    if (m_pending.size() >= (1u << 20)) {
        writeOut(m_pending);
        m_pending.clear();
    }
}

void CatalogueCacheWriter::append(const std::vector<std::shared_ptr<const Product>>& products) {
    for (const auto& product : products) {
        if (product) {
            append(*product);
        }
    }
}

void CatalogueCacheWriter::commit() {
    writeOut(m_pending);
    m_pending.clear();
    std::string table(m_entries.size() * kEntrySize, '\0');
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        char* e = table.data() + i * kEntrySize;
        put64(e, m_entries[i].recordOffset);
        put32(e + 8, m_entries[i].recordSize);
        put32(e + 12, m_entries[i].recordChecksum);
        put64(e + 16, m_entries[i].keyOffset);
    }
    const std::uint64_t recordsAt = kHeaderSize;
    const std::uint64_t keysAt = recordsAt + m_recordsSize;
    const std::uint64_t tableAt = keysAt + m_keys.size();
    const std::uint64_t length = tableAt + table.size();
    // The keys and the table are checked as one run of bytes, as a reader reads them.
    m_keys += table;
    table = std::string();
    writeOut(m_keys);

    std::string header(kHeaderSize, '\0');
    char* h = header.data();
    std::memcpy(h + MagicAt, kMagic, sizeof kMagic);
    put32(h + VersionAt, CatalogueCacheFile::kFormatVersion);
    put32(h + HeaderSizeAt, kHeaderSize);
    put64(h + LayoutAt, productcodec::layoutFingerprint());
    put64(h + CountAt, m_entries.size());
    put64(h + RecordsAt, recordsAt);
    put64(h + RecordsSizeAt, m_recordsSize);
    put64(h + KeysAt, keysAt);
    put64(h + KeysSizeAt, tableAt - keysAt);
    put64(h + TableAt, tableAt);
    put64(h + TableSizeAt, length - tableAt);
    put64(h + FileSizeAt, length);
    std::uint64_t sum = productcodec::checksum(std::string_view(h, kChecksummed));
    sum = productcodec::checksum(m_keys, sum);
    put64(h + ChecksumAt, sum);
    if (!m_file.seek(0)) {
        throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() + " cannot be written.");
    }
    writeOut(header);
    if (!m_file.commit()) {
        throw CatalogueCacheError("The catalogue cache " + m_file.fileName().toStdString() +
                                  " cannot be replaced: " + m_file.errorString().toStdString());
    }
    m_committed = true;
    privatefiles::restrictToOwner(m_file.fileName());
    m_keys = std::string();
    m_entries = std::vector<Entry>();
}

} // namespace kalvory
