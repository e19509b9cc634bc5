// The sale counter's screen over the real counter: the header by editing state, the cancel-edit
// sheet, the item search dropdown driven by the counter's keyboard handling, the bill summary,
// the payment dialog, and two counters stacked on each other sharing the keyboard.

#include "HomeFixture.h"
#include "support/Screenshots.h"

#include "screens/home/counter/HomeView.h"
#include "screens/home/cart/SaleItemsTable.h"
#include "screens/home/counter/ItemSearchModel.h"
#include "screens/home/counter/SaleHeader.h"
#include "screens/home/counter/SaleInputSection.h"
#include "screens/home/counter/SaleSummary.h"
#include "widgets/DropdownPopup.h"
#include "widgets/LogoWidget.h"
#include "widgets/ShortcutOverlay.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {

// One unit is enough for these tests: the price stays the text it was given, as in "49.60", and
// code may be nullopt for a product without an item code.
Product plainProduct(std::int64_t id, std::optional<std::string> code, std::string name, std::string price) {
    Product p;
    p.id = id;
    p.item_code = std::move(code);
    p.name = std::move(name);
    p.item_units = std::vector{makeUnit(1, "1", std::move(price), 1)};
    return p;
}

// Ids run from 1 to count and the order is kept, so product i sits at row i - 1 of the unfiltered
// list. The keyboard and click checks count on that: P0010 is row 9, P0003 is row 2.
std::vector<Product> manyProducts(int count) {
    std::vector<Product> list;
    for (int i = 1; i <= count; ++i) {
        // The number is padded with zeros to four digits, so 7 becomes P0007 and 300 becomes
        // P0300. Equal width is what makes "P001" match exactly the ten codes P0010 to P0019 in a
        // list of 300.
        list.push_back(plainProduct(i, QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')).toStdString(),
                                    "Item " + std::to_string(i), "10"));
    }
    return list;
}

// A counter screen over the fixture's controller, shown in its own window.
struct CounterScreen {
    // The view is handed the fixture's own controller, router, dialogs and storage, so a test can
    // act on either side and see the effect on the other. Declare the screen after its fixture:
    // locals are destroyed in reverse order, and the view must go first. Activation is a request
    // to the window system, which may grant it later, so tests that need real keyboard focus wait
    // for the window or use QTRY checks.
    explicit CounterScreen(HomeFixture& f, QSize size = {1366, 768})
        : view(HomeView::Parts{*f.home, *f.router, f.dialogs, *f.storage}) {
        view.resize(size);
        view.show();
        view.activateWindow();
    }
    SaleInputSection& input() { return *view.inputSection(); }
    // The popup can be reached before the dropdown has ever been opened, as
    // accessibleNamesMatchLabels does.
    DropdownPopup& popup() { return *view.inputSection()->popup(); }
    HomeView view;
};

// A record made by hand, which the tests open for editing without storing it first. The type
// decides what can follow: "order" is what the conversion to an invoice starts from, "invoice" is
// a plain edit. Its single line adds up: 1 × 200 = 200.
OfflineSaleRecord loadedSale(const std::string& type) {
    OfflineSaleRecord sale;
    sale.id = 99;
    sale.document_type = type;
    OfflineSaleItemRecord item;
    item.cart_line_id = "line-1";
    item.product_id = 2;
    item.price = 200;
    item.quantity = 1;
    item.total = 200;
    sale.items = {item};
    return sale;
}

} // namespace

// Each test that touches the counter builds its own HomeFixture, so no cart, sequence or stored
// sale carries over to the next. Input comes either from simulated clicks and keys on the widgets
// or from direct calls to the controller, and the checks look at both. Plain QCOMPARE marks what
// must be true as soon as the call returns; QTRY_COMPARE and QTRY_VERIFY run the event loop for
// what arrives later, such as focus, the delayed list and dialogs being opened or deleted.
class TestHomeView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test, so the standard paths point to the test locations
    // before a fixture asks for them, not to the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The stored and the shown company are separate columns because a company without a name is
    // shown as "N/A". A conversion keeps the title of an edit; the label of its cancel button is
    // what tells the two apart.
    void headerFollowsTheEditingState_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("shownCompany");
        QTest::addColumn<QString>("cancelLabel"); // empty: not editing
        QTest::addColumn<QString>("title");
        QTest::newRow("new sale, unnamed company") << QString() << "new"
                                                   << "N/A" << QString() << "Sales (Offline)";
        QTest::newRow("new sale") << "Sharma Traders"
                                  << "new"
                                  << "Sharma Traders" << QString() << "Sales (Offline)";
        QTest::newRow("editing") << "Sharma Traders"
                                 << "edit"
                                 << "Sharma Traders"
                                 << "Cancel Edit"
                                 << "Edit Sale (Offline)";
        QTest::newRow("converting") << "Sharma Traders"
                                    << "convert"
                                    << "Sharma Traders"
                                    << "Cancel Invoicing"
                                    << "Edit Sale (Offline)";
    }
    // Brings the counter into the mode of the row, checks the header, then clears the sale and
    // checks that the same header widgets return to the new-sale look without the screen being
    // rebuilt.
    void headerFollowsTheEditingState() {
        QFETCH(QString, company);
        QFETCH(QString, mode);
        QFETCH(QString, shownCompany);
        QFETCH(QString, cancelLabel);
        QFETCH(QString, title);
        HomeFixture f;
        Company details;
        details.name = company.toStdString();
        // Stored before the screen is built, so the name is there when the header first shows.
        f.storage->setOfflineCompanyDetails(details);
        CounterScreen screen(f);
        // Converting is a step on top of editing: the sale is opened for editing first, as an
        // order, and then turned into an invoice below. The "new" rows skip both steps.
        if (mode != QLatin1String("new")) {
            runTask(
                f.home->startEditingOfflineSale(loadedSale(mode == QLatin1String("convert") ? "order" : "invoice")));
        }
        if (mode == QLatin1String("convert")) {
            f.home->convertEditingOrderToInvoice();
        }

        SaleHeader& header = *screen.view.header();
        QCOMPARE(header.companyName(), shownCompany);
        QCOMPARE(header.title(), title);
        auto* cancel = header.findChild<QPushButton*>(QStringLiteral("cancelEditButton"));
        auto* buttons = header.findChild<QWidget*>(QStringLiteral("headerButtons"));
        auto* logo = header.findChild<LogoWidget*>();
        // The cancel button takes the place of the logo and the header buttons, so the three
        // checks are two sides of one switch. isVisibleTo asks whether a widget would show if the
        // header did, so the result does not depend on the window being on screen yet.
        QCOMPARE(cancel->isVisibleTo(&header), !cancelLabel.isEmpty());
        QCOMPARE(logo->isVisibleTo(&header), cancelLabel.isEmpty());
        QCOMPARE(buttons->isVisibleTo(&header), cancelLabel.isEmpty());
        if (!cancelLabel.isEmpty()) {
            QCOMPARE(cancel->text(), cancelLabel);
            QCOMPARE(cancel->accessibleName(), cancelLabel);
        }
        // findChildren also returns hidden buttons, so the labels are checked in the editing rows
        // too, where the whole group is hidden. The visible text and the accessible name must both
        // match.
        for (const QString& label :
             {QStringLiteral("Sync Offline Data"), QStringLiteral("History"), QStringLiteral("Logout")}) {
            bool found = false;
            for (auto* button : buttons->findChildren<QPushButton*>()) {
                found = found || (button->text() == label && button->accessibleName() == label);
            }
            QVERIFY2(found, qPrintable(label));
        }

        // Once the counter is emptied the header is the new-sale header again.
        f.home->clearSaleWithoutConfirmation();
        QCOMPARE(header.title(), QStringLiteral("Sales (Offline)"));
        // The pointers found earlier are used again here, so this also needs the header to switch
        // its widgets and not to replace them.
        QVERIFY(!cancel->isVisibleTo(&header));
        QVERIFY(logo->isVisibleTo(&header));
        QVERIFY(buttons->isVisibleTo(&header));
    }

    void cancelSheetNoKeepsTheEditYesLeavesIt_data() {
        QTest::addColumn<bool>("converting");
        QTest::addColumn<QString>("sheetTitle");
        QTest::addColumn<QString>("sheetMessage");
        QTest::newRow("edit") << false << "Cancel Editing"
                              << "Are you sure you want to cancel editing?";
        QTest::newRow("conversion") << true << "Cancel Generating Invoice"
                                    << "Are you sure you want to cancel invoicing?";
    }
    // Saves a real sale of two lines, opens it for editing and removes a line, then answers the
    // cancel sheet twice: "No" must leave the edit as it stands, "Yes" must drop it without
    // touching the stored sale.
    void cancelSheetNoKeepsTheEditYesLeavesIt() {
        QFETCH(bool, converting);
        QFETCH(QString, sheetTitle);
        QFETCH(QString, sheetMessage);
        // With "Offline Order" the sale is saved as an order and found again by its order number,
        // which gives the conversion something to convert. Without it the sale is an invoice.
        HomeFixture f(converting ? std::vector<std::string>{"Offline Order"} : std::vector<std::string>{});
        f.db->setInvoiceSequence(7);
        f.home->addItem(f.product(1), std::nullopt);
        f.home->addItem(f.product(2), std::nullopt);
        const auto number = runTask(f.home->saveOfflineSale());
        // The number is dereferenced in the lookup that follows, so a refused save has to stop the
        // test here.
        QVERIFY(number);
        const OfflineSaleRecord stored = converting ? f.db->getSaleByOrderNumber(number->toLongLong()).value()
                                                    : f.db->getSaleByInvoiceNumber(*number).value();
        // History shows its list; the sale is opened in a counter over it.
        auto history = f.router->push(route::history);
        // The stack is now home, history, home. That depth of three is what "No" must preserve,
        // and "Yes" must take off just the top one.
        auto counter = f.router->push(route::home);
        CounterScreen screen(f);
        runTask(f.home->startEditingOfflineSale(stored));
        if (converting) {
            f.home->convertEditingOrderToInvoice();
        }
        // Leaves one line in the cart while the stored sale still has two. The difference shows
        // later whether "No" kept the changed cart and whether "Yes" wrote anything back.
        f.home->removeLine(f.lineId(0));

        auto* cancel = screen.view.header()->findChild<QPushButton*>(QStringLiteral("cancelEditButton"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(f.dialogs.sheet);
        QCOMPARE(f.dialogs.sheet->title, sheetTitle);
        QCOMPARE(f.dialogs.sheet->message, sheetMessage);
        QCOMPARE(f.dialogs.sheet->cancelLabel, QStringLiteral("No"));
        QCOMPARE(f.dialogs.sheet->confirmLabel, QStringLiteral("Yes"));

        // After "No" the removed line stays removed: the cart still holds one line, and a
        // conversion is still a conversion.
        f.dialogs.sheet->onCancel();
        QVERIFY(!f.dialogs.sheet);
        QVERIFY(f.home->isEditing());
        QCOMPARE(f.home->isConvertingOrderToInvoice(), converting);
        QCOMPARE(f.home->cartItems().size(), std::size_t{1});
        QCOMPARE(f.router->stack().size(), 3);

        QTest::mouseClick(cancel, Qt::LeftButton);
        const auto confirm = f.dialogs.sheet->onConfirm; // the sheet is gone once it has run
        confirm();
        QVERIFY(!f.dialogs.sheet);
        QVERIFY(!f.home->isEditing());
        QVERIFY(!f.home->isConvertingOrderToInvoice());
        QVERIFY(f.home->cartItems().empty());
        // Leaving the edit goes back one screen, to the history it was opened from, and not to the
        // counter at the bottom of the stack.
        QCOMPARE(f.router->stack(), (QStringList{route::home, route::history}));
        // The stored sale is as it was: both lines, its number, its kind.
        const OfflineSaleRecord after = f.db->getOfflineSaleById(stored.id).value();
        // Two lines here against the one left in the cart before cancelling: the removal was never
        // saved. For a conversion the unchanged document_type also shows that the order did not
        // become an invoice.
        QCOMPARE(after.items.size(), std::size_t{2});
        QCOMPARE(after.document_type, stored.document_type);
        QCOMPARE(after.invoice_number, stored.invoice_number);
    }

    // Covers the two awkward rows of the dropdown: a product with no item code and a name wider
    // than the list.
    void rowsShowCodeBulletAndName() {
        auto products = sampleProducts();
        products.push_back(plainProduct(6, std::nullopt, "Loose Sugar", "40"));
        products.push_back(plainProduct(7, "Z9",
                                        "A very long product name that cannot possibly fit into the narrow "
                                        "dropdown of a small counter window at all",
                                        "40"));
        // The five sample products come first, so the two added ones are rows 5 and 6 of the
        // seven.
        HomeFixture f({}, products);
        CounterScreen screen(f, {900, 700});
        screen.input().openItemDropdown();
        const ItemSearchModel& model = *screen.input().searchModel();
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("A1  •  Soap"));
        // With no code the part before the bullet is empty but the bullet and its spaces remain.
        QCOMPARE(model.index(5).data().toString(), QStringLiteral("  •  Loose Sugar"));
        // One line, cut short with an ellipsis.
        QListView& list = *screen.popup().listView();
        // The height of a drawn row must equal the constant the controller publishes; change the
        // two together.
        QCOMPARE(list.visualRect(model.index(6)).height(), HomeController::kResultRowHeight);
        // Makes sure the text really is too wide. If it fitted, the elide and wrap settings
        // checked next would say nothing about this row.
        QVERIFY(list.fontMetrics().horizontalAdvance(model.index(6).data().toString()) > list.viewport()->width());
        QCOMPARE(list.textElideMode(), Qt::ElideRight);
        QVERIFY(!list.wordWrap());
    }

    // Follows one session at the dropdown from opening to Escape. The steps build on each other:
    // each one starts from the highlight, the text and the scroll position the one before has
    // left, so inserting or moving a step shifts the numbers after it.
    void dropdownOpensWithTheCatalogueAndFollowsTheCounter() {
        // 300 rows are far more than fit into a popup of at most 350 px, so the list has to scroll
        // for the arrow-key checks.
        HomeFixture f({}, manyProducts(300));
        CounterScreen screen(f);
        QVERIFY(QTest::qWaitForWindowExposed(&screen.view));
        SaleInputSection& input = screen.input();
        QCOMPARE(input.itemDropdownButton()->text(), QStringLiteral("Select item"));
        QCOMPARE(input.itemDropdownButton()->accessibleName(), QStringLiteral("Select item"));

        // Text left in the search before the click, so that the empty field found after opening
        // proves it was cleared and not just never filled.
        f.home->itemSearchController->setText(QStringLiteral("left over"));
        QTest::mouseClick(input.itemDropdownButton(), Qt::LeftButton);
        DropdownPopup& popup = screen.popup();
        QVERIFY(popup.isVisible());
        QVERIFY(f.home->isItemDropdownOpen());
        QCOMPARE(popup.searchField()->text(), QString()); // emptied before it opened
        QCOMPARE(popup.searchField()->placeholderText(), QStringLiteral("Search item code or name"));
        QCOMPARE(input.searchModel()->rowCount(), 300);
        QCOMPARE(popup.highlightedRow(), 0);
        QVERIFY(popup.height() <= 350);
        // Focus reaches the field through the event loop. The key presses below are sent to it, so
        // the test waits for it here.
        QTRY_VERIFY(f.home->itemSearchFocusNode()->hasFocus());

        // Arrow keys move the counter's highlight; the list tints that row and keeps it in view.
        for (int i = 0; i < 12; ++i) {
            // The highlight starts at row 0, so twelve presses end at index 12, which is the
            // thirteenth product, P0013.
            QTest::keyClick(popup.searchField(), Qt::Key_Down);
        }
        QCOMPARE(f.home->highlightedIndex(), 12);
        QCOMPARE(popup.highlightedRow(), 12);
        QListView& list = *popup.listView();
        const QModelIndex twelfth = input.searchModel()->index(12);
        QVERIFY(list.viewport()->rect().contains(list.visualRect(twelfth)));
        // A scroll position above 0 shows that the list had to move. Without this, the check above
        // could pass for a row that was in view from the start.
        QVERIFY(list.verticalScrollBar()->value() > 0);
        QTest::keyClick(popup.searchField(), Qt::Key_Up);
        QCOMPARE(popup.highlightedRow(), 11);

        // Typing narrows the counter's results at once; the list follows when the typing settles,
        // and until then the tint marks the counter's highlighted product where the list shows it.
        QTest::keyClicks(popup.searchField(), QStringLiteral("P001"));
        // The controller and the list differ on purpose for a moment: the controller already has
        // 10 results while the model still holds 300 rows. The highlighted product is the same in
        // both, P0010, but its row is 9 in the old list and 0 once the list has followed.
        QCOMPARE(f.home->itemSearchResults().size(), std::size_t{10}); // P0010..P0019
        QCOMPARE(input.searchModel()->rowCount(), 300);
        QCOMPARE(popup.highlightedRow(), 9); // P0010 is row 9 of the whole list
        QTRY_COMPARE(input.searchModel()->rowCount(), 10);
        QCOMPARE(popup.highlightedRow(), 0);

        // Enter adds the highlighted product and, once its quantity is in, reopens the search.
        f.dialogs.quantityTexts = {QStringLiteral("2")};
        QTest::keyClick(popup.searchField(), Qt::Key_Down);
        QTest::keyClick(popup.searchField(), Qt::Key_Return);
        QCOMPARE(f.home->cartItems().size(), std::size_t{1});
        // Down moved the highlight from P0010 to P0011, so this is the second of the ten matches
        // and not row 1 of the whole list.
        QCOMPARE(f.line(0).item->item_code, std::optional<std::string>("P0011"));
        QCOMPARE(f.line(0).quantity, 2.0);
        QTRY_VERIFY(popup.isVisible());
        // Back to all 300 rows: the search reopens without the "P001" typed before.
        QCOMPARE(input.searchModel()->rowCount(), 300);

        // A click on a row adds it as well; Escape closes the list.
        f.dialogs.quantityTexts = {std::nullopt};
        // The rectangle is in viewport coordinates and is taken after the popup has reopened with
        // the full list, where row 2 is P0003. Taken earlier, it would belong to the filtered
        // list.
        const QRect third = list.visualRect(input.searchModel()->index(2));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(f.dialogs.quantityDialogs.last(), QStringLiteral("P0003  •  Item 3"));
        QTRY_VERIFY(popup.isVisible());
        QTest::keyClick(popup.searchField(), Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
        QVERIFY(!f.home->isItemDropdownOpen());
    }

    // The round-off is the grand total minus the exact total, sign included: 50.00 - 49.60 = 0.40
    // and 49.00 - 49.40 = -0.40.
    void summaryShowsRoundOffAndGrandTotal_data() {
        QTest::addColumn<QString>("price"); // empty: no line
        QTest::addColumn<QString>("roundOff");
        QTest::addColumn<QString>("grandTotal");
        QTest::newRow("empty cart") << QString() << "0.00"
                                    << "0.00";
        QTest::newRow("rounded up") << "49.60"
                                    << "0.40"
                                    << "50.00";
        QTest::newRow("rounded down") << "49.40"
                                      << "-0.40"
                                      << "49.00";
    }
    void summaryShowsRoundOffAndGrandTotal() {
        QFETCH(QString, price);
        QFETCH(QString, roundOff);
        QFETCH(QString, grandTotal);
        // The empty-cart row still needs a product the fixture can hold, so it gets the price "1";
        // the product is just not added to the bill.
        HomeFixture f({}, {plainProduct(1, "X1", "Bill", price.isEmpty() ? "1" : price.toStdString())});
        CounterScreen screen(f);
        SaleSummary& summary = *screen.view.summary();
        if (!price.isEmpty()) {
            f.home->addItem(f.product(1), std::nullopt);
        }
        QCOMPARE(summary.roundOffLabel()->text(), roundOff);
        QCOMPARE(summary.grandTotalLabel()->text(), grandTotal);
        QCOMPARE(summary.discountPercentField()->accessibleName(), QStringLiteral("DIS %"));
        QCOMPARE(summary.discountAmountField()->accessibleName(), QStringLiteral("DIS AMT"));
    }

    // The two discount fields are two views of one discount: typing in either updates the
    // controller, the other field and the grand total. On a bill of 200, 10 % is 20.00 off and
    // leaves 180.00; an amount of 50 is 25 % and leaves 150.00.
    void discountFieldsReachTheCounter() {
        HomeFixture f({}, {plainProduct(1, "X1", "Bill", "200")});
        CounterScreen screen(f);
        SaleSummary& summary = *screen.view.summary();
        f.home->addItem(f.product(1), std::nullopt);
        QCOMPARE(summary.discountPercentField()->text(), QStringLiteral("0.00"));
        // Selecting the text first makes the typed digits replace "0.00" instead of being added to
        // it.
        summary.discountPercentField()->selectAll();
        QTest::keyClicks(summary.discountPercentField(), QStringLiteral("10"));
        QCOMPARE(f.home->billDiscountAmount(), 20.0);
        QCOMPARE(summary.discountAmountField()->text(), QStringLiteral("20.00"));
        QCOMPARE(summary.grandTotalLabel()->text(), QStringLiteral("180.00"));
        summary.discountAmountField()->selectAll();
        QTest::keyClicks(summary.discountAmountField(), QStringLiteral("50"));
        QCOMPARE(summary.discountPercentField()->text(), QStringLiteral("25.00"));
        QCOMPARE(summary.grandTotalLabel()->text(), QStringLiteral("150.00"));
    }

    // A field keeps what is being typed, even when it is out of range, and shows the discount
    // really applied once Return ends the entry.
    void leftDiscountFieldsShowTheDiscountInUse() {
        HomeFixture f({}, {plainProduct(1, "X1", "Bill", "200")});
        CounterScreen screen(f);
        SaleSummary& summary = *screen.view.summary();
        f.home->addItem(f.product(1), std::nullopt);
        summary.discountPercentField()->setFocus();
        summary.discountPercentField()->selectAll();
        QTest::keyClicks(summary.discountPercentField(), QStringLiteral("150"));
        QCOMPARE(summary.discountPercentField()->text(), QStringLiteral("150")); // as typed while typing
        QTest::keyClick(summary.discountPercentField(), Qt::Key_Return);
        // 150 % is held at 100 %, so the amount becomes the whole bill, 200.00.
        QCOMPARE(summary.discountPercentField()->text(), QStringLiteral("100.00"));
        QCOMPARE(summary.discountAmountField()->text(), QStringLiteral("200.00"));
        summary.discountAmountField()->setFocus();
        summary.discountAmountField()->selectAll();
        QTest::keyClicks(summary.discountAmountField(), QStringLiteral("-50"));
        QTest::keyClick(summary.discountAmountField(), Qt::Key_Return);
        // A negative amount does not replace the discount: the field goes back to the 200.00 in
        // use and the grand total stays at 0.00.
        QCOMPARE(summary.discountAmountField()->text(), QStringLiteral("200.00"));
        QCOMPARE(summary.grandTotalLabel()->text(), QStringLiteral("0.00"));
    }

    // The saving state lasts only for the length of the save, so the test looks at the button from
    // inside the signal that announces it and compares the findings afterwards.
    void saveShowsProgressAndIgnoresPressesWhileSaving() {
        HomeFixture f;
        f.db->setInvoiceSequence(20);
        CounterScreen screen(f);
        SaleSummary& summary = *screen.view.summary();
        QPushButton& save = *summary.saveButton();
        QCOMPARE(save.accessibleName(), QStringLiteral("Save"));
        QVERIFY(save.isEnabled());
        QVERIFY(!summary.isShowingProgress());
        f.home->addItem(f.product(2), std::nullopt);

        // The first two flags start with the values that fail below. If the signal never came with
        // saving set to true, the test would not pass by accident.
        bool enabledWhileSaving = true;
        bool progressWhileSaving = false;
        bool dialogOpenedWhileSaving = false;
        // Connected after the screen is built: Qt calls the slots of a signal in the order they
        // were connected, so whatever the screen connected during construction has already reacted
        // when this one looks. Using the button as context ends the connection together with the
        // screen.
        connect(f.home.get(), &HomeController::isSavingChanged, &save, [&](bool saving) {
            if (!saving) {
                return;
            }
            enabledWhileSaving = save.isEnabled();
            progressWhileSaving = summary.isShowingProgress();
            QTest::mouseClick(&save, Qt::LeftButton); // ignored
            dialogOpenedWhileSaving = screen.view.paymentDialog() != nullptr;
        });
        QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("20")));
        QVERIFY(!enabledWhileSaving);
        QVERIFY(progressWhileSaving);
        QVERIFY(!dialogOpenedWhileSaving);
        QVERIFY(save.isEnabled());
        QVERIFY(!summary.isShowingProgress());
    }

    // The payment dialog can be closed from two sides, and the controller's open flag has to
    // follow both: the user rejecting the dialog, and the controller asking for it to close.
    void saveOpensThePaymentDialogOverTheCounter() {
        HomeFixture f;
        CounterScreen screen(f);
        QTest::mouseClick(screen.view.summary()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(screen.view.paymentDialog());
        // QPointer turns null when the dialog is deleted, which is how the test sees that it is
        // gone and not merely hidden.
        QPointer<QDialog> dialog = screen.view.paymentDialog();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->parentWidget(), &screen.view);
        // Modal to its own window, so the dialog blocks the counter it belongs to and not other
        // windows that are open.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(f.home->isPaymentDialogOpen());
        // Closed by the user: the counter hears of it.
        dialog->reject();
        // The controller knows as soon as reject returns; the dialog itself is deleted later, from
        // the event loop, hence the QTRY check after this one.
        QVERIFY(!f.home->isPaymentDialogOpen());
        QTRY_VERIFY(!dialog);

        // Closed by the counter (after a save).
        QTest::mouseClick(screen.view.summary()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(screen.view.paymentDialog());
        dialog = screen.view.paymentDialog();
        // Emitted by hand to stand for the request the controller makes, so that this half does
        // not need a saved sale.
        Q_EMIT f.home->paymentDialogCloseRequested();
        QVERIFY(!dialog->isVisible());
        QVERIFY(!f.home->isPaymentDialogOpen());
    }

    // Enter on a focused button presses it, as Space does: the summary's Save, then the payment
    // dialog's Save & Print and Save.
    void enterPressesTheFocusedButton_data() {
        // Both columns are plain values: the key is kept as an int and cast back to Qt::Key when
        // pressed, and footer is the object name of the dialog button to press.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("footer");
        QTest::newRow("Return on Save") << int(Qt::Key_Return) << "saveButton";
        QTest::newRow("keypad Enter on Save & Print") << int(Qt::Key_Enter) << "printButton";
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        QFETCH(QString, footer);
        HomeFixture f;
        f.db->setInvoiceSequence(7);
        CounterScreen screen(f);
        // A widget gets real keyboard focus only in the active window, so without this wait the
        // hasFocus check below could time out.
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        f.home->addItem(f.product(2), std::nullopt);
        QPushButton* save = screen.view.summary()->saveButton();
        save->setFocus();
        QTRY_VERIFY(save->hasFocus());
        QTest::keyClick(save, Qt::Key(key));
        QTRY_VERIFY(screen.view.paymentDialog());
        QPointer<QDialog> dialog = screen.view.paymentDialog();
        // The dialog must be on screen before one of its buttons can take the focus for the second
        // key press.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* button = dialog->findChild<QPushButton*>(footer);
        QVERIFY(button);
        // Settles the bill in full first, so that the button pressed next has a payment to save
        // with.
        f.home->payment()->setFullPaymentMode(0, 1, f.home->grandTotal());
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key));
        // Both footer buttons must end in one stored sale and an empty cart, whether or not they
        // print as well.
        QTRY_COMPARE(f.salesStored(), 1LL);
        QTRY_VERIFY(f.home->cartItems().empty());
    }

    // The counter's keys are actions of its screen, so F1 lists them; pressed, each is handled once:
    // Ctrl+S opens the payment dialog (and does not save yet), Ctrl+S inside it saves.
    void counterKeysAreListedAndHandledOnce() {
        HomeFixture f;
        f.db->setInvoiceSequence(7);
        CounterScreen screen(f);
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        QStringList keys;
        // Each entry is written as "keys = action", so one string comparison checks the shortcut
        // together with its description, and a failure can print the whole list.
        for (const LiveShortcut& entry : liveShortcuts(screen.view)) {
            keys << entry.keys + QStringLiteral(" = ") + entry.action;
        }
        // Native text is what the user reads on the platform at hand, so the expected names are
        // built the same way and not written out.
        const auto text = [](QKeyCombination key) { return QKeySequence(key).toString(QKeySequence::NativeText); };
        QVERIFY2(keys.contains(text(Qt::CTRL | Qt::Key_S) +
                               QStringLiteral(" = Payment: open it, or save the bill when it is open")),
                 qPrintable(keys.join(u'\n')));
        QVERIFY2(keys.contains(text(Qt::CTRL | Qt::Key_P) + QStringLiteral(" = Save & Print (in the payment dialog)")),
                 qPrintable(keys.join(u'\n')));

        f.home->addItem(f.product(2), std::nullopt);
        QLineEdit* barcode = screen.input().barcodeField();
        barcode->setFocus();
        QTRY_VERIFY(barcode->hasFocus());
        // Sent to the barcode field and not to the window, because a cashier normally presses it
        // while that field has the keyboard.
        QTest::keyClick(barcode, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(screen.view.paymentDialog());
        QPointer<QDialog> dialog = screen.view.paymentDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Time for a second handling of the same key press to show itself. If the press reached
        // the new dialog too, a sale could be stored by now.
        QTest::qWait(50);
        QCOMPARE(f.salesStored(), 0LL);
        f.home->payment()->setFullPaymentMode(0, 1, f.home->grandTotal());
        // The dialog may have no focused widget yet; then the key goes to the dialog itself.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog.data(), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(f.salesStored(), 1LL);
    }

    // The next scan goes into the barcode field after a save from the summary's Save button, after
    // a stored sale is opened for editing and after the sale is cleared.
    void barcodeTakesTheKeyboardAfterSaveEditAndClear() {
        // Three ways back to an idle counter are tried in turn on one screen. In the last two,
        // focus is first put on the Save button, so that the barcode field has to win it back.
        HomeFixture f;
        f.db->setInvoiceSequence(7);
        CounterScreen screen(f);
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        QLineEdit* barcode = screen.input().barcodeField();
        f.home->addItem(f.product(2), std::nullopt);
        QTest::mouseClick(screen.view.summary()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(screen.view.paymentDialog());
        QPointer<QDialog> dialog = screen.view.paymentDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        f.home->payment()->setFullPaymentMode(0, 1, f.home->grandTotal());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
        QTRY_VERIFY(f.home->cartItems().empty());
        QTRY_VERIFY(!f.home->isSaving());
        // Lets late focus requests from the save run out, so they cannot be taken for the result
        // of the steps that follow.
        QTest::qWait(200); // the focus delays of the counter
        // The counter's own focus (the one the window gives back when it is active again).
        const auto focused = [&] {
            // Asks the view for its focus widget instead of the application, because the
            // application has none while the window is inactive, as it can be just after the
            // dialog closes.
            return screen.view.focusWidget() ? screen.view.focusWidget()->accessibleName() : QStringLiteral("nothing");
        };
        QTRY_COMPARE(focused(), barcode->accessibleName());

        // Without moving the focus away, the field would still have it from the step before and
        // the check would pass with nothing done.
        screen.view.summary()->saveButton()->setFocus();
        testing::runTask(f.home->startEditingOfflineSale(loadedSale("invoice")));
        QTRY_COMPARE(focused(), barcode->accessibleName());

        screen.view.summary()->saveButton()->setFocus();
        // clearSale asks for confirmation, so the "yes" has to be queued before it runs.
        f.dialogs.confirmAnswers = {true};
        testing::runTask(f.home->clearSale());
        QTRY_COMPARE(focused(), barcode->accessibleName());
    }

    // From a 1280 px wide window up, every column of the items table is on screen, the line's
    // TOTAL and its delete button included, with the batch column and a scrolling cart.
    void everyColumnVisibleFrom1280_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("batchColumn");
        QTest::newRow("1280x720, batches") << QSize(1280, 720) << true;
        QTest::newRow("1366x768, batches") << QSize(1366, 768) << true;
        QTest::newRow("1366x768") << QSize(1366, 768) << false;
    }
    // Fills the table, then checks that neither the rows nor the column titles reach past its
    // right edge.
    void everyColumnVisibleFrom1280() {
        QFETCH(QSize, window);
        QFETCH(bool, batchColumn);
        HomeFixture f(batchColumn ? std::vector<std::string>{"Batch"} : std::vector<std::string>{});
        f.db->setInvoiceSequence(7); // all master data present: the table shows the cart
        // Run after the sequence is set and before the screen is built, so the controller has seen
        // that the master data is complete.
        f.home->refreshOfflineData();
        CounterScreen screen(f, window);
        QVERIFY(QTest::qWaitForWindowExposed(&screen.view));
        // Twelve rounds of three adds; 1 + i % 2 alternates between products 1 and 2.
        for (int i = 0; i < 12; ++i) { // more lines than the table shows: its scroll bar is up
            f.home->addItem(f.product(1 + i % 2), std::nullopt);
            f.home->addItem(f.product(4), std::nullopt);
            f.home->addItem(f.product(5), std::nullopt);
        }
        QTest::qWait(50);
        auto* area = screen.view.itemsTable()->findChild<QScrollArea*>(QStringLiteral("rowsArea"));
        QVERIFY(area);
        // A maximum of 0 means the rows are no wider than the viewport, so there is nothing to
        // scroll sideways to.
        QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
        QWidget* viewport = area->viewport();
        const QRect visible = viewport->rect();
        for (const char* name : {"lineTotal", "deleteButton", "quantityField"}) {
            QWidget* cell = screen.view.itemsTable()->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(cell && cell->isVisible(), name);
            // The cell sits deep inside the row, so its corner is translated to viewport
            // coordinates before the two rectangles are compared. QRect::right() is left + width -
            // 1 on both sides, so a cell that ends exactly at the edge still passes.
            const QRect box(cell->mapTo(viewport, QPoint(0, 0)), cell->size());
            QVERIFY2(visible.left() <= box.left() && box.right() <= visible.right(), name);
        }
        auto* header = screen.view.itemsTable()->findChild<QWidget*>(QStringLiteral("tableHeader"));
        for (QLabel* title : header->findChildren<QLabel*>()) {
            // The titles are outside the scroll area, so they are measured against the table
            // itself.
            const QRect box(title->mapTo(screen.view.itemsTable(), QPoint(0, 0)), title->size());
            QVERIFY2(box.right() <= screen.view.itemsTable()->width(), qPrintable(title->accessibleName()));
            // Each title fits its column on at most two lines.
            QVERIFY2(title->heightForWidth(title->width()) <= 58, qPrintable(title->accessibleName()));
        }
    }

    // Tab goes barcode, item code, search, the cart's rows, the bill discount, Save: every stop a
    // control the cashier can see, none of them the table's scroll areas.
    void tabOrderFollowsTheBill() {
        HomeFixture f;
        f.db->setInvoiceSequence(7); // all master data present: the table shows the cart
        f.home->refreshOfflineData();
        CounterScreen screen(f);
        QVERIFY(QTest::qWaitForWindowActive(&screen.view));
        // Two different products give two rows, which the check of the first and last QUANTITY
        // stop depends on.
        f.home->addItem(f.product(1), std::nullopt);
        f.home->addItem(f.product(2), std::nullopt);
        QTest::qWait(20);
        QLineEdit* barcode = screen.input().barcodeField();
        barcode->setFocus();
        QTRY_VERIFY(barcode->hasFocus());
        QStringList stops;
        QList<QWidget*> widgets;
        QList<QImage> focusedLook;
        // The limit of 60 ends the walk if Tab never gets back to the barcode field.
        for (int i = 0; i < 60; ++i) {
            QWidget* now = QApplication::focusWidget();
            QVERIFY(now);
            if (i > 0 && now == barcode) {
                break;
            }
            // A stop without an accessible name is recorded as class/objectName, so the trace
            // still tells which widget it was.
            stops << (now->accessibleName().isEmpty()
                          ? QString::fromLatin1(now->metaObject()->className()) + u'/' + now->objectName()
                          : now->accessibleName());
            widgets << now;
            // The picture has to be taken before Tab is sent, while the widget still has the
            // keyboard.
            focusedLook << now->grab().toImage();
            QTest::keyClick(now, Qt::Key_Tab);
        }
        const QString trace = stops.join(QStringLiteral(" → "));
        // Every stop looks different while it has the keyboard.
        for (qsizetype i = 1; i < widgets.size(); ++i) {
            QVERIFY2(widgets[i]->grab().toImage() != focusedLook[i], qPrintable(stops[i]));
        }
        for (QWidget* stop : widgets) {
            QVERIFY2(!qobject_cast<QAbstractScrollArea*>(stop), qPrintable(trace));
            QVERIFY2(stop->isVisible(), qPrintable(trace));
        }
        // A missing name gives -1, which the order checks below turn into a failure.
        const auto at = [&](const QString& name) { return stops.indexOf(name); };
        const int itemCode = at(QStringLiteral("Enter item code"));
        const int firstRow = stops.indexOf(QStringLiteral("QUANTITY"));
        const int lastRow = stops.lastIndexOf(QStringLiteral("QUANTITY"));
        const int discount = at(QStringLiteral("DIS %"));
        const int save = at(QStringLiteral("Save"));
        QVERIFY2(itemCode == 1, qPrintable(trace));
        // lastRow must be greater than firstRow, so both cart rows have to be reachable and not
        // just the first.
        QVERIFY2(firstRow > itemCode && lastRow > firstRow, qPrintable(trace));
        QVERIFY2(stops.mid(itemCode + 1, firstRow - itemCode - 1).size() <= 1, qPrintable(trace)); // the search
        QVERIFY2(discount > lastRow && save > discount, qPrintable(trace));
        // The stops are DIS % at n, DIS AMT at n + 1 and Save at n + 2.
        QVERIFY2(save == discount + 2, qPrintable(trace)); // the amount between
    }

    // Two screens share one controller. Each brings its own focus nodes and dropdown handle, and
    // the controller must use those of the newest screen, then fall back to the older one when the
    // newer goes away.
    void aStackedCounterTakesTheKeyboardAndHandsItBack() {
        HomeFixture f;
        // Held by pointer so that the second screen can be destroyed in the middle of the test,
        // while the first lives on.
        auto first = std::make_unique<CounterScreen>(f);
        QVERIFY(QTest::qWaitForWindowExposed(&first->view));
        f.home->onReady();
        QTRY_VERIFY(first->input().barcodeField()->hasFocus());
        QCOMPARE(f.home->barcodeFocus(), first->input().focusSet()->barcodeNode);
        QCOMPARE(f.home->itemDropdownKey(), first->input().dropdownHandle());

        // History opens a second counter over the first.
        auto pushed = f.router->push(route::home);
        auto second = std::make_unique<CounterScreen>(f);
        QVERIFY(QTest::qWaitForWindowExposed(&second->view));
        QCOMPARE(f.home->inputFocuses().size(), 2);
        QCOMPARE(f.home->barcodeFocus(), second->input().focusSet()->barcodeNode);
        QCOMPARE(f.home->itemDropdownKey(), second->input().dropdownHandle());
        // The request goes through the controller, so it shows that the shared entry point now
        // leads to the second screen's field.
        f.home->barcodeFocus()->requestFocus();
        QTRY_VERIFY(second->input().barcodeField()->hasFocus());
        // Only the counter on top presents the payment dialog.
        QTest::mouseClick(second->view.summary()->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(second->view.paymentDialog());
        // Both screens hear the same controller, so this would fail if each of them opened a
        // dialog of its own.
        QVERIFY(!first->view.paymentDialog());
        second->view.paymentDialog()->reject();

        // The second counter goes: the first takes the keyboard back.
        f.router->pop();
        second.reset();
        QCOMPARE(f.home->inputFocuses().size(), 1);
        QCOMPARE(f.home->barcodeFocus(), first->input().focusSet()->barcodeNode);
        QCOMPARE(f.home->itemDropdownKey(), first->input().dropdownHandle());
        // Which window becomes active after another closes is up to the window system, so the
        // first one is asked for explicitly before its focus is checked.
        first->view.activateWindow();
        QTRY_VERIFY(first->input().barcodeField()->hasFocus());
        QVERIFY(f.home->barcodeFocus()->hasFocus());
    }

    // Back from a screen pushed over the counter (sync, history, settings): the company synced
    // meanwhile shows, and the next scan lands in the barcode field.
    void returningToTheCounterRefreshesTheHeaderAndRefocusesTheBarcode() {
        HomeFixture f;
        QWidget window;
        auto* stack = new QStackedWidget(&window);
        window.resize(1366, 768);
        stack->resize(1366, 768);
        // The stack takes ownership of both pages, and the window owns the stack. The window is
        // declared after the fixture and so is destroyed before it, which the view needs as long
        // as it uses the controller.
        auto* view = new HomeView(HomeView::Parts{*f.home, *f.router, f.dialogs, *f.storage});
        auto* other = new QLineEdit; // the screen on top, holding the keyboard
        stack->addWidget(view);
        stack->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view->header()->companyName(), QStringLiteral("N/A"));
        stack->setCurrentWidget(other);
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());

        Company details;
        details.name = "Sharma Traders";
        // Changed while the counter is hidden, as a sync on the covering screen would do.
        f.storage->setOfflineCompanyDetails(details);
        stack->setCurrentWidget(view);
        // The name must be there as soon as the page is switched, while the focus checked next may
        // arrive through the event loop.
        QCOMPARE(view->header()->companyName(), QStringLiteral("Sharma Traders"));
        QTRY_VERIFY(view->inputSection()->barcodeField()->hasFocus());
    }

    // Checks the fixed names of the input fields, then goes through the widgets of the screen to
    // find a focusable button or line edit that a screen reader could not name.
    void accessibleNamesMatchLabels() {
        HomeFixture f;
        CounterScreen screen(f);
        SaleInputSection& input = screen.input();
        QCOMPARE(input.barcodeField()->accessibleName(), QStringLiteral("Scan barcode or enter barcode"));
        QCOMPARE(input.barcodeField()->placeholderText(), QStringLiteral("Scan barcode or enter barcode"));
        QCOMPARE(input.itemCodeField()->accessibleName(), QStringLiteral("Enter item code"));
        QCOMPARE(screen.popup().searchField()->accessibleName(), QStringLiteral("Search item code or name"));
        for (QWidget* w : screen.view.findChildren<QWidget*>()) {
            // Skips widgets that cannot take the focus (Qt::NoFocus is 0), those hidden in the
            // current state, and the list views.
            if (!w->focusPolicy() || !w->isVisibleTo(&screen.view) || qobject_cast<QListView*>(w)) {
                continue;
            }
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) {
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            }
        }
    }

    // Produces pictures for people to look at, so it is skipped unless KALVORY_SCREENSHOTS has a
    // value; a variable that is set but empty counts as not set.
    void screenshots() {
        if (qEnvironmentVariableIsEmpty("KALVORY_SCREENSHOTS")) {
            QSKIP("KALVORY_SCREENSHOTS not set");
        }
        HomeFixture f;
        Company details;
        details.name = "Sharma Traders";
        f.storage->setOfflineCompanyDetails(details);
        f.db->setInvoiceSequence(7);
        f.home->refreshOfflineData();
        // One fixture serves both sizes, with a new screen for each, so the sale has to be cleared
        // at the end of each round for the next "empty" picture to be empty.
        for (const QSize size : {QSize(1920, 1080), QSize(900, 700)}) {
            CounterScreen screen(f, size);
            QVERIFY(QTest::qWaitForWindowExposed(&screen.view));
            f.home->onReady();
            QTRY_VERIFY(screen.input().barcodeField()->hasFocus());
            QCOMPARE(screen.view.size(), size); // nothing forces the window wider or taller
            QVERIFY(testing::saveScreenshot(
                screen.view, QStringLiteral("counter-empty-%1x%2").arg(size.width()).arg(size.height())));
            screen.input().openItemDropdown();
            // Lets pending layout and paint events run, so that the picture shows the opened list.
            QCoreApplication::processEvents();
            QVERIFY(testing::saveScreenshot(
                screen.popup(), QStringLiteral("counter-dropdown-%1x%2").arg(size.width()).arg(size.height())));
            // Closed before items are added, so the popup is not left open over the cart picture.
            screen.popup().close();
            f.home->addItem(f.product(1), std::nullopt);
            f.home->addItem(f.product(2), std::nullopt);
            QCoreApplication::processEvents();
            QVERIFY(testing::saveScreenshot(screen.view,
                                            QStringLiteral("counter-cart-%1x%2").arg(size.width()).arg(size.height())));
            f.home->clearSaleWithoutConfirmation();
        }
    }
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file, and the generated code has to
// see that definition first.
QTEST_MAIN(TestHomeView)
#include "tst_home_view.moc"
