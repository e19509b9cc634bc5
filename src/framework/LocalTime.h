#pragma once

// Kept out of Clock.h: the domain's date header is more C++20 than moc can parse, and Clock.h is
// included by headers that moc reads.
#include "domain/LocalDateTime.h"

#include <QDateTime>

namespace kalvory {

// The moment as a local date-time of the domain (which carries microseconds; Qt has milliseconds).
inline LocalDateTime toLocalDateTime(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec() * 1000};
}

} // namespace kalvory
