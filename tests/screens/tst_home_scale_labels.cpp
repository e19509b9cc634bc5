// Weighing-scale labels at the counter, over a real settings store holding the shop's formats:
// a label adds its item with the weight, or with the quantity that makes its printed price, and a
// label that cannot be used says why and adds nothing. Check digits are worked by hand.

#include "HomeFixture.h"

#include "storage/ScaleLabelSettings.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {

using Holds = sale::ScaleLabelFormat::Holds;

Product item(std::int64_t id, std::string code, std::string name, std::string price, std::int64_t gst = 0) {
    Product p;
    p.id = id;
    p.item_code = std::move(code);
    p.name = std::move(name);
    if (gst > 0) {
        p.item_gsts = std::vector{makeGst("2020-01-01", gst)};
    }
    p.item_units = std::vector{makeUnit(1, "1", std::move(price), 1)};
    return p;
}

// 11 Tomato "123": 40 a kg. 12 Paneer "00456": 320 + 5 % GST. 13 Dal "777": 90 a kg in two
// batches. 14 "COL": its barcode is also a well-formed 21 label of Tomato. 15 Loose Tea "888": no
// price.
std::vector<Product> weighedGoods() {
    std::vector<Product> list{item(11, "123", "Tomato", "40"), item(12, "00456", "Paneer", "320", 5)};
    Product dal = item(13, "777", "Dal", "90");
    dal.batches = std::vector{makeBatch(30, "Lot 30", "100"), makeBatch(31, "Lot 31", "100")};
    list.push_back(dal);
    Product colliding = item(14, "COL", "Gift Box", "10");
    colliding.barcode = "2100123005000";
    list.push_back(colliding);
    list.push_back(item(15, "888", "Loose Tea", ""));
    return list;
}

struct LabelFixture : HomeFixture {
    LabelFixture() : HomeFixture({}, weighedGoods()) {
        ScaleLabelSettings(*storage).setFormats({{"21", 5, Holds::Weight, 5, 3}, {"22", 5, Holds::Price, 5, 2}});
    }
    QString lastNotice() const { return notifier.texts().isEmpty() ? QString() : notifier.texts().last(); }
};

} // namespace

class TestHomeScaleLabels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // One scan into an empty counter: the line it adds (no quantity dialog for a label), or the
    // notice and an empty cart.
    void scanningALabel_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("itemId"); // 0: nothing added
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("notice"); // the start of the last notice, "" for none

        QTest::newRow("weight: 1.250 kg of Tomato") << u"2100123012503"_qs << qint64(11) << 1.25 << 50.0 << QString();
        // 33.60 at 336 a kg with tax: 0.1 kg.
        QTest::newRow("price: 33.60 of Paneer") << u"2200456033609"_qs << qint64(12) << 0.1 << 33.6 << QString();
        QTest::newRow("wrong check digit") << u"2100123012504"_qs << qint64(0) << 0.0 << 0.0
                                           << u"E|Scale label not read|The check digit of scale label "
                                              "\"2100123012504\" is wrong"_qs;
        QTest::newRow("unknown item") << u"2155555010009"_qs << qint64(0) << 0.0 << 0.0
                                      << u"E|Item not found|Scale label \"2155555010009\" is for item code "
                                         "\"55555\", which no offline item has."_qs;
        QTest::newRow("zero weight") << u"2100123000005"_qs << qint64(0) << 0.0 << 0.0
                                     << u"E|Scale label not used|Scale label \"2100123000005\" shows a weight of 0"_qs;
        QTest::newRow("price of an item without one")
            << u"2200888012005"_qs << qint64(0) << 0.0 << 0.0
            << u"E|Scale label not used|\"Loose Tea\" has no selling price"_qs;
        QTest::newRow("no format's prefix") << u"2300123012507"_qs << qint64(0) << 0.0 << 0.0
                                            << u"E|Item not found|No offline item matches \"2300123012507\"."_qs;
    }

    void scanningALabel() {
        QFETCH(QString, code);
        QFETCH(qint64, itemId);
        QFETCH(double, quantity);
        QFETCH(double, total);
        QFETCH(QString, notice);
        LabelFixture f;
        runTask(f.home->submitBarcode(code));
        QVERIFY(f.dialogs.quantityDialogs.isEmpty());
        QCOMPARE(f.home->barcodeController->text(), QString());
        if (notice.isEmpty()) {
            QCOMPARE(f.notifier.texts(), QStringList());
        } else {
            QVERIFY2(f.lastNotice().startsWith(notice), qPrintable(f.lastNotice()));
        }
        if (itemId == 0) {
            QVERIFY(f.home->cartItems().empty());
            return;
        }
        QCOMPARE(f.home->cartItems().size(), std::size_t(1));
        QCOMPARE(*f.line(0).item->id, itemId);
        QCOMPARE(f.line(0).quantity, quantity);
        QCOMPARE(f.line(0).total, total);
        QCOMPARE(f.home->grandTotal(), std::round(total));
    }

    // The product that owns the code as its barcode is added as any scan of it is (its quantity
    // asked), not read as 500 g of Tomato.
    void aProductsOwnBarcodeWins() {
        LabelFixture f;
        f.dialogs.quantityTexts = {QStringLiteral("2")};
        runTask(f.home->submitBarcode(QStringLiteral("2100123005000")));
        QCOMPARE(f.dialogs.quantityDialogs.size(), 1);
        QCOMPARE(f.home->cartItems().size(), std::size_t(1));
        QCOMPARE(*f.line(0).item->id, std::int64_t(14));
        QCOMPARE(f.line(0).quantity, 2.0);
    }

    // A second pack of the same item joins its line: weights add up, and so do prices (each to
    // the paisa). A line typed by hand in between is kept.
    void packsOfOneItemShareALine() {
        LabelFixture f;
        runTask(f.home->submitBarcode(QStringLiteral("2100123012503"))); // 1.250 kg
        runTask(f.home->submitBarcode(QStringLiteral("2100123008001"))); // 0.800 kg
        QCOMPARE(f.home->cartItems().size(), std::size_t(1));
        QCOMPARE(f.line(0).quantity, 2.05);
        QCOMPARE(f.line(0).total, 82.0);

        runTask(f.home->submitBarcode(QStringLiteral("2200456033609"))); // 33.60
        f.home->updateQuantity(f.lineId(1), QStringLiteral("1"));        // 336.00 typed
        runTask(f.home->submitBarcode(QStringLiteral("2200456012345"))); // 12.34
        QCOMPARE(f.home->cartItems().size(), std::size_t(2));
        QCOMPARE(std::llround(f.line(1).total * 100), 33600ll + 1234ll);
        QCOMPARE(f.notifier.texts(), QStringList());
    }

    // Scanned with the cursor in the item code field: read the same way, and the field emptied
    // so that the next scan does not run on after it.
    void aLabelInTheItemCodeField() {
        LabelFixture f;
        f.home->itemCodeController->setText(QStringLiteral("2100123012503"));
        runTask(f.home->submitItemCode(f.home->itemCodeController->text()));
        QCOMPARE(f.home->cartItems().size(), std::size_t(1));
        QCOMPARE(f.line(0).quantity, 1.25);
        QCOMPARE(f.home->itemCodeController->text(), QString());

        f.home->itemCodeController->setText(QStringLiteral("2100123012504"));
        runTask(f.home->submitItemCode(f.home->itemCodeController->text()));
        QVERIFY(f.lastNotice().contains(QStringLiteral("check digit")));
        QCOMPARE(f.home->cartItems().size(), std::size_t(1));
    }

    // An item in batches asks for its batch as a scan does: Escape adds nothing, the close button
    // adds it without a batch, at its weight.
    void aBatchItemAsksForItsBatch() {
        LabelFixture f;
        f.dialogs.batchAnswers = {std::nullopt, BatchChoice{std::nullopt, true}};
        runTask(f.home->submitBarcode(QStringLiteral("2100777005005"))); // 0.500 kg of Dal
        QCOMPARE(f.dialogs.batchDialogs.size(), std::size_t(1));
        QVERIFY(f.home->cartItems().empty());
        runTask(f.home->submitBarcode(QStringLiteral("2100777005005")));
        QCOMPARE(f.dialogs.batchDialogs.size(), std::size_t(2));
        QCOMPARE(f.home->cartItems().size(), std::size_t(1));
        QCOMPARE(f.line(0).batchId, std::optional<std::int64_t>());
        QCOMPARE(f.line(0).quantity, 0.5);
        QCOMPARE(f.line(0).total, 45.0);
    }

    // Without formats a label is only an unknown code.
    void withoutFormatsNothingIsALabel() {
        LabelFixture f;
        ScaleLabelSettings(*f.storage).setFormats({});
        runTask(f.home->submitBarcode(QStringLiteral("2100123012503")));
        QVERIFY(f.home->cartItems().empty());
        QCOMPARE(f.lastNotice(), QStringLiteral("E|Item not found|No offline item matches \"2100123012503\"."));
    }
};

QTEST_MAIN(TestHomeScaleLabels)
#include "tst_home_scale_labels.moc"
