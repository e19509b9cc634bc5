#include "framework/Logging.h"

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
QFile* g_logFile = nullptr;

const char* levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "log";
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray line = QStringLiteral("%1 %2 [%3] %4\n")
                                .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                     QString::fromLatin1(levelName(type)),
                                     QString::fromLatin1(context.category ? context.category : "default"),
                                     message)
                                .toUtf8();
    QMutexLocker lock(&g_logMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    if (g_logFile) {
        g_logFile->write(line);
        g_logFile->flush();
    }
}

} // namespace

void installLogHandler(const QString& logFilePath) {
    {
        QMutexLocker lock(&g_logMutex);
        if (!g_logFile && !logFilePath.isEmpty()) {
            QDir().mkpath(QFileInfo(logFilePath).absolutePath());
            auto* file = new QFile(logFilePath); // lives for the whole run
            if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
                g_logFile = file;
            else
                delete file;
        }
    }
    qInstallMessageHandler(handleMessage);
}

QString defaultLogFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("kalvory.log"));
}

} // namespace kalvory
