// The sale counter's quantity and batch dialogs as widgets: what closes them with which answer,
// what they show, and that they are drawn in the application's own frame.

#include "screens/home/dialogs/QuantityDialogController.h"
#include "screens/home/dialogs/WidgetCounterDialogs.h"
#include "widgets/Dimensions.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace kalvory;

// Drives the counter's dialogs with simulated keys and clicks and checks the answers they give
// back. A fresh window and its dimensions are built before a test or data row runs, and the
// dialogs are found under that window by object name. Questions are asked through a small
// coroutine that starts at once, suspends while its dialog is open and stores the answer when it
// resumes, so the test body acts as the user in between and then waits for the result. The
// read-only batch list has no answer and is watched through its visibility or lifetime instead.
// Pictures are written only when an environment variable names a folder.
class TestSaleCounterDialogs : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    // Reads the window's size through a callback holding a plain pointer, so it must be destroyed
    // before the window.
    std::unique_ptr<Dimensions> m_dimensions;

    // The window with the dialog drawn over it where it stands, as a person sees the two.
    void saveOver(QDialog& dialog, const QString& name) {
        // Without the variable the helper returns early, so ordinary runs write no files.
        const QString folder = qEnvironmentVariable("KALVORY_SCREENSHOTS");
        if (folder.isEmpty()) {
            return;
        }
        QDir().mkpath(folder);
        // Pending layout and paint events are handled first, so that the grabbed picture shows the
        // current state.
        QCoreApplication::processEvents();
        QPixmap shot = m_window->grab();
        QPainter painter(&shot);
        // The dialog is a window of its own, so grabbing the main window leaves it out. Its
        // top-left corner is mapped to screen coordinates and back into the main window's, which
        // gives the place to paint it.
        painter.drawPixmap(m_window->mapFromGlobal(dialog.mapToGlobal(QPoint(0, 0))), dialog.grab());
        // Painting must be finished before the pixmap is saved; the painter would otherwise stay
        // active until the end of the function.
        painter.end();
        QVERIFY(shot.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    // Waits for the dialog to appear as a descendant of the window and returns null if it does not
    // come in time, so callers check the pointer before using it.
    QDialog* dialogNamed(const QString& name) {
        QDialog* dialog = nullptr;
        // On failure QTRY_VERIFY executes a bare return, which a function returning a pointer
        // cannot contain. The void lambda takes that return, and the function then goes on with a
        // null pointer.
        [&] { QTRY_VERIFY((dialog = m_window->findChild<QDialog*>(name)) != nullptr); }();
        return dialog;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so no window or
    // leftover dialog is shared between them.
    void init() {
        m_window = new QWidget;
        m_window->resize(780, 392);
        m_window->show();
        QWidget* window = m_window;
        // The lambda copies the pointer and asks for the size on each call, so a later resize of
        // the window is seen without rebuilding the object.
        m_dimensions = std::make_unique<Dimensions>([window] { return window->size(); });
    }
    // Runs after the test function has returned, when its local dialogs object and form are
    // already gone. The dimensions go first because their callback uses the window; deleting the
    // window also deletes any dialog that is still its child.
    void cleanup() {
        m_dimensions.reset();
        delete m_window;
    }

    void quantityIsCheckedBeforeTheDialogCloses() {
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        QuantityDialogController form;
        // Two levels keep two facts apart: the outer optional is empty until the coroutine has
        // resumed, and the inner one is empty when the dialog was closed without a quantity.
        std::optional<std::optional<double>> answer;
        // The coroutine reaches its captures through the lambda object, so the lambda must outlive
        // the suspended call. That is why it is a named local and not a temporary called in place.
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.askQuantity(form, QStringLiteral("A1  •  Soap"));
            answer = co_await std::move(shown);
        };
        // A QCoro task starts running immediately: this call goes as far as the co_await and
        // returns here, leaving the test free to operate the dialog.
        auto task = ask();
        QDialog* dialog = dialogNamed(QStringLiteral("quantityDialog"));
        QVERIFY(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("quantityField"));
        QTest::keyClick(field, Qt::Key_Backspace); // the proposed 1 goes
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("quantityError"))->text(),
                 QStringLiteral("Please enter quantity."));
        // Still empty on the outer level, so the refused Enter has not ended the question.
        QVERIFY(!answer);
        QTest::keyClicks(field, QStringLiteral("0"));
        QVERIFY(form.errorMessage().isEmpty()); // typing clears the error
        // Zero parses as a number but is refused too, with a different message from the one for an
        // empty field.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(form.errorMessage(), QStringLiteral("Please enter a valid quantity."));
        // Removes the 0 first, since the next keys are added to what the field holds and would
        // give "02.5".
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("2.5"));
        dialog->findChild<QPushButton*>(QStringLiteral("quantityOk"))->click();
        // Waits with the event loop running, as the coroutine need not resume within the click
        // itself.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<double>(2.5));
    }

    // The dialog proposes 1, selected: Enter alone takes it, and what the cashier types replaces it
    // rather than being added to it ("13" for a typed 3).
    void quantityDialogProposesOne_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("quantity");
        // An empty string sends no keys, so the proposed text is submitted unchanged and gives
        // 1.0.
        QTest::newRow("Enter alone") << QString() << 1.0;
        QTest::newRow("a digit") << QStringLiteral("3") << 3.0;
        QTest::newRow("a decimal") << QStringLiteral("0.25") << 0.25;
        QTest::newRow("two digits") << QStringLiteral("12") << 12.0;
    }
    void quantityDialogProposesOne() {
        QFETCH(QString, typed);
        QFETCH(double, quantity);
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        QuantityDialogController form;
        std::optional<std::optional<double>> answer;
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.askQuantity(form, QStringLiteral("A1  •  Soap"));
            answer = co_await std::move(shown);
        };
        auto task = ask();
        QDialog* dialog = dialogNamed(QStringLiteral("quantityDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("quantityField"));
        // Focus arrives through the event loop after the window is exposed, hence the retrying
        // check.
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("1"));
        // The selection is what makes typing replace the proposal: with it, typing 12 gives 12,
        // without it the field could end up as 112.
        QCOMPARE(field->selectedText(), QStringLiteral("1"));
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<double>(quantity));
    }

    void escapeClosesTheQuantityDialogWithoutAnswer() {
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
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
        // The outer optional is filled and the inner one is empty: the question has ended, but
        // with no quantity.
        QCOMPARE(*answer, std::nullopt);
    }

    // The "how" column picks the action in the test. When "answered" is false the other two
    // columns are not compared, and a row of -1 stands for an answer that names no row.
    void batchDialogAnswers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("withoutBatch");
        QTest::addColumn<int>("row");
        QTest::newRow("priced row") << QStringLiteral("row") << true << false << 1;
        // Close is an answer in its own right, going on without a batch, whereas Escape gives no
        // answer at all.
        QTest::newRow("close button") << QStringLiteral("close") << true << true << -1;
        QTest::newRow("escape") << QStringLiteral("escape") << false << false << -1;
    }
    void batchListCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("header close button") << QStringLiteral("header");
        QTest::newRow("CLOSE button") << QStringLiteral("button");
        QTest::newRow("click outside") << QStringLiteral("outside");
        QTest::newRow("escape") << QStringLiteral("escape");
    }
    void batchListCloses() {
        QFETCH(QString, how);
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        dialogs.showBatchList(QStringLiteral("C3 • Syrup"),
                              {{QStringLiteral("Lot 10"), QStringLiteral("118"), 100.0, true}});
        // A guarded pointer, because closing may delete the dialog; it then turns null instead of
        // dangling.
        QPointer<QDialog> list = dialogNamed(QStringLiteral("batchList"));
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(list));
        if (how == u"header") {
            list->findChild<QPushButton*>(QStringLiteral("batchListHeaderClose"))->click();
        } else if (how == u"button") {
            list->findChild<QPushButton*>(QStringLiteral("batchListClose"))->click();
        } else if (how == u"outside") { // the press the window system hands to an open popup
            // The position is relative to the dialog, so (-8, -8) lies above and to the left of
            // its corner, outside its area.
            QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(-8, -8));
        } else {
            QTest::keyClick(list, Qt::Key_Escape);
        }
        // Either outcome counts as closed: the dialog has been deleted, or it still exists but is
        // hidden.
        QTRY_VERIFY(!list || !list->isVisible());
    }

    // The read-only list shows any price but 0 (a negative one too); the choice offers only a
    // price above 0.
    void batchPrices_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("inList");
        QTest::addColumn<QString>("inChoice");
        const QString none = QStringLiteral("No price for selected unit");
        QTest::newRow("positive") << 75.5 << QStringLiteral("Selling Price: ₹75.50")
                                  << QStringLiteral("Selling Price: ₹75.50");
        // The one row where the two dialogs differ: -12 is shown as a price in the list but counts
        // as no price in the choice.
        QTest::newRow("negative") << -12.0 << QStringLiteral("Selling Price: ₹-12.00") << none;
        QTest::newRow("zero") << 0.0 << none << none;
    }
    void batchPrices() {
        QFETCH(double, price);
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        const std::vector<BatchRow> rows{{QStringLiteral("Lot 10"), QStringLiteral("118"), price, false}};
        dialogs.showBatchList(QStringLiteral("C3 • Syrup"), rows);
        QPointer<QDialog> list = dialogNamed(QStringLiteral("batchList"));
        QTEST(list->findChild<QLabel*>(QStringLiteral("batchPrice"))->text(), "inList");
        list->close();
        // Waits for the pointer to turn null, so closing the list has to destroy it and not just
        // hide it.
        QTRY_VERIFY(!list);

        std::optional<std::optional<BatchChoice>> answer;
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.chooseBatch(QStringLiteral("C3 • Syrup"), rows);
            answer = co_await std::move(shown);
        };
        auto task = ask();
        QDialog* choice = dialogNamed(QStringLiteral("batchDialog"));
        QTEST(choice->findChild<QLabel*>(QStringLiteral("batchPrice"))->text(), "inChoice");
        // The button follows the same rule as the label: 75.5 enables it, while 0 and -12 leave it
        // disabled.
        QCOMPARE(choice->findChild<QPushButton*>(QStringLiteral("batchChoice"))->isEnabled(), price > 0);
        // Ends the question before the test returns, because the suspended coroutine refers to
        // locals of this function.
        QTest::keyClick(choice, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
    }

    void quantityItemLineIsCutAtTwoLines() {
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        QuantityDialogController form;
        // The repeated part alone is 21 × 12 = 252 characters, meant to be far more than two lines
        // of the label can hold.
        const QString itemLine =
            QStringLiteral("HX-2231-B  •  ") + QStringLiteral("Extra long item name ").repeated(12);
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.askQuantity(form, itemLine);
            co_await std::move(shown);
        };
        auto task = ask();
        QDialog* dialog = dialogNamed(QStringLiteral("quantityDialog"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* item = dialog->findChild<QLabel*>(QStringLiteral("quantityItem"));
        // The label's text carries its own line break, so the lines can be counted and measured by
        // splitting it.
        const QStringList lines = item->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].endsWith(QChar(0x2026)), qPrintable(item->text()));
        QVERIFY(lines[0].startsWith(QStringLiteral("HX-2231-B")));
        // Measured in the label's own font against its inner width, so neither line may be clipped
        // when drawn.
        for (const QString& line : lines) {
            QVERIFY(item->fontMetrics().horizontalAdvance(line) <= item->contentsRect().width());
        }
        // The cut affects only what is drawn; the accessible name keeps the whole text for screen
        // readers.
        QCOMPARE(item->accessibleName(), itemLine);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!m_window->findChild<QDialog*>(QStringLiteral("quantityDialog")));
    }

    // Drawn by the application (no window-manager frame, the same on every PC), like the payment
    // dialog. With KALVORY_SCREENSHOTS naming a folder, each is saved over a 1366×768 window.
    void dialogsAreDrawnInTheAppsFrame() {
        m_window->resize(1366, 768);
        QPalette backdrop = m_window->palette();
        backdrop.setColor(QPalette::Window, QColor(0xF4, 0xF1, 0xF2)); // the counter's background
        m_window->setPalette(backdrop);
        m_window->setAutoFillBackground(true);
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        QuantityDialogController form;
        // A failed QVERIFY in here returns from the lambda only. The test is marked as failed, but
        // the function calling it carries on.
        const auto check = [&](QDialog* dialog, const QString& shot) {
            QVERIFY(dialog);
            QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle")));
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            saveOver(*dialog, shot);
        };
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.askQuantity(form, QStringLiteral("A1  •  Basmati Rice Premium 5 kg"));
            co_await std::move(shown);
        };
        auto quantity = ask();
        QDialog* dialog = dialogNamed(QStringLiteral("quantityDialog"));
        // Goes through the form directly instead of the keyboard. A quantity of 0 is refused, so
        // the dialog stays open and is pictured with its error message.
        form.quantityController->userEdited(QStringLiteral("0"));
        form.validateAndSubmit();
        check(dialog, QStringLiteral("quantity-dialog-1366x768"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The dialog must be gone from the window before the next one is opened and pictured.
        QTRY_VERIFY(!m_window->findChild<QDialog*>(QStringLiteral("quantityDialog")));

        // One row without a price and one with, so the pictures show both kinds.
        const std::vector<BatchRow> rows{{QStringLiteral("Lot 10"), QStringLiteral("118"), 0.0, false},
                                         {QStringLiteral("Lot 11"), QStringLiteral("236"), 200.0, true}};
        auto choose = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.chooseBatch(QStringLiteral("C3 • Syrup"), rows);
            co_await std::move(shown);
        };
        auto batch = choose();
        dialog = dialogNamed(QStringLiteral("batchDialog"));
        check(dialog, QStringLiteral("batch-dialog-1366x768"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!m_window->findChild<QDialog*>(QStringLiteral("batchDialog")));

        dialogs.showBatchList(QStringLiteral("C3 • Syrup"), rows);
        dialog = dialogNamed(QStringLiteral("batchList"));
        check(dialog, QStringLiteral("batch-list-1366x768"));
        dialog->close();
    }

    // By keyboard: the dialog opens on the first batch that can be chosen, Tab goes through the
    // priced batches and then to Close, Enter chooses; each row shows whether it can be chosen.
    void batchDialogByKeyboard() {
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        std::optional<std::optional<BatchChoice>> answer;
        // The first batch has no price, so opening on the first one that can be chosen means index
        // 1, not 0.
        std::vector<BatchRow> rows{{QStringLiteral("Lot 9"), QStringLiteral("118"), 0.0, false},
                                   {QStringLiteral("Lot 10"), QStringLiteral("118"), 100.0, false},
                                   {QStringLiteral("Lot 11"), QStringLiteral("236"), 200.0, false}};
        auto ask = [&]() -> QCoro::Task<void> {
            auto shown = dialogs.chooseBatch(QStringLiteral("C3 • Syrup"), rows);
            answer = co_await std::move(shown);
        };
        auto task = ask();
        QDialog* dialog = dialogNamed(QStringLiteral("batchDialog"));
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const auto choices = dialog->findChildren<QPushButton*>(QStringLiteral("batchChoice"));
        QCOMPARE(choices.size(), 3);
        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("batchDialogClose"));
        // Index 1 here is also the row number; the checks below rely on the buttons coming in the
        // same order as the rows.
        QTRY_COMPARE(dialog->focusWidget(), choices[1]);
        // The focus chain is a ring that also holds widgets Tab passes over, such as labels and
        // disabled buttons. The walk skips those and stops at the next enabled widget that accepts
        // Tab, or back at the start if there is none.
        const auto nextStop = [](QWidget* from) {
            QWidget* next = from->nextInFocusChain();
            while (next != from && !((next->focusPolicy() & Qt::TabFocus) && next->isEnabled())) {
                next = next->nextInFocusChain();
            }
            return next;
        };
        QCOMPARE(nextStop(choices[1]), choices[2]);
        QCOMPARE(nextStop(choices[2]), close);
        const QStringList marks{QStringLiteral("blocked"), QStringLiteral("arrow"), QStringLiteral("arrow")};
        for (int i = 0; i < 3; ++i) {
            auto* mark = choices[i]->findChild<QLabel*>(QStringLiteral("batchMark"));
            // Names the batch in the failure message, since the check runs in a loop.
            QVERIFY2(mark, qPrintable(rows[std::size_t(i)].name));
            QCOMPARE(mark->property("glyph").toString(), marks[i]);
            QVERIFY(!mark->pixmap().isNull());
        }
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        // The answer counts rows from zero in the list as passed in, disabled ones included: Lot
        // 10 is 1 although it is the first that can be chosen.
        QCOMPARE((*answer)->row, std::optional<int>(1));
        QVERIFY(!(*answer)->withoutBatch);
    }

    void batchDialogAnswers() {
        QFETCH(QString, how);
        WidgetCounterDialogs dialogs(*m_window, *m_dimensions);
        // The inner optional is empty after Escape; otherwise it holds a choice, which either
        // names a row or is marked as being without a batch.
        std::optional<std::optional<BatchChoice>> answer;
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
        if (how == QStringLiteral("row")) {
            choices[1]->click();
        } else if (how == QStringLiteral("close")) {
            dialog->findChild<QPushButton*>(QStringLiteral("batchDialogClose"))->click();
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        QTRY_VERIFY(answer.has_value());
        QFETCH(bool, answered);
        QCOMPARE(answer->has_value(), answered);
        // Only an existing choice may be dereferenced, so the Escape row ends with the comparison
        // above.
        if (answered) {
            QTEST((*answer)->withoutBatch, "withoutBatch");
            QFETCH(int, row);
            // A missing row is turned into -1 to match the data table, where the close button
            // expects exactly that.
            QCOMPARE((*answer)->row.value_or(-1), row);
        }
    }
};

// Supplies the main function with the application object that widgets need. The include after it
// brings in the generated meta-object code, which is needed here because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_MAIN(TestSaleCounterDialogs)
#include "tst_sale_counter_dialogs.moc"
