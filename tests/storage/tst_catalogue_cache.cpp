// The cached catalogue file: every field of every product back as it was written, a file that is
// damaged, cut short or foreign refused at opening (never read past its end), a damaged record
// refused alone when it is used, a new file put on the disk (on a worker, as a sync does) before it
// replaces the one a counter holds, and a catalogue stored as JSON by an earlier version converted once.

#include "catalogue/Catalogue.h"
#include "domain/json/JsonText.h"
#include "domain/records/Product.h"
#include "domain/records/ProductCodec.h"
#include "domain/sale/CatalogueIndex.h"
#include "storage/CatalogueCache.h"
#include "storage/CatalogueGenerations.h"
#include "storage/DiskSync.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"
#include "support/SampleProducts.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <functional>
#include <future>
#include <limits>

using namespace kalvory;

namespace {

using ProductPtr = std::shared_ptr<const Product>;
using Damage = std::function<void(QByteArray&)>;

// A generated shop catalogue plus products at the edges of what a record can hold.
std::vector<ProductPtr> catalogueWithEdges(std::uint64_t generated) {
    std::vector<ProductPtr> products;
    for (std::uint64_t i = 0; i < generated; ++i) {
        products.push_back(std::make_shared<const Product>(Product::fromJson(catalogue::generateProduct(i, 7))));
    }
    products.push_back(std::make_shared<const Product>(Product{})); // nothing at all, no id either
    products.push_back(
        std::make_shared<const Product>(Product::fromJson(parseJson(test::fullProductJson()).as_object())));
    Product odd = Product::fromJson(parseJson(test::plainProductJson()).as_object());
    odd.id = std::numeric_limits<std::int64_t>::min();
    odd.item_code = "";
    odd.name = std::string("T\xc3\xa4tigkeit \xe0\xa4\xa6\xe0\xa5\x82\xe0\xa4\xa7\n\0tail", 26);
    odd.barcode = std::string(70000, '9'); // a key longer than any short length form
    odd.stock = -0.0;
    odd.landing_cost = 4.9e-324; // the smallest double
    odd.gst = -1;
    odd.mrp = boost::json::value(boost::json::object{{"amount", 1.5}, {"list", boost::json::array{1, "x", nullptr}}});
    odd.AdditionalImageUrl = {"", "https://img.example/a.png"};
    odd.batches = std::vector<Batches>{};
    products.push_back(std::make_shared<const Product>(std::move(odd)));
    return products;
}

// A little-endian field of the header; 0 when the file is too short to hold it.
std::uint64_t headerField(const QByteArray& file, int at) {
    std::uint64_t value = 0;
    if (at < 0 || file.size() < at + 8) {
        return value;
    }
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | std::uint8_t(file.at(at + i));
    }
    return value;
}

void flipByte(QByteArray& bytes, qsizetype at) { bytes[at] = char(bytes[at] ^ 0x5a); }

// Products whose keys test the index: letters in both cases and beyond ASCII, codes shared by
// products far apart (and by one's barcode and another's internal barcode), empty and missing
// codes, item codes with blanks around them, a line break inside a name.
std::vector<ProductPtr> trickyKeys() {
    struct Keys {
        std::optional<std::string> code, name, barcode, internal;
    };
    const std::vector<Keys> rows{
        {"ÉC-1", "Éclair au Chocolat", "ÄB-77", std::nullopt},
        {" ab1 ", "Soap BAR", "", "INT9"},
        {"AB1", "soap bar", "äb-77", ""},
        {std::nullopt, "हल्दी पाउडर", "8901", std::nullopt},
        {"H1", std::nullopt, std::nullopt, "int9"},
        {"", "ОВСЯНКА", "8901", "X\nY"},
        {"straẞe", "Two\nLines", "ab1", std::nullopt},
        {"ec-1", "eclair plain", "İNCİ", "8901"},
    };
    std::vector<ProductPtr> products;
    std::int64_t id = 100;
    for (const Keys& k : rows) {
        Product p;
        p.id = id++;
        p.item_code = k.code;
        p.name = k.name;
        p.barcode = k.barcode;
        p.internal_barcode = k.internal;
        products.push_back(std::make_shared<const Product>(std::move(p)));
    }
    return products;
}

std::vector<std::int64_t> ids(const sale::ProductList& list) {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(list[i] ? *list[i]->id : -1);
    }
    return out;
}

std::int64_t idOf(const ProductPtr& product) { return product ? *product->id : -1; }

// What a sync killed at some step (or an earlier version) left in the catalogue's folder.
enum class Left {
    OrphanAfterCrash,
    PartOfAnOrphan,
    KilledWhileWriting,
    PointerReplacedNotTidied,
    SingleFileOnly,
    SingleAndOrphan
};

} // namespace

class TestCatalogueCache : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    std::unique_ptr<LocalStorageService> openStorage() {
        auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                             std::make_unique<MemoryTokenVault>());
        storage->open();
        return storage;
    }

    // The single file of earlier versions; each sync now writes a generation beside it.
    QString singlePath() const { return QDir(m_dir.path()).filePath(QStringLiteral("OFFLINE_PRODUCTS.cache")); }
    QString generationPath(int n) const {
        return QDir(m_dir.path()).filePath(QStringLiteral("OFFLINE_PRODUCTS.%1.cache").arg(n));
    }
    QString pointerPath() const { return QDir(m_dir.path()).filePath(QStringLiteral("OFFLINE_PRODUCTS.current")); }
    // The file holding the current catalogue.
    QString cachePath() const {
        const QString current = CatalogueGenerations(singlePath()).current();
        return current.isEmpty() ? singlePath() : current;
    }
    QStringList catalogueFiles() const {
        return QDir(m_dir.path()).entryList({QStringLiteral("OFFLINE_PRODUCTS*")}, QDir::Files, QDir::Name);
    }
    // The current pointer and generation `n`, and nothing else of the catalogue's.
    static QStringList onlyGeneration(int n) {
        return {QStringLiteral("OFFLINE_PRODUCTS.%1.cache").arg(n), QStringLiteral("OFFLINE_PRODUCTS.current")};
    }

    QByteArray writtenCache(std::uint64_t products) {
        openStorage()->setOfflineProducts(catalogueWithEdges(products));
        QFile file(cachePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return file.readAll();
    }

    // A generation on the disk under its name, as a sync leaves it just before the pointer.
    void writeGeneration(int n, std::uint64_t generated) {
        CatalogueCacheWriter writer(generationPath(n));
        writer.append(catalogueWithEdges(generated));
        writer.commit();
    }
    // The one file an earlier version kept its catalogue in (no pointer, no generations).
    void writeSingleFile(std::uint64_t generated) {
        CatalogueCacheWriter writer(singlePath());
        writer.append(catalogueWithEdges(generated));
        writer.commit();
    }

    void replaceCache(const QByteArray& bytes) {
        QFile file(cachePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Written, then read by a new run: the keys of every row and, when asked for, every field of
    // every record are as they were; a row asked for twice is the same shared record.
    void everyFieldComesBackAfterARestart() {
        const auto products = catalogueWithEdges(600);
        openStorage()->setOfflineProducts(products);

        auto storage = openStorage();
        QVERIFY(storage->hasOfflineProducts());
        const auto catalogue = storage->offlineCatalogue();
        QCOMPARE(catalogue->size(), products.size());
        for (std::size_t row = 0; row < products.size(); ++row) {
            const Product& want = *products[row];
            const sale::ProductKeys keys = catalogue->keys(row);
            QCOMPARE(keys.id, want.id);
            QCOMPARE(keys.item_code, sale::ProductKeys::of(want).item_code);
            QCOMPARE(keys.name, sale::ProductKeys::of(want).name);
            QCOMPARE(keys.barcode, sale::ProductKeys::of(want).barcode);
            QCOMPARE(keys.internal_barcode, sale::ProductKeys::of(want).internal_barcode);
        }
        for (std::size_t row = 0; row < products.size(); ++row) {
            const ProductPtr& got = catalogue->product(row);
            QVERIFY2(got, qPrintable(QString::number(row)));
            QVERIFY2(*got == *products[row], qPrintable(QString::fromStdString(writeJson(got->toJson()))));
            QCOMPARE(catalogue->product(row).get(), got.get());
        }
        // Bit for bit, beyond what == says of doubles.
        QVERIFY(std::signbit(*catalogue->product(products.size() - 1)->stock));
    }

    void emptyCatalogueIsNoCatalogue() {
        openStorage()->setOfflineProducts(std::vector<ProductPtr>{});
        auto storage = openStorage();
        QVERIFY(QFile::exists(cachePath()));
        QVERIFY(!storage->hasOfflineProducts());
        QCOMPARE(storage->offlineCatalogue()->size(), std::size_t(0));
    }

    // Whatever is wrong with the file, opening it says so and reads nothing past its end.
    void unreadableFileIsRefused_data() {
        QTest::addColumn<Damage>("damage");
        QTest::newRow("empty") << Damage([](QByteArray& f) { f.clear(); });
        QTest::newRow("not ours: a JSON list") << Damage([](QByteArray& f) { f = "[{\"id\":1,\"name\":\"Soap\"}]"; });
        QTest::newRow("cut inside the header") << Damage([](QByteArray& f) { f.truncate(50); });
        QTest::newRow("cut short by one byte") << Damage([](QByteArray& f) { f.chop(1); });
        QTest::newRow("cut in the middle") << Damage([](QByteArray& f) { f.truncate(f.size() / 2); });
        QTest::newRow("a byte added") << Damage([](QByteArray& f) { f.append('\0'); });
        QTest::newRow("another format version") << Damage([](QByteArray& f) { f[8] = char(f[8] + 1); });
        QTest::newRow("another record layout") << Damage([](QByteArray& f) { flipByte(f, 16); });
        QTest::newRow("count past the table")
            << Damage([](QByteArray& f) { qToLittleEndian<quint64>(1ULL << 40, f.data() + 24); });
        QTest::newRow("keys start past the end")
            << Damage([](QByteArray& f) { qToLittleEndian<quint64>(quint64(f.size()) + 8, f.data() + 48); });
        QTest::newRow("damaged key") << Damage([](QByteArray& f) { flipByte(f, qsizetype(headerField(f, 48)) + 3); });
        QTest::newRow("damaged table") << Damage(
            [](QByteArray& f) { flipByte(f, qsizetype(headerField(f, 64)) + 30); });
        QTest::newRow("damaged header checksum") << Damage([](QByteArray& f) { flipByte(f, 90); });
    }

    void unreadableFileIsRefused() {
        QFETCH(Damage, damage);
        QByteArray bytes = writtenCache(40);
        QVERIFY(!bytes.isEmpty());
        damage(bytes);
        replaceCache(bytes);

        auto storage = openStorage();
        QVERIFY_THROWS_EXCEPTION(CatalogueCacheError, CatalogueCacheFile::open(cachePath()));
        QVERIFY_THROWS_EXCEPTION(CatalogueCacheError, storage->offlineCatalogue());
        // The file is left for whoever looks into it, and the next sync replaces it.
        QFile file(cachePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // Business keys and time stamps are stored packed; every text, of those forms or nearly so,
    // comes back character for character.
    void textsComeBackAsWritten_data() {
        QTest::addColumn<QByteArray>("text");
        for (const char* text :
             {"8848514e-aacb-45a0-ac00-7769894fc407", "8848514E-AACB-45A0-AC00-7769894FC407",
              "8848514e-aacb-45a0-ac00-7769894fc40g", "8848514e-aacb-45a0ac00--7769894fc407",
              "00000000-0000-0000-0000-000000000000", "ffffffff-ffff-ffff-ffff-ffffffffffff",
              "2022-03-02T18:55:40.000000Z", "2022-03-02T18:55:40.000001Z", "0000-00-00T00:00:00.000000Z",
              "9999-99-99T99:99:99.999999Z", "2022-03-02T18:55:40.000000z", "2022-03-02 18:55:40.000000Z",
              "2022-03-02T18:55:40.00000Z", "2022-03-02T18:55:40.000000Z ", "2017-07-01", "", "-"}) {
            QTest::newRow(text) << QByteArray(text);
        }
    }

    void textsComeBackAsWritten() {
        QFETCH(QByteArray, text);
        Product product = Product::fromJson(catalogue::generateProduct(3, 7));
        product.description = text.toStdString();
        product.hsn_code = text.toStdString() + text.toStdString(); // twice: no form of its own
        std::string record;
        productcodec::append(record, product);
        const Product back = productcodec::read(record);
        QCOMPARE(QByteArray::fromStdString(back.description.value_or("none")), text);
        QVERIFY(back == product);
    }

    // The packed forms byte for byte, as caches already on disk hold them: the layout's fingerprint
    // covers the fields, not how a text is packed, so a change here would misread those caches.
    void textsArePackedAsBefore_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("record"); // hex: ten absent fields, then the description
        const QByteArray before = "00000000000000000000";
        const QByteArray after = "00000000000000000000000000000000000000";
        QTest::newRow("business key") << QByteArray("8848514e-aacb-45a0-ac00-7769894fc407")
                                      << before + "01" + "01" + "8848514eaacb45a0ac007769894fc407" + after;
        QTest::newRow("time stamp") << QByteArray("2022-03-02T18:55:40.000000Z")
                                    << before + "01" + "02" + "c4a8b7bfbecc04" + after;
        QTest::newRow("time stamp with a fraction")
            << QByteArray("2022-03-02T18:55:40.000001Z") << before + "01" + "03" + "c4a8b7bfbecc04" + "01" + after;
        QTest::newRow("nearly a time stamp")
            << QByteArray("2022-03-02 18:55:40.000000Z")
            << before + "01" + "6c" + QByteArray("2022-03-02 18:55:40.000000Z").toHex() + after;
        QTest::newRow("plain") << QByteArray("chai") << before + "01" + "10" + QByteArray("chai").toHex() + after;
    }

    void textsArePackedAsBefore() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, record);
        Product product;
        product.description = text.toStdString();
        std::string bytes;
        productcodec::append(bytes, product);
        QCOMPARE(QByteArray::fromStdString(bytes).toHex(), record);
    }

    // The index written with the file answers every search, scan and item code exactly as one
    // built from the records does and as a plain scan of the records would.
    void storedIndexAnswersAsBuilt_data() {
        QTest::addColumn<QString>("query");
        for (const char* q :
             {"éclair",  " ÉCLAIR ", "ECLAIR", "ab1", "  AB1", "äb-77", "ÄB-77", "int9", "8901", "हल्दी",    "овсянка",
              "STRASSE", "straße",   "inci",   "x",   "\n",    "",      "   ",   "zz",   "ec-1", "soap bar"}) {
            QTest::newRow(q) << QString::fromUtf8(q);
        }
    }

    void storedIndexAnswersAsBuilt() {
        QFETCH(QString, query);
        const std::vector<ProductPtr> products = trickyKeys();
        openStorage()->setOfflineProducts(products);
        const sale::CatalogueIndex stored(openStorage()->offlineCatalogue(LocalStorageService::CatalogueCheck::AsUsed));
        QVERIFY(stored.products().storedIndex());
        const sale::CatalogueIndex built(products);
        const std::string q = query.toStdString();

        const std::string folded = sale::lowerKey(sale::trimmed(q));
        std::vector<std::int64_t> contains;
        std::int64_t barcode = -1, itemCode = -1;
        for (const ProductPtr& p : products) {
            bool hit = false;
            for (const auto* field : {&p->item_code, &p->name, &p->barcode, &p->internal_barcode}) {
                hit = hit || (*field && sale::lowerKey(**field).find(folded) != std::string::npos);
            }
            if (hit || folded.empty()) {
                contains.push_back(*p->id);
            }
            const auto equals = [&](const std::optional<std::string>& code) {
                return !folded.empty() && code && sale::lowerKey(*code) == folded;
            };
            if (barcode < 0 && (equals(p->barcode) || equals(p->internal_barcode))) {
                barcode = *p->id;
            }
            if (itemCode < 0 && !folded.empty() && p->item_code &&
                sale::lowerKey(sale::trimmed(*p->item_code)) == folded) {
                itemCode = *p->id;
            }
        }
        QCOMPARE(ids(stored.search(q)), contains);
        QCOMPARE(ids(built.search(q)), contains);
        QCOMPARE(idOf(stored.findByBarcode(q)), barcode);
        QCOMPARE(idOf(built.findByBarcode(q)), barcode);
        QCOMPARE(idOf(stored.findByItemCode(q)), itemCode);
        QCOMPARE(idOf(built.findByItemCode(q)), itemCode);
    }

    // In a catalogue too large to check whole at a counter's start, damage in the index is found
    // when that stretch is first read: the look-up answers nothing and counts it as unreadable, the
    // rest still answers, and the sync screen's whole check refuses the file.
    void damagedIndexIsFoundWhenUsed() {
        QByteArray bytes = writtenCache(8000);
        const qsizetype searchAt = qsizetype(headerField(bytes, 80));
        const qsizetype tableAt = qsizetype(headerField(bytes, 64));
        flipByte(bytes, searchAt + 100);
        flipByte(bytes, tableAt + 5000 * 24 + 3);
        replaceCache(bytes);

        QVERIFY_THROWS_EXCEPTION(CatalogueCacheError, CatalogueCacheFile::open(cachePath()));
        const auto file = CatalogueCacheFile::open(cachePath(), CatalogueCacheFile::Check::AsUsed);
        QVERIFY_THROWS_EXCEPTION(CatalogueCacheError, file->verify());
        const sale::CatalogueIndex index(file);
        QCOMPARE(index.products().size(), std::size_t(8003));
        const ProductPtr sound = index.products().product(3000);
        QVERIFY(sound && sound->barcode);
        QCOMPARE(index.findByBarcode(*sound->barcode), sound);
        QCOMPARE(file->unreadableCount(), std::uint64_t(0));
        QVERIFY(!index.products().product(5000));
        QVERIFY(!index.products().keys(5000).id);
        QCOMPARE(index.products().keys(4000).id, std::optional<std::int64_t>(4001)); // another block
        const std::uint64_t seen = file->unreadableCount();
        QVERIFY(seen > 0);
        QVERIFY(index.search("a").empty());
        QVERIFY(file->unreadableCount() > seen);
        QVERIFY(QString::fromStdString(file->lastUnreadable()).contains(QStringLiteral("index is damaged")));
    }

    // A record damaged on disk is refused when it is used; the others still sell.
    void damagedRecordFailsAlone() {
        QByteArray bytes = writtenCache(40);
        const qsizetype tableAt = qsizetype(headerField(bytes, 64));
        const qsizetype recordsAt = qsizetype(headerField(bytes, 32));
        const qsizetype row7 = recordsAt + qsizetype(qFromLittleEndian<quint64>(bytes.constData() + tableAt + 7 * 24));
        flipByte(bytes, row7 + 2);
        replaceCache(bytes);

        const auto catalogue = openStorage()->offlineCatalogue();
        QCOMPARE(catalogue->size(), std::size_t(43));
        QVERIFY(!catalogue->product(7));
        QCOMPARE(catalogue->keys(7).id, std::optional<std::int64_t>(8)); // the keys are checked apart
        QVERIFY(catalogue->product(6));
        QVERIFY(catalogue->product(8));
    }

    // What finish() relies on to put a new catalogue on the disk before its commit, on Linux and
    // on Windows alike: the descriptor Qt hands out for a file being written is synced, and a new
    // file synced so still replaces the one it is meant to replace, leaving nothing beside it.
    void syncToDiskTakesAFileBeingWritten_data() {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("a new file replacing another") << true;
        QTest::newRow("a file written in place") << false;
    }
    void syncToDiskTakesAFileBeingWritten() {
        QFETCH(bool, replacing);
        const QString path = QDir(m_dir.path()).filePath(QStringLiteral("synced.bin"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            QCOMPARE(old.write("old"), qint64(3));
        }
        const QByteArray bytes(300000, 'k');
        std::unique_ptr<QFileDevice> file;
        if (replacing) {
            file = std::make_unique<QSaveFile>(path);
            QVERIFY(file->open(QIODevice::WriteOnly));
        } else {
            file = std::make_unique<QFile>(path);
            QVERIFY(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        QCOMPARE(file->write(bytes), bytes.size());
        QVERIFY(file->flush());
        QVERIFY(syncToDisk(file->handle()));
        if (replacing) {
            QVERIFY2(static_cast<QSaveFile&>(*file).commit(), qPrintable(file->errorString()));
        } else {
            file->close();
        }
        QFile back(path);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), bytes);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("synced.bin")});
    }

    // A catalogue loaded before a sync replaced its file never hands out the new file's records
    // under its own rows; what it had already built stays. The sync puts the new file on the disk
    // on a worker (finish) and replaces the held one on this thread: Windows lets that replace go
    // through only because the counter holds the file's index in memory there, not mapped or open.
    // A large catalogue is opened as the counter opens it, its index blocks checked as they are
    // used: blocks first read after the replacement still come from the file that was loaded.
    void replacedFileIsNotMixedUp_data() {
        QTest::addColumn<bool>("finishedOnAWorker");
        QTest::addColumn<int>("generated");
        QTest::newRow("written and replaced at once") << false << 30;
        QTest::newRow("finished on a worker, replaced here") << true << 30;
        QTest::newRow("a large catalogue checked as used") << true << 8000;
    }
    void replacedFileIsNotMixedUp() {
        QFETCH(bool, finishedOnAWorker);
        QFETCH(int, generated);
        writtenCache(std::uint64_t(generated));
        auto storage = openStorage();
        auto before = storage->offlineCatalogue(generated > 30 ? LocalStorageService::CatalogueCheck::AsUsed
                                                               : LocalStorageService::CatalogueCheck::Whole);
        const ProductPtr first = before->product(0);
        QVERIFY(first);
        std::vector<ProductPtr> other;
        for (std::uint64_t i = 0; i < 30; ++i) {
            other.push_back(std::make_shared<const Product>(Product::fromJson(catalogue::generateProduct(i + 500, 9))));
        }
        if (finishedOnAWorker) {
            const auto writer = storage->beginOfflineProducts();
            writer->append(other);
            std::async(std::launch::async, [&] { writer->finish(); }).get();
            QCOMPARE(before->keys(1).id, std::optional<std::int64_t>(2)); // nothing replaced yet
            storage->commitOfflineProducts(*writer);
        } else {
            storage->setOfflineProducts(other);
        }
        // The new catalogue is a file of its own: the one the counter holds was never replaced, and
        // is removed only where the system lets it go while held (Linux; on Windows at the next start).
        const QStringList files = catalogueFiles();
        QVERIFY2(files == onlyGeneration(2) ||
                     files == (QStringList{QStringLiteral("OFFLINE_PRODUCTS.1.cache")} + onlyGeneration(2)),
                 qPrintable(files.join(u' ')));

        QCOMPARE(before->product(0).get(), first.get());
        // A record first asked for now comes from the file that was loaded, or is refused (removed
        // under it): never the new catalogue's.
        const ProductPtr late = before->product(1);
        QVERIFY(!late || *late == *catalogueWithEdges(std::uint64_t(generated))[1]);
        QCOMPARE(before->keys(1).id, std::optional<std::int64_t>(2));
        const auto far = std::size_t(generated - 1);
        QCOMPARE(before->keys(far).id, std::optional<std::int64_t>(generated));
        const auto oldCode = Product::fromJson(catalogue::generateProduct(far, 7)).item_code;
        QVERIFY(oldCode);
        QCOMPARE(sale::CatalogueIndex(before).findItemCodeRow(*oldCode), std::optional<std::size_t>(far));
        const auto after = storage->offlineCatalogue();
        QVERIFY(*after->product(1) == *other[1]);
        // Let go, the old generation is gone by the next start.
        before.reset();
        QCOMPARE(openStorage()->offlineCatalogue()->size(), other.size());
        QCOMPARE(catalogueFiles(), onlyGeneration(2));
    }

    // A catalogue stored as JSON by an earlier version is read once, kept as a cache from then on,
    // and its JSON dropped; a broken one stays where it is and is not converted.
    void earlierJsonCatalogueIsConvertedOnce() {
        const std::string listText = test::productListJson();
        {
            auto storage = openStorage();
            storage->store().writeRaw(LocalStorageService::kProducts, QByteArray::fromStdString(listText));
        }
        const auto expected = Product::fromListJson(parseJson(listText));
        const QString jsonPath = QDir(m_dir.path()).filePath(QStringLiteral("OFFLINE_PRODUCTS.json"));
        {
            auto storage = openStorage();
            QVERIFY(storage->hasOfflineProducts());
            const auto catalogue = storage->offlineCatalogue();
            QCOMPARE(catalogue->size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                QVERIFY(*catalogue->product(i) == expected[i]);
            }
            storage->flush();
        }
        QVERIFY(QFile::exists(cachePath()));
        QVERIFY(!QFile::exists(jsonPath));
        auto storage = openStorage();
        const auto products = storage->offlineProducts();
        QCOMPARE(products.size(), expected.size());
        QVERIFY(*products[2] == expected[2]);
    }

    void brokenEarlierJsonCatalogueStays() {
        const QByteArray broken = R"([{"id":1,"name":"Soap","AdditionalImageUrl":[]},{"id":"two"}])";
        {
            auto storage = openStorage();
            storage->store().writeRaw(LocalStorageService::kProducts, broken);
        }
        auto storage = openStorage();
        QVERIFY_THROWS_EXCEPTION(std::exception, storage->offlineCatalogue());
        storage->flush();
        QVERIFY(!QFile::exists(cachePath()));
        QCOMPARE(*storage->store().readRaw(LocalStorageService::kProducts), broken);
    }

    // A new catalogue that is dropped before it is complete changes nothing and leaves no file.
    void droppedWriterLeavesTheCacheAlone() {
        const QByteArray before = writtenCache(20);
        auto storage = openStorage();
        {
            const auto writer = storage->beginOfflineProducts();
            writer->append(catalogueWithEdges(5));
        }
        QFile file(cachePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(catalogueFiles(), onlyGeneration(1));
    }

    // Each sync makes a new generation current through the pointer and removes the others. A crash
    // at any step leaves one whole catalogue current, and the next start tidies the rest away.
    void aCrashLeavesOneWholeCatalogue_data() {
        QTest::addColumn<Left>("left");
        QTest::addColumn<int>("expectedCount"); // the catalogue the counter gets at the next start
        QTest::addColumn<QStringList>("filesAfterStart");
        QTest::newRow("killed before the pointer: the new generation an orphan")
            << Left::OrphanAfterCrash << 7 << onlyGeneration(1);
        QTest::newRow("a damaged generation the pointer does not name")
            << Left::PartOfAnOrphan << 7 << onlyGeneration(1);
        QTest::newRow("killed while a generation and the pointer were written")
            << Left::KilledWhileWriting << 7 << onlyGeneration(1);
        QTest::newRow("killed after the pointer, before the old one was removed")
            << Left::PointerReplacedNotTidied << 9 << onlyGeneration(2);
        QTest::newRow("an earlier version's single file")
            << Left::SingleFileOnly << 8 << QStringList{QStringLiteral("OFFLINE_PRODUCTS.cache")};
        QTest::newRow("the single file and a first sync killed before the pointer")
            << Left::SingleAndOrphan << 8 << QStringList{QStringLiteral("OFFLINE_PRODUCTS.cache")};
    }
    void aCrashLeavesOneWholeCatalogue() {
        QFETCH(Left, left);
        QFETCH(int, expectedCount);
        QFETCH(QStringList, filesAfterStart);
        switch (left) {
        case Left::OrphanAfterCrash:
            writtenCache(4);
            writeGeneration(2, 6); // on the disk under its name, the pointer not yet replaced
            break;
        case Left::PartOfAnOrphan: {
            writtenCache(4);
            QFile part(generationPath(2));
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.write(QByteArray(300, 'x'));
            break;
        }
        case Left::KilledWhileWriting:
            writtenCache(4);
            // A writer's temporary files, as a kill leaves them (the names Qt gives them on
            // Windows; Linux writes the generation unnamed until it is committed).
            for (const char* name : {"OFFLINE_PRODUCTS.2.cache.aB3xYz", "OFFLINE_PRODUCTS.2.cache.keys-Qw12Er",
                                     "OFFLINE_PRODUCTS.2.cache.search-Zx98Cv", "OFFLINE_PRODUCTS.current.Lk45Jh"}) {
                QFile part(QDir(m_dir.path()).filePath(QString::fromLatin1(name)));
                QVERIFY(part.open(QIODevice::WriteOnly));
                part.write(QByteArray(100, 'x'));
            }
            break;
        case Left::PointerReplacedNotTidied:
            writtenCache(4);
            writeGeneration(2, 6);
            CatalogueGenerations(singlePath()).makeCurrent(generationPath(2));
            break;
        case Left::SingleFileOnly:
            writeSingleFile(5);
            break;
        case Left::SingleAndOrphan:
            writeSingleFile(5);
            writeGeneration(1, 6);
            break;
        }
        {
            auto storage = openStorage();
            QVERIFY(storage->hasOfflineProducts());
            const auto catalogue = storage->offlineCatalogue(LocalStorageService::CatalogueCheck::Whole);
            QCOMPARE(catalogue->size(), std::size_t(expectedCount));
            QVERIFY(catalogue->product(std::size_t(expectedCount - 1)));
            QCOMPARE(catalogueFiles(), filesAfterStart);
            // The next sync, while the catalogue is held as the counter holds it, moves on to a
            // generation of its own (on Windows the held file stays until it is let go).
            storage->setOfflineProducts(catalogueWithEdges(2));
        }
        // Only the new generation and its pointer are left after the next start.
        const auto restarted = openStorage();
        const QStringList files = catalogueFiles();
        QCOMPARE(files.size(), 2);
        QVERIFY(files.contains(QStringLiteral("OFFLINE_PRODUCTS.current")));
        QCOMPARE(restarted->offlineCatalogue()->size(), std::size_t(5)); // two generated, three edges
#ifndef Q_OS_WIN
        // Customers' names and phones: the generation and the pointer are this user's only.
        for (const QString& name : files) {
            const auto permissions = QFile::permissions(QDir(m_dir.path()).filePath(name));
            QVERIFY2(!(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)),
                     qPrintable(name));
        }
#endif
    }

    // A pointer that names no whole catalogue is the damaged catalogue's case: refused with a
    // reason (the sync screen then asks for a sync), nothing removed, and the next sync mends it.
    void unusablePointerIsRefused_data() {
        QTest::addColumn<QByteArray>("pointer");
        QTest::newRow("names a missing generation") << QByteArray("OFFLINE_PRODUCTS.9.cache\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("names another folder's file") << QByteArray("../OFFLINE_PRODUCTS.1.cache\n");
        QTest::newRow("names the single file") << QByteArray("OFFLINE_PRODUCTS.cache\n");
    }
    void unusablePointerIsRefused() {
        QFETCH(QByteArray, pointer);
        writtenCache(4);
        {
            QFile damaged(generationPath(3));
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(400, 'x'));
        }
        {
            QFile file(pointerPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(pointer);
        }
        auto storage = openStorage();
        QVERIFY_THROWS_EXCEPTION(CatalogueCacheError, storage->offlineCatalogue());
        QVERIFY(storage->offlineCatalogueProblem());
        QVERIFY(!storage->hasOfflineProducts());
        QVERIFY(QFile::exists(generationPath(1))); // the start removed nothing
        storage->setOfflineProducts(catalogueWithEdges(3));
        QCOMPARE(storage->offlineCatalogue()->size(), std::size_t(6));
        const QStringList files = catalogueFiles();
        QCOMPARE(files.size(), 2);
        QVERIFY(!files.contains(QStringLiteral("OFFLINE_PRODUCTS.1.cache")));
        QVERIFY(!files.contains(QStringLiteral("OFFLINE_PRODUCTS.9.cache"))); // never a name a pointer used
    }

    void signingOutRemovesTheCache() {
        writtenCache(3);
        writeSingleFile(2);                                   // one left by an earlier version
        QVERIFY(QFile::copy(cachePath(), generationPath(7))); // an orphan not yet removed
        auto storage = openStorage();
        QCoro::waitFor(storage->clearAllData());
        QCOMPARE(catalogueFiles(), QStringList());
        QVERIFY(!storage->hasOfflineProducts());
        QCOMPARE(storage->offlineCatalogue()->size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueCache)
#include "tst_catalogue_cache.moc"
