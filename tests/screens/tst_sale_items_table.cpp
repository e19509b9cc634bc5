// The items table over the real sale counter: rows follow the cart by line id, typing goes to the
// cart engine at every keystroke, and each field is rewritten only by the rules of the table.

#include "HomeFixture.h"

#include "screens/home/cart/SaleItemsTable.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using namespace Qt::StringLiterals;

namespace {

// "F6" Tea: 18 %, standard discount 10, sold by the Packet (100) or the Box (1000); a loose unit
// without an id is never offered.
Product tea() {
    Product p;
    p.id = 6;
    p.item_code = "F6";
    p.name = "Tea";
    p.standard_disc_percentage = "10";
    p.item_gsts = std::vector{makeGst("2020-01-01", 18)};
    ItemUnits packet = makeUnit(1, "1", "100", 1);
    packet.unit = Unit{};
    packet.unit->name = "Packet";
    ItemUnits box = makeUnit(2, "10", "1000");
    box.unit = Unit{};
    box.unit->name = "Box";
    ItemUnits loose;
    loose.unit = Unit{};
    loose.unit->name = "Loose";
    p.item_units = std::vector{packet, loose, box};
    return p;
}

std::vector<Product> products() {
    auto list = sampleProducts();
    list.push_back(tea());
    return list;
}

// The counter with its master data present, and the table over it in a window of the given width.
struct TableFixture {
    HomeFixture f;
    std::unique_ptr<SaleItemsTable> table;

    explicit TableFixture(bool batchColumn = false, int width = 1600, bool synced = true,
                          const std::vector<std::string>& userTypes = {})
        : f(userTypes, products()) {
        if (synced) {
            f.db->setInvoiceSequence(1);
            f.home->refreshOfflineData();
        }
        table = std::make_unique<SaleItemsTable>(*f.home, batchColumn);
        table->resize(width, 700);
        table->show();
        settle();
    }

    // Lets the table catch up with the cart (its pass runs once the current change is done).
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void add(std::int64_t productId) {
        f.home->addItem(f.product(productId), std::nullopt);
        settle();
    }

    QWidget* row(std::size_t index) const {
        const QString id = f.lineId(index);
        for (QWidget* w : table->findChildren<QWidget*>(QStringLiteral("saleItemRow"))) {
            if (w->property("cartLineId").toString() == id && !w->isHidden()) {
                return w;
            }
        }
        return nullptr;
    }
    QLineEdit* edit(std::size_t index, const char* name) const {
        QWidget* r = row(index);
        return r ? r->findChild<QLineEdit*>(QLatin1String(name)) : nullptr;
    }
    QString text(std::size_t index, const char* name) const {
        QWidget* r = row(index);
        if (!r) {
            return QStringLiteral("<no row>");
        }
        if (auto* e = r->findChild<QLineEdit*>(QLatin1String(name))) {
            return e->text();
        }
        if (auto* l = r->findChild<QLabel*>(QLatin1String(name))) {
            return l->text();
        }
        return QStringLiteral("<no field>");
    }
    // The state shown under the header, "rows" for the lines.
    QString page() const {
        auto* states = table->findChild<QStackedWidget*>(QStringLiteral("tableBody"));
        const bool rows = !table->findChild<QWidget*>(QStringLiteral("rowsBox"))->isHidden();
        if (rows == !states->isHidden()) {
            return QStringLiteral("<both or neither>");
        }
        return rows ? QStringLiteral("rows") : states->currentWidget()->objectName();
    }
};

// Types into the field as a person would: everything selected first, then key by key.
void typeInto(QLineEdit* edit, const QString& text) {
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(edit, text);
    }
}

const char* const kFields[] = {"quantityField", "priceField", "priceIncField", "discountPercentField",
                               "discountAmountField"};

} // namespace

class TestSaleItemsTable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // The offscreen platform knows no icon folders; a desktop session has the system's.
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << u"/usr/share/icons"_s);
    }

    void widthAndColumns_data() {
        QTest::addColumn<bool>("batchColumn");
        QTest::addColumn<int>("expected");
        QTest::newRow("without batch column") << false << 1112;
        QTest::newRow("with batch column") << true << 1180;
    }
    void widthAndColumns() {
        QFETCH(bool, batchColumn);
        QFETCH(int, expected);
        QCOMPARE(SaleItemsTable::tableWidth(batchColumn), expected);

        // Narrower than the table: drawn at its own width and scrolled sideways, header with it.
        TableFixture t(batchColumn, 900);
        t.add(1);
        auto* area = t.table->findChild<QScrollArea*>(QStringLiteral("rowsArea"));
        QCOMPARE(area->widget()->width(), expected);
        QVERIFY(area->horizontalScrollBar()->maximum() > 0);
        auto* header = t.table->findChild<QWidget*>(QStringLiteral("tableHeader"));
        QCOMPARE(header->height(), 58);
        QCOMPARE(header->width(), expected);
        area->horizontalScrollBar()->setValue(120);
        QCOMPARE(header->x(), -120);

        // Every title sits over its column, the last one too.
        QWidget* row = t.row(0);
        QCOMPARE(row->height(), 45);
        QCOMPARE(t.edit(0, "quantityField")->height(), 38);
        const auto titles = header->findChildren<QLabel*>();
        const QStringList wanted{QStringLiteral("QUANTITY"), QStringLiteral("DISC AMT"), QStringLiteral("ACTION")};
        const char* const cells[] = {"quantityField", "discountAmountField", "deleteButton"};
        for (int i = 0; i < wanted.size(); ++i) {
            QLabel* title = nullptr;
            for (QLabel* l : titles) {
                if (l->accessibleName() == wanted[i]) {
                    title = l;
                }
            }
            QVERIFY2(title, qPrintable(wanted[i]));
            const QRect control = row->findChild<QWidget*>(QLatin1String(cells[i]))->geometry();
            QVERIFY(qAbs(control.center().x() - title->geometry().center().x()) <= 1);
            if (i < 2) { // the fields fill their column but for a small margin
                QCOMPARE(control.width(), title->width() - 12);
            }
        }
        // Two-line titles.
        bool grossOnTwoLines = false;
        for (QLabel* l : titles) {
            grossOnTwoLines |= l->text() == QStringLiteral("GROSS\nVALUE");
        }
        QVERIFY(grossOnTwoLines);

        // Wider than the table: drawn at the width available, nothing to scroll.
        t.table->resize(1920, 700);
        TableFixture::settle();
        QVERIFY(area->widget()->width() > expected);
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(header->width(), area->widget()->width());
    }

    void manyLinesScrollUnderAFixedHeader() {
        TableFixture t(false, 1920);
        for (int i = 0; i < 30; ++i) {
            Product copy = *t.f.product(1 + i % 5);
            copy.id = 100 + i; // another item each time, so no line merges
            t.f.home->addItem(std::make_shared<const Product>(copy), std::nullopt);
        }
        TableFixture::settle();
        QList<QPointer<QWidget>> rows;
        for (std::size_t i = 0; i < 30; ++i) {
            rows << t.row(i);
        }
        auto* area = t.table->findChild<QScrollArea*>(QStringLiteral("rowsArea"));
        auto* header = t.table->findChild<QWidget*>(QStringLiteral("tableHeader"));
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QCOMPARE(header->mapTo(t.table.get(), QPoint(0, 0)).y(), 0);
        // The scroll bar takes its room from the rows; the header keeps lined up with them.
        QCOMPARE(header->width(), area->widget()->width());

        // Typing in one row neither rebuilds nor rewrites the others.
        typeInto(t.edit(29, "quantityField"), QStringLiteral("12"));
        typeInto(t.edit(3, "priceField"), QStringLiteral("9"));
        TableFixture::settle();
        for (std::size_t i = 0; i < 30; ++i) {
            QCOMPARE(t.row(i), rows[int(i)].data());
        }
        QCOMPARE(t.text(29, "quantityField"), QStringLiteral("12"));
        QCOMPARE(t.text(28, "quantityField"), QStringLiteral("1.00"));
        QCOMPARE(t.text(3, "priceField"), QStringLiteral("9"));
    }

    // Typing into one field of a new Soap line (100 a unit, 18 % GST): what each field shows then.
    void typing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown"); // quantity, price, price inc, disc %, disc amount
        QTest::addColumn<QString>("total");
        QTest::newRow("quantity 05 reads back short")
            << "quantityField"
            << "05" << QStringList{u"5"_s, u"100.00"_s, u"118.00"_s, u"0.00"_s, u"0.00"_s} << "590.00";
        QTest::newRow("quantity cleared stays empty, quantity 0")
            << "quantityField"
            << "" << QStringList{u""_s, u"100.00"_s, u"118.00"_s, u"0.00"_s, u"0.00"_s} << "0.00";
        QTest::newRow("quantity 2.50 keeps its trailing zero")
            << "quantityField"
            << "2.50" << QStringList{u"2.50"_s, u"100.00"_s, u"118.00"_s, u"0.00"_s, u"0.00"_s} << "295.00";
        QTest::newRow("price typed stays as typed, price inc follows")
            << "priceField"
            << "120" << QStringList{u"1.00"_s, u"120"_s, u"141.60"_s, u"0.00"_s, u"0.00"_s} << "141.60";
        QTest::newRow("price inc typed, price follows")
            << "priceIncField"
            << "236" << QStringList{u"1.00"_s, u"200.00"_s, u"236"_s, u"0.00"_s, u"0.00"_s} << "236.00";
        QTest::newRow("discount 150 % stays 150 while the line holds 100")
            << "discountPercentField"
            << "150" << QStringList{u"1.00"_s, u"100.00"_s, u"118.00"_s, u"150"_s, u"100.00"_s} << "0.00";
        QTest::newRow("discount amount above the gross value keeps its text")
            << "discountAmountField"
            << "500" << QStringList{u"1.00"_s, u"100.00"_s, u"118.00"_s, u"100.00"_s, u"500"_s} << "0.00";
        QTest::newRow("discount amount 25")
            << "discountAmountField"
            << "25" << QStringList{u"1.00"_s, u"100.00"_s, u"118.00"_s, u"25.00"_s, u"25"_s} << "88.50";
        QTest::newRow("not a number changes nothing")
            << "discountPercentField"
            << "x" << QStringList{u"1.00"_s, u"100.00"_s, u"118.00"_s, u"x"_s, u"0.00"_s} << "118.00";
    }
    void typing() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        QFETCH(QString, total);
        TableFixture t;
        t.add(1);
        t.add(2); // a second line that nothing here may touch
        typeInto(t.edit(0, field.toLatin1().constData()), typed);
        TableFixture::settle();
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(t.text(0, kFields[i]), shown[i]);
        }
        QCOMPARE(t.text(0, "lineTotal"), total);
        const QStringList rice{u"1.00"_s, u"200.00"_s, u"200.00"_s, u"0.00"_s, u"0.00"_s};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(t.text(1, kFields[i]), rice[i]);
        }
    }

    // Text the counter ignored or limited stays while it is typed; leaving the field (Enter or the
    // focus moving on) shows the value the line holds, which the totals use and which is stored.
    void leavingAFieldShowsTheValueInUse_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("negative price") << "priceField"
                                        << "-10"
                                        << "100.00";
        QTest::newRow("negative price with tax") << "priceIncField"
                                                 << "-5"
                                                 << "118.00";
        QTest::newRow("discount 150 %") << "discountPercentField"
                                        << "150"
                                        << "100.00";
        QTest::newRow("discount amount above the gross value") << "discountAmountField"
                                                               << "500"
                                                               << "100.00";
        QTest::newRow("quantity not a number") << "quantityField"
                                               << "abc"
                                               << "1";
        QTest::newRow("quantity cleared") << "quantityField"
                                          << ""
                                          << "0";
        QTest::newRow("price as typed") << "priceField"
                                        << "120"
                                        << "120.00";
    }
    void leavingAFieldShowsTheValueInUse() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TableFixture t;
        t.add(1);
        QLineEdit* edit = t.edit(0, field.toLatin1().constData());
        typeInto(edit, typed);
        TableFixture::settle();
        QCOMPARE(edit->text(), typed);
        QTest::keyClick(edit, Qt::Key_Return);
        TableFixture::settle();
        QCOMPARE(t.text(0, field.toLatin1().constData()), shown);
    }

    void priceIncFollowsEveryKeystroke() {
        TableFixture t;
        t.add(1);
        QLineEdit* price = t.edit(0, "priceField");
        price->setFocus();
        price->selectAll();
        // After each key: the price as typed, the price with 18 % GST beside it.
        const QStringList priceInc{u"1.18"_s, u"14.16"_s, u"141.60"_s, u"141.60"_s, u"141.72"_s, u"141.78"_s};
        const QString typed = u"120.15"_s;
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClick(price, typed[i].toLatin1());
            QCOMPARE(price->text(), typed.left(i + 1)); // never rewritten from its own value
            QCOMPARE(t.text(0, "priceIncField"), priceInc[i]);
        }
        QCOMPARE(t.text(0, "priceIncField"), QStringLiteral("141.78"));
        QCOMPARE(t.f.line(0).price, 120.15);
    }

    void quantityFromScanAndDialog() {
        TableFixture t;
        // A new line asked with quantity 5 shows it like any new line.
        t.f.dialogs.quantityTexts = {QStringLiteral("5")};
        testing::runTask(t.f.home->submitItemCode(QStringLiteral("A1")));
        TableFixture::settle();
        QCOMPARE(t.text(0, "quantityField"), QStringLiteral("5.00"));
        // One whose two decimals would hide a gram shows all of it.
        t.f.dialogs.quantityTexts = {QStringLiteral("1.255")};
        testing::runTask(t.f.home->submitItemCode(QStringLiteral("B2")));
        TableFixture::settle();
        QCOMPARE(t.text(1, "quantityField"), QStringLiteral("1.255"));
        t.f.home->removeLine(t.f.lineId(1));
        TableFixture::settle();

        t.f.dialogs.quantityTexts = {QStringLiteral("1")};
        testing::runTask(t.f.home->submitBarcode(QStringLiteral("PEN")));
        TableFixture::settle();
        QCOMPARE(t.text(1, "quantityField"), QStringLiteral("1.00"));
        // Scanned again: one more, in short form.
        testing::runTask(t.f.home->submitBarcode(QStringLiteral("PEN")));
        TableFixture::settle();
        QCOMPARE(t.text(1, "quantityField"), QStringLiteral("2"));
        QCOMPARE(t.text(1, "lineTotal"), QStringLiteral("200.01"));
        // The quantity dialog for a line already there.
        t.f.dialogs.quantityTexts = {QStringLiteral("2.5")};
        testing::runTask(t.f.home->submitItemCode(QStringLiteral("A1")));
        TableFixture::settle();
        QCOMPARE(t.text(0, "quantityField"), QStringLiteral("2.5"));
        QCOMPARE(t.text(1, "quantityField"), QStringLiteral("2"));
        // The other fields of the line were not touched; the discount amount only when it changes.
        QCOMPARE(t.text(0, "priceField"), QStringLiteral("100.00"));
        QCOMPARE(t.text(0, "discountAmountField"), QStringLiteral("0.00"));
    }

    void unitDropdown() {
        TableFixture t;
        t.add(6); // Tea, by the Packet, 10 % off
        t.add(4); // Gift: no names on its unit
        auto* unit = t.row(0)->findChild<QComboBox*>(QStringLiteral("unitBox"));
        QVERIFY(unit);
        QCOMPARE(unit->count(), 2); // the loose unit has no id
        QCOMPARE(unit->itemText(0), QStringLiteral("Packet"));
        QCOMPARE(unit->itemText(1), QStringLiteral("Box"));
        QCOMPARE(unit->currentIndex(), 0);
        QCOMPARE(unit->accessibleName(), QStringLiteral("UNIT"));

        typeInto(t.edit(0, "discountPercentField"), QStringLiteral("5"));
        typeInto(t.edit(1, "priceField"), QStringLiteral("77"));
        unit->setFocus();
        // Arrows, the wheel and typed letters on the closed box leave the unit (and the price) as
        // they are: a unit is changed only from the opened list.
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_B}) {
            QTest::keyClick(unit, key, key == Qt::Key_B ? Qt::NoModifier : Qt::KeypadModifier);
            QTest::keyClick(unit, key);
        }
        QWheelEvent wheel(QPointF(5, 5), unit->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(unit, &wheel);
        TableFixture::settle();
        QCOMPARE(unit->currentIndex(), 0);
        QCOMPARE(t.f.line(0).unitId, std::optional<std::int64_t>(1));
        QCOMPARE(t.text(0, "priceField"), QStringLiteral("100.00"));
        QTest::keyClick(unit, Qt::Key_Space); // opens the list: Down and Enter choose there
        QTRY_VERIFY(unit->view()->isVisible());
        QTest::keyClick(unit->view(), Qt::Key_Down);
        QTest::keyClick(unit->view(), Qt::Key_Return);
        TableFixture::settle();
        // The new unit's price and the standard discount, all four at once.
        QCOMPARE(t.f.line(0).unitId, std::optional<std::int64_t>(2));
        QCOMPARE(t.text(0, "priceField"), QStringLiteral("1000.00"));
        QCOMPARE(t.text(0, "priceIncField"), QStringLiteral("1180.00"));
        QCOMPARE(t.text(0, "discountPercentField"), QStringLiteral("10.00"));
        QCOMPARE(t.text(0, "discountAmountField"), QStringLiteral("100.00"));
        QCOMPARE(t.text(0, "quantityField"), QStringLiteral("1.00"));
        QCOMPARE(t.text(0, "lineTotal"), QStringLiteral("1062.00"));
        QCOMPARE(t.text(1, "priceField"), QStringLiteral("77.00")); // left: the price in use

        // An item without units: a plain "-" box.
        TableFixture bare(false, 1600, true);
        Product noUnits;
        noUnits.id = 40;
        noUnits.name = "Loose Sugar";
        bare.f.home->addItem(std::make_shared<const Product>(noUnits), std::nullopt);
        TableFixture::settle();
        QVERIFY(!bare.row(0)->findChild<QComboBox*>());
        QCOMPARE(bare.text(0, "unitBox"), QStringLiteral("-"));
    }

    void batchBox() {
        TableFixture t(true, 1600, true, {"Batch", "Use New Batch", "Use Margin From MRP"});
        const auto syrup = t.f.product(3);
        t.f.home->addItem(syrup, syrup->batches->at(0));
        t.add(1);
        auto* withBatch = t.row(0)->findChild<QAbstractButton*>(QStringLiteral("batchBox"));
        auto* without = t.row(1)->findChild<QAbstractButton*>(QStringLiteral("batchBox"));
        QVERIFY(withBatch && without);
        QVERIFY(withBatch->toolTip() == QStringLiteral("Lot 10"));
        QVERIFY(!withBatch->icon().isNull());
        QCOMPARE(without->text(), QStringLiteral("+"));
        const CartProduct before = t.f.line(1);
        QTest::mouseClick(without, Qt::LeftButton);
        QTest::mouseClick(withBatch, Qt::LeftButton);
        QCOMPARE(t.f.dialogs.batchLists.size(), std::size_t(2));
        QCOMPARE(t.f.dialogs.batchLists[0].itemLine, QStringLiteral("A1 • Soap"));
        QVERIFY(t.f.dialogs.batchLists[1].rows.at(0).selected);
        QVERIFY(t.f.line(1) == before);
    }

    void removingALineKeepsTheOtherRows() {
        TableFixture t;
        t.add(1);
        t.add(2);
        t.add(5);
        QPointer<QWidget> first = t.row(0), second = t.row(1), third = t.row(2);
        typeInto(t.edit(0, "quantityField"), QStringLiteral("7"));
        typeInto(t.edit(2, "discountPercentField"), QStringLiteral("3"));
        typeInto(t.edit(1, "priceField"), QStringLiteral("5"));
        TableFixture::settle();

        auto* remove = second->findChild<QAbstractButton*>(QStringLiteral("deleteButton"));
        QCOMPARE(remove->accessibleName(), QStringLiteral("Delete"));
        QTest::mouseClick(remove, Qt::LeftButton);
        TableFixture::settle();
        QCOMPARE(t.f.home->cartItems().size(), std::size_t(2));
        QVERIFY(!second); // disposed with its line
        QCOMPARE(t.row(0), first.data());
        QCOMPARE(t.row(1), third.data());
        QCOMPARE(t.text(1, "lineNumber"), QStringLiteral("2"));
        QCOMPARE(t.text(0, "quantityField"), QStringLiteral("7"));
        QCOMPARE(t.text(1, "discountPercentField"), QStringLiteral("3.00")); // left: the value in use
        QCOMPARE(t.text(1, "priceField"), QStringLiteral("84.75"));
        QCOMPARE(t.table->findChildren<QWidget*>(QStringLiteral("saleItemRow")).size(), 2);

        // A line added later gets its own new row; the kept ones stay the same widgets.
        t.add(2);
        QCOMPARE(t.row(0), first.data());
        QCOMPARE(t.text(2, "lineNumber"), QStringLiteral("3"));
        QCOMPARE(t.text(2, "priceField"), QStringLiteral("200.00"));
    }

    void bodyStates_data() {
        QTest::addColumn<bool>("synced");
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<QString>("page");
        QTest::newRow("not synced wins over lines") << false << true << "notSyncedState";
        QTest::newRow("not synced, empty") << false << false << "notSyncedState";
        QTest::newRow("lines") << true << true << "rows";
        QTest::newRow("nothing added yet") << true << false << "emptyState";
    }
    void bodyStates() {
        QFETCH(bool, synced);
        QFETCH(bool, withLines);
        QFETCH(QString, page);
        TableFixture t(false, 1600, synced);
        if (withLines) {
            t.add(1);
        }
        QCOMPARE(t.page(), page);
        if (page == QLatin1String("notSyncedState")) {
            QCOMPARE(t.table->findChild<QLabel*>(QStringLiteral("notSyncedStateTitle"))->text(),
                     QStringLiteral("All offline data are not synced"));
            QCOMPARE(t.table->findChild<QLabel*>(QStringLiteral("notSyncedStateText"))->text(),
                     QStringLiteral("Please sync offline data from offline syncing"));
            // Synced later: the lines show.
            t.f.db->setInvoiceSequence(1);
            t.f.home->refreshOfflineData();
            TableFixture::settle();
            QCOMPARE(t.page(), withLines ? u"rows"_s : u"emptyState"_s);
        }
        if (page == QLatin1String("emptyState")) {
            QCOMPARE(t.table->findChild<QLabel*>(QStringLiteral("emptyStateTitle"))->text(),
                     QStringLiteral("No items added yet"));
        }
        if (withLines && synced) {
            t.f.home->clearSaleWithoutConfirmation();
            TableFixture::settle();
            QCOMPARE(t.page(), QStringLiteral("emptyState"));
            QVERIFY(t.table->findChildren<QWidget*>(QStringLiteral("saleItemRow")).isEmpty());
        }
    }

    // The counter goes with its route; the table may still be waiting to catch up or be clicked.
    void counterGoneFirst() {
        TableFixture t;
        t.add(1);
        QPointer<QWidget> row = t.row(0);
        t.f.home->addItem(t.f.product(2), std::nullopt); // the table's pass is still to come
        t.f.home.reset();
        TableFixture::settle();
        QVERIFY(row);
        QTest::mouseClick(row->findChild<QAbstractButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        QTest::keyClicks(row->findChild<QLineEdit*>(QStringLiteral("priceField")), QStringLiteral("5"));
    }

    void controlsHaveNames() {
        TableFixture t(true, 1600, true, {"Batch"});
        t.add(6);
        QStringList names;
        for (QWidget* w : t.row(0)->findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w)) {
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
                names << w->accessibleName();
            }
        }
        for (const char* name :
             {"BATCH", "QUANTITY", "UNIT", "PRICE", "PRICE (INC GST)", "DISC %", "DISC AMT", "Delete"}) {
            QVERIFY2(names.contains(QLatin1String(name)), name);
        }
        // A read-only amount is named by what it shows and described by its column.
        auto* gross = t.row(0)->findChild<QLabel*>(QStringLiteral("grossValue"));
        QCOMPARE(gross->accessibleName(), QString());
        QCOMPARE(gross->text(), QStringLiteral("100.00"));
        QCOMPARE(gross->accessibleDescription(), QStringLiteral("GROSS VALUE"));
    }

    // With KALVORY_SCREENSHOTS naming a folder: the table with five lines, 1920 wide.
    void screenshots_data() {
        QTest::addColumn<bool>("batchColumn");
        QTest::newRow("without batch column") << false;
        QTest::newRow("with batch column") << true;
    }
    void screenshots() {
        QFETCH(bool, batchColumn);
        const QString folder = qEnvironmentVariable("KALVORY_SCREENSHOTS");
        if (folder.isEmpty()) {
            QSKIP("KALVORY_SCREENSHOTS not set");
        }
        QDir().mkpath(folder);
        {
            TableFixture empty(batchColumn, 1280, !batchColumn);
            empty.table->resize(1280, 420);
            TableFixture::settle();
            QVERIFY(empty.table->grab().save(
                QDir(folder).filePath(batchColumn ? u"items_table_not_synced.png"_s : u"items_table_empty.png"_s)));
        }
        TableFixture t(batchColumn, 1920, true, {"Batch", "Use New Batch", "Use Margin From MRP"});
        const auto syrup = t.f.product(3);
        t.add(1);
        t.f.home->addItem(syrup, syrup->batches->at(1));
        t.add(6);
        t.add(4);
        t.add(5);
        typeInto(t.edit(0, "quantityField"), QStringLiteral("3"));
        typeInto(t.edit(4, "discountPercentField"), QStringLiteral("150"));
        TableFixture::settle();
        t.table->resize(1920, 520);
        TableFixture::settle();
        const QString file = QDir(folder).filePath(batchColumn ? QStringLiteral("items_table_batch.png")
                                                               : QStringLiteral("items_table.png"));
        QVERIFY(t.table->grab().save(file));
    }
};

QTEST_MAIN(TestSaleItemsTable)
#include "tst_sale_items_table.moc"
