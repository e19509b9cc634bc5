#pragma once

#include <QLoggingCategory>
#include <QString>

namespace kalvory {

Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
// Every focus change, at debug level, off unless enabled (QT_LOGGING_RULES="kalvory.focus.debug=true"):
// whole-app tests follow the keyboard through it.
Q_DECLARE_LOGGING_CATEGORY(lcFocus)

// Sends every Qt log message to stderr and appends it to `logFilePath`. Call once, early.
void installLogHandler(const QString& logFilePath);

// Where the debug log of this run goes: the application's data folder.
QString defaultLogFilePath();

} // namespace kalvory
