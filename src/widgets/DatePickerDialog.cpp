/*
 * Lets the user choose a date from a calendar and hands the answer to a coroutine. pick() creates
 * the dialog, opens it without blocking and suspends until `finished` arrives. The constructor
 * wires Cancel to reject and both OK and the calendar's `activated` to accept, so each of these
 * ends in that one signal. pick() then reads the selected date, schedules the dialog's deletion
 * and turns the result code into a date or none.
 */
#include "widgets/DatePickerDialog.h"

#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace kalvory {

namespace {

// The two arrows mirror each other in the 24 pixel square: the left one has its tip at x = 8 and
// its ends at 15, the right one at 16 and 9.
QIcon drawnArrow(bool left) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double tip = left ? 8 : 16;
    const double back = left ? 15 : 9;
    painter.drawPolyline(QPolygonF{QPointF(back, 5), QPointF(tip, 12), QPointF(back, 19)});
    return QIcon(pixmap);
}

} // namespace

DatePickerDialog::DatePickerDialog(QDate initial, QDate first, QDate last, const Dimensions& dimensions,
                                   QWidget* parent)
    : QDialog(parent), m_calendar(new QCalendarWidget(this)) {
    setObjectName(QStringLiteral("datePicker"));
    setWindowTitle(QStringLiteral("Select date"));
    setAccessibleName(QStringLiteral("Select date"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#datePicker { background: white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    // The heading never goes below 16 pixels, although font16() is only about 8 in a window 392
    // high.
    layout->addWidget(new CustomText(QStringLiteral("Select date"), qMax(16.0, dimensions.font16()), this,
                                     theme::kAccent, QFont::Bold));

    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setAccessibleName(QStringLiteral("Calendar"));
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The range comes before the start date so that the calendar can bound the date by it. An
    // invalid start becomes today, which is bounded in the same way.
    m_calendar->setDateRange(first, last);
    // A start outside the range would silently be moved to its nearest end by the calendar.
    m_calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    m_calendar->setMinimumSize(320, 240);
    m_calendar->setStyleSheet(QStringLiteral("QWidget#qt_calendar_navigationbar { background: %1; }"
                                             "QCalendarWidget QToolButton { color: white; background: transparent;"
                                             " font-weight: 600; padding: 2px 6px; }"
                                             "QCalendarWidget QToolButton::menu-indicator { image: none; }"
                                             "QCalendarWidget QAbstractItemView { selection-background-color: %1;"
                                             " selection-color: white; }")
                                  .arg(theme::css(theme::kAccent)));
    // The month arrows in white on the accent bar.
    for (const auto& [name, left] :
         {std::pair{"qt_calendar_prevmonth", true}, std::pair{"qt_calendar_nextmonth", false}}) {
        // The name belongs to a button Qt creates inside the calendar. If it is not found, the
        // calendar simply keeps its stock arrow.
        if (auto* arrow = m_calendar->findChild<QToolButton*>(QLatin1String(name))) {
            arrow->setIcon(drawnArrow(left));
        }
    }
    layout->addWidget(m_calendar, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new CustomOutlinedButton(QStringLiteral("Cancel"), QSize(96, 36), 8, this);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // Cancel. With both turned off, Enter on the calendar is left to `activated`.
    cancel->setAutoDefault(false);
    auto* ok = new CustomElevatedButton(QStringLiteral("OK"), QSize(96, 36), 8, this);
    ok->setObjectName(QStringLiteral("datePickerOk"));
    ok->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Enter on the calendar and a double click on a day both come as `activated`.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

QCoro::Task<std::optional<QDate>> DatePickerDialog::pick(QWidget* parent, const Dimensions& dimensions, QDate initial,
                                                         QDate first, QDate last) {
    auto* dialog = new DatePickerDialog(initial, first, last, dimensions, parent);
    // open() returns at once, with no nested event loop, so the wait happens in the co_await
    // below. `dimensions` has been used up by the constructor and is not needed after the
    // suspension.
    dialog->open();
    dialog->calendar()->setFocus();
    // The dialog goes only after the awaited signal was delivered through its own queue.
    const int code = co_await qCoro(dialog, &QDialog::finished);
    const QDate date = dialog->calendar()->selectedDate();
    dialog->deleteLater();
    // The calendar has a selected date after a cancel too, so the date alone cannot tell the
    // outcome; the result code decides.
    if (code != QDialog::Accepted || !date.isValid()) {
        co_return std::nullopt;
    }
    co_return date;
}

} // namespace kalvory
