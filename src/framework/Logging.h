#pragma once

#include <QByteArray>
#include <QFile>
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

// A log file that keeps its size in check: once it has grown past `maxBytes` it is renamed
// "<name>.1" (older ones move up to ".2" … and the one past `keptFiles` is deleted) and a new
// file is started. So the log never takes more than about (keptFiles + 1) × maxBytes.
class RotatingLogFile final {
public:
    RotatingLogFile(QString path, qint64 maxBytes, int keptFiles);

    // Opens the file for appending, rotating first when it is already full. False when it cannot.
    bool open();
    void write(const QByteArray& line);

private:
    void rotate();

    QString m_path;
    qint64 m_maxBytes;
    int m_keptFiles;
    QFile m_file;
};

inline constexpr qint64 kLogFileBytes = 4 * 1024 * 1024;
inline constexpr int kKeptLogFiles = 3;

// Sends every Qt log message to stderr and appends it to `logFilePath` (rotated as above). Call
// once, early.
void installLogHandler(const QString& logFilePath);

// Where the debug log of this run goes: the application's data folder.
QString defaultLogFilePath();

} // namespace kalvory
