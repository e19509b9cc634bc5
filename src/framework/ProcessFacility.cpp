/*
 * Answers questions about the running process from QCoreApplication and starts other programs
 * through QProcess, so the application object must exist before this is used.
 */
#include "framework/ProcessFacility.h"

#include "framework/Logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace kalvory {

namespace {

class QtProcessFacility final : public ProcessFacility {
public:
    QString executablePath() const override {
        const QString path = QCoreApplication::applicationFilePath();
        const QString resolved = QFileInfo(path).canonicalFilePath();
        // The canonical path is empty when the file no longer exists under that name, so the
        // unresolved path is the fallback.
        return resolved.isEmpty() ? path : resolved;
    }

    QStringList arguments() const override { return QCoreApplication::arguments().mid(1); }

    void startDetached(const QString& program, const QStringList& arguments) override {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        qint64 pid = 0;
        // Only a failed start is reported here; how the program ends later is not seen.
        if (!process.startDetached(&pid)) {
            throw std::runtime_error(process.errorString().toStdString());
        }
        qCInfo(lcApp) << "Started" << program << "as process" << pid;
    }

    void exit(int code) override { QCoreApplication::exit(code); }
};

} // namespace

std::unique_ptr<ProcessFacility> makeQtProcessFacility() { return std::make_unique<QtProcessFacility>(); }

} // namespace kalvory
