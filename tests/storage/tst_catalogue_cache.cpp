// The cached catalogue file: every field of every product back as it was written, a file that is
// damaged, cut short or foreign refused at opening (never read past its end), a damaged record
// refused alone when it is used, and a catalogue stored as JSON by an earlier version converted once.

#include "catalogue/Catalogue.h"
#include "domain/json/JsonText.h"
#include "domain/records/Product.h"
#include "storage/CatalogueCache.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"
#include "support/SampleProducts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <functional>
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

    QString cachePath() const { return QDir(m_dir.path()).filePath(QStringLiteral("OFFLINE_PRODUCTS.cache")); }

    QByteArray writtenCache(std::uint64_t products) {
        openStorage()->setOfflineProducts(catalogueWithEdges(products));
        QFile file(cachePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return file.readAll();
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

    // A catalogue loaded before a sync replaced its file never hands out the new file's records
    // under its own rows; what it had already built stays.
    void replacedFileIsNotMixedUp() {
        writtenCache(30);
        auto storage = openStorage();
        const auto before = storage->offlineCatalogue();
        const ProductPtr first = before->product(0);
        QVERIFY(first);
        std::vector<ProductPtr> other;
        for (std::uint64_t i = 0; i < 30; ++i) {
            other.push_back(std::make_shared<const Product>(Product::fromJson(catalogue::generateProduct(i + 500, 9))));
        }
        storage->setOfflineProducts(other);

        QCOMPARE(before->product(0).get(), first.get());
        QVERIFY(!before->product(1));
        QCOMPARE(before->keys(1).id, std::optional<std::int64_t>(2));
        const auto after = storage->offlineCatalogue();
        QVERIFY(*after->product(1) == *other[1]);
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
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("OFFLINE_PRODUCTS.cache")});
    }

    void signingOutRemovesTheCache() {
        writtenCache(3);
        auto storage = openStorage();
        QCoro::waitFor(storage->clearAllData());
        QVERIFY(!QFile::exists(cachePath()));
        QVERIFY(!storage->hasOfflineProducts());
        QCOMPARE(storage->offlineCatalogue()->size(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueCache)
#include "tst_catalogue_cache.moc"
