// The payment dialog over a real sale counter: its size and columns, the footer by situation, the
// amount rows and their keys, the credit party and the cheque, and the counter's shortcuts while
// the modal dialog is open; the UPI code it shows, read back as the receipt's is.

#include "HomeFixture.h"

#include "domain/escpos/EscPosReader.h"
#include "printing/ReceiptSettings.h"
#include "screens/home/payment/CounterUpi.h"
#include "screens/home/payment/PayemntDialog.h"
#include "screens/home/payment/UpiPaymentCard.h"
#include "support/FakePrinterDialogs.h"
#include "support/QrDecode.h"
#include "support/Screenshots.h"
#include "widgets/DropdownPopup.h"
#include "widgets/UpiQrCode.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;
using namespace Qt::StringLiterals;

namespace {

// A party or mode with an id but no name. The search test uses it to show that such an entry keeps
// its row, with empty text.
Ledger nameless(std::int64_t id) { return Ledger::withIdAndName(id, std::nullopt); }

// The counter and a main window of the given size, with the dialog presented the way the sale
// screen presents it: opened window-modal on the counter's request, closed on its request, and the
// counter told when it is gone.
struct DialogHarness {
    // Members go in reverse order of declaration, so the window and the connections made with it
    // as context are gone before the fixture's controller.
    HomeFixture f;
    QWidget window;
    // The pointer turns null when the closed dialog deletes itself. The tests wait on `!h.dialog`
    // to know that closing has run its full course.
    QPointer<PayemntDialog> dialog;

    // Passing "Offline Order" as a user type puts the counter into order mode. An empty list is
    // the ordinary invoice counter. Tests change storage through `f` after this and before open(),
    // since the dialog is built only when requested.
    explicit DialogHarness(QSize windowSize = {1366, 768}, const std::vector<std::string>& userTypes = {},
                           bool withPrinter = false)
        : f(userTypes, sampleProducts(), withPrinter) {
        window.resize(windowSize);
        window.show();
        // The window is the context object, so this handler can't run once the window is gone. It
        // builds a fresh dialog for each request, which means that anything kept between two
        // openings must live in the controller.
        QObject::connect(
            f.home.get(), &HomeController::paymentDialogRequested, &window, [this](const std::vector<Ledger>& modes) {
                dialog = new PayemntDialog(*f.home, modes, &window);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                // The controller is also the context of the connection below, so the captured raw
                // pointer is not used after the controller has been destroyed.
                HomeController* home = f.home.get();
                QObject::connect(dialog, &QDialog::finished, home, [home] { home->onPaymentDialogClosed(); });
                dialog->open();
            });
        QObject::connect(f.home.get(), &HomeController::paymentDialogCloseRequested, &window, [this] {
            // The request may come when the dialog has already gone, for instance after the
            // cashier closed it. The guarded pointer makes that case do nothing.
            if (dialog) {
                dialog->close();
            }
        });
    }
    // Many tests end with the dialog still open. It is deleted here, before the members go,
    // because it works on the fixture's controller. When it has already closed the pointer is null
    // and the delete does nothing.
    ~DialogHarness() { delete dialog; }

    // The dialog is created by the signal handler while the task runs, so a null pointer
    // afterwards means the counter made no request. Waiting for exposure matters because later
    // checks of visibility, focus and clicks need a window that is really on screen.
    bool open() {
        runTask(f.home->openPaymentDialog());
        return dialog && QTest::qWaitForWindowExposed(dialog);
    }
    // Looks a widget up by object name and type. It needs an open dialog, and gives null when
    // nothing matches, which some tests use to tell a widget that was never built from one that is
    // only hidden.
    template <class T = QWidget>
    T* find(const QString& name) const {
        return dialog->findChild<T*>(name);
    }
    // One field for each payment mode. The tests index this list by the order of the modes in
    // storage, so the rows must be created in that order.
    QList<QLineEdit*> amountFields() const { return dialog->findChildren<QLineEdit*>(QStringLiteral("paymentAmount")); }
    QStringList footerLabels() const {
        QStringList labels;
        // Print comes first and a missing button is skipped, so a list with one entry means the
        // footer has no save button.
        for (const char* name : {"printButton", "saveButton"}) {
            if (auto* button = find<QPushButton>(QLatin1String(name))) {
                // A button shows a single ampersand for a doubled one, since a lone one marks a
                // mnemonic. Undoing the doubling lets the tests compare with the words the cashier
                // reads.
                labels << button->text().replace(u"&&"_s, u"&"_s);
            }
        }
        return labels;
    }
    DropdownPopup* partyPopup() const { return dialog->findChild<DropdownPopup*>(); }
    // Reads the rows the list holds at this moment, after any filtering. A party without a name
    // comes out as an empty string and still counts as a row.
    QStringList partyRows() const {
        QStringList names;
        const QAbstractItemModel* model = partyPopup()->listView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names << model->index(row, 0).data().toString();
        }
        return names;
    }
    // Chooses the party with this name through the dropdown, as a cashier would: opens it and
    // clicks its row.
    void chooseParty(const QString& name) {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("creditPartyField")), Qt::LeftButton);
        QListView* list = partyPopup()->listView();
        QVERIFY(list->isVisible());
        // The name has to match the whole row text. A missing party gives -1, which the next check
        // catches before it could be used as a row.
        const int row = partyRows().indexOf(name);
        QVERIFY(row >= 0);
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates, so the click must go there and not to the list widget itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        QVERIFY(!partyPopup()->isVisible());
    }
    // Saves what the dialog (or one of its popups) shows when KALVORY_SCREENSHOTS names a folder.
    void screenshot(const QString& name, QWidget* widget = nullptr) {
        if (!widget) {
            // Without a widget the whole dialog is taken. If that has closed, the pointer is null
            // and nothing is saved.
            widget = dialog;
        }
        if (widget) {
            testing::saveScreenshot(*widget, name);
        }
    }
};

} // namespace

// Each private slot is a test that builds its own harness, so no sale, payment or setting passes
// from one test to the next. A slot ending in `_data` supplies the rows for the slot of the same
// name without that ending.
class TestPaymentDialog : public QObject {
    Q_OBJECT

private slots:
    // Test mode sends the standard paths to separate locations, so a run does not touch the
    // settings and data of the user who starts it.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void sizeAndColumns_data();
    void sizeAndColumns();
    void footerBySituation_data();
    void footerBySituation();
    void printButtonStoresAnOrderInOrderMode();
    void buttonsAreBusyWhileSaving();
    void buttonsAreBusyWhilePrinting();
    void firstAmountFieldTakesTheFocus();
    void withoutPaymentModes();
    void amountRowsAndTheirKeys();
    void modeWithoutIdIsNotRecorded();
    void creditPartyGreysTheCustomer();
    void creditPartySearch();
    void chequeFormAndDatePicker();
    void shortcutsReachTheCounter_data();
    void shortcutsReachTheCounter();
    void closingKeepsThePayment();
    void upiCodeIsTheReceipts();
    void noUpiCode_data();
    void noUpiCode();
};

// The expected sizes follow one rule: the window less 40 in width and 50 in height, kept between
// 400 x 500 and 1140 x 820. For 900 x 700 that gives 860 x 650. For 1199 x 899 it would give 1159
// x 849, which is cut to 1140 x 820.
void TestPaymentDialog::sizeAndColumns_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<int>("columns");
    QTest::newRow("900 x 700") << QSize(900, 700) << QSize(860, 650) << 1;
    QTest::newRow("1000 x 800") << QSize(1000, 800) << QSize(960, 750) << 2;
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QSize(1140, 820) << 2;
    QTest::newRow("just below the large size") << QSize(1199, 899) << QSize(1140, 820) << 2;
    // This row and the next pin the column limit from both sides: a dialog 889 wide has one column
    // and one 890 wide has two.
    QTest::newRow("body just under two columns") << QSize(929, 700) << QSize(889, 650) << 1;
    QTest::newRow("body just two columns") << QSize(930, 700) << QSize(890, 650) << 2;
    // Here the lower limit wins: 300 less 40 and 400 less 50 would be 260 x 350, so the dialog
    // comes out larger than its window.
    QTest::newRow("tiny window") << QSize(300, 400) << QSize(400, 500) << 1;
}

void TestPaymentDialog::sizeAndColumns() {
    QFETCH(QSize, window);
    QFETCH(QSize, expected);
    QFETCH(int, columns);
    // The size rule is checked by itself first, then again on the real dialog below, so a failure
    // tells whether the rule or its use is at fault.
    QCOMPARE(PayemntDialog::dialogSize(window), expected);
    DialogHarness h(window);
    // One picture for each layout: the larger window has two columns, the smaller one.
    const bool pictured = window == QSize(1920, 1080) || window == QSize(900, 700);
    if (pictured) { // a long name and a mode without id, to see how rows cope
        h.f.storage->setOfflinePaymentMethods({makeLedger(1, "Cash"), makeLedger(5, "UPI"),
                                               makeLedger(8, "HDFC Bank Credit Card Settlement Account (Counter 2)"),
                                               Ledger::withIdAndName(std::nullopt, "Voucher")});
    }
    h.f.home->addItem(h.f.product(1), std::nullopt);
    h.f.home->addItem(h.f.product(5), std::nullopt);
    QVERIFY(h.open());
    QCOMPARE(h.dialog->size(), expected);
    QCOMPARE(h.find(QStringLiteral("paymentDialogContent"))->property("columns").toInt(), columns);
    auto* customer = h.find(QStringLiteral("customerColumn"));
    auto* collection = h.find(QStringLiteral("collectionColumn"));
    if (columns == 2) {
        QCOMPARE(customer->y(), collection->y()); // side by side, tops aligned
        QVERIFY(customer->x() < collection->x());
    } else {
        QCOMPARE(customer->x(), collection->x());
        QVERIFY(customer->y() < collection->y());
    }
    // 100 + 18 % and 84.75 + 18 %, rounded off to the rupee.
    QCOMPARE(h.find<QLabel>(QStringLiteral("billAmount"))->text(), QStringLiteral("Bill Amount: 218.000"));
    if (pictured) {
        // The party has to be chosen before the cheque button is clicked, because that button is
        // hidden until there is a credit party.
        h.chooseParty(QStringLiteral("Sharma Stores"));
        QTest::mouseClick(h.find<QPushButton>(QStringLiteral("chequeToggle")), Qt::LeftButton);
        QTest::keyClicks(h.amountFields().first(), QStringLiteral("100"));
        const QString name = QStringLiteral("payment_dialog_%1x%2").arg(window.width()).arg(window.height());
        h.screenshot(name);
        h.screenshot(name + QStringLiteral("_body"), h.find(QStringLiteral("paymentDialogContent")));
    }
}

// Order mode leaves only the printing button. Editing turns "Save" into "Update", and converting
// changes the printing button to "Invoice & Print" even though the sale is also being edited, so
// converting is the stronger of the two.
void TestPaymentDialog::footerBySituation_data() {
    QTest::addColumn<bool>("orderMode");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("converting");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("new sale") << false << false << false << QStringList{u"Save & Print"_s, u"Save"_s};
    QTest::newRow("editing") << false << true << false << QStringList{u"Update & Print"_s, u"Update"_s};
    QTest::newRow("converting, order mode") << true << true << true << QStringList{u"Invoice & Print"_s};
    QTest::newRow("converting") << false << true << true << QStringList{u"Invoice & Print"_s, u"Update"_s};
    QTest::newRow("new order") << true << false << false << QStringList{u"Save & Print"_s};
    QTest::newRow("editing, order mode") << true << true << false << QStringList{u"Update & Print"_s};
}

void TestPaymentDialog::footerBySituation() {
    QFETCH(bool, orderMode);
    QFETCH(bool, editing);
    QFETCH(bool, converting);
    QFETCH(QStringList, buttons);
    DialogHarness h({1366, 768}, orderMode ? std::vector<std::string>{"Offline Order"} : std::vector<std::string>{});
    // A conversion starts from a stored order that is open for editing. That is why the document
    // type is "order" in those rows, why they all have editing set too, and why this step comes
    // before the conversion.
    if (editing) {
        OfflineSaleRecord sale;
        sale.id = 12;
        sale.document_type = converting ? "order" : "invoice";
        runTask(h.f.home->startEditingOfflineSale(sale));
    }
    if (converting) {
        h.f.home->convertEditingOrderToInvoice();
    }
    QVERIFY(h.open());
    QCOMPARE(h.footerLabels(), buttons);
    // The accessible name must carry the plain label, with a single ampersand, so that a screen
    // reader says the same words as the button shows.
    for (const QString& label : buttons) {
        const QList<QPushButton*> named = h.dialog->findChildren<QPushButton*>();
        QVERIFY(std::any_of(named.begin(), named.end(), [&](QPushButton* b) { return b->accessibleName() == label; }));
    }
    // The footer follows the counter: a finished edit turns it back into a new sale's.
    if (editing && !converting && !orderMode) {
        // The dialog is still open here and is not opened again, so the labels have to change in
        // place when the edit ends.
        h.f.home->clearSaleWithoutConfirmation();
        QCOMPARE(h.footerLabels(), (QStringList{u"Save & Print"_s, u"Save"_s}));
    }
}

// In order mode the printing button is the only way to store. The sale must then be found under
// order number 1, the first one given out, and be printed exactly once.
void TestPaymentDialog::printButtonStoresAnOrderInOrderMode() {
    DialogHarness h({1366, 768}, {"Offline Order"});
    h.f.home->addItem(h.f.product(2), std::nullopt);
    QVERIFY(h.open());
    QTest::mouseClick(h.find<QPushButton>(QStringLiteral("printButton")), Qt::LeftButton);
    // The store runs as a task and a closed dialog is deleted later from the event loop, so the
    // test has to keep processing events until the pointer is null.
    QTRY_VERIFY(!h.dialog);
    QCOMPARE(h.f.salesStored(), 1LL);
    QVERIFY(h.f.db->getSaleByOrderNumber(1));
    QCOMPARE(h.f.printed.size(), std::size_t{1});
    QVERIFY(!h.f.home->isPaymentDialogOpen());
}

void TestPaymentDialog::buttonsAreBusyWhileSaving() {
    DialogHarness h;
    h.f.db->setInvoiceSequence(5);
    h.f.home->addItem(h.f.product(2), std::nullopt);
    QVERIFY(h.open());
    // The buttons belong to the dialog and go with it. Guarded pointers let the handler below skip
    // a button that no longer exists when a signal arrives.
    QPointer<QPushButton> print = h.find<QPushButton>(QStringLiteral("printButton"));
    QPointer<QPushButton> save = h.find<QPushButton>(QStringLiteral("saveButton"));
    // What the buttons show at the moment the store starts and ends.
    QStringList seen;
    // Recording inside the signal catches a state that is over by the time the test could look
    // after the click. Each signal adds one entry for the print button and then one for the save
    // button.
    QObject::connect(h.f.home.get(), &HomeController::isSavingChanged, &h.window, [&](bool saving) {
        for (QPushButton* button : {print.data(), save.data()}) {
            if (!button) {
                continue;
            }
            const auto* busy = button->findChild<QWidget*>(QStringLiteral("busyIndicator"));
            seen << u"%1 %2 %3 %4"_s.arg(saving)
                        .arg(button->isEnabled() ? u"enabled"_s : u"disabled"_s)
                        .arg(busy->isVisible() ? u"busy"_s : u"idle"_s)
                        .arg(button->text().replace(u"&&"_s, u"&"_s));
        }
    });
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_VERIFY(!h.dialog);
    // Two signals with two buttons each make four entries. While saving the label is blank, which
    // leaves the space at the end of "1 disabled busy ". Afterwards both buttons are enabled and
    // have their labels back. A further signal would lengthen the list and fail the comparison.
    QCOMPARE(seen, (QStringList{u"1 disabled busy "_s, u"1 disabled busy "_s, u"0 enabled idle Save & Print"_s,
                                u"0 enabled idle Save"_s}));
    QCOMPARE(h.f.salesStored(), 1LL);
}

// Save & Print on a slow remembered printer: the dialog stays until the receipt is out, and until
// then it shows the print under way and takes no second press.
void TestPaymentDialog::buttonsAreBusyWhilePrinting() {
    DialogHarness h({1366, 768}, {}, true);
    QVERIFY(h.f.connectRememberedPrinter({u"TM-T82"_s, u"TM-T82"_s, PrinterConnection::Usb}));
    h.f.db->setInvoiceSequence(5);
    h.f.home->addItem(h.f.product(2), std::nullopt);
    QVERIFY(h.open());
    QPointer<QPushButton> print = h.find<QPushButton>(u"printButton"_s);
    QPointer<QPushButton> save = h.find<QPushButton>(u"saveButton"_s);
    // The printer has to be held before the click. Otherwise the job could finish and the dialog
    // close before the busy state was looked at.
    h.f.facility.hold();
    QTest::mouseClick(print, Qt::LeftButton);
    QTRY_VERIFY(h.f.home->salePrinter()->isPrinting());
    // The sale is already stored while the receipt is still printing. The same count after the
    // release shows that waiting for the printer did not store it a second time.
    QCOMPARE(h.f.salesStored(), 1LL);
    QVERIFY(!print->isEnabled() && !save->isEnabled());
    QVERIFY(print->findChild<QWidget*>(u"busyIndicator"_s)->isVisible());
    // The name stays that of the action while the description tells what is going on, so assistive
    // tools can still tell which button it is.
    QCOMPARE(print->accessibleName(), u"Save & Print"_s);
    QCOMPARE(print->accessibleDescription(), u"Printing…"_s);
    h.f.facility.release();
    QTRY_VERIFY(!h.dialog);
    QCOMPARE(h.f.facility.jobs().size(), 1);
    QCOMPARE(h.f.salesStored(), 1LL);
}

void TestPaymentDialog::firstAmountFieldTakesTheFocus() {
    DialogHarness h;
    QVERIFY(h.open());
    const QList<QLineEdit*> fields = h.amountFields();
    QCOMPARE(fields.size(), 2);
    // Focus arrives through the event loop after the window is shown, so this waits for it. The
    // next check asks the controller's own focus object for the same row, which must agree with
    // the widget.
    QTRY_COMPARE(h.dialog->focusWidget(), fields.first());
    QVERIFY(h.f.home->payment()->paymentAmountFocuses().first()->hasFocus());
    // With modes present the notice is not built at all, so the lookup gives null.
    QVERIFY(!h.find(QStringLiteral("noPaymentModes")));
}

void TestPaymentDialog::withoutPaymentModes() {
    DialogHarness h;
    // The modes are handed to the dialog when it is requested, so they must be removed before it
    // is opened.
    h.f.storage->setOfflinePaymentMethods({});
    QVERIFY(h.open());
    auto* none = h.find<QLabel>(QStringLiteral("noPaymentModes"));
    QVERIFY(none && none->isVisible());
    QCOMPARE(none->text(), QStringLiteral("No payment modes available"));
    QVERIFY(h.amountFields().isEmpty());
    // The application has no focus widget while none of its windows is active, so the comparison
    // below is only meaningful after this wait.
    QTRY_VERIFY(h.dialog->isActiveWindow());
    // Not a field, nor a button a stray Space or Enter would press: the dialog itself keeps it.
    QCOMPARE(QApplication::focusWidget(), h.dialog.data());
}

void TestPaymentDialog::amountRowsAndTheirKeys() {
    DialogHarness h;
    h.f.storage->setOfflinePaymentMethods({makeLedger(1, "Cash"), makeLedger(5, "UPI"), makeLedger(7, "Card")});
    h.f.home->addItem(h.f.product(2), std::nullopt); // a bill of 200
    QVERIFY(h.open());
    const QList<QLineEdit*> fields = h.amountFields();
    QCOMPARE(fields.size(), 3);
    for (QLineEdit* field : fields) {
        QVERIFY(field->alignment() & Qt::AlignRight);
    }
    QCOMPARE(fields[1]->accessibleName(), QStringLiteral("UPI"));

    QTest::keyClicks(fields[0], QStringLiteral("120"));
    // Amounts are kept by mode id, and a mode with nothing typed has no entry. Here that is 120
    // under id 1 and nothing for 5 or 7.
    QCOMPARE(h.f.home->payment()->paymentAmounts(), (PaymentAmounts{{1, 120.0}}));
    QTest::keyClick(fields[0], Qt::Key_Down);
    QTRY_COMPARE(h.dialog->focusWidget(), fields[1]);
    QTest::keyClicks(fields[1], QStringLiteral("80"));
    QCOMPARE(h.f.home->payment()->paymentAmounts(), (PaymentAmounts{{1, 120.0}, {5, 80.0}}));

    // Enter gives the row's mode the whole bill and blanks the others; again, takes it back.
    QTest::keyClick(fields[1], Qt::Key_Enter);
    QCOMPARE(h.f.home->payment()->fullPaymentModeId(), std::optional<std::int64_t>(5));
    QCOMPARE(fields[0]->text(), QString());
    // An amount the dialog fills in is written with three decimals, while one being typed is left
    // as the cashier typed it.
    QCOMPARE(fields[1]->text(), QStringLiteral("200.000"));
    const QList<QRadioButton*> radios = h.dialog->findChildren<QRadioButton*>(QStringLiteral("fullPaymentRadio"));
    QCOMPARE(radios.size(), 3);
    QVERIFY(radios[1]->isChecked() && !radios[0]->isChecked());
    // Return on the main keys must act like Enter on the keypad used above. Taking the full amount
    // back leaves every row empty: the earlier 120 and 80 do not return.
    QTest::keyClick(fields[1], Qt::Key_Return);
    QVERIFY(!h.f.home->payment()->fullPaymentModeId());
    QVERIFY(h.f.home->payment()->paymentAmounts().empty());
    QCOMPARE(fields[1]->text(), QString());
    QVERIFY(!radios[1]->isChecked());

    // The radio button chooses too, and pressing the one that is on takes the amount back, as
    // Enter does; by mouse and by Space on the focused radio alike.
    radios[2]->click();
    QCOMPARE(h.f.home->payment()->fullPaymentModeId(), std::optional<std::int64_t>(7));
    QCOMPARE(fields[2]->text(), QStringLiteral("200.000"));
    QVERIFY(radios[2]->isChecked());
    // A radio button normally stays on when it is pressed again, so clearing it takes handling of
    // the dialog's own. This press and the Space below make sure that both ways in reach it.
    QTest::mouseClick(radios[2], Qt::LeftButton);
    QVERIFY(!h.f.home->payment()->fullPaymentModeId());
    QVERIFY(h.f.home->payment()->paymentAmounts().empty());
    QCOMPARE(fields[2]->text(), QString());
    QVERIFY(!radios[2]->isChecked());
    radios[0]->setFocus();
    QTest::keyClick(radios[0], Qt::Key_Space);
    QCOMPARE(h.f.home->payment()->fullPaymentModeId(), std::optional<std::int64_t>(1));
    QTest::keyClick(radios[0], Qt::Key_Space);
    QVERIFY(!h.f.home->payment()->fullPaymentModeId());
    QVERIFY(!radios[0]->isChecked());
    // The last mode is left with the whole bill so that its field holds text. The final check can
    // then show that Down on the last row changed nothing in it.
    radios[2]->click();

    // Up and Down stop at the ends and never reach the text.
    fields[0]->setFocus();
    QTest::keyClick(fields[0], Qt::Key_Up);
    QCOMPARE(h.dialog->focusWidget(), fields[0]);
    fields[2]->setFocus();
    QTest::keyClick(fields[2], Qt::Key_Down);
    QCOMPARE(h.dialog->focusWidget(), fields[2]);
    QCOMPARE(fields[2]->text(), QStringLiteral("200.000"));
}

void TestPaymentDialog::modeWithoutIdIsNotRecorded() {
    DialogHarness h;
    // The mode without an id comes first, so its field is the first one while the only radio
    // button belongs to the second row.
    h.f.storage->setOfflinePaymentMethods({Ledger::withIdAndName(std::nullopt, "Voucher"), makeLedger(1, "Cash")});
    h.f.home->addItem(h.f.product(2), std::nullopt);
    QVERIFY(h.open());
    const QList<QLineEdit*> fields = h.amountFields();
    QCOMPARE(fields.size(), 2);
    const QList<QRadioButton*> radios = h.dialog->findChildren<QRadioButton*>(QStringLiteral("fullPaymentRadio"));
    // A full payment is remembered by mode id, so a row without an id offers no radio button.
    QCOMPARE(radios.size(), 1);
    QCOMPARE(radios.first()->accessibleName(), QStringLiteral("Cash"));

    QTest::keyClicks(fields[0], QStringLiteral("50"));
    // The field takes the typing, but amounts are stored under an id and this row has none, so the
    // controller's map stays empty.
    QCOMPARE(fields[0]->text(), QStringLiteral("50"));
    QVERIFY(h.f.home->payment()->paymentAmounts().empty());
    QTest::keyClick(fields[0], Qt::Key_Return);
    QVERIFY(!h.f.home->payment()->fullPaymentModeId());
    QVERIFY(h.f.home->payment()->paymentAmounts().empty());
    QVERIFY(h.dialog && h.dialog->isVisible()); // Enter did not reach a default button either
    QCOMPARE(h.f.salesStored(), 0LL);
}

void TestPaymentDialog::creditPartyGreysTheCustomer() {
    DialogHarness h;
    h.f.storage->setOfflineShops({makeLedger(501, "Sharma Stores"), makeLedger(502, "Verma Traders")});
    QVERIFY(h.open());
    auto* name = h.find<QLineEdit>(QStringLiteral("customerName"));
    auto* phone = h.find<QLineEdit>(QStringLiteral("customerPhone"));
    auto* clear = h.find<QAbstractButton>(QStringLiteral("creditPartyClear"));
    auto* field = h.find<QPushButton>(QStringLiteral("creditPartyField"));
    QCOMPARE(name->placeholderText(), QStringLiteral("Enter customer name"));
    QCOMPARE(phone->placeholderText(), QStringLiteral("Enter customer mobile"));
    QCOMPARE(name->accessibleName(), QStringLiteral("Enter customer name"));
    QCOMPARE(field->text(), QStringLiteral("Select credit party"));
    // The clear button exists from the start and is only hidden. isHidden() asks about the button
    // itself and not about whether its parents are on screen.
    QVERIFY(clear->isHidden());
    // A customer name is typed first, so that choosing a party has something to remove.
    QTest::keyClicks(name, QStringLiteral("Ravi"));
    QCOMPARE(h.f.home->customerNameController->text(), QStringLiteral("Ravi"));
    QVERIFY(h.find(QStringLiteral("collectionNoParty"))->isVisible());

    h.chooseParty(QStringLiteral("Verma Traders"));
    QCOMPARE(h.f.home->payment()->creditParty()->id, std::optional<std::int64_t>(502));
    QCOMPARE(field->text(), QStringLiteral("Verma Traders"));
    QVERIFY(clear->isVisible());
    QCOMPARE(clear->toolTip(), QStringLiteral("Clear credit party"));
    QCOMPARE(clear->accessibleName(), QStringLiteral("Clear credit party"));
    for (QLineEdit* edit : {name, phone}) {
        // A sale goes either to a party or to a typed customer, so both fields are emptied and
        // locked. The placeholder then tells the cashier how to get them back.
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edit->placeholderText(), QStringLiteral("Clear credit party to enter customer"));
    }
    // Keys sent to a locked field must change neither the widget nor the controller's text behind
    // it.
    QTest::keyClicks(name, QStringLiteral("X"));
    QCOMPARE(h.f.home->customerNameController->text(), QString());
    QCOMPARE(h.find<QLabel>(QStringLiteral("collectionPartyName"))->text(), QStringLiteral("Verma Traders"));
    // The whole bill is owed by the party until something is collected.
    QVERIFY(h.find(QStringLiteral("creditBalanceCard"))->isVisible() == h.f.home->payment()->hasCreditPartyBalance());

    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(!h.f.home->payment()->creditParty());
    QCOMPARE(field->text(), QStringLiteral("Select credit party"));
    QVERIFY(clear->isHidden());
    for (QLineEdit* edit : {name, phone}) {
        QVERIFY(!edit->isReadOnly());
        // Clearing the party unlocks the fields but does not bring back "Ravi".
        QCOMPARE(edit->text(), QString());
    }
    QCOMPARE(name->placeholderText(), QStringLiteral("Enter customer name"));
    QCOMPARE(phone->placeholderText(), QStringLiteral("Enter customer mobile"));
}

void TestPaymentDialog::creditPartySearch() {
    DialogHarness h;
    // The entries cover the cases of the search for "ore": a match inside a name, a match in
    // capitals, a name that doesn't match, no name, and a name that would match but has no id and
    // so can't be chosen.
    h.f.storage->setOfflineShops({makeLedger(1, "Store One"), nameless(2), makeLedger(3, "Sharma Traders"),
                                  Ledger::withIdAndName(std::nullopt, "Ore Without Id"),
                                  makeLedger(4, "CORE SUPPLIES")});
    QVERIFY(h.open());
    QTest::mouseClick(h.find<QPushButton>(QStringLiteral("creditPartyField")), Qt::LeftButton);
    DropdownPopup* popup = h.partyPopup();
    QLineEdit* search = popup->searchField();
    QVERIFY(search->isVisible());
    QCOMPARE(search->placeholderText(), QStringLiteral("Search credit party"));
    QCOMPARE(search->accessibleName(), QStringLiteral("Search credit party"));
    QVERIFY(popup->height() <= 350);
    // Every party with an id, in stored order; the nameless one as an empty row.
    QCOMPARE(h.partyRows(), (QStringList{u"Store One"_s, QString(), u"Sharma Traders"_s, u"CORE SUPPLIES"_s}));

    // The spaces and capitals show that the text is trimmed and compared without regard to case.
    // The filter may run a moment after the typing, hence the waiting comparison.
    QTest::keyClicks(search, QStringLiteral(" ORE "));
    QTRY_COMPARE(h.partyRows(), (QStringList{u"Store One"_s, u"CORE SUPPLIES"_s}));
    // The highlight starts on the first row, "Store One", so one Down moves it to "CORE SUPPLIES"
    // and Return picks id 4.
    QTest::keyClick(search, Qt::Key_Down);
    h.screenshot(QStringLiteral("payment_dialog_party_search"), popup);
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(h.f.home->payment()->creditParty()->id, std::optional<std::int64_t>(4));
    QVERIFY(!popup->isVisible());

    // The list is read afresh from the settings store on each filtering, and reopening it
    // highlights the chosen party (the same entry by id).
    h.f.storage->setOfflineShops({makeLedger(9, "Oregano Foods"), nameless(10), makeLedger(4, "Core Supplies Ltd")});
    QTest::mouseClick(h.find<QPushButton>(QStringLiteral("creditPartyField")), Qt::LeftButton);
    // The nameless row could not match the earlier search, so seeing it here shows that reopening
    // starts with an empty search.
    QCOMPARE(h.partyRows(), (QStringList{u"Oregano Foods"_s, QString(), u"Core Supplies Ltd"_s}));
    QCOMPARE(popup->highlightedRow(), 2);
    // Enter straight after typing picks from what was typed, not from the list before it.
    QTest::keyClicks(search, QStringLiteral("oreg"));
    // There is no wait here on purpose. The highlight was on id 4, and picking from the unfiltered
    // list would choose that again, so the filter has to be applied before Return is acted on.
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(h.f.home->payment()->creditParty()->id, std::optional<std::int64_t>(9));
}

void TestPaymentDialog::chequeFormAndDatePicker() {
    DialogHarness h;
    h.f.home->addItem(h.f.product(2), std::nullopt); // a bill of 200
    QVERIFY(h.open());
    auto* form = h.find(QStringLiteral("chequeForm"));
    // The cheque button and form are built with the dialog and stay hidden until there is a credit
    // party to owe the money.
    QVERIFY(!h.find(QStringLiteral("chequeToggle"))->isVisible());
    h.chooseParty(QStringLiteral("Sharma Stores"));
    auto* toggle = h.find<QPushButton>(QStringLiteral("chequeToggle"));
    QCOMPARE(toggle->text(), QStringLiteral("Add Cheque"));
    QVERIFY(!form->isVisible());
    QVERIFY(h.find(QStringLiteral("creditBalanceCard"))->isVisible());
    QCOMPARE(h.find<QLabel>(QStringLiteral("creditBalanceAmount"))->text(), QStringLiteral("200.000"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(form->isVisible());
    QCOMPARE(toggle->text(), QStringLiteral("Close"));
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Close"));
    QVERIFY(toggle->isEnabled());

    auto* amount = h.find<QLineEdit>(QStringLiteral("pdcAmount"));
    QCOMPARE(amount->placeholderText(), QStringLiteral("Amount"));
    QTest::keyClicks(amount, QStringLiteral("100"));
    QCOMPARE(h.f.home->payment()->pdcCollection()->amount, 100.0);
    // A form that holds an amount can't be closed, so a cheque is never hidden while it still
    // counts. The balance falls at once: 200 less 100 leaves 100.
    QVERIFY(!toggle->isEnabled());
    QCOMPARE(h.find<QLabel>(QStringLiteral("creditBalanceAmount"))->text(), QStringLiteral("100.000"));
    amount->selectAll();
    QTest::keyClick(amount, Qt::Key_Backspace);
    // Emptying the amount removes the whole cheque record instead of keeping one of zero, and that
    // lets the form be closed again.
    QVERIFY(!h.f.home->payment()->pdcCollection());
    QVERIFY(toggle->isEnabled());
    // This amount brings the record back. The date checks below read it directly and need it to
    // exist.
    QTest::keyClicks(amount, QStringLiteral("150"));

    // The date comes only from the picker: cancelling it changes nothing.
    auto* date = h.find<QLineEdit>(QStringLiteral("pdcDate"));
    QVERIFY(date->isReadOnly());
    QCOMPARE(date->placeholderText(), QStringLiteral("dd-mm-yyyy"));
    // No answer is queued yet, so the fake picker behaves as if cancelled. It still records the
    // dates it was given.
    QTest::mouseClick(date, Qt::LeftButton);
    QCOMPARE(h.f.dialogs.datePickers.size(), std::size_t{1});
    QCOMPARE(h.f.dialogs.datePickers[0].initial, QDate(2025, 6, 15)); // the counter's today
    QCOMPARE(h.f.dialogs.datePickers[0].first, QDate(2000, 1, 1));
    QCOMPARE(h.f.dialogs.datePickers[0].last, QDate(2100, 1, 1));
    QCOMPARE(date->text(), QString());
    QVERIFY(!h.f.home->payment()->pdcCollection()->pdcDate);

    // The answer is queued before the click because the picker takes it when it opens. Day 5 and
    // month 3 differ, so "05-03-2025" also proves that the day comes first.
    h.f.dialogs.dateAnswers.push_back(QDate(2025, 3, 5));
    QTest::mouseClick(date, Qt::LeftButton);
    QCOMPARE(date->text(), QStringLiteral("05-03-2025"));
    const auto pdc = h.f.home->payment()->pdcCollection();
    QVERIFY(pdc && pdc->pdcDate);
    QCOMPARE(pdc->amount, 150.0);

    QTest::keyClicks(h.find<QLineEdit>(QStringLiteral("pdcBankName")), QStringLiteral("SBI"));
    // The cheque number is kept as text, since a number would lose the leading zeros of "000123".
    QTest::keyClicks(h.find<QLineEdit>(QStringLiteral("pdcChequeNo")), QStringLiteral("000123"));
    QCOMPARE(h.f.home->payment()->pdcCollection()->bankName, std::string("SBI"));
    QCOMPARE(h.f.home->payment()->pdcCollection()->chequeNo, std::string("000123"));
    QVERIFY(h.f.home->payment()->validatePdcBeforeSave());
}

// All rows store one sale; `printed` tells whether a receipt comes with it. The last row shows
// that the shortcut works on its own when the footer has no save button.
void TestPaymentDialog::shortcutsReachTheCounter_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("orderMode");
    QTest::addColumn<int>("printed");
    QTest::newRow("Ctrl+S saves") << int(Qt::Key_S) << false << 0;
    QTest::newRow("Ctrl+P saves and prints") << int(Qt::Key_P) << false << 1;
    QTest::newRow("Ctrl+P in order mode, without a save button") << int(Qt::Key_P) << true << 1;
}

void TestPaymentDialog::shortcutsReachTheCounter() {
    QFETCH(int, key);
    QFETCH(bool, orderMode);
    QFETCH(int, printed);
    DialogHarness h({1366, 768}, orderMode ? std::vector<std::string>{"Offline Order"} : std::vector<std::string>{});
    h.f.db->setInvoiceSequence(1042);
    h.f.home->addItem(h.f.product(2), std::nullopt);
    QVERIFY(h.open());
    QTRY_VERIFY(h.dialog->focusWidget());
    // The key goes to the focused amount field, as it would from a keyboard. It has to get past
    // the field and out of the modal dialog to the counter, and must not end up as text.
    QTest::keyClick(h.dialog->focusWidget(), Qt::Key(key), Qt::ControlModifier);
    QTRY_VERIFY(!h.dialog);
    QCOMPARE(h.f.salesStored(), 1LL);
    QCOMPARE(int(h.f.printed.size()), printed);
    QTRY_VERIFY(h.f.home->cartItems().empty());
    QVERIFY(!h.f.home->isPaymentDialogOpen());
}

// Closing is not cancelling: nothing is stored, but what was typed stays with the controller. The
// harness builds a new dialog for the second opening, so the values seen there can't be left over
// from the old widgets.
void TestPaymentDialog::closingKeepsThePayment() {
    DialogHarness h;
    h.f.home->addItem(h.f.product(2), std::nullopt);
    QVERIFY(h.open());
    QTest::keyClicks(h.amountFields().first(), QStringLiteral("125.5"));
    QTest::keyClicks(h.find<QLineEdit>(QStringLiteral("customerName")), QStringLiteral("Ravi"));
    QTest::keyClicks(h.find<QLineEdit>(QStringLiteral("collectedAmount")), QStringLiteral("500"));
    // The change is worked out from the bill: 500 collected less 200 is 300. The 125.5 typed for
    // the first mode plays no part in it.
    QCOMPARE(h.find<QLineEdit>(QStringLiteral("balanceAmount"))->text(), QStringLiteral("300.000"));
    QTest::mouseClick(h.find<QAbstractButton>(QStringLiteral("paymentDialogClose")), Qt::LeftButton);
    QTRY_VERIFY(!h.dialog);
    QVERIFY(!h.f.home->isPaymentDialogOpen());
    QCOMPARE(h.f.salesStored(), 0LL);

    QVERIFY(h.open());
    // The typed "125.5" returns as "125.500" because the new field is filled from the stored
    // number.
    QCOMPARE(h.amountFields().first()->text(), QStringLiteral("125.500"));
    QCOMPARE(h.find<QLineEdit>(QStringLiteral("customerName"))->text(), QStringLiteral("Ravi"));
    QCOMPARE(h.find<QLineEdit>(QStringLiteral("balanceAmount"))->text(), QStringLiteral("300.000"));
    QCOMPARE(h.f.home->payment()->paymentAmounts(), (PaymentAmounts{{1, 125.5}}));
}

namespace {

// The shop as the UPI tests know it: a name, a UPI ID, and mode 5 ("UPI") as the UPI mode.
void setUpUpi(HomeFixture& f, const std::string& vpa = "kalvorystores@okaxis") {
    Company shop;
    shop.name = "KALVORY STORES";
    f.storage->setOfflineCompanyDetails(shop);
    ReceiptSettings(*f.storage).setUpi({vpa, "", 5, false});
    f.db->setInvoiceSequence(1042);
}

// What the card shows, read as a phone would read the screen.
QString shownCode(const DialogHarness& h) {
    auto* card = h.dialog->findChild<UpiPaymentCard*>();
    if (!card || !card->isVisible()) {
        return {};
    }
    return testing::decodeQr(card->code()->grab().toImage());
}

// The code on the paper receipt of `sale`, printed by the counter's own printer logic.
QString printedCode(HomeFixture& f, const OfflineSaleRecord& sale) {
    const Printer counter{u"Counter"_s, u"Counter"_s, PrinterConnection::Usb};
    f.facility.setPrinters({counter});
    testing::FakePrinterDialogs dialogs;
    testing::FakeNotifier notifier;
    SalePrinter printer(f.facility, *f.storage, dialogs, notifier);
    runTask(printer.printBill(counter, sale));
    if (f.facility.jobs().isEmpty()) {
        return {};
    }
    const QByteArray& bytes = f.facility.jobs().last().bytes;
    const auto doc = escpos::EscPosReader().read(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // Not every picture on a receipt has to be a QR code, so one that can't be decoded is passed
    // over and the next is tried.
    for (const escpos::RasterImage& raster : doc.rasters()) {
        QImage picture(raster.widthDots, raster.height, QImage::Format_Grayscale8);
        for (int y = 0; y < raster.height; ++y) {
            for (int x = 0; x < raster.widthDots; ++x) {
                // A new QImage starts with undefined contents, so white has to be written as well
                // as black. A printed dot becomes 0 and bare paper 255.
                picture.scanLine(y)[x] = raster.dot(x, y) ? 0 : 255;
            }
        }
        if (const QString text = testing::decodeQr(picture); !text.isEmpty()) {
            return text;
        }
    }
    return {};
}

} // namespace

// The UPI amount typed in the dialog brings up the code the receipt will print, following the
// amount as it changes; the saved sale's receipt carries the very same link.
void TestPaymentDialog::upiCodeIsTheReceipts() {
    DialogHarness h;
    setUpUpi(h.f);
    h.f.home->addItem(h.f.product(2), std::nullopt); // 200
    h.f.home->addItem(h.f.product(5), std::nullopt); // 84.75 with GST: a bill of 300 after round-off
    // The controller's own total is kept to build the expected link further down, so that check
    // follows the round-off without repeating its arithmetic.
    const double total = h.f.home->grandTotal();
    QVERIFY(h.open());
    auto* card = h.dialog->findChild<UpiPaymentCard*>();
    QVERIFY(card);
    QVERIFY(!card->isVisible()); // nothing by UPI yet
    const QList<QLineEdit*> fields = h.amountFields();
    QCOMPARE(fields.size(), 2);

    QTest::keyClicks(fields[0], QStringLiteral("100")); // cash: still no code
    QVERIFY(!card->isVisible());
    QTest::keyClick(fields[0], Qt::Key_Down);
    QTest::keyClicks(fields[1], QStringLiteral("150"));
    // The link has two decimals where the dialog shows three, and the space in the shop name is
    // written as %20. The sale is not stored yet, so 1042 is the number it is going to get.
    QCOMPARE(shownCode(h), u"upi://pay?pa=kalvorystores@okaxis&pn=KALVORY%20STORES&am=150.00&cu=INR&tn=1042"_s);
    QCOMPARE(card->code()->accessibleName(), u"UPI QR code"_s);
    QCOMPARE(card->code()->accessibleDescription(), u"Scan to pay \u20B9150.00 to KALVORY STORES by UPI"_s);
    h.screenshot(u"payment-dialog-upi"_s);

    // Each keystroke moves the code; clearing the amount takes it away.
    QTest::keyClick(fields[1], Qt::Key_Backspace);
    QCOMPARE(shownCode(h), u"upi://pay?pa=kalvorystores@okaxis&pn=KALVORY%20STORES&am=15.00&cu=INR&tn=1042"_s);
    fields[1]->selectAll();
    QTest::keyClick(fields[1], Qt::Key_Delete);
    QVERIFY(!card->isVisible());

    // The whole bill by UPI, saved and printed: the receipt's code is the one the customer saw.
    QTest::keyClick(fields[1], Qt::Key_Enter);
    const QString shown = shownCode(h);
    QCOMPARE(shown, u"upi://pay?pa=kalvorystores@okaxis&pn=KALVORY%20STORES&am=%1&cu=INR&tn=1042"_s.arg(
                        QString::fromStdString(PrintGenerator::formatAmount(total))));
    // The shown code was read before this, because the card goes away with the dialog once the
    // sale is stored and printed.
    QTest::keyClick(h.dialog->focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(!h.dialog);
    QCOMPARE(int(h.f.printed.size()), 1);
    // The sale the counter handed over for printing is put through the real receipt printer, and
    // its code must equal the one on screen down to the last character, invoice number included.
    QCOMPARE(printedCode(h.f, h.f.printed.front()), shown);
}

// No code where the receipt would carry none for the amount typed.
void TestPaymentDialog::noUpiCode_data() {
    QTest::addColumn<QString>("vpa");
    QTest::addColumn<bool>("orderMode");
    QTest::newRow("no UPI ID") << QString() << false;
    // The UPI ID is the one that gives a code in the test above, so order mode alone must be what
    // holds it back.
    QTest::newRow("an order stores no payments") << u"kalvorystores@okaxis"_s << true;
}

void TestPaymentDialog::noUpiCode() {
    QFETCH(QString, vpa);
    QFETCH(bool, orderMode);
    DialogHarness h({1366, 768}, orderMode ? std::vector<std::string>{"Offline Order"} : std::vector<std::string>{});
    setUpUpi(h.f, vpa.toStdString());
    h.f.home->addItem(h.f.product(2), std::nullopt);
    QVERIFY(h.open());
    // Down and Enter give the UPI mode the whole bill. The check after them proves that an amount
    // is there, so a missing code can't be put down to an empty row.
    QTest::keyClick(h.amountFields()[0], Qt::Key_Down);
    QTest::keyClick(h.amountFields()[1], Qt::Key_Enter);
    QCOMPARE(h.f.home->payment()->fullPaymentModeId(), std::optional<std::int64_t>(5));
    auto* card = h.dialog->findChild<UpiPaymentCard*>();
    QVERIFY(card && !card->isVisible());
    // The controller must have no payment request at all, which is more than the card being
    // hidden.
    QVERIFY(!h.f.home->upi()->request());
}

// The class is declared in a source file and not in a header, so the code moc generates for it has
// to be included here, after the declaration.
QTEST_MAIN(TestPaymentDialog)
#include "tst_payment_dialog.moc"
