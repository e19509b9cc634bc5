// The keys of the screens reached from the counter: Escape goes back to the counter, except where
// the key belongs to what is open on the screen or leaving would cut work short; F1 lists the keys
// the screen has.

#include "HistoryFixture.h"
#include "framework/Spawn.h"
#include "screens/common/LeaveOnEscape.h"
#include "screens/history/HistoryView.h"
#include "screens/settings/SettingsBinding.h"
#include "screens/settings/SettingsController.h"
#include "screens/settings/SettingsView.h"
#include "screens/sync/OfflineSyncingBinding.h"
#include "screens/sync/OfflineSyncingController.h"
#include "screens/sync/OfflineSyncingView.h"
#include "support/FakeProcessFacility.h"
#include "widgets/Dimensions.h"
#include "widgets/PrinterSheet.h"
#include "widgets/ShortcutOverlay.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;

namespace {

// Adds the settings and sync screens to the history fixture, so one host window, router and
// registry serve the three routes and a test picks its screen by path. The fake process facility
// goes into the registry in the constructor, before a screen is opened that could ask for it.
struct KeysFixture : HistoryFixture {
    KeysFixture()
        : HistoryFixture(QStringLiteral("localhost"), [](ServiceRegistry& r) -> QWidget* { return new HistoryView(r); },
                         {{route::settings, &SettingsBinding::dependencies,
                           [](ServiceRegistry& r) -> QWidget* { return new SettingsView(r); }},
                          {route::offlineSyncing, &OfflineSyncingBinding::dependencies,
                           [](ServiceRegistry& r) -> QWidget* { return new OfflineSyncingView(r); }}}) {
        // Saving a database location restarts the program: not this one.
        registry.put<ProcessFacility>(std::make_unique<testing::FakeProcessFacility>(),
                                      ServiceRegistry::Lifetime::Service);
    }

    // The counter, the screen over it, the window active with the keyboard where the screen put it.
    QWidget* openOverCounter(const QString& path) {
        // Home is laid at the bottom of the stack first, then the screen is pushed over it.
        // Without that entry Escape would have nowhere to return to, and the tests compare the
        // stack with exactly home and path.
        router->offAll(route::home);
        registry.find<HomeController>();
        auto push = router->push(path);
        Q_UNUSED(push);
        host.show();
        host.activateWindow();
        // Keyboard focus exists only in an active window. QVERIFY cannot be used here because it
        // returns without a value, so failure is reported as null and the caller's own QVERIFY on
        // the screen stops the test.
        if (!QTest::qWaitForWindowActive(&host)) {
            return nullptr;
        }
        return router->currentView();
    }

    // A key as the cashier presses it: to whatever has the keyboard.
    static void press(Qt::Key key) {
        // An open popup takes the keyboard in Qt while focusWidget() can still name the widget
        // below it. Asking for the popup first keeps the key from going past the open list.
        QWidget* target = QApplication::activePopupWidget();
        if (!target) {
            target = QApplication::focusWidget();
        }
        // With no focus widget the key goes to the active window itself, as Qt does with real key
        // presses.
        if (!target) {
            target = QApplication::activeWindow();
        }
        // A failure here returns from press alone; the test is marked as failed but its body runs
        // on.
        QVERIFY(target);
        QTest::keyClick(target, key);
    }

    // Titles in the order of the notifier's list, so that a test can compare the whole sequence or
    // just the first entry.
    QStringList noticeTitles() const {
        QStringList titles;
        for (const auto& notice : notifier->notices) {
            titles << notice.title;
        }
        return titles;
    }
};

// Native text is how the platform spells the key, so the expected rows follow the platform instead
// of fixed English key names.
QString keyText(const QKeySequence& key) { return key.toString(QKeySequence::NativeText); }

// Searches the whole widget tree by type and gives null while no list exists, which lets callers
// poll it until the list appears.
ShortcutOverlay* overlayOf(QWidget& window) { return window.findChild<ShortcutOverlay*>(); }

} // namespace

class TestScreenKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests and turns QStandardPaths to its test locations, away from the
    // user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // QtTest does not run a slot ending in _data as a test. The two data functions below call this
    // one, so a new row here is checked for leaving and for waiting alike.
    void screens_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("history") << QString(route::history);
        QTest::newRow("settings") << QString(route::settings);
        QTest::newRow("sync") << QString(route::offlineSyncing);
    }

    // F1 lists the screen's keys, Escape among them; Escape and F1 close the list, not the screen;
    // then Escape leaves for the counter.
    void escapeLeavesForTheCounter_data() { screens_data(); }
    void escapeLeavesForTheCounter() {
        QFETCH(QString, path);
        KeysFixture f;
        QWidget* screen = f.openOverCounter(path);
        QVERIFY(screen);
        // Focus can settle after the window becomes active. A key sent earlier could reach a
        // widget outside the screen; isAncestorOf is false for null, so a missing focus widget
        // keeps the wait going.
        QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));

        // Two passes over the same screen: F1 opens the list in both, then Escape closes it in the
        // first and F1 in the second.
        for (const Qt::Key closing : {Qt::Key_Escape, Qt::Key_F1}) {
            KeysFixture::press(Qt::Key_F1);
            ShortcutOverlay* overlay = nullptr;
            // The assignment sits inside the condition because QTRY_VERIFY evaluates it again on
            // each try, so overlay ends up holding the list that finally appeared.
            QTRY_VERIFY((overlay = overlayOf(f.host)) != nullptr && overlay->isVisible());
            // The closing key is sent to the focus widget, so the list's table must have taken the
            // keyboard before it is pressed.
            QTRY_COMPARE(QApplication::focusWidget(), overlay->table());
            // Column 0 is the key and column 1 its action, joined for comparison: F5 on history
            // becomes "F5 = Refresh the list". The joined rows also serve as the failure message.
            QStringList rows;
            for (int row = 0; row < overlay->table()->rowCount(); ++row) {
                rows << overlay->table()->item(row, 0)->text() + QStringLiteral(" = ") +
                            overlay->table()->item(row, 1)->text();
            }
            QVERIFY2(rows.contains(keyText(Qt::Key_Escape) + QStringLiteral(" = ") + kBackToCounter),
                     qPrintable(rows.join(u'\n')));
            QVERIFY2(
                rows.contains(keyText(Qt::Key_F1) + QStringLiteral(" = Show the keyboard shortcuts of this screen")),
                qPrintable(rows.join(u'\n')));
            if (path == route::history) {
                QVERIFY(rows.contains(keyText(Qt::Key_F5) + QStringLiteral(" = Refresh the list")));
                testing::saveScreenshot(*overlay, QStringLiteral("shortcut-list-history"));
            }
            // QPointer turns null when the widget is destroyed, so the wait below asks for
            // deletion and not just hiding. The next pass then cannot find the old list again.
            QPointer<ShortcutOverlay> open(overlay);
            KeysFixture::press(closing);
            QTRY_VERIFY(!open);
            // Both entries still there means that the list used up the closing key and the screen
            // beneath did not act on it.
            QCOMPARE(f.router->stack(), QStringList({route::home, path}));
            // A window manager gives the window back its activation when the list closes; the
            // test platform has none.
            f.host.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f.host));
            QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        }
        KeysFixture::press(Qt::Key_Escape);
        QTRY_COMPARE(f.router->stack(), QStringList{route::home});
        QVERIFY(f.notifier->notices.empty());
    }

    // Leaving would stop an upload between two invoices, a sync half-way or the restart on a new
    // database: Escape says why it waits, and leaves once the work is done.
    void escapeWaitsForWorkUnderWay_data() { screens_data(); }
    void escapeWaitsForWorkUnderWay() {
        QFETCH(QString, path);
        KeysFixture f;
        // Each route has its own sign of being busy. It is assigned after the screen is open, when
        // the controllers are fetched from the registry, and the checks below then stay the same
        // for all three.
        std::function<bool()> busy;
        if (path == route::history) {
            QVERIFY(f.signIn());
            f.storeInvoice(QStringLiteral("1001"));
            // The 700 ms delay holds the upload open long enough for Escape to arrive during it.
            // It is set before the screen opens, ahead of the click that starts the upload.
            f.erp.addFault(R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":700})");
        } else if (path == route::offlineSyncing) {
            QVERIFY(f.signIn());
            f.erp.addFault(R"({"endpoint":"get-company-details","mode":"delay","delay_ms":700})");
        }
        QWidget* screen = f.openOverCounter(path);
        QVERIFY(screen);
        QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        if (path == route::history) {
            auto* history = f.registry.find<HistoryController>();
            // The first load is waited out, so that the click starts from an idle list and the
            // busy state seen afterwards belongs to the upload.
            QTRY_VERIFY(!history->isLoading());
            screen->findChild<QPushButton*>(QStringLiteral("syncToCloudButton"))->click();
            // The lambda keeps a plain pointer to the controller. Its last use is the wait for the
            // end of the work, before the second Escape leaves the screen.
            busy = [history] { return history->isSyncing(); };
        } else if (path == route::offlineSyncing) {
            auto* sync = f.registry.find<OfflineSyncingController>();
            spawn(sync->getCompanyDetails());
            busy = [sync] { return sync->isBusy(); };
        } else {
            auto* settings = f.registry.find<SettingsController>();
            // The target folder is made beforehand inside the fixture's own directory, so the save
            // has a real place to move to.
            QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("moved")));
            settings->databasePathController.setText(f.dir.filePath(QStringLiteral("moved/kalvory.db")));
            // spawn starts the coroutine without waiting for it, which leaves the test free to
            // press Escape while the save is running.
            spawn(settings->saveDatabasePath());
            busy = [settings] { return settings->isSaving(); };
        }
        // Checked once, without a waiting loop: the work must already count as busy when the call
        // that started it returns.
        QVERIFY(busy());
        KeysFixture::press(Qt::Key_Escape);
        QCOMPARE(f.router->currentPath(), path);
        // value(0) gives an empty string when there is no notice, so a missing warning fails the
        // comparison instead of reading past the end.
        QCOMPARE(f.noticeTitles().value(0), QStringLiteral("Please wait"));
        // Ten seconds instead of the usual five of QTRY_VERIFY, to leave room for the delayed
        // answers on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), 10000);
        QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        KeysFixture::press(Qt::Key_Escape);
        QTRY_COMPARE(f.router->stack(), QStringList{route::home});
    }

    // Escape belongs to what is open: a list popped up from the screen, a sheet over it, typing not
    // yet saved. Each keeps the screen; then Escape leaves.
    void escapeBelongsToWhatIsOpen_data() {
        // The open column picks the branch that prepares the screen and the checks after Escape.
        // "typing" and "upi" share both and differ in the field and in the name expected in the
        // warning.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("open");
        QTest::newRow("settings: a combo box's list") << QString(route::settings) << QStringLiteral("popup");
        QTest::newRow("settings: typed path not saved") << QString(route::settings) << QStringLiteral("typing");
        QTest::newRow("settings: typed UPI ID not saved") << QString(route::settings) << QStringLiteral("upi");
        QTest::newRow("settings: a scale label format being typed")
            << QString(route::settings) << QStringLiteral("form");
        QTest::newRow("history: the printer sheet") << QString(route::history) << QStringLiteral("sheet");
        QTest::newRow("sync: the printer sheet") << QString(route::offlineSyncing) << QStringLiteral("sheet");
    }
    void escapeBelongsToWhatIsOpen() {
        QFETCH(QString, path);
        QFETCH(QString, open);
        KeysFixture f;
        QWidget* screen = f.openOverCounter(path);
        QVERIFY(screen);
        QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        // Declared outside the branches so that the pending choice outlives the one that starts
        // it. It stays empty in the other rows, and its result is not awaited.
        std::optional<QCoro::Task<std::optional<int>>> sheet;
        const Dimensions dimensions([] { return QSize(1280, 800); });
        if (open == u"popup") {
            auto* mode = screen->findChild<QComboBox*>(QStringLiteral("upiMode"));
            mode->setFocus();
            mode->showPopup();
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        } else if (open == u"typing" || open == u"upi") {
            auto* field = screen->findChild<QLineEdit*>(open == u"typing" ? QStringLiteral("databasePathField")
                                                                          : QStringLiteral("upiId"));
            field->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), field);
            // Key events make the field see real typing. One character is enough to make its text
            // differ from what is saved.
            QTest::keyClicks(field, QStringLiteral("x"));
        } else if (open == u"form") {
            screen->findChild<QPushButton*>(QStringLiteral("scaleLabelAdd"))->click();
            auto* prefix = screen->findChild<QLineEdit*>(QStringLiteral("scaleLabelPrefix"));
            // The test sets no focus here: opening the form must itself put the keyboard into the
            // prefix field.
            QTRY_COMPARE(QApplication::focusWidget(), prefix);
            QTest::keyClicks(prefix, QStringLiteral("21"));
        } else {
            sheet = PrinterSheet::choose(f.host, dimensions, {});
            // The sheet is a child of the host window, not of the screen, so focus outside the
            // screen shows that the sheet has the keyboard.
            QTRY_VERIFY(f.host.findChild<PrinterSheet*>() && !screen->isAncestorOf(QApplication::focusWidget()));
        }

        KeysFixture::press(Qt::Key_Escape);
        QCOMPARE(f.router->currentPath(), path);
        if (open == u"popup") {
            QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
            QVERIFY(f.notifier->notices.empty());
        } else if (open == u"form") {
            // Escape is the form's Cancel: closed, nothing saved, the keyboard still in the screen.
            QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("scaleLabelForm"))->isVisible());
            QVERIFY(f.notifier->notices.empty());
            QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        } else if (open == u"sheet") {
            // The sheet may be deleted at once or merely hidden; both count as closed.
            QTRY_VERIFY(!f.host.findChild<PrinterSheet*>() || !f.host.findChild<PrinterSheet*>()->isVisible());
            QVERIFY(f.notifier->notices.empty());
            // Focus is put back by hand so that the last Escape reaches the screen. The check
            // accepts a child or the screen itself, depending on where setFocus lands.
            screen->setFocus();
            QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == screen);
        } else {
            // Said once; the second Escape leaves without the typing.
            QCOMPARE(f.noticeTitles(), QStringList{kUnsavedTitle});
            QVERIFY2(f.notifier->notices.front().message.contains(open == u"typing" ? QStringLiteral("Database Path")
                                                                                    : QStringLiteral("UPI ID")),
                     qPrintable(f.notifier->notices.front().message));
        }
        // Pressed in every row. For unsaved typing it is the second press after the warning; for
        // the others it is the first with nothing left open.
        KeysFixture::press(Qt::Key_Escape);
        QTRY_COMPARE(f.router->stack(), QStringList{route::home});
    }

    // Saved typing is not lost by leaving: no warning then.
    void escapeAfterSavingLeavesAtOnce() {
        KeysFixture f;
        QWidget* screen = f.openOverCounter(route::settings);
        QVERIFY(screen);
        auto* field = screen->findChild<QLineEdit*>(QStringLiteral("upiId"));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("shop@bank"));
        QTest::keyClick(field, Qt::Key_Return); // Enter saves the UPI details
        // Notices raised by the save itself are dropped here, so the empty list at the end speaks
        // for Escape alone.
        f.notifier->notices.clear();
        KeysFixture::press(Qt::Key_Escape);
        QTRY_COMPARE(f.router->stack(), QStringList{route::home});
        QVERIFY(f.notifier->notices.empty());
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it.
QTEST_MAIN(TestScreenKeys)
#include "tst_screen_keys.moc"
