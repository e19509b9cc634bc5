// The searchable dropdown popup: where it opens and how high, the settled search text, the
// highlighted row, and the ways it closes.

#include "widgets/DropdownPopup.h"

#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QtTest>

using namespace kalvory;

namespace {

// Texts are numbered from 0, so "Row 2" is the text of model row 2.
QStringList rows(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list << QStringLiteral("Row %1").arg(i);
    }
    return list;
}

} // namespace

class TestDropdownPopup : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    // A child of the window, deleted along with it in cleanup(). Its place and its 300 x 40 size
    // are what the popup's position and width are checked against.
    QLineEdit* m_anchor = nullptr;

private Q_SLOTS:
    void init() {
        m_window = new QWidget;
        m_window->resize(800, 600);
        m_anchor = new QLineEdit(m_window);
        m_anchor->setGeometry(40, 30, 300, 40);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup() { delete m_window; }

    void opensUnderItsAnchorNoHigherThanTheLimit_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("capped");
        QTest::newRow("two rows") << 2 << false;
        QTest::newRow("whole catalogue") << 100000 << true;
    }
    void opensUnderItsAnchorNoHigherThanTheLimit() {
        QFETCH(int, count);
        QFETCH(bool, capped);
        QStringListModel model(rows(count));
        // The popup has a parent but lives on the stack. It is destroyed when the test returns,
        // before cleanup() deletes the window, and before the model, which is declared ahead of
        // it.
        DropdownPopup popup(m_window);
        popup.setModel(&model);
        QSignalSpy opened(&popup, &DropdownPopup::opened);
        popup.openBelow(m_anchor);
        QVERIFY(popup.isVisible());
        QCOMPARE(opened.count(), 1);
        // The popup's top left corner meets the anchor's bottom left one: with the anchor at (40,
        // 30) and 40 high, that is (40, 70) in the window, turned into screen coordinates.
        QCOMPARE(popup.geometry().topLeft(), m_anchor->mapToGlobal(QPoint(0, m_anchor->height())));
        QCOMPARE(popup.width(), m_anchor->width());
        QVERIFY(popup.height() <= DropdownPopup::kDefaultMaxHeight);
        if (capped) {
            QCOMPARE(popup.height(), DropdownPopup::kDefaultMaxHeight);
        } else { // no scroll bar for a short list
            QVERIFY(!popup.listView()->verticalScrollBar()->isVisible());
        }
        // Focus may arrive only once the event loop has run, so this check retries where the
        // others look once.
        QTRY_VERIFY(popup.searchField()->hasFocus());
        // Every row has the same height, however long the list.
        QCOMPARE(popup.listView()->visualRect(model.index(0)).height(), DropdownPopup::kDefaultRowHeight);
        QCOMPARE(popup.listView()->visualRect(model.index(1)).height(), DropdownPopup::kDefaultRowHeight);
        // Rows are as wide as the list, so long texts are cut where the list ends.
        QCOMPARE(popup.listView()->visualRect(model.index(1)).width(), popup.listView()->viewport()->width());
        if (capped) {
            // The scroll value counts pixels, so row 99990 starts at 99990 row heights. The scroll
            // bar cuts a value off at its maximum, and ten rows remain from there to the end, so
            // the row reaches the top only while the visible list is no more than ten rows high.
            popup.listView()->verticalScrollBar()->setValue(99990 * DropdownPopup::kDefaultRowHeight);
            QCOMPARE(popup.listView()->indexAt(QPoint(5, 5)).row(), 99990);
        }
    }

    void searchTextSettlesOnceAfterTheLastKeystroke() {
        QStringListModel model(rows(3));
        DropdownPopup popup(m_window);
        popup.setModel(&model);
        popup.setSettleInterval(150);
        QSignalSpy settled(&popup, &DropdownPopup::searchTextSettled);
        popup.openBelow(m_anchor);
        QTest::keyClicks(popup.searchField(), QStringLiteral("so"));
        QTest::qWait(60);
        // The pause of 60 ms is shorter than the 150 ms interval, so the second pair of keys comes
        // before the first has settled, and the one signal carries "soap" and not "so".
        QTest::keyClicks(popup.searchField(), QStringLiteral("ap"));
        QCOMPARE(settled.count(), 0);
        QVERIFY(settled.wait(1000));
        QCOMPARE(settled.count(), 1);
        QCOMPARE(settled.at(0).at(0).toString(), QStringLiteral("soap"));
        // Twice the settle interval, long enough for a late second signal to show up.
        QTest::qWait(300);
        QCOMPARE(settled.count(), 1);
    }

    void closesOnEscapeAndSaysSo() {
        QStringListModel model(rows(3));
        DropdownPopup popup(m_window);
        popup.setModel(&model);
        popup.setSearchHint(QStringLiteral("Search item code or name"));
        QCOMPARE(popup.searchField()->accessibleName(), QStringLiteral("Search item code or name"));
        QSignalSpy closed(&popup, &DropdownPopup::closed);
        popup.openBelow(m_anchor);
        // The key goes to the search field, where the focus is while the popup is open, so Escape
        // has to work from there.
        QTest::keyClick(popup.searchField(), Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
        QCOMPARE(closed.count(), 1);
        // Opened and closed again from the program: one more `closed`.
        popup.openBelow(m_anchor);
        popup.close();
        QCOMPARE(closed.count(), 2);
    }

    void clickingARowActivatesItAndTheHighlightIsTinted() {
        QStringListModel model(rows(5));
        DropdownPopup popup(m_window);
        popup.setModel(&model);
        popup.openBelow(m_anchor);
        QSignalSpy activated(&popup, &DropdownPopup::rowActivated);
        // visualRect() gives viewport coordinates, which is why the click below is sent to the
        // viewport and not to the list view.
        const QRect third = popup.listView()->visualRect(model.index(2));
        QTest::mouseClick(popup.listView()->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toInt(), 2);

        popup.setHighlightColor(QColor(255, 0, 0));
        popup.setHighlightedRow(1);
        QCOMPARE(popup.highlightedRow(), 1);
        const QImage image = popup.listView()->viewport()->grab().toImage();
        const QRect second = popup.listView()->visualRect(model.index(1));
        const QRect first = popup.listView()->visualRect(model.index(0));
        // The sample is taken 3 pixels in from the right edge at mid-height, clear of the short
        // row text, so it shows the plain background. Row 0 is sampled at the same spot to prove
        // that the tint stays on the highlighted row.
        QCOMPARE(image.pixelColor(second.right() - 3, second.center().y()), QColor(255, 0, 0));
        QVERIFY(image.pixelColor(first.right() - 3, first.center().y()) != QColor(255, 0, 0));
    }
};

QTEST_MAIN(TestDropdownPopup)
#include "tst_dropdown_popup.moc"
