// A screen reader counts a scroll area's children, then asks for them one by one while the
// application goes on: the answers must not change under it when the page holding the area is
// switched away, and an index it no longer has must give nothing rather than crash.

#include "widgets/AccessibleScrollArea.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QtTest>

using namespace kalvory;

class TestAccessibleScrollArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void childrenHoldWhenThePageHides_data() {
        QTest::addColumn<Qt::ScrollBarPolicy>("policy");
        QTest::addColumn<int>("contentHeight");
        QTest::newRow("scroll bars shown") << Qt::ScrollBarAlwaysOn << 50;
        QTest::newRow("scroll bar as needed, needed") << Qt::ScrollBarAsNeeded << 2000;
        QTest::newRow("scroll bar as needed, not needed") << Qt::ScrollBarAsNeeded << 20;
        QTest::newRow("scroll bars off") << Qt::ScrollBarAlwaysOff << 2000;
    }

    void childrenHoldWhenThePageHides() {
        QFETCH(Qt::ScrollBarPolicy, policy);
        QFETCH(int, contentHeight);

        QStackedWidget pages;
        auto* counter = new QWidget;
        auto* area = new QScrollArea(counter);
        area->setGeometry(0, 0, 200, 100);
        area->setVerticalScrollBarPolicy(policy);
        area->setHorizontalScrollBarPolicy(policy);
        auto* content = new QLabel(QStringLiteral("cart lines"));
        content->setFixedSize(150, contentHeight);
        area->setWidget(content);
        pages.addWidget(counter);
        pages.addWidget(new QLabel(QStringLiteral("History")));
        pages.resize(300, 200);
        pages.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages));

        QAccessibleInterface* described = QAccessible::queryAccessibleInterface(area);
        QVERIFY(described);
        const int counted = described->childCount();
        QVERIFY(counted >= 1); // the viewport at least

        pages.setCurrentIndex(1); // History opens; the counter page and its scroll bars go out of sight
        QCoreApplication::processEvents();

        QCOMPARE(described->childCount(), counted);
        for (int i = 0; i < counted; ++i) {
            QAccessibleInterface* part = described->child(i);
            QVERIFY2(part, qPrintable(QStringLiteral("child %1 of %2").arg(i).arg(counted)));
            QCOMPARE(described->indexOfChild(part), i);
            QCOMPARE(part->parent(), described);
        }
        QCOMPARE(described->child(counted), nullptr);
        QCOMPARE(described->child(counted + 5), nullptr);
        QCOMPARE(described->child(-1), nullptr);
        QCOMPARE(described->indexOfChild(nullptr), -1);
        QCOMPARE(described->role(), QAccessible::Client);
    }

    // The area's content stays on the tree: its viewport leads to the label inside.
    void contentStaysReachable() {
        QScrollArea area;
        auto* label = new QLabel(QStringLiteral("Grand total"));
        label->setAccessibleName(QStringLiteral("Grand total"));
        area.setWidget(label);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(area.viewport());
        QVERIFY(viewport);
        QAccessibleInterface* described = QAccessible::queryAccessibleInterface(&area);
        QVERIFY(described->indexOfChild(viewport) >= 0);
        bool found = false;
        for (int i = 0; i < viewport->childCount(); ++i) {
            found = found || viewport->child(i)->text(QAccessible::Name) == QStringLiteral("Grand total");
        }
        QVERIFY(found);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AccessibleScrollArea::install();
    TestAccessibleScrollArea test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessible_scroll_area.moc"
