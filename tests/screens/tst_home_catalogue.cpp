// The counter over the cached catalogue file: a generated shop catalogue is found by barcode,
// item code and search exactly as the records say, and a cache file that cannot be read gives the
// counter's "Unable to load offline products." notice instead of a crash.

#include "HomeFixture.h"

#include "catalogue/Catalogue.h"
#include "screens/home/counter/ItemSearchModel.h"

#include <QFile>
#include <QtTest>

#include <functional>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {

std::vector<Product> generated(std::uint64_t n) {
    std::vector<Product> products;
    for (std::uint64_t i = 0; i < n; ++i) {
        products.push_back(Product::fromJson(catalogue::generateProduct(i, 11)));
    }
    return products;
}

using Damage = std::function<void(QByteArray&)>;

} // namespace

class TestHomeCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void findsByBarcodeCodeAndSearch() {
        const std::vector<Product> products = generated(1500);
        HomeFixture f({}, products);
        QCOMPARE(f.home->products().size(), products.size());

        // Scanned: the product's own record, the quantity dialog naming it.
        const auto plain = [&products](std::size_t from) -> const Product& {
            while (products[from].batches && !products[from].batches->empty()) {
                ++from; // no batch dialog in the way
            }
            return products[from];
        };
        const Product& scanned = plain(1234);
        QVERIFY(scanned.barcode);
        QVERIFY(f.home->findProductByBarcode(QString::fromStdString(*scanned.barcode)));
        QVERIFY(*f.home->findProductByBarcode(QString::fromStdString(*scanned.barcode)) == scanned);
        f.dialogs.quantityTexts = {QStringLiteral("2")};
        runTask(f.home->submitBarcode(QString::fromStdString(*scanned.barcode)));
        QCOMPARE(f.home->cartItems().size(), std::size_t(1));
        QVERIFY(*f.home->cartItems().front().item == scanned);

        // By item code, typed in another case with blanks around it.
        const Product& typed = plain(777);
        f.dialogs.quantityTexts = {QStringLiteral("1")};
        runTask(f.home->submitItemCode(QStringLiteral("  ") + QString::fromStdString(*typed.item_code).toLower()));
        QCOMPARE(f.home->cartItems().size(), std::size_t(2));
        QVERIFY(*f.home->cartItems().back().item == typed);

        // Search: the rows a scan of the records gives, in catalogue order, and the rows' texts.
        const std::string word = "rice";
        std::vector<std::int64_t> expected;
        for (const Product& p : products) {
            for (const auto* field : {&p.item_code, &p.name, &p.barcode, &p.internal_barcode}) {
                if (*field && sale::lowerKey(**field).find(word) != std::string::npos) {
                    expected.push_back(*p.id);
                    break;
                }
            }
        }
        QVERIFY(expected.size() > 5);
        const sale::ProductList found = f.home->searchProducts(QStringLiteral(" RiCe "));
        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < found.size(); ++i) {
            ids.push_back(*found[i]->id);
        }
        QVERIFY(ids == expected);
        ItemSearchModel model;
        model.setResults(found);
        QCOMPARE(model.data(model.index(2)).toString(), ItemSearchModel::rowText(*found[2]));
        QCOMPARE(model.rowOfProduct(found[3]), 3);
    }

    // Whatever is wrong with the cache file, the counter says so and stays usable (empty).
    void unreadableCacheIsReported_data() {
        QTest::addColumn<Damage>("damage");
        QTest::newRow("not ours") << Damage([](QByteArray& f) { f = "garbage"; });
        QTest::newRow("cut short") << Damage([](QByteArray& f) { f.chop(100); });
        QTest::newRow("another format version") << Damage([](QByteArray& f) { f[8] = char(f[8] + 7); });
        QTest::newRow("damaged keys") << Damage([](QByteArray& f) { f[f.size() - 200] = char(f[f.size() - 200] ^ 1); });
    }

    void unreadableCacheIsReported() {
        QFETCH(Damage, damage);
        HomeFixture f;
        QCOMPARE(f.home->products().size(), sampleProducts().size());
        QFile file(f.storage->offlineProductsPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        damage(bytes);
        QVERIFY(file.resize(0));
        QVERIFY(file.seek(0));
        file.write(bytes);
        file.close();

        runTask(f.home->getProducts());
        QCOMPARE(f.notifier.texts(),
                 QStringList{QStringLiteral("E|Products unavailable|Unable to load offline products.")});
        QVERIFY(f.home->products().empty());
        QVERIFY(!f.home->findProductByBarcode(QStringLiteral("ABC123")));
        QVERIFY(f.home->searchProducts(QStringLiteral("soap")).empty());
    }
};

QTEST_MAIN(TestHomeCatalogue)
#include "tst_home_catalogue.moc"
