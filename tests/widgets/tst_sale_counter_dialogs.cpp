// The sale counter's quantity and batch dialogs as widgets: what closes them with which answer.

#include "framework/QuantityDialogController.h"
#include "widgets/Dimensions.h"
#include "widgets/WidgetDialogs.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kalvory;

// Each test starts a dialog call as a coroutine, finds the dialog by its object name, acts on it
// and waits for the stored answer. The coroutine lambda and what it refers to are locals declared
// before the task, since the coroutine uses them until the dialog has closed.
class TestSaleCounterDialogs : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    std::unique_ptr<Dimensions> m_dimensions;

    // Polls, with events running, until a dialog of that name is a child of the window. The inner
    // lambda takes the bare return that QTRY_VERIFY makes on timeout, so null is returned then and
    // callers check for it.
    QDialog* dialogNamed(const QString& name) {
        QDialog* dialog = nullptr;
        [&] { QTRY_VERIFY((dialog = m_window->findChild<QDialog*>(name)) != nullptr); }();
        return dialog;
    }

private Q_SLOTS:
    void init() {
        m_window = new QWidget;
        m_window->resize(780, 392);
        m_window->show();
        QWidget* window = m_window;
        m_dimensions = std::make_unique<Dimensions>([window] { return window->size(); });
    }
    void cleanup() {
        // The size callback holds the window pointer, so the dimensions go first.
        m_dimensions.reset();
        delete m_window;
    }

    void quantityIsCheckedBeforeTheDialogCloses() {
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        QuantityDialogController form;
        // Empty while the dialog is open. Once it has closed, the inner optional holds the
        // quantity, or is empty if none was given.
        std::optional<std::optional<double>> answer;
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.askQuantity(form, QStringLiteral("A1  •  Soap"));
            answer = co_await std::move(shown);
        };
        auto task = ask();
        QDialog* dialog = dialogNamed(QStringLiteral("quantityDialog"));
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("quantityField"));
        // Enter on the empty field must show the message and leave the dialog open, which the
        // unset answer confirms.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("quantityError"))->text(), QStringLiteral("Please enter quantity."));
        QVERIFY(!answer);
        // Zero is a number but not an accepted quantity, so it leads to the second message rather
        // than the first.
        QTest::keyClicks(field, QStringLiteral("0"));
        QVERIFY(form.errorMessage().isEmpty()); // typing clears the error
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(form.errorMessage(), QStringLiteral("Please enter a valid quantity."));
        // Removes the "0" typed before, so that the field reads "2.5" and not "02.5".
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("2.5"));
        dialog->findChild<QPushButton*>(QStringLiteral("quantityOk"))->click();
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<double>(2.5));
    }

    void escapeClosesTheQuantityDialogWithoutAnswer() {
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        QuantityDialogController form;
        std::optional<std::optional<double>> answer;
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.askQuantity(form, QStringLiteral("A1  •  Soap"));
            answer = co_await std::move(shown);
        };
        auto task = ask();
        QDialog* dialog = dialogNamed(QStringLiteral("quantityDialog"));
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        // The outer value is set and the inner one is empty: the call has finished, but without a
        // quantity.
        QCOMPARE(*answer, std::nullopt);
    }

    void batchDialogAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("withoutBatch");
        // Here -1 stands for "no row", matching the value_or(-1) in the test.
        QTest::addColumn<int>("row");
        QTest::newRow("priced row") << QStringLiteral("row") << true << false << 1;
        // The close button still gives an answer, namely to go on without a batch, whereas Escape
        // gives none. For Escape the last two columns are not read.
        QTest::newRow("close button") << QStringLiteral("close") << true << true << -1;
        QTest::newRow("escape") << QStringLiteral("escape") << false << false << -1;
    }
    void batchDialogAnswers() {
        QFETCH(QString, how);
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        std::optional<std::optional<BatchChoice>> answer;
        // The entries differ in their third value, 0.0 against 200.0; the first button is expected
        // to be disabled and the second can be clicked. The buttons are taken to be in the order
        // of the rows, so choices[1] must answer row 1.
        std::vector<BatchRow> rows{{QStringLiteral("Lot 10"), QStringLiteral("118"), 0.0, false},
                                   {QStringLiteral("Lot 11"), QStringLiteral("236"), 200.0, false}};
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.chooseBatch(QStringLiteral("C3 • Syrup"), rows);
            answer = co_await std::move(shown);
        };
        auto task = ask();
        QDialog* dialog = dialogNamed(QStringLiteral("batchDialog"));
        QVERIFY(dialog);
        const auto choices = dialog->findChildren<QPushButton*>(QStringLiteral("batchChoice"));
        QCOMPARE(choices.size(), 2);
        QVERIFY(!choices[0]->isEnabled()); // no price for the unit: cannot be chosen
        if (how == QStringLiteral("row"))
            choices[1]->click();
        else if (how == QStringLiteral("close"))
            dialog->findChild<QPushButton*>(QStringLiteral("batchDialogClose"))->click();
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        QFETCH(bool, answered);
        QCOMPARE(answer->has_value(), answered);
        // For Escape the inner optional is empty, and reading through it would be undefined
        // behaviour.
        if (answered) {
            QTEST((*answer)->withoutBatch, "withoutBatch");
            QFETCH(int, row);
            QCOMPARE((*answer)->row.value_or(-1), row);
        }
    }
};

QTEST_MAIN(TestSaleCounterDialogs)
#include "tst_sale_counter_dialogs.moc"
