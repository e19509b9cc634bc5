#pragma once

#include "domain/records/Product.h"
#include "domain/sale/CatalogueIndex.h"
#include "domain/sale/ProductSource.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvory {

// The cache file is not one this build can read: not ours, another format version or record
// layout, cut short, or damaged (a checksum that does not match). The file is left as it is.
class CatalogueCacheError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cached catalogue as one file:
//
//   header    magic, format version, record-layout fingerprint, product count, where each part
//             starts and how long it is, the file's length, and a checksum of the header and the
//             block checksums
//   records   each product in its compact form (productcodec), back to back
//   keys      per product: its id, item code, name, barcode and internal barcode as they are
//   table     per product: where its record starts, its length and checksum, where its keys start
//   search, starts, barcodes, item codes
//             the counter's index (sale::CatalogueIndexParts), built when the file was written
//   sums      a checksum of every 16 KiB block from the keys to the end of the item codes
//
// Opening reads the header and the block checksums and checks every part's place against the
// file's length: nothing that grows with the catalogue, so a counter over a million products
// starts as fast as over a thousand. The parts from the keys on are mapped into memory (and the
// file held open while they are: a sync writes a file of its own, see CatalogueGenerations), and a block is
// checked against its checksum the first time anything in it is read (or every block at opening,
// with Check::Whole). A record is read and decoded, and its own checksum checked, the first time
// the counter asks for that product; records are read through the file's name each time, so a
// record asked for after a sync replaced the file is refused (the header no longer matches)
// rather than mixed up.
class CatalogueCacheFile final : public sale::ProductSource {
public:
    static constexpr std::uint32_t kFormatVersion = 2;

    enum class Check {
        Whole, // every block checked at opening: a damaged file is refused at once
        AsUsed // each block checked when first read (a small file still whole at opening); damage
               // found later counts as an unreadable record
    };

    // Throws CatalogueCacheError for a file this build cannot read, and when it cannot be opened.
    static std::shared_ptr<const CatalogueCacheFile> open(const QString& path, Check check = Check::Whole);
    // The product count in the header when the file looks like one of ours; none otherwise. Reads
    // the header only (for "is a catalogue cached?").
    static std::optional<std::uint64_t> storedCount(const QString& path);

    ~CatalogueCacheFile() override;
    CatalogueCacheFile(const CatalogueCacheFile&) = delete;
    CatalogueCacheFile& operator=(const CatalogueCacheFile&) = delete;

    std::size_t size() const override { return m_count; }
    sale::ProductKeys keys(std::size_t row) const override;
    const ProductPtr& product(std::size_t row) const override;
    const sale::StoredIndex* storedIndex() const override { return &m_index; }
    // Every record, in order, read in one pass over the file. Throws CatalogueCacheError when one
    // cannot be read.
    std::vector<ProductPtr> readAll() const;
    // Reads every record's bytes and every block once and checks them against their checksums,
    // decoding nothing. Throws CatalogueCacheError naming the first that does not match.
    void verify() const;

    // How many times a record (or a block of the index) asked for could not be read, and why the
    // latest one could not.
    std::uint64_t unreadableCount() const { return m_unreadable; }
    const std::string& lastUnreadable() const { return m_lastUnreadable; }

private:
    CatalogueCacheFile() = default;
    void load(Check check);
    // Opens the file and checks that it is still the one that was loaded.
    void reopen(QFile& file) const;
    ProductPtr decode(QFile& file, std::size_t row) const;
    // Whether the bytes (inside the mapped parts) lie in blocks that match their checksums;
    // checks the blocks not yet checked.
    bool usable(std::string_view bytes) const;
    bool blockMatches(std::size_t block) const;
    const char* tableEntry(std::size_t row) const;
    void unreadable(const std::string& what) const;

    QString m_path;
    QByteArray m_header;
    QFile m_file;                 // held open while its parts are mapped
    const char* m_area = nullptr; // the keys to the item codes, mapped or read
    std::uint64_t m_areaSize = 0;
    QByteArray m_areaBytes; // the area when it is read rather than mapped
    QByteArray m_sums;
    mutable std::vector<std::uint8_t> m_blocks; // per block: not yet checked, matches, damaged
    std::size_t m_count = 0;
    std::uint64_t m_recordsAt = 0;
    std::uint64_t m_recordsSize = 0;
    const char* m_keys = nullptr;
    std::uint64_t m_keysSize = 0;
    const char* m_table = nullptr;
    sale::StoredIndex m_index;
    // The records built so far, by row: a counter builds the few it sells and shows, so a slot per
    // row (16 MB at a million) would be most of what its start touches.
    mutable std::unordered_map<std::size_t, ProductPtr> m_decoded;
    mutable std::uint64_t m_unreadable = 0;
    mutable std::string m_lastUnreadable;
};

// Tells whether a product record the counter asked for while it lived could not be read: the
// product is there by its keys but its record is damaged, so "not found" would be wrong. For a
// catalogue that is not a cache file it never reports anything.
class CatalogueDamageWatch final {
public:
    explicit CatalogueDamageWatch(const sale::ProductSource& catalogue)
        : m_cache(dynamic_cast<const CatalogueCacheFile*>(&catalogue)),
          m_before(m_cache ? m_cache->unreadableCount() : 0) {}

    // The notice's text when a record could not be read since this watch was made.
    std::optional<QString> damage() const;

private:
    const CatalogueCacheFile* m_cache;
    std::uint64_t m_before;
};

// Writes a new cache file product by product under a temporary name; only commit() puts it in
// place under its path (atomically: a reader sees the old file or the new one, never a mix).
// Dropped without commit(), it leaves a file at its path untouched and removes what it wrote.
// Windows refuses to replace a file that is open or mapped: the sync therefore writes each
// catalogue to a path of its own (CatalogueGenerations::next) rather than over the current one.
class CatalogueCacheWriter final {
public:
    // Throws CatalogueCacheError when the new file cannot be created.
    explicit CatalogueCacheWriter(const QString& path);
    ~CatalogueCacheWriter();
    CatalogueCacheWriter(const CatalogueCacheWriter&) = delete;
    CatalogueCacheWriter& operator=(const CatalogueCacheWriter&) = delete;

    void append(const Product& product);
    void append(const std::vector<std::shared_ptr<const Product>>& products);
    std::size_t count() const { return m_entries.size(); }

    // Writes the keys, the table, the index and the header and puts the new file on disk, beside
    // the current one: the slow part of commit() (seconds at a million products), which may run on
    // a worker thread while nothing else uses the writer. Throws CatalogueCacheError when the disk
    // refuses; the current file is then untouched.
    void finish();
    // finish() unless done, then replaces the current file with the new one (a rename, quick once
    // finished): on the thread that tells the counter, so that it never holds a replaced file
    // unknowingly. Throws CatalogueCacheError when the disk refuses; the current file is then
    // untouched.
    void commit();
    // The file it writes, and that commit() puts in place.
    QString path() const;

private:
    void writeArea(std::string_view bytes);
    void spill(QFile& file, const std::string& bytes);
    void copyArea(QFile& file);

    struct Entry {
        std::uint64_t recordOffset;
        std::uint32_t recordSize;
        std::uint32_t recordChecksum;
        std::uint64_t keyOffset;
    };
    void writeOut(const std::string& bytes);

    QSaveFile m_file;
    std::string m_pending; // records not yet handed to the file
    std::uint64_t m_recordsSize = 0;
    std::string m_keys; // the keys not yet spilled
    QTemporaryFile m_keysSpill;
    std::uint64_t m_keysSpilled = 0;
    QTemporaryFile m_searchSpill; // the index's lowered keys
    std::vector<Entry> m_entries;
    sale::CatalogueIndexBuilder m_index;
    std::string m_block; // the part of a block not yet summed
    std::string m_sums;
    bool m_finished = false;
    bool m_committed = false;
};

} // namespace kalvory
