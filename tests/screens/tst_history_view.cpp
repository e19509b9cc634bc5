// The history screen's widgets over the real controller, database and router: card texts by
// mode, the actions each sale offers, the expanded details, the header's buttons and the states.

#include "HistoryFixture.h"
#include "support/RunTask.h"

#include "screens/history/HistoryView.h"
#include "screens/history/SalesListModel.h"

#include <SQLiteCpp/Database.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QAccessible>
#include <QMetaEnum>
#include <QtTest>

using namespace kalvory;
using kalvory::testing::runTask;
using namespace kalvory::test;

namespace {

// The tests that build a HistoryFixture pass this to it, so the view under test is a real
// HistoryView made from the fixture's own ServiceRegistry. The new view has no parent here, so
// whoever calls the factory must take ownership. Tests reach the view later through the router, in
// openView, and not through this function.
HistoryFixture::ViewFactory historyScreen() {
    return [](ServiceRegistry& registry) -> QWidget* { return new HistoryView(registry); };
}

// The search is recursive, so labels at any depth under the widget are found, hidden ones
// included. Labels with empty text are left out.
QStringList labelTexts(QWidget* widget) {
    QStringList out;
    for (auto* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            out << label->text();
        }
    }
    return out;
}

// Every named node under `node` as "Role:name", depth first, in the tree's child order.
void collectNamed(QAccessibleInterface* node, QStringList& out, QHash<QString, QAccessibleInterface*>& byName,
                  int depth = 0) {
    // Interfaces can be null, for the root or for a child, so this test comes before any use of
    // the node. The depth limit keeps a cyclic or very deep tree from recursing without end: the
    // root is depth 0, so nodes at depth 40 are still read and their children are not.
    if (!node || depth > 40) {
        return;
    }
    const QString name = node->text(QAccessible::Name);
    if (!name.isEmpty()) {
        // The key comes from the enum's own name, so a push button called Print gives
        // "Button:Print". A role with no key in the enum leaves the part before the colon empty.
        const QString entry =
            QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())) + u':' + name;
        out << entry;
        // Two nodes with the same role and name both stay in the list, but the hash keeps the one
        // met last. A lookup by name is therefore unambiguous only while a single such control is
        // on the screen.
        byName.insert(entry, node);
    }
    // Children are visited even when the node itself has no name, since unnamed containers sit
    // between the window and its controls.
    for (int i = 0; i < node->childCount(); ++i) {
        collectNamed(node->child(i), out, byName, depth + 1);
    }
}

} // namespace

// Each test builds its own HistoryFixture, so no sales or settings are handed from one test to the
// next. The usual order is to build the fixture, sign in, set the clock and store sales, then call
// openView, because the screen does not notice a sale stored after it has loaded until it reloads.
// The static helpers stand outside the slots section, so Qt Test does not run them as tests.
class TestHistoryView : public QObject {
    Q_OBJECT

    static HistoryView* openView(HistoryFixture& f) {
        // The result is null when the router shows something other than a HistoryView, and then
        // the window is not shown. Otherwise the window is shown at a fixed size, because the
        // clicks made by expand need a list that has been laid out.
        f.open();
        auto* view = qobject_cast<HistoryView*>(f.router->currentView());
        if (view) {
            f.host.show();
            f.host.resize(1280, 800);
        }
        return view;
    }

    // Opens the card by clicking it, as the user does; gives its details widget.
    static QWidget* expand(HistoryView& view, int row) {
        // Scrolling comes first: the rectangle of a card outside the visible part lies outside the
        // viewport, and a click at its centre would hit nothing. The index is fetched anew after
        // the click, as the model may have changed meanwhile. The click toggles, so call this for
        // a closed card; the result is null if no details opened.
        const QModelIndex index = view.model()->index(row);
        view.list()->scrollTo(index);
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, view.list()->visualRect(index).center());
        return view.list()->indexWidget(view.model()->index(row));
    }

    // Hidden buttons would be listed too, so an action that a sale does not offer must have no
    // button at all. A button whose accessible name differs from its text, or that Tab cannot
    // reach, adds an extra marker entry, which makes the comparison with the expected list fail.
    static QStringList buttonTexts(QWidget* details) {
        QStringList out;
        for (auto* button : details->findChildren<QPushButton*>()) {
            out << button->text();
            if (button->accessibleName() != button->text() || !(button->focusPolicy() & Qt::TabFocus)) {
                out << QStringLiteral("<not reachable>");
            }
        }
        return out;
    }

private Q_SLOTS:
    // Runs once before the tests. Test mode moves the QStandardPaths locations to separate test
    // folders, so a run does not touch the data of an installed application. The filter rule turns
    // on debug output for the logging categories that start with "kalvory.".
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=true"));
    }

    // The same stored sale reads differently by user. A converted order is "#1001" for the
    // cashier, while the orders user sees "ORDER NO - 3" with the invoice number on a line of its
    // own. A plain order has no invoice number, so the cashier sees a bare "#".
    void cardTexts_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("stored"); // invoice, order, converted
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("invoiceLine");
        QTest::addColumn<QString>("details");
        QTest::newRow("invoice") << QStringLiteral("cashier") << QStringLiteral("invoice") << QStringLiteral("#1001")
                                 << QString() << QStringLiteral("Asha 0 · 2 items · 15 Dec 2026, 10:05 PM");
        QTest::newRow("order, invoice user")
            << QStringLiteral("cashier") << QStringLiteral("order") << QStringLiteral("#") << QString()
            << QStringLiteral("Ravi · 1 item · 15 Dec 2026, 10:05 PM");
        QTest::newRow("order, order mode")
            << QStringLiteral("orders") << QStringLiteral("order") << QStringLiteral("ORDER NO - 3") << QString()
            << QStringLiteral("Ravi · 1 item · 15 Dec 2026, 10:05 PM");
        QTest::newRow("converted, order mode")
            << QStringLiteral("orders") << QStringLiteral("converted") << QStringLiteral("ORDER NO - 3")
            << QStringLiteral("INVOICE NO - 1001") << QStringLiteral("0 items · 15 Dec 2026, 10:05 PM");
        QTest::newRow("converted, invoice user")
            << QStringLiteral("cashier") << QStringLiteral("converted") << QStringLiteral("#1001") << QString()
            << QStringLiteral("0 items · 15 Dec 2026, 10:05 PM");
    }

    void cardTexts() {
        QFETCH(QString, user);
        QFETCH(QString, stored);
        QFETCH(QString, number);
        QFETCH(QString, invoiceLine);
        QFETCH(QString, details);
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        QVERIFY(f.signIn(user));
        // The clock is set before anything is stored, since the sale's time is part of the
        // expected text: 22:05 on 15 December appears as "15 Dec 2026, 10:05 PM".
        f.clock->set(QDateTime(QDate(2026, 12, 15), QTime(22, 5)));
        if (stored == u"invoice") {
            f.storeInvoice(QStringLiteral("1001"));
        } else {
            const auto id = f.storeOrder(3);
            if (stored == u"converted") {
                // The sale given here has a grand total but no customer and no lines, and it
                // replaces what the order held. That is why the converted rows expect "0 items"
                // where the plain order shows "Ravi · 1 item".
                f.database->convertOrderToInvoice(id, QStringLiteral("1001"), {.grandTotal = 12.5});
            }
        }
        auto* view = openView(f);
        QVERIFY(view);
        const QModelIndex card = view->model()->index(0);
        QCOMPARE(card.data(SalesListModel::NumberRole).toString(), number);
        QCOMPARE(card.data(SalesListModel::InvoiceLineRole).toString(), invoiceLine);
        QCOMPARE(card.data(SalesListModel::DetailsRole).toString(), details);
        QCOMPARE(card.data(SalesListModel::CancelledRole).toBool(), false);
        // Orders are not uploaded: their badge does not say they wait for it.
        const QString status = stored == u"order" ? QStringLiteral("Stored Order") : QStringLiteral("Pending Sync");
        QCOMPARE(card.data(SalesListModel::StatusRole).toString(), status);
        // The badge is also part of the card's accessible text, so a screen reader announces the
        // state and not just the number.
        QVERIFY(card.data(Qt::AccessibleTextRole).toString().contains(status));
    }

    // The lists are compared in order, so they fix the button sequence as well as the choice. An
    // order can be deleted, an invoice can be cancelled, and a cancelled invoice can be neither
    // edited nor cancelled again. "Generate Invoice" needs both an unconverted order and the
    // orders user: the cashier does not get it for the same order.
    void actionsPerState_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("cancelled invoice") << QStringLiteral("cashier") << QStringLiteral("cancelled")
                                           << QStringList{QStringLiteral("Print"), QStringLiteral("Preview")};
        QTest::newRow("invoice") << QStringLiteral("cashier") << QStringLiteral("invoice")
                                 << QStringList{QStringLiteral("Edit"), QStringLiteral("Print"),
                                                QStringLiteral("Preview"), QStringLiteral("Cancel")};
        QTest::newRow("converted order, order mode")
            << QStringLiteral("orders") << QStringLiteral("converted")
            << QStringList{QStringLiteral("Edit"), QStringLiteral("Print"), QStringLiteral("Preview"),
                           QStringLiteral("Cancel")};
        QTest::newRow("order, order mode")
            << QStringLiteral("orders") << QStringLiteral("order")
            << QStringList{QStringLiteral("Generate Invoice"), QStringLiteral("Edit"), QStringLiteral("Print"),
                           QStringLiteral("Preview"), QStringLiteral("Delete")};
        QTest::newRow("order, invoice user") << QStringLiteral("cashier") << QStringLiteral("order")
                                             << QStringList{QStringLiteral("Edit"), QStringLiteral("Print"),
                                                            QStringLiteral("Preview"), QStringLiteral("Delete")};
    }

    void actionsPerState() {
        QFETCH(QString, user);
        QFETCH(QString, stored);
        QFETCH(QStringList, buttons);
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        QVERIFY(f.signIn(user));
        if (stored == u"invoice" || stored == u"cancelled") {
            const auto id = f.storeInvoice(QStringLiteral("1001"));
            if (stored == u"cancelled") {
                // There is no direct way used here to store a cancelled sale: it is first saved as
                // a normal invoice and then cancelled by its id.
                f.database->cancelSale(id);
            }
        } else {
            const auto id = f.storeOrder(3);
            if (stored == u"converted") {
                f.database->convertOrderToInvoice(id, QStringLiteral("1001"), {.grandTotal = 12.5});
            }
        }
        auto* view = openView(f);
        QVERIFY(view);
        QWidget* details = expand(*view, 0);
        QVERIFY(details);
        QCOMPARE(buttonTexts(details), buttons);
        QCOMPARE(view->model()->index(0).data(SalesListModel::CancelledRole).toBool(), stored == u"cancelled");
    }

    // Cancelling from the card: the badge turns "Cancelled" and only "Print" (and its "Preview") is left.
    void cancelFromTheCard() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        f.storeInvoice(QStringLiteral("1001"));
        auto* view = openView(f);
        QWidget* details = expand(*view, 0);
        QVERIFY(details);
        // The answer must be queued before the click, because the confirmation is asked for as
        // part of cancelling.
        f.dialogs->confirmAnswers = {true};
        auto* cancel = details->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        cancel->click();
        // Cancelling finishes through the event loop, so the state is polled instead of read
        // straight after the click.
        QTRY_VERIFY(view->model()->index(0).data(SalesListModel::CancelledRole).toBool());
        // The details are looked up again instead of reusing the earlier pointer, since the change
        // of state gives the card a different set of buttons and the old widget may be gone.
        QTRY_VERIFY(view->list()->indexWidget(view->model()->index(0)));
        QCOMPARE(buttonTexts(view->list()->indexWidget(view->model()->index(0))),
                 (QStringList{QStringLiteral("Print"), QStringLiteral("Preview")}));
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sale Cancelled|Invoice 1001 cancelled successfully.")});
    }

    void expandedDetails() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        // Payment names come from this list, which knows id 1 alone. The payment with id 9 on
        // invoice 1001 finds no match and must appear as "Unknown Payment" instead of vanishing.
        f.storage->setOfflinePaymentMethods({Ledger::withIdAndName(1, "Cash")});
        f.storeInvoice(QStringLiteral("1001"), 0, {{1, 100.0}, {9, 36.0}});
        f.storeInvoice(QStringLiteral("1002"), 2, {});
        auto* view = openView(f);
        // Newest first: 1002 (no payments, quantity 3.5 and 2), then 1001.
        QWidget* withoutPayments = expand(*view, 0);
        // Opening the second card must leave the first one open, as the labels of both are read
        // below.
        QWidget* withPayments = expand(*view, 1);
        QVERIFY(withoutPayments && withPayments);
        const QStringList first = labelTexts(withoutPayments);
        // This checks that the texts are present, not their order or position, and further labels
        // do not fail it. On a miss the message lists all texts found, joined by bars.
        for (const QString& text :
             {QStringLiteral("ITEMS"),         QStringLiteral("#"),           QStringLiteral("ITEM"),
              QStringLiteral("QTY"),           QStringLiteral("PRICE"),       QStringLiteral("DISC"),
              QStringLiteral("TOTAL"),         QStringLiteral("Soap"),        QStringLiteral("C11"),
              QStringLiteral("3.5"),           QStringLiteral("2"),           QStringLiteral("57.48"),
              QStringLiteral("0.30"),          QStringLiteral("PAYMENTS"),    QStringLiteral("No payment recorded"),
              QStringLiteral("Bill Discount"), QStringLiteral("3.50"),        QStringLiteral("Round Off"),
              QStringLiteral("-0.25"),         QStringLiteral("Grand Total"), QStringLiteral("238.00")}) {
            QVERIFY2(first.contains(text), qPrintable(text + QStringLiteral(" missing from ") + first.join(u'|')));
        }
        // Whole quantities are written without a decimal part, so the line with quantity 2 reads
        // "2".
        QVERIFY(!first.contains(QStringLiteral("2.0")));
        QStringList names;
        // The search goes by object name so that other labels are left out, and the comparison
        // below also fixes the order: the payments appear as they were stored.
        for (auto* label : withPayments->findChildren<QLabel*>(QStringLiteral("paymentName"))) {
            names << label->text();
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Cash"), QStringLiteral("Unknown Payment")}));
        QVERIFY(!labelTexts(withPayments).contains(QStringLiteral("No payment recorded")));
        // A second click closes the card again.
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                          view->list()->visualRect(view->model()->index(0)).topLeft() + QPoint(30, 20));
        QTRY_VERIFY(!view->list()->indexWidget(view->model()->index(0)));
        QPointer<QWidget> closed(withoutPayments);
        QTRY_VERIFY(!closed); // not left behind on the list
    }

    // Quantities are written as the shortest decimal that reads back as the same double: 3.0 gives
    // "3", and 1.05 stays "1.05" although binary cannot hold it exactly. Nothing is rounded, so
    // the sum 0.1 + 0.2, which is not the double nearest to 0.3, keeps all its digits.
    void quantityFormat_data() {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 3.0 << QStringLiteral("3");
        QTest::newRow("half") << 1.5 << QStringLiteral("1.5");
        QTest::newRow("third") << 0.333 << QStringLiteral("0.333");
        QTest::newRow("not a short decimal") << 1.05 << QStringLiteral("1.05");
        QTest::newRow("tiny binary error") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
    }

    void quantityFormat() {
        QFETCH(double, quantity);
        QFETCH(QString, expected);
        QCOMPARE(HistoryFormat::quantity(quantity), expected);
    }

    void emptyHistory() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        auto* view = openView(f);
        QVERIFY(view);
        auto* body = view->findChild<QStackedWidget*>(QStringLiteral("historyBody"));
        // The body is a stack of pages, and the page's object name tells which one is showing.
        // With nothing stored it must be the empty page and not a list with no rows.
        QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("emptyHistory"));
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("No sales found"));
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("emptyText"))->text(),
                 QStringLiteral("Saved offline sales will appear here."));
        auto* sync = view->findChild<QPushButton*>(QStringLiteral("syncToCloudButton"));
        QVERIFY(sync->isEnabled());
        QCOMPARE(sync->text(), QStringLiteral("Sync To Cloud"));
        // Syncing with nothing stored is allowed: the button is enabled, and the run ends with a
        // success notice instead of an error.
        sync->click();
        QTRY_COMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|No offline sales to sync.")});
        QVERIFY(sync->isEnabled());
    }

    // The button reads "Syncing..." and cannot be pressed while a run is under way.
    void syncButtonFollowsTheRun() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"));
        // The 400 ms delay keeps the upload going long enough for the polling below to see the
        // button in its busy state. The fault has to be in place before the click that starts the
        // run.
        f.erp.addFault(R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":400})");
        auto* view = openView(f);
        auto* sync = view->findChild<QPushButton*>(QStringLiteral("syncToCloudButton"));
        sync->click();
        QTRY_COMPARE(sync->text(), QStringLiteral("Syncing..."));
        QVERIFY(!sync->isEnabled());
        QCOMPARE(sync->accessibleName(), QStringLiteral("Syncing..."));
        // The text returns when the run has ended, and the button must then be usable again
        // without a reload of the screen.
        QTRY_COMPARE(sync->text(), QStringLiteral("Sync To Cloud"));
        QVERIFY(sync->isEnabled());
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("S|Sync Complete|1 sales uploaded successfully.")});
        auto* body = view->findChild<QStackedWidget*>(QStringLiteral("historyBody"));
        // An uploaded sale leaves the list of stored sales. It was the only one, so the screen
        // falls back to its empty page.
        QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("emptyHistory"));
    }

    // A print under way shows on the card's Print button, which waits for it to end.
    void printUnderWayShows() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"));
        const Printer printer{QStringLiteral("TM-T82"), QStringLiteral("TM-T82"), PrinterConnection::Usb};
        // The printer has to be both present on the machine and saved as the chosen one, and this
        // is done before the screen opens, so that the controller can find it connected.
        f.facility->setPrinters({printer});
        f.storage->savePrinter(printer.name, printer.address);
        f.storage->setOfflineCompanyDetails(Company{});
        auto* view = openView(f);
        // The connection is found asynchronously. Clicking Print before this holds would not test
        // a running job.
        QTRY_VERIFY(f.registry.find<HistoryController>()->isPrinterConnected());
        QVERIFY(expand(*view, 0));
        QWidget* shown = view->list()->indexWidget(view->model()->index(0));
        auto* print = shown->findChild<QPushButton*>(QStringLiteral("printButton"));
        // Holding the facility before the click keeps the job unfinished until release, so the
        // busy state can be checked at once and does not depend on timing.
        f.facility->hold();
        print->click();
        // This text ends in the single ellipsis character, unlike the sync button's "Syncing...",
        // which has three dots. The two are compared exactly.
        QCOMPARE(print->text(), QStringLiteral("Printing…"));
        QCOMPARE(print->accessibleName(), QStringLiteral("Printing…"));
        QVERIFY(!print->isEnabled());
        f.facility->release();
        // The button is still the one fetched before the job started, so the open details must not
        // be rebuilt while a print is under way.
        QTRY_COMPARE(print->text(), QStringLiteral("Print"));
        QVERIFY(print->isEnabled());
        // One click gives exactly one job.
        QCOMPARE(f.facility->jobs().size(), 1);
    }

    // While a run is under way the open card's actions that change the sale are disabled (printing
    // stays); after it they come back, and a sale whose upload went unconfirmed says so.
    void cardActionsWaitForTheRun() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"));
        // The server drops the connection after 400 ms instead of answering. The client therefore
        // cannot know whether the sale arrived, which is what leads to "Sent, Not Confirmed" at
        // the end. The delay also leaves time to check the buttons during the run.
        f.erp.addFault(R"({"endpoint":"place-offline-kalvory","mode":"drop","delay_ms":400})");
        auto* view = openView(f);
        QWidget* details = expand(*view, 0);
        QVERIFY(details);
        // The button is looked up through the card at each call, because a reload after the run
        // may replace the details widget. It gives null while the card has no details or no such
        // button.
        const auto button = [&](const char* name) {
            QWidget* shown = view->list()->indexWidget(view->model()->index(0));
            return shown ? shown->findChild<QPushButton*>(QLatin1StringView(name)) : nullptr;
        };
        view->findChild<QPushButton*>(QStringLiteral("syncToCloudButton"))->click();
        QTRY_VERIFY(f.registry.find<HistoryController>()->isSyncing());
        QVERIFY(!button("editButton")->isEnabled());
        QVERIFY(!button("cancelButton")->isEnabled());
        QVERIFY(button("printButton")->isEnabled());

        QTRY_VERIFY(!f.registry.find<HistoryController>()->isSyncing());
        // The null test comes first since the card may briefly have no details while the list
        // reloads. Polling covers both that gap and the moment the button is enabled again.
        QTRY_VERIFY(button("editButton") && button("editButton")->isEnabled());
        QVERIFY(button("cancelButton")->isEnabled());
        const QModelIndex card = view->model()->index(0);
        QCOMPARE(card.data(SalesListModel::StatusRole).toString(), QStringLiteral("Sent, Not Confirmed"));
        QVERIFY(card.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("Sent, Not Confirmed")));
    }

    // The screen's controls are on the accessibility tree with their names, walked from the
    // window down as assistive tools do: the header's buttons, each card as a list item named by
    // its texts, and the buttons of an expanded card inside that card.
    void everyControlIsOnTheAccessibilityTree() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        QVERIFY(f.signIn());
        f.storeInvoice(QStringLiteral("1001"));
        f.storeInvoice(QStringLiteral("1002"));
        auto* view = openView(f);
        // The list is newest first, so row 1 is invoice 1001. Opening the second card shows that
        // its buttons are attached to the right card and not simply to the first.
        QWidget* details = expand(*view, 1);
        QVERIFY(details);

        QStringList named;
        QHash<QString, QAccessibleInterface*> byName;
        // The walk starts at the host window, so a control that exists as a widget but is cut off
        // from the tree at some level above it is noticed as missing.
        collectNamed(QAccessible::queryAccessibleInterface(&f.host), named, byName);
        for (const QString& control :
             {QStringLiteral("Button:Sync To Cloud"), QStringLiteral("Button:Refresh"), QStringLiteral("Button:Edit"),
              QStringLiteral("Button:Print"), QStringLiteral("Button:Cancel")}) {
            QVERIFY2(named.contains(control), qPrintable(control + u'\n' + named.join(u'\n')));
        }
        QStringList cards;
        for (const QString& entry : std::as_const(named)) {
            if (entry.startsWith(u"ListItem:")) {
                // A card's accessible name is a list of its texts separated by commas. Cutting at
                // the first comma leaves the number, as in "ListItem:#1002".
                cards << entry.section(u',', 0, 0);
            }
        }
        QCOMPARE(cards, (QStringList{QStringLiteral("ListItem:#1002"), QStringLiteral("ListItem:#1001")}));

        // The buttons found are the expanded card's own, and it is their parent in the tree.
        QAccessibleInterface* edit = byName.value(QStringLiteral("Button:Edit"));
        // Just one card is open, so there is a single "Button:Edit" and the hash cannot have
        // replaced it with another card's button.
        QCOMPARE(edit->object(), details->findChild<QPushButton*>(QStringLiteral("editButton")));
        QAccessibleInterface* card = nullptr;
        for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
            // The key continues with the card's other texts, so it is matched by its beginning.
            // The hash has no fixed order, which does not matter as a single card carries this
            // number.
            if (it.key().startsWith(u"ListItem:#1001")) {
                card = it.value();
            }
        }
        QVERIFY(card);
        // The details widget is the card's one accessible child. The card's own texts are in its
        // name and are not separate nodes.
        QCOMPARE(card->childCount(), 1);
        QCOMPARE(card->child(0)->object(), details);
        QVERIFY(card->state().expanded);
        QVERIFY(!edit->state().invisible);
    }

    void refreshReloads() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        auto* view = openView(f);
        auto* refresh = view->findChild<QToolButton*>(QStringLiteral("refreshButton"));
        QCOMPARE(refresh->toolTip(), QStringLiteral("Refresh"));
        QCOMPARE(refresh->accessibleName(), QStringLiteral("Refresh"));
        // A sale saved elsewhere shows at the next reload, not before.
        f.storeInvoice(QStringLiteral("1001"));
        // Storing writes to the database without telling the model, so the count is still 0 until
        // a reload.
        QCOMPARE(view->model()->rowCount(), 0);
        refresh->click();
        QTRY_COMPARE(view->model()->rowCount(), 1);
        f.storeInvoice(QStringLiteral("1002"));
        // Key shortcuts work only in the active window, so the test waits for activation and gives
        // the list the focus before sending F5.
        f.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
        view->list()->setFocus();
        QTest::keyClick(view->list(), Qt::Key_F5);
        QTRY_COMPARE(view->model()->rowCount(), 2);
        auto* body = view->findChild<QStackedWidget*>(QStringLiteral("historyBody"));
        // Once there are sales the body must have moved from the empty page to the page that holds
        // the list.
        QCOMPARE(body->currentWidget()->findChild<QListView*>(), view->list());
    }

    // Two thousand stored sales: the model answers consistently and the view lays them out.
    void manySales() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        // Two thousand separate saves would wait for the disk two thousand times.
        f.database->database().exec("PRAGMA synchronous = OFF");
        // The numbers run from 5000 to 6999. As the newest comes first, row 0 is "#6999" and row
        // 1999 is "#5000".
        for (int i = 0; i < 2000; ++i) {
            f.storeInvoice(QString::number(5000 + i), i % 3, {{1, 10.0}});
        }
        auto* view = openView(f);
        // The tester checks the model's structure when it is attached and again on later model
        // signals, and reports a breach as a test failure. It stays in scope while the last card
        // is opened.
        QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(view->model()->rowCount(), 2000);
        QCOMPARE(view->model()->index(0).data(SalesListModel::NumberRole).toString(), QStringLiteral("#6999"));
        view->list()->scrollToBottom();
        // The point lies 40 pixels in from the left and 30 up from the bottom edge, inside the
        // last visible card. Polling is needed because the layout may still be settling after the
        // jump, and a row above 1990 shows that the list really reached its end.
        QTRY_VERIFY(view->list()->indexAt(view->list()->viewport()->rect().bottomLeft() + QPoint(40, -30)).row() >
                    1990);
        QVERIFY(expand(*view, 1999));
    }

    // The uploaded bills by keyboard: Ctrl+U (or the header's "Uploaded" toggle, a tab stop) shows
    // them, each card marked "Uploaded"; an opened card offers Print and Preview, shows Edit and
    // Cancel disabled, and says why. The toggle again goes back to the stored sales.
    void uploadedBillsByKeyboard() {
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        QVERIFY(f.signIn());
        f.storage->setOfflinePaymentMethods({Ledger::withIdAndName(1, "Cash")});
        f.storeInvoice(QStringLiteral("1001"));
        auto* view = openView(f);
        QVERIFY(view);
        // runTask waits for the upload to finish, so invoice 1001 is already uploaded when 1002 is
        // stored.
        runTask(f.registry.find<HistoryController>()->syncSalesToCloud());
        f.storeInvoice(QStringLiteral("1002")); // stored after the upload: not uploaded
        // The explicit reload brings 1002 into the model. The count of 1 also confirms that 1001
        // has left the stored sales.
        runTask(f.registry.find<HistoryController>()->loadSales());
        QCOMPARE(view->model()->rowCount(), 1);

        auto* toggle = view->findChild<QToolButton*>(QStringLiteral("uploadedButton"));
        QVERIFY(toggle);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Uploaded"));
        QVERIFY(toggle->focusPolicy() & Qt::TabFocus);
        QVERIFY(!toggle->isChecked());
        // Ctrl+U, like F5, needs an active window with the focus inside it to arrive as a
        // shortcut.
        f.host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
        view->list()->setFocus();
        QTest::keyClick(view->list(), Qt::Key_U, Qt::ControlModifier);
        QTRY_VERIFY(toggle->isChecked());
        QTRY_COMPARE(view->model()->rowCount(), 1);
        const QModelIndex card = view->model()->index(0);
        // Both lists hold exactly one sale, so the count cannot tell them apart. The number can:
        // #1001 is the uploaded one and #1002 the stored one.
        QCOMPARE(card.data(SalesListModel::NumberRole).toString(), QStringLiteral("#1001"));
        QCOMPARE(card.data(SalesListModel::StatusRole).toString(), QStringLiteral("Uploaded"));
        QVERIFY(card.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("Uploaded")));

        QWidget* details = expand(*view, 0);
        QVERIFY(details);
        for (const char* name : {"printButton", "previewButton"}) {
            QVERIFY2(details->findChild<QPushButton*>(QLatin1String(name))->isEnabled(), name);
        }
        // Here Edit and Cancel exist but are disabled, whereas a cancelled sale's card has no such
        // buttons. The tooltip must not be empty, so that the reason can be found on the button
        // itself.
        for (const char* name : {"editButton", "cancelButton"}) {
            auto* button = details->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button && !button->isEnabled(), name);
            QVERIFY(!button->toolTip().isEmpty());
        }
        auto* note = details->findChild<QLabel*>(QStringLiteral("uploadedNote"));
        // isVisibleTo asks whether the note would show once its details are shown, so the check
        // does not depend on the state of the window around them.
        QVERIFY(note && note->isVisibleTo(details));
        // The items of an uploaded sale must still be readable on its card.
        QVERIFY(labelTexts(details).contains(QStringLiteral("Rice Bag")));
        if (!qEnvironmentVariableIsEmpty("KALVORY_SCREENSHOTS")) {
            QTest::qWait(50);
            f.screenshot(QStringLiteral("history-uploaded"));
        }

        toggle->click();
        QTRY_VERIFY(!toggle->isChecked());
        QTRY_COMPARE(view->model()->rowCount(), 1);
        QCOMPARE(view->model()->index(0).data(SalesListModel::NumberRole).toString(), QStringLiteral("#1002"));
        QCOMPARE(view->model()->index(0).data(SalesListModel::StatusRole).toString(), QStringLiteral("Pending Sync"));
    }

    void screenshot() {
        // An unset variable counts as empty too, so an ordinary run skips this test instead of
        // writing pictures.
        if (qEnvironmentVariableIsEmpty("KALVORY_SCREENSHOTS")) {
            QSKIP("KALVORY_SCREENSHOTS names no folder");
        }
        HistoryFixture f{QStringLiteral("localhost"), historyScreen()};
        QVERIFY(f.signIn(QStringLiteral("orders")));
        f.storage->setOfflinePaymentMethods({Ledger::withIdAndName(1, "Cash"), Ledger::withIdAndName(5, "UPI")});
        const auto first = f.storeOrder(1);
        // The figures are chosen to agree where the card shows them together: the payments of 300
        // and 182 make up the grand total of 482.
        f.database->convertOrderToInvoice(first, QStringLiteral("1001"),
                                          {.customerName = "Meena Traders",
                                           .customerPhone = "98450 12345",
                                           .billDiscountAmount = 10.0,
                                           .billDiscountPercent = 2.0,
                                           .grandTotal = 482.0,
                                           .roundOff = 0.3,
                                           .lines = {HistoryFixture::line(11, "Soap", 3, 57.48),
                                                     HistoryFixture::line(14, "Basmati Rice 5kg", 1.5, 210.0, 5.0)},
                                           .payments = {{1, 300.0}, {5, 182.0}}});
        // Moving the clock after the first sale gives the later ones a different time on their
        // cards.
        f.clock->set(QDateTime(QDate(2026, 12, 15), QTime(14, 30)));
        f.storeOrder(2);
        const auto cancelled = f.storeOrder(3);
        f.database->convertOrderToInvoice(
            cancelled, QStringLiteral("1002"),
            {.grandTotal = 118.0, .lines = {HistoryFixture::line(12, "Rice Bag", 1, 100.0)}, .payments = {{1, 118.0}}});
        f.database->cancelSale(cancelled);
        f.storeOrder(4);
        f.database->markUploadSent(first);
        auto* view = openView(f);
        // This overrides the 1280 by 800 set by openView and must come before the card is opened,
        // so that the details are laid out for the larger window.
        f.host.resize(1920, 1080);
        // Four sales were stored and the newest comes first, so row 3 is the first order, the one
        // converted to invoice 1001 with two lines and two payments.
        QVERIFY(expand(*view, 3));
        // The short wait runs the event loop, so that layout and painting are finished before the
        // picture is taken.
        QTest::qWait(50);
        f.screenshot(QStringLiteral("history-list"));
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestHistoryView)
#include "tst_history_view.moc"
