// The "Held bills" list as a widget, by keyboard: which row Enter takes, what Escape and Close
// answer, what a screen reader hears of a row; and the counter's Hold and Held keys as the
// screen's named actions.

#include "screens/home/dialogs/WidgetCounterDialogs.h"
#include "widgets/Dimensions.h"

#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace kalvory;

// Shows the real held-bills dialog over a bare window and checks which answer each run of keys
// produces. For every data row `init` builds a new window and its dimensions; the test starts
// `chooseHeldBill` as a coroutine, finds the dialog among the window's children, sends the keys
// and waits for the coroutine to store its answer.
class TestHeldBillsDialog : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    std::unique_ptr<Dimensions> m_dimensions;

    // One bill with a single item and one with three, so both "1 item" and "3 items" are checked;
    // 1250.5 must be read out as ₹1250.50.
    static std::vector<HeldBillListRow> rows() {
        return {{QStringLiteral("Bill 1"), QStringLiteral("10:42"), 1, 118.0},
                {QStringLiteral("Meera"), QStringLiteral("01-01-2027 18:05"), 3, 1250.5}};
    }

private Q_SLOTS:
    void init() {
        m_window = new QWidget;
        m_window->resize(1000, 700);
        m_window->show();
        QWidget* window = m_window;
        m_dimensions = std::make_unique<Dimensions>([window] { return window->size(); });
    }
    void cleanup() {
        // The size callback holds a raw pointer to the window, so the dimensions go before the
        // window does.
        m_dimensions.reset();
        delete m_window;
    }

    void keysChooseARow_data() {
        QTest::addColumn<QString>("keys"); // D: Down, U: Up, R: Return, E: Escape, C: the Close button
        QTest::addColumn<int>("answer");   // -1: none
        QTest::newRow("Enter takes the first") << QStringLiteral("R") << 0;
        QTest::newRow("Down, Enter") << QStringLiteral("DR") << 1;
        // With two rows the first Down reaches row 1 and the other two leave it there.
        QTest::newRow("past the end stays on the last") << QStringLiteral("DDDR") << 1;
        QTest::newRow("down and up") << QStringLiteral("DUR") << 0;
        QTest::newRow("Escape") << QStringLiteral("DE") << -1;
        QTest::newRow("Close") << QStringLiteral("C") << -1;
    }
    void keysChooseARow() {
        QFETCH(QString, keys);
        QFETCH(int, answer);
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        // The outer optional says whether the dialog has answered, the inner one which row. A
        // single optional could not tell Escape from a dialog still open.
        std::optional<std::optional<int>> got;
        // The coroutine reaches its captures through this lambda object, so it stays a named local
        // while the task runs.
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.chooseHeldBill(rows());
            got = co_await std::move(shown);
        };
        auto task = ask();
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = m_window->findChild<QDialog*>(QStringLiteral("heldBillsDialog"))) != nullptr);
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("heldBillsList"));
        QVERIFY(table);
        QTRY_VERIFY(table->hasFocus());
        QCOMPARE(table->accessibleName(), QStringLiteral("Held bills"));
        QCOMPARE(table->item(1, 3)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Meera, held 01-01-2027 18:05, 3 items, ₹1250.50"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("1 item"));
        for (const QChar key : keys) {
            if (key == u'C') {
                dialog->findChild<QPushButton*>(QStringLiteral("heldBillsClose"))->click();
                continue;
            }
            const Qt::Key k = key == u'D'   ? Qt::Key_Down
                              : key == u'U' ? Qt::Key_Up
                              : key == u'R' ? Qt::Key_Return
                                            : Qt::Key_Escape;
            // `keyClick` delivers to the widget it is given, whatever has focus: Escape goes to
            // the dialog, the rest to the list.
            QTest::keyClick(key == u'E' ? static_cast<QWidget*>(dialog) : table, k);
        }
        QTRY_VERIFY(got.has_value());
        QCOMPARE(*got, answer < 0 ? std::nullopt : std::optional<int>(answer));
    }
};

QTEST_MAIN(TestHeldBillsDialog)
#include "tst_held_bills_dialog.moc"
