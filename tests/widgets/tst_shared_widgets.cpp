/*
 * Tests the shared notices, dialogs, sheets, buttons and sizes against a real 780 x 392 window
 * that is built before each test and deleted after it. The notice and dialog tests put a
 * CustomSnackBar or WidgetDialogs over that window and m_dimensions, look up what appears by type
 * or object name among the window's children, and work it with clicks and keys. Part of the
 * behaviour happens only while the event loop runs, so checks that depend on it wait with the QTRY
 * macros or qWait. The object names used here have to match those the widgets set.
 */
#include "widgets/Buttons.h"
#include "widgets/CommonBottomAlert.h"
#include "widgets/ConfirmationDialog.h"
#include "widgets/CustomSnackBar.h"
#include "widgets/Dimensions.h"
#include "widgets/WidgetDialogs.h"

#include "support/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using namespace kalvory;

// Qt Test calls init and cleanup around each test function and each data row, so no widget or
// remembered size carries over to the next one.
class TestSharedWidgets : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    // Holds a callback that reads the size of m_window through a raw pointer, which is why cleanup
    // drops it before the window.
    std::unique_ptr<Dimensions> m_dimensions;

    // Runs the confirmation dialog and lets `act` close it once it is on screen.
    std::optional<bool> runConfirmation(const std::function<void(ConfirmationDialog&)>& act) {
        // The coroutine below refers to dialogs and answer, so both are declared before the task:
        // locals are destroyed in reverse order and the task goes first.
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        std::optional<bool> answer;
        // A lambda coroutine reads its captures from the lambda object, not from its own frame.
        // The lambda therefore has a name and lives as long as the task; calling a temporary would
        // leave the captures dangling after the first suspension.
        auto ask = [&]() -> QCoro::Task<void> {
            answer = co_await dialogs.confirm(QStringLiteral("Clear Sale"), QStringLiteral("edit-delete"),
                                              QStringLiteral("Remove every line?"), QStringLiteral("Clear Sale"));
        };
        // A QCoro task starts at once and runs until confirm() suspends. The rest continues from
        // the event loop, which the waits below keep running.
        auto task = ask();
        ConfirmationDialog* dialog = nullptr;
        // On failure QTRY_VERIFY leaves its function with a bare return, which does not compile in
        // a function that returns a value. The small lambda takes that return, so the outcome has
        // to be checked again after it.
        [&] { QTRY_VERIFY((dialog = m_window->findChild<ConfirmationDialog*>()) != nullptr); }();
        // An empty result equals neither true nor false, so the caller's comparison fails as well.
        if (!dialog) {
            return std::nullopt;
        }
        act(*dialog);
        // Closing the dialog only lets the coroutine resume; answer is filled once the event loop
        // has got round to it.
        [&] { QTRY_VERIFY(answer.has_value()); }();
        return answer;
    }

private Q_SLOTS:
    void init() {
        m_window = new QWidget;
        // The expected numbers in dimensionsKeepTheirFirstValue are worked out from this width and
        // height.
        m_window->resize(780, 392);
        m_window->show();
        QWidget* window = m_window;
        // The size is read when a dimension is asked for, not here, so a value first used after a
        // resize sees the new size.
        m_dimensions = std::make_unique<Dimensions>([window] { return window->size(); });
    }
    void cleanup() {
        m_dimensions.reset();
        // Takes the window's remaining children along, such as a sheet that a failed test left
        // open.
        delete m_window;
    }

    void noticesFallBackToTheirDefaultTitles() {
        CustomSnackBar notices(*m_window, *m_dimensions);
        notices.error(QStringLiteral("Printer not found"));
        QCOMPARE(notices.currentTitle(), QStringLiteral("Error"));
        QCOMPARE(notices.currentMessage(), QStringLiteral("Printer not found"));
        notices.success(QStringLiteral("Saved"));
        QCOMPARE(notices.currentTitle(), QStringLiteral("Success"));
        // The same message under another title counts as a new notice and is not dropped as a
        // repeat.
        notices.success(QStringLiteral("Saved"), QStringLiteral("Invoice 12"));
        QCOMPARE(notices.currentTitle(), QStringLiteral("Invoice 12"));
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isShowing(), CustomSnackBar::kSuccessMs + 1000);
    }

    // A server's "msg" may carry markup: the notice shows it as typed and renders none of it (no
    // image fetched, no link to click, no text hidden in tags).
    void noticesShowServerTextAsTyped() {
        CustomSnackBar notices(*m_window, *m_dimensions);
        const QString said = QStringLiteral("<b>Stock</b> <img src=\"http://10.0.0.1/x.png\"> <a href=\"x\">here</a>");
        notices.error(said, QStringLiteral("<i>Server</i>"));
        // Waits for the card to be built before its labels are looked up.
        QTRY_VERIFY(m_window->findChild<QLabel*>(QStringLiteral("snackBarMessage")));
        for (const char* name : {"snackBarTitle", "snackBarMessage"}) {
            auto* label = m_window->findChild<QLabel*>(QLatin1String(name));
            QVERIFY(label);
            // text() gives back the source string even when a label renders it as rich text, so
            // the format has to be checked as well as the text.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(m_window->findChild<QLabel*>(QStringLiteral("snackBarMessage"))->text(), said);
    }

    // A notice never hides another: a few stack, the rest wait their turn in order, each stays
    // for its own time, and a notice already on show or waiting is not repeated.
    void noticesWaitTheirTurn() {
        CustomSnackBar notices(*m_window, *m_dimensions);
        // Filled when a notice appears, not when it is asked for, so its size also tells how many
        // have left the queue.
        QStringList shown;
        connect(&notices, &CustomSnackBar::noticeShown, this, [&shown](const QString& title, const QString& message) {
            shown << title + QLatin1Char('|') + message;
        });
        notices.error(QStringLiteral("Server says no"));
        notices.error(QStringLiteral("Failed to sync ledgers"));
        notices.error(QStringLiteral("Failed to sync ledgers")); // pressed again: not twice
        notices.success(QStringLiteral("Products Synced"));
        notices.error(QStringLiteral("Failed to sync company details"));
        notices.success(QStringLiteral("Invoice Number Synced"));

        const QStringList first{QStringLiteral("Error|Server says no"), QStringLiteral("Error|Failed to sync ledgers"),
                                QStringLiteral("Success|Products Synced")};
        QCOMPARE(notices.visibleNotices(), first);
        // Six calls, less one repeat, less three on show, leaves two.
        QCOMPARE(notices.waitingCount(), 2);
        // Stacked top to bottom, none over another.
        const auto cards = m_window->findChildren<QFrame*>(QStringLiteral("snackBar"));
        QCOMPARE(cards.size(), 3);
        // QRect::bottom() is top + height - 1: a card at 10 with height 40 ends at 49, so the next
        // one may start at 50 but not at 49.
        for (int i = 1; i < cards.size(); ++i) {
            QVERIFY(cards[i]->geometry().top() > cards[i - 1]->geometry().bottom());
        }

        // The success notice goes first (1 s); the next one waiting takes its place.
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 4, CustomSnackBar::kErrorMs);
        // The newcomer joins at the end of the list; the two errors keep their places.
        QCOMPARE(notices.visibleNotices(),
                 (QStringList{QStringLiteral("Error|Server says no"), QStringLiteral("Error|Failed to sync ledgers"),
                              QStringLiteral("Error|Failed to sync company details")}));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 5, CustomSnackBar::kErrorMs + 500);
        // Over the whole run the notices appear in the order they were asked for, with the repeat
        // left out.
        QCOMPARE(shown, (first + QStringList{QStringLiteral("Error|Failed to sync company details"),
                                             QStringLiteral("Success|Invoice Number Synced")}));
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isShowing(), 2 * CustomSnackBar::kErrorMs + 500);
        QCOMPARE(notices.waitingCount(), 0);
        // The cards must be gone from the window, not merely hidden.
        QVERIFY(m_window->findChildren<QFrame*>(QStringLiteral("snackBar")).isEmpty());
    }

    // An alert outlasts the ordinary notices and goes when the cashier dismisses it (its close
    // button or a click on it), or at the latest after kAlertMs.
    void alertsStayUntilDismissed() {
        CustomSnackBar notices(*m_window, *m_dimensions);
        notices.alert(
            QStringLiteral("The printer \"TM-T82\" cannot be reached, so nothing was printed. Check that it is "
                           "switched on and connected, then print again."),
            QStringLiteral("Printer not reachable"));
        notices.error(QStringLiteral("Server says no"));
        // Runs the event loop past the lifetime of the ordinary error, with 300 ms to spare, so
        // that only the alert can be left.
        QTest::qWait(CustomSnackBar::kErrorMs + 300);
        QCOMPARE(notices.visibleNotices().size(), 1);
        QVERIFY(notices.visibleNotices().front().startsWith(QStringLiteral("Printer not reachable|")));
        kalvory::testing::saveScreenshot(*m_window, QStringLiteral("alert"));
        auto* close = m_window->findChild<QToolButton*>(QStringLiteral("snackBarClose"));
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), QStringLiteral("Dismiss notice"));
        QTest::mouseClick(close, Qt::LeftButton);
        // Checked without waiting: a dismissed alert has to stop showing within the click itself.
        QVERIFY(!notices.isShowing());

        notices.alert(QStringLiteral("No printer was chosen."), QStringLiteral("Not printed"));
        auto* card = m_window->findChild<QFrame*>(QStringLiteral("snackBar"));
        QVERIFY(card);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 4));
        QVERIFY(!notices.isShowing());

        // Started before the alert, so the measured time covers at least the whole time it is on
        // show.
        QElapsedTimer shownFor;
        shownFor.start();
        notices.alert(QStringLiteral("Load paper."), QStringLiteral("Printer out of paper"));
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isShowing(), CustomSnackBar::kAlertMs + 1000);
        // Long timers are coarse: they may end up to 5 % early.
        QVERIFY2(shownFor.elapsed() >= CustomSnackBar::kAlertMs * 94 / 100,
                 qPrintable(QString::number(shownFor.elapsed())));
    }

    // "Preview" in the printer sheet of Save & Print is asked while the payment dialog is on show;
    // the payment dialog closes right after, and the preview stays.
    void previewOutlivesTheDialogItWasAskedFrom() {
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        auto* payment = new QDialog(m_window);
        payment->setModal(true);
        payment->show();
        QVERIFY(QTest::qWaitForWindowExposed(payment));
        // The payment dialog must really be the active modal one when the preview is asked for, or
        // the test would not reproduce the situation.
        QTRY_COMPARE(QApplication::activeModalWidget(), payment);
        dialogs.showReceiptPreview(QStringLiteral("Invoice 12"), QByteArray("\x1b@KALVORY\n"), 576);
        // Deleting a dialog deletes its children at once, so a preview parented to it would vanish
        // here and the lookup below would find nothing.
        delete payment;
        auto* preview = m_window->findChild<QDialog*>(QStringLiteral("receiptPreview"));
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        preview->close();
    }

    // A disabled outlined button looks disabled: grey, not the colours that invite a press.
    void disabledOutlinedButtonsLookDisabled() {
        // Both buttons are locals with a parent. They are destroyed at the end of the test and
        // leave the window's child list, so cleanup does not delete them again.
        CustomOutlinedButton enabled(QStringLiteral("Print"), QSize(120, 40), 8, m_window);
        CustomOutlinedButton disabled(QStringLiteral("Print"), QSize(120, 40), 8, m_window);
        disabled.setEnabled(false);
        for (auto* button : {&enabled, &disabled}) {
            button->resize(120, 40);
            button->show();
        }
        const QImage on = enabled.grab().toImage();
        const QImage off = disabled.grab().toImage();
        const QPoint middle(on.width() / 2, on.height() / 2);
        QVERIFY(on.pixelColor(middle) != off.pixelColor(middle)); // the fill
        // Lowest grey value in the image, from 0 for black to 255 for white. In these buttons the
        // darkest pixels are expected to belong to the label or the outline.
        const auto darkest = [](const QImage& image) {
            int value = 255;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    value = qMin(value, qGray(image.pixel(x, y)));
                }
            }
            return value;
        };
        // The margin of 40 keeps small rendering differences from passing: with a darkest value of
        // 60 when enabled, the disabled button needs more than 100.
        QVERIFY2(darkest(off) > darkest(on) + 40, "the disabled label and outline are as dark as the enabled ones");
    }

    // The question is a card of its own: a visible outline (no window manager draws one on some
    // counter PCs), centred on the window, which is dimmed behind it until the answer is in.
    void confirmationStandsApartFromTheScreen() {
        // A white sale card under the dialog, as on the history screen.
        auto* card = new QFrame(m_window);
        card->setStyleSheet(QStringLiteral("background: white; border: 1px solid #E4DCDF; border-radius: 12px;"));
        // Leaves 20 pixels free on each side, so the card measures 740 x 352.
        card->setGeometry(m_window->rect().adjusted(20, 20, -20, -20));
        auto* cardText = new QLabel(QStringLiteral("#1001   Asha Stores   2 items   ₹ 1,250.00   Pending Sync"), card);
        cardText->move(20, 20);
        card->show();
        // A failed check returns from this lambda before the cancel click, so the question stays
        // unanswered and runConfirmation's wait fails too.
        const std::optional<bool> answer = runConfirmation([this](ConfirmationDialog& dialog) {
            // runConfirmation only knows that the dialog exists; its position and picture are read
            // after it has been exposed.
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto* scrim = m_window->findChild<QWidget*>(QStringLiteral("confirmationScrim"));
            QVERIFY(scrim && scrim->isVisible());
            QCOMPARE(scrim->geometry(), m_window->rect());
            const QPoint middle = dialog.geometry().center();
            // The dialog is a window of its own, so its geometry is in screen coordinates and the
            // window's centre has to be mapped to the same system.
            const QPoint windowMiddle = m_window->mapToGlobal(m_window->rect().center());
            // Allows for rounding when sizes are halved: 1 pixel across and 2 down adds up to 3
            // and passes, 2 and 2 fails.
            QVERIFY((middle - windowMiddle).manhattanLength() < 4);
            const QImage shot = dialog.grab().toImage();
            // One pixel in from the left at half height, which hits the outline and stays clear of
            // the corners.
            const QColor edge = shot.pixelColor(1, shot.height() / 2);
            QVERIFY2(edge.alpha() > 0 && edge != QColor(Qt::white), qPrintable(edge.name(QColor::HexArgb)));
            // The mask removes the alpha byte, so 0xFFFFFFFF compares as 0xFFFFFF.
            QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2 + 4).rgb() & 0xFFFFFF, 0xFFFFFFu);
            const QString shots = qEnvironmentVariable("KALVORY_SCREENSHOTS");
            if (!shots.isEmpty()) { // the window as the cashier sees it, the dialog over it
                QImage screen = m_window->grab().toImage();
                // grab() does not include the dialog, which is a separate window, so it is painted
                // in at its mapped position. The temporary painter ends with this statement,
                // before the image is saved.
                QPainter(&screen).drawImage(m_window->mapFromGlobal(dialog.pos()), shot);
                QDir().mkpath(shots);
                screen.save(QDir(shots).filePath(QStringLiteral("confirmation.png")));
            }
            dialog.findChild<QPushButton*>(QStringLiteral("confirmationCancel"))->click();
        });
        QCOMPARE(answer, std::optional<bool>(false));
        // The scrim has to be deleted by the time the answer is in; a hidden one would still be
        // found.
        QVERIFY(!m_window->findChild<QWidget*>(QStringLiteral("confirmationScrim")));
    }

    void confirmationAnswersTrueOnlyForTheConfirmButton_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirm") << QStringLiteral("confirm") << true;
        QTest::newRow("cancel") << QStringLiteral("cancel") << false;
        QTest::newRow("escape") << QStringLiteral("escape") << false;
        QTest::newRow("closed") << QStringLiteral("close") << false;
    }
    void confirmationAnswersTrueOnlyForTheConfirmButton() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        const auto answer = runConfirmation([&](ConfirmationDialog& dialog) {
            if (how == QStringLiteral("confirm")) {
                dialog.findChild<QPushButton*>(QStringLiteral("confirmationConfirm"))->click();
            } else if (how == QStringLiteral("cancel")) {
                dialog.findChild<QPushButton*>(QStringLiteral("confirmationCancel"))->click();
            } else if (how == QStringLiteral("escape")) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                // Reached by the "closed" row, whose value is "close".
                dialog.close();
            }
        });
        QCOMPARE(answer, std::optional<bool>(expected));
    }

    void bottomSheetRunsOnlyTheActionsItIsGiven() {
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        int cancels = 0, confirms = 0;
        // The last two entries are the cancel and the confirm action, in that order. Both take no
        // arguments, so the counters are what would reveal a swap.
        dialogs.showBottomSheet({QStringLiteral("system-log-out"), Qt::red, QStringLiteral("Logout"),
                                 QStringLiteral("Are you sure?"), QStringLiteral("Cancel"), QStringLiteral("Logout"),
                                 [&] { ++cancels; }, [&] { ++confirms; }});
        auto* sheet = m_window->findChild<CommonBottomAlert*>();
        QVERIFY(sheet && sheet->isVisible());
        sheet->findChild<QPushButton*>(QStringLiteral("bottomSheetConfirm"))->click();
        QCOMPARE(confirms, 1);
        QVERIFY(sheet->isVisible()); // the sheet does not close itself
        // Escape runs the cancel action; taking the sheet away is left to closeBottomSheet.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCOMPARE(cancels, 1);
        dialogs.closeBottomSheet();
        QTRY_VERIFY(!m_window->findChild<CommonBottomAlert*>());
    }

    // Enter presses the focused button of the sheet, as Space does (the counter's cancel-edit and
    // logout sheets are answered by keyboard).
    void bottomSheetButtonsTakeEnter() {
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        int cancels = 0, confirms = 0;
        dialogs.showBottomSheet({QStringLiteral("system-log-out"), Qt::red, QStringLiteral("Logout"),
                                 QStringLiteral("Are you sure?"), QStringLiteral("Cancel"), QStringLiteral("Logout"),
                                 [&] { ++cancels; }, [&] { ++confirms; }});
        auto* sheet = m_window->findChild<CommonBottomAlert*>();
        QVERIFY(sheet && sheet->isVisible());
        auto* confirm = sheet->findChild<QPushButton*>(QStringLiteral("bottomSheetConfirm"));
        confirm->setFocus();
        // Focus arrives through the event loop once the window is active, so it is waited for
        // before the key is sent.
        QTRY_VERIFY(confirm->hasFocus());
        QTest::keyClick(confirm, Qt::Key_Return);
        QCOMPARE(confirms, 1);
        auto* cancel = sheet->findChild<QPushButton*>(QStringLiteral("bottomSheetCancel"));
        QVERIFY(cancel);
        cancel->setFocus();
        QTRY_VERIFY(cancel->hasFocus());
        // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so the two
        // buttons between them cover both codes.
        QTest::keyClick(cancel, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(cancels, 1);
        dialogs.closeBottomSheet();
        QTRY_VERIFY(!m_window->findChild<CommonBottomAlert*>());
    }

    // A dimension is worked out at its first use and then kept. font20 is 392 / 39, about 10.05,
    // and stays so after the resize, where a fresh value would be about 20.10. font14 is first
    // asked for afterwards and gives 784 / 55.71, about 14.07, instead of 7.04.
    void dimensionsKeepTheirFirstValue() {
        QCOMPARE(m_dimensions->font20(), 392 / 39.0);
        QCOMPARE(m_dimensions->height20(), 780 / 19.6); // from the width
        m_window->resize(1560, 784);
        QCOMPARE(m_dimensions->font20(), 392 / 39.0);
        QCOMPARE(m_dimensions->font14(), 784 / 55.71); // first used after the resize
    }
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSharedWidgets)
#include "tst_shared_widgets.moc"
