/*
 * Drives the printer selection sheet by keys and clicks and checks which answer comes back. The
 * answer tests start a coroutine that awaits the dialog call, find the sheet among the children of
 * the window or dialog, send it input, then wait until the coroutine has stored the answer. The
 * helper run() holds that sequence for tests that need just a row or no row. QTest calls init()
 * and cleanup() around each data row, so each one starts with a fresh window and fresh dimensions.
 * The layout test builds the sheet directly and measures it against the window.
 */
#include "widgets/Dimensions.h"
#include "widgets/PrinterSheet.h"
#include "widgets/WidgetDialogs.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "support/Screenshots.h"

using namespace kalvory;
using namespace Qt::StringLiterals;

namespace {

// The tests refer to these by index, 0 to 2. The last entry has an empty name and just an address,
// so the layout test also covers a row without a name.
const QList<PrinterChoice> kPrinters{
    {u"Back Office"_s, u"Back Office"_s},
    {u"Counter TM-T82"_s, u"Counter TM-T82"_s},
    {QString(), u"C4:7D:12:00:AA:01"_s},
};

} // namespace

// Lets a test data column hold this type and QFETCH read it back. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(std::optional<int>)

class TestPrinterSheet : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    // Its size callback reads m_window, so cleanup() resets it before the window is deleted.
    std::unique_ptr<Dimensions> m_dimensions;

    // Opens the sheet through the dialogs interface, lets `act` work on it, and returns the answer.
    std::optional<std::optional<int>> run(const QList<PrinterChoice>& printers,
                                          const std::function<void(PrinterSheet&)>& act) {
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        // The outer optional says whether the coroutine has finished, the inner one which row was
        // chosen. An engaged outer value with an empty inner one means the sheet closed without a
        // choice.
        std::optional<std::optional<int>> answer;
        // The lambda stays in a named variable because the coroutine reaches its captures through
        // it; a temporary would be gone while the coroutine is still suspended.
        auto ask = [&]() -> QCoro::Task<void> {
            auto sheet = dialogs.choosePrinter(printers);
            answer = co_await std::move(sheet);
        };
        // A QCoro task starts running at the call and returns here at its first suspension, so the
        // sheet already exists and can be looked up without waiting.
        auto task = ask();
        PrinterSheet* sheet = m_window->findChild<PrinterSheet*>();
        if (!sheet) {
            return std::nullopt;
        }
        act(*sheet);
        // On failure QTRY_VERIFY executes a bare return, which does not compile in a function that
        // returns a value. Inside the lambda it just ends the lambda, and the caller then sees an
        // empty result.
        [&] { QTRY_VERIFY(answer.has_value()); }();
        return answer;
    }

private Q_SLOTS:
    // The sheet's other ways out, by keyboard alone: Tab reaches the address field, typing and
    // Enter adds a network printer; Tab on to "Preview" and Space asks for the preview.
    void addressAndPreview_data() {
        QTest::addColumn<bool>("preview");
        QTest::newRow("network printer typed") << false;
        QTest::newRow("preview") << true;
    }
    void addressAndPreview() {
        QFETCH(bool, preview);
        m_window->resize(1366, 768);
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        std::optional<PrinterSheetAnswer> answer;
        auto ask = [&]() -> QCoro::Task<void> {
            auto sheet = dialogs.printerSheet(kPrinters, true);
            answer = co_await std::move(sheet);
        };
        auto task = ask();
        auto* sheet = m_window->findChild<PrinterSheet*>();
        QVERIFY(sheet);
        auto* field = sheet->findChild<QLineEdit*>(u"networkPrinterField"_s);
        auto* previewButton = sheet->findChild<QPushButton*>(u"previewReceipt"_s);
        QVERIFY(field && previewButton);
        QCOMPARE(field->accessibleName(), u"Network printer address"_s);
        QCOMPARE(previewButton->accessibleName(), u"Preview"_s);
        // The key goes to whatever has focus right after opening, so this also proves that one Tab
        // is enough to get from there to the address field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(field->hasFocus());
        if (!preview) {
            QTest::keyClicks(field, u"192.168.1.50:9100"_s);
            // The picture is taken after typing and before Enter, while the sheet is still open
            // with the address in it.
            if (qEnvironmentVariableIsSet("KALVORY_SCREENSHOTS")) {
                QVERIFY(kalvory::testing::saveScreenshot(*m_window, u"printer-sheet-1366x768"_s));
            }
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QTest::keyClick(field, Qt::Key_Tab); // "Add" is skipped while the field is empty
            QTRY_VERIFY(previewButton->hasFocus());
            QTest::keyClick(previewButton, Qt::Key_Space);
        }
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->preview, preview);
        // Each way out fills just its own part of the answer: the preview leaves the address
        // empty, the typed address leaves preview false, and neither sets a row.
        QCOMPARE(answer->networkAddress, preview ? QString() : u"192.168.1.50:9100"_s);
        QVERIFY(!answer->row);
    }

    void init() {
        m_window = new QWidget;
        // Other tests depend on this size: the tap position and the first expected card rectangle
        // are worked out from 780 x 392.
        m_window->resize(780, 392);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QWidget* window = m_window;
        // The callback captures a copy of the pointer and asks for the size when called, so it
        // follows later resizes.
        m_dimensions = std::make_unique<Dimensions>([window] { return window->size(); });
    }
    void cleanup() {
        m_dimensions.reset();
        delete m_window;
    }

    void keyboard_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<std::optional<int>>("answer");

        QTest::newRow("Enter takes the first row") << QList<int>{Qt::Key_Return} << std::optional<int>(0);
        // Row 0 is current on opening, so two Downs lead to row 2. This case also uses Key_Enter,
        // the keypad key, where the others use Key_Return.
        QTest::newRow("Down, Down, Enter")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter} << std::optional<int>(2);
        // The current row goes 0, 1, 2, stays at 2 on the third Down, then Up gives 1. If the list
        // wrapped round, the answer would be 2 instead.
        QTest::newRow("past the end stays on the last row")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}
            << std::optional<int>(1);
        QTest::newRow("Escape closes without a choice")
            << QList<int>{Qt::Key_Down, Qt::Key_Escape} << std::optional<int>();
    }

    void keyboard() {
        QFETCH(QList<int>, keys);
        QFETCH(std::optional<int>, answer);
        const auto result = run(kPrinters, [&](PrinterSheet& sheet) {
            auto* list = sheet.findChild<QListWidget*>(u"printerList"_s);
            QVERIFY(list);
            // No focus widget at all is accepted too, since a platform may not activate the test
            // window. The keys below are sent straight to the list and do not depend on it.
            QVERIFY(list->hasFocus() || QApplication::focusWidget() == nullptr);
            for (int key : keys) {
                QTest::keyClick(list, Qt::Key(key));
            }
        });
        QVERIFY(result);
        // The first dereference removes the "has finished" layer; what remains is compared with
        // the expected row, or with empty for Escape.
        QCOMPARE(*result, answer);
        QTRY_VERIFY(m_window->findChild<PrinterSheet*>() == nullptr); // gone once answered
    }

    void closeButtonAndOutsideTap_data() {
        QTest::addColumn<bool>("outside");
        QTest::newRow("close button") << false;
        QTest::newRow("tap above the sheet") << true;
    }

    void closeButtonAndOutsideTap() {
        QFETCH(bool, outside);
        const auto result = run(kPrinters, [&](PrinterSheet& sheet) {
            if (outside) {
                // The card is int(392 * 0.65) = 254 pixels high and starts at y = 138, so y = 40
                // falls on the sheet but above the card.
                QTest::mouseClick(&sheet, Qt::LeftButton, {}, QPoint(390, 40));
            } else {
                QTest::mouseClick(sheet.findChild<QToolButton*>(u"printerSheetClose"_s), Qt::LeftButton);
            }
        });
        QVERIFY(result);
        QVERIFY(!result->has_value()); // closed without a choice
    }

    // The payment dialog is modal and asks for a printer while it is open: the sheet must sit over
    // that dialog, or every key meant for it is blocked.
    void overAnOpenModalDialog() {
        QDialog modal(m_window);
        modal.resize(500, 300);
        modal.setModal(true);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        // Waits until Qt names this dialog as the active modal one, so that the printer is
        // requested in exactly that state.
        QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        std::optional<std::optional<int>> answer;
        auto ask = [&]() -> QCoro::Task<void> {
            auto sheet = dialogs.choosePrinter(kPrinters);
            answer = co_await std::move(sheet);
        };
        auto task = ask();
        // Searched for under the dialog rather than the window. The dialog is itself a child of
        // the window, so a search from there would find the sheet in either place and prove
        // nothing.
        auto* sheet = modal.findChild<PrinterSheet*>();
        QVERIFY(sheet);
        auto* list = sheet->findChild<QListWidget*>(u"printerList"_s);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, std::optional<int>(1));
    }

    void clickChoosesARow() {
        const auto result = run(kPrinters, [&](PrinterSheet& sheet) {
            auto* list = sheet.findChild<QListWidget*>(u"printerList"_s);
            // The item rectangle is in viewport coordinates, which is why the click goes to the
            // viewport and not to the list itself.
            const QRect rect = list->visualItemRect(list->item(1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        });
        QVERIFY(result);
        QCOMPARE(*result, std::optional<int>(1));
    }

    // Full width, 65 % of the window's height at the bottom; rows show name and address; the
    // accessible names are the visible labels.
    void layoutAndNames() {
        PrinterSheet sheet(kPrinters, *m_dimensions, *m_window);
        auto* card = sheet.findChild<QFrame*>(u"printerSheetCard"_s);
        QVERIFY(card);
        // For 780 x 392 the card is 254 high at y = 138; the product 254.8 is cut, not rounded.
        // After the resize to 900 x 500 it is 325 high at y = 175, compared at once, so the card
        // must follow the window without another turn of the event loop.
        QCOMPARE(card->geometry(), QRect(0, 392 - int(392 * 0.65), 780, int(392 * 0.65)));
        m_window->resize(900, 500);
        QCOMPARE(card->geometry(), QRect(0, 500 - int(500 * 0.65), 900, int(500 * 0.65)));

        QCOMPARE(sheet.findChild<QLabel*>(u"printerSheetTitle"_s)->text(), u"Select Printer"_s);
        QCOMPARE(sheet.accessibleName(), u"Select Printer"_s);
        QCOMPARE(sheet.findChild<QToolButton*>(u"printerSheetClose"_s)->accessibleName(), u"Close"_s);

        auto* list = sheet.findChild<QListWidget*>(u"printerList"_s);
        QCOMPARE(list->count(), 3);
        for (int i = 0; i < list->count(); ++i) {
            QWidget* row = list->itemWidget(list->item(i));
            QCOMPARE(row->findChild<QLabel*>(u"printerName"_s)->text(), kPrinters.at(i).name);
            QCOMPARE(row->findChild<QLabel*>(u"printerAddress"_s)->text(), kPrinters.at(i).address);
            QCOMPARE(list->item(i)->data(Qt::AccessibleTextRole).toString(), kPrinters.at(i).name);
            QCOMPARE(list->item(i)->data(Qt::AccessibleDescriptionRole).toString(), kPrinters.at(i).address);
        }

        // The picture is for a person to look at; the test itself just checks that it could be
        // written.
        const QString png = QDir::temp().filePath(u"kalvory-printer-sheet.png"_s);
        QVERIFY(m_window->grab().save(png));
        qInfo().noquote() << "printer sheet drawn to" << png;
    }

    void noPrinters() {
        const auto result = run({}, [&](PrinterSheet& sheet) {
            QVERIFY(!sheet.findChild<QListWidget*>(u"printerList"_s)->isVisible());
            QVERIFY(sheet.findChild<QToolButton*>(u"printerSheetClose"_s)->isVisible());
            QTest::keyClick(&sheet, Qt::Key_Return); // nothing to choose
            // Still being visible shows that Enter did not close the sheet, so the empty answer
            // below comes from Escape.
            QVERIFY(sheet.isVisible());
            QTest::keyClick(&sheet, Qt::Key_Escape);
        });
        QVERIFY(result);
        QVERIFY(!result->has_value()); // closed without a choice
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included after
// it.
QTEST_MAIN(TestPrinterSheet)
#include "tst_printersheet.moc"
