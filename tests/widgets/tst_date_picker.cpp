// The date picker as the dialogs interface shows it: the range and start it was given, the answer
// for each way of closing it, and its place over a modal dialog.

#include "widgets/DatePickerDialog.h"
#include "widgets/Dimensions.h"
#include "widgets/WidgetDialogs.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace kalvory;
using namespace Qt::StringLiterals;

// QTest data columns carry their values as meta-types; the answer column of answers_data() holds
// this one.
Q_DECLARE_METATYPE(std::optional<QDate>)

class TestDatePicker : public QObject {
    Q_OBJECT

    QWidget* m_window = nullptr;
    // Reads the window's size through a callback, so cleanup() has to drop it before the window is
    // deleted.
    std::unique_ptr<Dimensions> m_dimensions;

    // Opens the picker through the dialogs interface, lets `act` work on it, and returns the answer
    // (none when the picker never showed or never answered).
    std::optional<std::optional<QDate>> run(const std::function<void(DatePickerDialog&)>& act,
                                            QDate initial = QDate(2025, 6, 15)) {
        WidgetDialogs dialogs(*m_window, *m_dimensions);
        // Two levels keep two outcomes apart: an empty outer value means no answer came, while a
        // filled outer value with an empty inner one means the picker was closed without a date.
        std::optional<std::optional<QDate>> answer;
        auto ask = [&]() -> QCoro::Task<void> {
            auto picked = dialogs.pickDate(initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
            answer = co_await std::move(picked);
        };
        // A QCoro task starts running at once, so by the time ask() returns the picker should
        // already be the active modal widget. The closure and the task stay in named variables
        // because the suspended coroutine still uses the captures and resumes once the picker
        // closes.
        auto task = ask();
        auto* picker = QApplication::activeModalWidget()
                           ? qobject_cast<DatePickerDialog*>(QApplication::activeModalWidget())
                           : nullptr;
        if (!picker) {
            return std::nullopt;
        }
        act(*picker);
        // QTRY_VERIFY runs the event loop until the coroutine has stored the answer. On failure it
        // returns without a value, which this function's return type does not allow, so it sits in
        // a lambda of its own; run() then returns the empty outer value and the caller's check
        // fails.
        [&] { QTRY_VERIFY(answer.has_value()); }();
        return answer;
    }

private Q_SLOTS:
    void init() {
        m_window = new QWidget;
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QWidget* window = m_window;
        m_dimensions = std::make_unique<Dimensions>([window] { return window->size(); });
    }
    void cleanup() {
        m_dimensions.reset();
        delete m_window;
    }

    void answers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<QDate>>("answer");
        QTest::newRow("OK takes the day shown") << u"ok"_s << std::optional(QDate(2025, 6, 15));
        QTest::newRow("another day, then OK") << u"pick"_s << std::optional(QDate(2025, 3, 5));
        // The Right key moves the selection from 15 to 16 June and Return confirms it, with no
        // click on OK.
        QTest::newRow("Enter on the calendar") << u"enter"_s << std::optional(QDate(2025, 6, 16));
        QTest::newRow("Cancel") << u"cancel"_s << std::optional<QDate>();
        QTest::newRow("Escape") << u"escape"_s << std::optional<QDate>();
    }

    void answers() {
        QFETCH(QString, how);
        QFETCH(std::optional<QDate>, answer);
        const auto result = run([&](DatePickerDialog& picker) {
            QCalendarWidget* calendar = picker.calendar();
            // A failed check in here leaves only this lambda, before the picker is closed, so
            // run() then waits until its time is up.
            QCOMPARE(calendar->selectedDate(), QDate(2025, 6, 15));
            QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
            QCOMPARE(calendar->maximumDate(), QDate(2100, 1, 1));
            if (how == u"ok"_s) {
                if (const QString folder = qEnvironmentVariable("KALVORY_SCREENSHOTS"); !folder.isEmpty()) {
                    picker.grab().save(QDir(folder).filePath(u"date_picker.png"_s));
                }
                QTest::mouseClick(picker.findChild<QPushButton*>(u"datePickerOk"_s), Qt::LeftButton);
            } else if (how == u"pick"_s) {
                calendar->setSelectedDate(QDate(2025, 3, 5));
                QTest::mouseClick(picker.findChild<QPushButton*>(u"datePickerOk"_s), Qt::LeftButton);
            } else if (how == u"enter"_s) {
                calendar->setFocus();
                // Keys go to the child that has the focus inside the calendar, or to the calendar
                // itself when there is none.
                QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Right);
                QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
            } else if (how == u"cancel"_s) {
                QTest::mouseClick(picker.findChild<QPushButton*>(u"datePickerCancel"_s), Qt::LeftButton);
            } else {
                QTest::keyClick(&picker, Qt::Key_Escape);
            }
        });
        QVERIFY(result);
        QCOMPARE(*result, answer);
    }

    // Asked from inside a modal dialog, the picker belongs to that dialog and shows over it.
    void opensOverAModalDialog() {
        auto* modal = new QDialog(m_window);
        modal->resize(600, 400);
        modal->open();
        QVERIFY(QTest::qWaitForWindowExposed(modal));
        const auto result = run([&](DatePickerDialog& picker) {
            // run() builds its dialogs on m_window, so this parent shows that the open modal
            // dialog was chosen over the window given.
            QCOMPARE(picker.parentWidget(), modal);
            QTest::mouseClick(picker.findChild<QPushButton*>(u"datePickerCancel"_s), Qt::LeftButton);
        });
        QVERIFY(result);
        QCOMPARE(*result, std::optional<QDate>());
        delete modal;
    }
};

QTEST_MAIN(TestDatePicker)
#include "tst_date_picker.moc"
