#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

namespace kalvory {

class Dimensions;

// A calendar in a small modal dialog: "Cancel" / Escape answer none, "OK", Enter or a double click
// on a day answer the date shown selected.
class DatePickerDialog final : public QDialog {
    Q_OBJECT
public:
    DatePickerDialog(QDate initial, QDate first, QDate last, const Dimensions& dimensions, QWidget* parent);

    QCalendarWidget* calendar() const { return m_calendar; }

    // Shows the picker over `parent` and answers the date chosen, or none when it was cancelled.
    static QCoro::Task<std::optional<QDate>> pick(QWidget* parent, const Dimensions& dimensions, QDate initial,
                                                  QDate first, QDate last);

private:
    QCalendarWidget* m_calendar;
};

} // namespace kalvory
