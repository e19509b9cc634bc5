// What the customer display shows as the counter changes (its controller over a real counter,
// settings store and database), where it goes for the screens there are, and its settings.

#include "HomeFixture.h"

#include "printing/ReceiptSettings.h"
#include "screens/common/CustomerDisplaySettings.h"
#include "screens/home/display/CustomerDisplayController.h"
#include "storage/KeyValueStore.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using namespace Qt::StringLiterals;
using Line = CustomerDisplayController::Line;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace kalvory {
// Lines in a failure message: name, quantity, amount.
char* toString(const Line& line) {
    return QTest::toString(line.name + u" | "_s + line.quantity + u" | "_s + line.amount);
}
} // namespace kalvory

class TestCustomerDisplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void placement_data();
    void placement();
    void hiddenWhileTheCounterIsNot();
    void followsTheCart();
    void tenderAndUpi();
    void upiNoteIsTheBillsNumber_data();
    void upiNoteIsTheBillsNumber();
    void settingsRoundTrip();
};

void TestCustomerDisplay::placement_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("screens");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<std::optional<QString>>("expected");
    const QStringList two{u"COUNTER"_s, u"CUSTOMER"_s};
    const auto none = std::optional<QString>();
    QTest::newRow("off") << false << u"CUSTOMER"_s << two << u"COUNTER"_s << none;
    QTest::newRow("chosen screen") << true << u"CUSTOMER"_s << two << u"COUNTER"_s
                                   << std::optional<QString>(u"CUSTOMER"_s);
    QTest::newRow("one screen only") << true << u"COUNTER"_s << QStringList{u"COUNTER"_s} << u"COUNTER"_s << none;
    QTest::newRow("chosen screen unplugged")
        << true << u"CUSTOMER"_s << QStringList{u"COUNTER"_s, u"HDMI-2"_s} << u"COUNTER"_s << none;
    QTest::newRow("the counter's own screen") << true << u"COUNTER"_s << two << u"COUNTER"_s << none;
    QTest::newRow("none chosen: the first that is not the counter's")
        << true << QString() << QStringList{u"HDMI-1"_s, u"eDP-1"_s, u"DP-3"_s} << u"HDMI-1"_s
        << std::optional<QString>(u"eDP-1"_s);
    QTest::newRow("none chosen, no screens") << true << QString() << QStringList() << QString() << none;
}

void TestCustomerDisplay::placement() {
    QFETCH(bool, on);
    QFETCH(QString, chosen);
    QFETCH(QStringList, screens);
    QFETCH(QString, counter);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(CustomerDisplayController::placement({on, chosen}, screens, counter), expected);
}

// The window goes only while the counter is on view, and says so each time that changes: off the
// screen when the counter is covered, back on the chosen screen when it is shown again; a screen
// that goes away takes the window with it.
void TestCustomerDisplay::hiddenWhileTheCounterIsNot() {
    HomeFixture f;
    CustomerDisplaySettings(*f.storage).setChoice({true, u"CUSTOMER"_s});
    CustomerDisplayController display(*f.home, *f.storage);
    QSignalSpy moved(&display, &CustomerDisplayController::screenChanged);
    display.setScreens({u"COUNTER"_s, u"CUSTOMER"_s}, u"COUNTER"_s);
    QVERIFY(!display.screen());
    QCOMPARE(moved.count(), 0);
    display.setCounterShown(true);
    QCOMPARE(display.screen(), std::optional<QString>(u"CUSTOMER"_s));
    QCOMPARE(moved.count(), 1);
    display.setScreens({u"COUNTER"_s}, u"COUNTER"_s); // unplugged
    QVERIFY(!display.screen());
    display.setScreens({u"COUNTER"_s, u"CUSTOMER"_s}, u"COUNTER"_s); // back
    QCOMPARE(display.screen(), std::optional<QString>(u"CUSTOMER"_s));
    display.setCounterShown(false);
    QVERIFY(!display.screen());
    QCOMPARE(moved.count(), 4);
    // Switched off on the settings screen: read when the counter is shown again.
    CustomerDisplaySettings(*f.storage).setChoice({false, u"CUSTOMER"_s});
    display.reloadSettings();
    display.setCounterShown(true);
    QVERIFY(!display.screen());
    QCOMPARE(moved.count(), 4);
}

void TestCustomerDisplay::followsTheCart() {
    HomeFixture f;
    CustomerDisplayController display(*f.home, *f.storage);
    QSignalSpy changed(&display, &CustomerDisplayController::contentChanged);
    QVERIFY(display.lines().isEmpty());
    QCOMPARE(display.total(), u"\u20B90.00"_s);

    f.home->addItem(f.product(2), std::nullopt);
    QVERIFY(changed.count() > 0);
    QCOMPARE(display.lines(), (QList<Line>{{u"Rice Bag"_s, u"1"_s, u"200.00"_s}}));
    QCOMPARE(display.total(), u"\u20B9200.00"_s);

    f.home->addItem(f.product(5), std::nullopt); // Pen, 84.75 + 18 %
    f.home->updateQuantity(f.lineId(0), u"2.5"_s);
    QCOMPARE(display.lines(), (QList<Line>{{u"Rice Bag"_s, u"2.5"_s, u"500.00"_s}, {u"Pen"_s, u"1"_s, u"100.00"_s}}));
    QCOMPARE(display.total(), u"\u20B9600.00"_s); // rounded off, as the bill is

    // The bill discount moves the total, not the lines.
    changed.clear();
    f.home->updateDiscountFromAmount(u"100"_s);
    QVERIFY(changed.count() > 0);
    QCOMPARE(display.total(), u"\u20B9500.00"_s);
    QCOMPARE(display.lines().size(), 2);

    f.home->removeLine(f.lineId(0));
    QCOMPARE(display.lines(), (QList<Line>{{u"Pen"_s, u"1"_s, u"100.00"_s}}));
    f.home->clearSaleWithoutConfirmation();
    QVERIFY(display.lines().isEmpty());
    QCOMPARE(display.total(), u"\u20B90.00"_s);
}

// The change appears once the tendered amount is typed, and the UPI code while the UPI mode
// holds an amount; both go with the sale.
void TestCustomerDisplay::tenderAndUpi() {
    HomeFixture f;
    Company shop;
    shop.name = "KALVORY STORES";
    f.storage->setOfflineCompanyDetails(shop);
    ReceiptSettings(*f.storage).setUpi({"kalvorystores@okaxis", "", 5, false});
    f.db->setInvoiceSequence(77);
    CustomerDisplayController display(*f.home, *f.storage);
    display.reloadSettings();
    QCOMPARE(display.shopName(), u"KALVORY STORES"_s);
    f.home->addItem(f.product(2), std::nullopt);
    SalePayment* payment = f.home->payment();
    QVERIFY(!display.tender());
    QVERIFY(!display.upi());

    payment->collectedAmountController->userEdited(u"500"_s);
    QVERIFY(display.tender());
    QCOMPARE(display.tender()->paid, u"\u20B9500.00"_s);
    QCOMPARE(display.tender()->change, 300.0);
    payment->collectedAmountController->userEdited(u"150"_s);
    QCOMPARE(display.tender()->change, -50.0);

    QSignalSpy changed(&display, &CustomerDisplayController::contentChanged);
    payment->setPaymentAmount(5, 150);
    QVERIFY(changed.count() > 0);
    QVERIFY(display.upi());
    QCOMPARE(display.upi()->payload, std::string("upi://pay?pa=kalvorystores@okaxis&pn=KALVORY%20STORES&am=150.00"
                                                 "&cu=INR&tn=77"));
    QCOMPARE(display.upi()->amount, 150.0);
    payment->setPaymentAmount(1, 50); // cash beside it leaves the UPI amount as it is
    QCOMPARE(display.upi()->amount, 150.0);
    payment->setPaymentAmount(5, 0);
    QVERIFY(!display.upi());
    payment->setPaymentAmount(5, 150);
    // A new UPI ID saved on the settings screen reaches the display when the counter is back.
    ReceiptSettings(*f.storage).setUpi({"kalvory.counter@ybl", "", 5, false});
    display.reloadSettings();
    QCOMPARE(display.upi()->payload, std::string("upi://pay?pa=kalvory.counter@ybl&pn=KALVORY%20STORES&am=150.00"
                                                 "&cu=INR&tn=77"));

    f.home->clearSaleWithoutConfirmation();
    QVERIFY(!display.tender());
    QVERIFY(!display.upi());
}

// The note of the UPI request is the number the receipt will carry: a new invoice's the sequence
// offers, an edited invoice its own, a converted order the sequence's; an order that stays an
// order carries no payments and so no request.
void TestCustomerDisplay::upiNoteIsTheBillsNumber_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("note");
    QTest::newRow("new invoice") << u"new"_s << u"90"_s;
    QTest::newRow("edited invoice") << u"edit"_s << u"90"_s;
    QTest::newRow("converted order") << u"convert"_s << u"300"_s;
    QTest::newRow("edited order") << u"order"_s << QString();
}

void TestCustomerDisplay::upiNoteIsTheBillsNumber() {
    QFETCH(QString, kind);
    QFETCH(QString, note);
    const bool orders = kind == u"convert" || kind == u"order";
    HomeFixture f(orders ? std::vector<std::string>{"Offline Order"} : std::vector<std::string>{});
    ReceiptSettings(*f.storage).setUpi({"shop@okaxis", "Shop", 5, false});
    f.db->setInvoiceSequence(90);
    f.home->addItem(f.product(2), std::nullopt);
    if (kind != u"new") {
        QVERIFY(testing::runTask(f.home->saveOfflineSale()));
        f.db->setInvoiceSequence(300);
        testing::runTask(f.home->startEditingOfflineSale(f.db->getOfflineSaleById(1).value()));
        if (kind == u"convert") {
            f.home->convertEditingOrderToInvoice();
        }
    }
    f.home->payment()->setPaymentAmount(5, 120);
    const auto& request = f.home->upi()->request();
    if (note.isEmpty()) {
        QVERIFY(!request);
    } else {
        QVERIFY(request);
        QCOMPARE(QString::fromStdString(request->payload),
                 u"upi://pay?pa=shop@okaxis&pn=Shop&am=120.00&cu=INR&tn="_s + note);
    }
}

void TestCustomerDisplay::settingsRoundTrip() {
    HomeFixture f;
    CustomerDisplaySettings settings(*f.storage);
    QCOMPARE(settings.choice(), CustomerDisplayChoice{});
    settings.setChoice({true, u"  HDMI-1 "_s});
    QCOMPARE(settings.choice(), (CustomerDisplayChoice{true, u"HDMI-1"_s}));
    // A value of another shape (an older or hand-edited file) reads as off, never as an error.
    f.storage->store().write(CustomerDisplaySettings::kKey, boost::json::value("on"));
    QCOMPARE(settings.choice(), CustomerDisplayChoice{});
    f.storage->store().write(CustomerDisplaySettings::kKey, boost::json::object{{"on", 1}, {"screen", 7}});
    QCOMPARE(settings.choice(), CustomerDisplayChoice{});
}

QTEST_MAIN(TestCustomerDisplay)
#include "tst_customer_display.moc"
