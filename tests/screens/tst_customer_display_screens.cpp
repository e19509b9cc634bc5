// The customer display on a real X display with two screens (Xvfb split by xrandr, reported by
// Qt's xcb platform): the window lands on the chosen screen, shows the bill there (read back from
// the screen itself), hides when that screen is unplugged and comes back when it returns. Without
// Xvfb or xrandr the test skips.

#include "HomeFixture.h"

#include "framework/Spawn.h"
#include "printing/ReceiptSettings.h"
#include "screens/common/CustomerDisplaySettings.h"
#include "screens/home/counter/HomeView.h"
#include "screens/home/display/CustomerDisplay.h"
#include "screens/home/display/CustomerDisplayController.h"
#include "screens/home/display/CustomerDisplayWindow.h"
#include "support/QrDecode.h"
#include "support/VirtualScreens.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using namespace Qt::StringLiterals;

namespace {

const QString kPayload = u"upi://pay?pa=kalvorystores@okaxis&pn=KALVORY%20STORES&am=150.00&cu=INR&tn=1042"_s;

QScreen* screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name) {
            return screen;
        }
    }
    return nullptr;
}

// What the screen itself shows now: the X server's pixels, not the widget's own drawing.
QImage onScreen(const QString& name) {
    QScreen* screen = screenNamed(name);
    if (!screen) {
        return {};
    }
    const QRect area = screen->geometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

void saveShot(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("KALVORY_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + u".png"_s));
    }
}

} // namespace

class TestCustomerDisplayScreens : public QObject {
    Q_OBJECT
public:
    explicit TestCustomerDisplayScreens(VirtualScreens& screens) : m_screens(screens) {}

private slots:
    void initTestCase() {
        if (!m_screens.ok()) {
            QSKIP(qPrintable(u"no two-screen display: "_s + m_screens.error()));
        }
        QStandardPaths::setTestModeEnabled(true);
        QTRY_COMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(screenNamed(VirtualScreens::kCustomer));
        QCOMPARE(screenNamed(VirtualScreens::kCustomer)->geometry(), VirtualScreens::kCustomerArea);
    }

    void landsOnTheChosenScreenAndFollowsIt();

private:
    VirtualScreens& m_screens;
};

void TestCustomerDisplayScreens::landsOnTheChosenScreenAndFollowsIt() {
    HomeFixture f;
    Company shop;
    shop.name = "KALVORY STORES";
    f.storage->setOfflineCompanyDetails(shop);
    ReceiptSettings(*f.storage).setUpi({"kalvorystores@okaxis", "", 5, false});
    f.db->setInvoiceSequence(1042);
    CustomerDisplaySettings(*f.storage).setChoice({true, VirtualScreens::kCustomer});

    // The counter's window on the counter's screen, the sale screen in it.
    QWidget main;
    main.setWindowTitle(u"KALVORY"_s);
    auto* layout = new QVBoxLayout(&main);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new HomeView(HomeView::Parts{*f.home, *f.router, f.dialogs, *f.storage}, &main);
    layout->addWidget(view);
    main.setScreen(screenNamed(VirtualScreens::kCounter));
    main.setGeometry(VirtualScreens::kCounterArea);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    QTRY_VERIFY(main.isActiveWindow());

    auto* display = view->findChild<CustomerDisplay*>();
    QVERIFY(display);
    CustomerDisplayWindow* window = display->window();
    QTRY_VERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->screen()->name(), VirtualScreens::kCustomer);
    QCOMPARE(window->windowHandle()->screen()->name(), VirtualScreens::kCustomer);
    QTRY_COMPARE(window->geometry(), VirtualScreens::kCustomerArea);
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->accessibleName(), u"Customer display"_s);
    // The cashier keeps the keyboard.
    QVERIFY(main.isActiveWindow());
    QVERIFY(!window->isActiveWindow());

    // The bill as it is built, on the customer's screen itself.
    f.home->addItem(f.product(2), std::nullopt);
    f.home->addItem(f.product(5), std::nullopt);
    auto* total = window->findChild<QLabel*>(u"customerDisplayTotal"_s);
    QVERIFY(total);
    QTRY_COMPARE(total->text(), u"\u20B9300.00"_s);
    f.home->payment()->setPaymentAmount(5, 150);
    f.home->payment()->collectedAmountController->userEdited(u"200"_s);
    auto* change = window->findChild<QLabel*>(u"customerDisplayChange"_s);
    QTRY_COMPARE(change->text(), u"To pay \u20B9100.00"_s);
    f.home->payment()->collectedAmountController->userEdited(u"500"_s);
    QTRY_COMPARE(change->text(), u"Change \u20B9200.00"_s);
    QTRY_COMPARE(testing::decodeQr(onScreen(VirtualScreens::kCustomer)), kPayload);
    saveShot(onScreen(VirtualScreens::kCustomer), u"customer-display"_s);
    // Nothing of it on the counter's screen.
    QVERIFY(testing::decodeQr(onScreen(VirtualScreens::kCounter)).isEmpty());

    // The payment dialog on the counter shows the same code, while the customer's stays.
    spawn(f.home->openPaymentDialog());
    QTRY_VERIFY(view->paymentDialog() && view->paymentDialog()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(view->paymentDialog()));
    QTRY_COMPARE(testing::decodeQr(onScreen(VirtualScreens::kCounter)), kPayload);
    saveShot(onScreen(VirtualScreens::kCounter), u"payment-dialog"_s);
    QCOMPARE(window->screen()->name(), VirtualScreens::kCustomer);
    view->paymentDialog()->reject();
    QTRY_VERIFY(!view->paymentDialog());

    // Unplugged: the window goes (not onto the counter's screen); plugged back, it returns.
    QVERIFY(m_screens.unplug(VirtualScreens::kCustomer));
    QTRY_COMPARE(QGuiApplication::screens().size(), 1);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(testing::decodeQr(onScreen(VirtualScreens::kCounter)).isEmpty());
    f.home->addItem(f.product(1), std::nullopt); // the counter goes on meanwhile
    QVERIFY(m_screens.plugCustomer());
    QTRY_COMPARE(QGuiApplication::screens().size(), 2);
    QTRY_VERIFY(window->isVisible());
    QTRY_COMPARE(window->screen()->name(), VirtualScreens::kCustomer);
    QTRY_COMPARE(window->geometry(), VirtualScreens::kCustomerArea);
    // What changed while it was away is there when it returns.
    QCOMPARE(window->findChild<QTableWidget*>(u"customerDisplayLines"_s)->rowCount(), 3);
    QCOMPARE(window->findChild<QTableWidget*>(u"customerDisplayLines"_s)->item(2, 0)->text(), u"Soap"_s);
    QTRY_COMPARE(testing::decodeQr(onScreen(VirtualScreens::kCustomer)), kPayload);

    // The counter covered by another screen: the customer's window goes with it.
    view->hide();
    QTRY_VERIFY(!window->isVisible());
    view->show();
    QTRY_VERIFY(window->isVisible());
}

int main(int argc, char** argv) {
    // The display exists before the application connects to it.
    VirtualScreens screens;
    if (screens.ok()) {
        screens.useForThisProcess();
    }
    QApplication app(argc, argv);
    TestCustomerDisplayScreens test(screens);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_customer_display_screens.moc"
