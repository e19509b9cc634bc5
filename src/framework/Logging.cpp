/*
 * Turns each Qt log message into one timestamped line for stderr and, when one could be opened, a
 * size-limited file. Installing opens the file first and then hooks the handler, which from then
 * on passes each line to the file under a shared mutex. The file checks its size on opening and
 * after each write, and shifts older copies up by one number when full.
 */
#include "framework/Logging.h"

#include "framework/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

namespace kalvory {

Q_LOGGING_CATEGORY(lcApp, "kalvory.app")
Q_LOGGING_CATEGORY(lcStorage, "kalvory.storage")
Q_LOGGING_CATEGORY(lcDatabase, "kalvory.database")
Q_LOGGING_CATEGORY(lcNet, "kalvory.net")
Q_LOGGING_CATEGORY(lcPrinting, "kalvory.printing")
Q_LOGGING_CATEGORY(lcUi, "kalvory.ui")
Q_LOGGING_CATEGORY(lcFocus, "kalvory.focus", QtInfoMsg)

namespace {

QMutex g_logMutex;
// Guarded by the mutex above; while null, messages go to stderr only.
RotatingLogFile* g_logFile = nullptr;

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "log";
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The four values go in through one arg() call, so a "%1" inside the message itself is not
    // replaced. Formatting happens before the lock, which then covers only the writing.
    const QByteArray line =
        QStringLiteral("%1 %2 [%3] %4\n")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), QString::fromLatin1(levelName(type)),
                 QString::fromLatin1(context.category ? context.category : "default"), message)
            .toUtf8();
    QMutexLocker lock(&g_logMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    if (g_logFile) {
        g_logFile->write(line);
    }
}

} // namespace

RotatingLogFile::RotatingLogFile(QString path, qint64 maxBytes, int keptFiles)
    : m_path(std::move(path)), m_maxBytes(maxBytes), m_keptFiles(keptFiles), m_file(m_path) {}

bool RotatingLogFile::open() {
    privatefiles::makeFolder(QFileInfo(m_path).absolutePath());
    // Names and phones reach the log: one an earlier version left readable by all is ours now.
    privatefiles::restrictToOwner(m_path);
    if (QFileInfo(m_path).size() >= m_maxBytes) {
        rotate();
    }
    return m_file.isOpen() || privatefiles::open(m_file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void RotatingLogFile::write(const QByteArray& line) {
    if (!m_file.isOpen()) {
        return;
    }
    m_file.write(line);
    // Qt ends the program once the handler returns from a fatal message, so the line must have
    // left the buffer by then.
    m_file.flush();
    // Checked after writing, so a line is never split and the file may exceed the limit by its
    // last line.
    if (m_file.size() >= m_maxBytes) {
        rotate();
        if (!privatefiles::open(m_file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            std::fputs("kalvory: the debug log could not be started again after rotating it\n", stderr);
        }
    }
}

void RotatingLogFile::rotate() {
    m_file.close();
    const auto numbered = [this](int n) { return m_path + QLatin1Char('.') + QString::number(n); };
    QFile::remove(numbered(m_keptFiles));
    // Goes from the highest number down because QFile::rename does not overwrite. With 3 kept:
    // ".3" is deleted, ".2" becomes ".3", ".1" becomes ".2", then the log becomes ".1".
    for (int n = m_keptFiles - 1; n >= 1; --n) {
        if (QFile::exists(numbered(n))) {
            QFile::rename(numbered(n), numbered(n + 1));
        }
    }
    if (m_keptFiles >= 1) {
        QFile::rename(m_path, numbered(1));
    } else {
        QFile::remove(m_path);
    }
}

void installLogHandler(const QString& logFilePath) {
    {
        QMutexLocker lock(&g_logMutex);
        // A later call keeps the file already in use.
        if (!g_logFile && !logFilePath.isEmpty()) {
            auto* file = new RotatingLogFile(logFilePath, kLogFileBytes, kKeptLogFiles); // lives for the whole run
            if (file->open()) {
                g_logFile = file;
            } else {
                delete file;
            }
        }
    }
    qInstallMessageHandler(handleMessage);
}

QString defaultLogFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("kalvory.log"));
}

} // namespace kalvory
