#include "widgets/DatePickerDialog.h"

#include "widgets/Buttons.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kalvory {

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
    layout->addWidget(new CustomText(QStringLiteral("Select date"), qMax(16.0, dimensions.font16()), this,
                                     theme::kAccent, QFont::Bold));

    m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    m_calendar->setAccessibleName(QStringLiteral("Calendar"));
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setDateRange(first, last);
    // A start outside the range would silently be moved to its nearest end by the calendar.
    m_calendar->setSelectedDate(initial.isValid() ? initial : QDate::currentDate());
    m_calendar->setMinimumSize(320, 240);
    layout->addWidget(m_calendar, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new CustomOutlinedButton(QStringLiteral("Cancel"), QSize(96, 36), 8, this);
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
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
    dialog->open();
    dialog->calendar()->setFocus();
    // The dialog goes only after the awaited signal was delivered through its own queue.
    const int code = co_await qCoro(dialog, &QDialog::finished);
    const QDate date = dialog->calendar()->selectedDate();
    dialog->deleteLater();
    if (code != QDialog::Accepted || !date.isValid())
        co_return std::nullopt;
    co_return date;
}

} // namespace kalvory
