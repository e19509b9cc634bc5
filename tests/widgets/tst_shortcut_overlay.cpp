// F1's list of keys: which keys of a window it lists (those live now, read from the window's own
// shortcuts and actions), and the overlay itself, opened and closed by keyboard over the router's
// screen shown.

#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "widgets/ShortcutOverlay.h"
#include "widgets/WidgetRouter.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

using namespace kalvory;

namespace {

QString keyText(const QKeySequence& key) { return key.toString(QKeySequence::NativeText); }

QStringList listed(QWidget& window) {
    QStringList rows;
    for (const LiveShortcut& entry : liveShortcuts(window)) {
        rows << entry.keys + QStringLiteral(" = ") + entry.action;
    }
    return rows;
}

QShortcut* shortcut(QWidget* owner, const QKeySequence& key, const QString& what) {
    auto* s = new QShortcut(key, owner);
    s->setWhatsThis(what);
    return s;
}

// A screen with a field and one key of its own.
QWidget* screenWithKey(const QKeySequence& key, const QString& what) {
    auto* screen = new QWidget;
    auto* field = new QLineEdit(screen);
    field->setAccessibleName(QStringLiteral("Field"));
    shortcut(screen, key, what);
    return screen;
}

} // namespace

class TestShortcutOverlay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One window holding what the list must take and what it must leave out.
    void listsTheKeysLiveInTheWindow() {
        QWidget window;
        auto* pages = new QStackedWidget(&window);
        auto* shown = new QWidget(pages);
        auto* hidden = new QWidget(pages);
        pages->addWidget(shown);
        pages->addWidget(hidden);
        pages->setCurrentWidget(shown);
        shortcut(&window, Qt::Key_F1, QStringLiteral("Help"));
        shortcut(shown, Qt::Key_F5, QStringLiteral("Refresh"));
        shortcut(shown, Qt::Key_F5, QStringLiteral("Refresh")); // the same key twice: listed once
        shortcut(hidden, Qt::Key_F6, QStringLiteral("On a screen not shown"));
        shortcut(shown, Qt::Key_F7, QStringLiteral("Switched off"))->setEnabled(false);
        auto* two = shortcut(shown, Qt::Key_F8, QStringLiteral("Two keys"));
        two->setKeys({QKeySequence(Qt::Key_F8), QKeySequence(Qt::CTRL | Qt::Key_H)});

        auto* save = new QAction(QStringLiteral("&Save && Print..."), shown);
        save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
        shown->addAction(save);
        auto* hold = new QAction(QStringLiteral("Hold"), shown); // a name; the tooltip says what it does
        hold->setShortcut(QKeySequence(Qt::Key_F10));
        hold->setToolTip(QStringLiteral("Hold the bill for later"));
        shown->addAction(hold);
        auto* noKey = new QAction(QStringLiteral("No key"), shown);
        shown->addAction(noKey);
        auto* off = new QAction(QStringLiteral("Disabled"), shown);
        off->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
        off->setEnabled(false);
        shown->addAction(off);

        // A dialog is a window of its own: its keys are not the window's.
        auto* dialog = new QDialog(&window);
        shortcut(dialog, Qt::Key_F9, QStringLiteral("In a dialog"));

        const QStringList expected{
            keyText(Qt::Key_F1) + QStringLiteral(" = Help"),
            keyText(Qt::Key_F5) + QStringLiteral(" = Refresh"),
            keyText(Qt::Key_F8) + QStringLiteral(" / ") + keyText(Qt::CTRL | Qt::Key_H) + QStringLiteral(" = Two keys"),
            keyText(Qt::CTRL | Qt::Key_S) + QStringLiteral(" = Save & Print"),
            keyText(Qt::Key_F10) + QStringLiteral(" = Hold the bill for later"),
        };
        QStringList rows = listed(window);
        QStringList wanted = expected;
        rows.sort();
        wanted.sort();
        QCOMPARE(rows, wanted);

        // The other page shown: its keys, not the first one's.
        pages->setCurrentWidget(hidden);
        QCOMPARE(listed(window), QStringList({keyText(Qt::Key_F1) + QStringLiteral(" = Help"),
                                              keyText(Qt::Key_F6) + QStringLiteral(" = On a screen not shown")}));
    }

    // F1 over the router's screen: the list has the keyboard, shows that screen's keys (a key added
    // to a screen needs nothing else), and Escape or F1 closes it, leaving the screen as it was.
    void f1OpensTheListOfTheScreenShown_data() {
        QTest::addColumn<int>("closing");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("F1 again") << int(Qt::Key_F1);
    }
    void f1OpensTheListOfTheScreenShown() {
        QFETCH(int, closing);
        ServiceRegistry registry;
        QStackedWidget host;
        host.resize(900, 600);
        WidgetRouter router(
            registry, host,
            {{route::home, {}, [](ServiceRegistry&) { return screenWithKey(Qt::Key_F8, QStringLiteral("Hold")); }},
             {route::history, {}, [](ServiceRegistry&) {
                  return screenWithKey(Qt::Key_F5, QStringLiteral("Refresh the list"));
              }}});
        router.offAll(route::home);
        auto push = router.push(route::history);
        Q_UNUSED(push);
        host.show();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QWidget* field = router.currentView()->findChild<QLineEdit*>();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        QTest::keyClick(field, Qt::Key_F1);
        ShortcutOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = host.findChild<ShortcutOverlay*>()) != nullptr);
        QVERIFY(overlay->isModal());
        QCOMPARE(overlay->accessibleName(), ShortcutOverlay::kTitle);
        QTRY_VERIFY(overlay->table()->hasFocus());
        QStringList rows;
        for (int row = 0; row < overlay->table()->rowCount(); ++row) {
            rows << overlay->table()->item(row, 0)->data(Qt::AccessibleTextRole).toString();
        }
        rows.sort();
        QCOMPARE(rows,
                 QStringList({keyText(Qt::Key_F1) + QStringLiteral(": Show the keyboard shortcuts of this screen"),
                              keyText(Qt::Key_F5) + QStringLiteral(": Refresh the list")}));
        QCOMPARE(overlay->findChild<QLabel*>(QStringLiteral("shortcutHint"))->text(), ShortcutOverlay::kHint);

        QPointer<ShortcutOverlay> open(overlay);
        QTest::keyClick(overlay->table(), Qt::Key(closing));
        QTRY_VERIFY(!open);
        QCOMPARE(router.currentPath(), QString(route::history));
    }
};

QTEST_MAIN(TestShortcutOverlay)
#include "tst_shortcut_overlay.moc"
