/*
 * Finds writable printer device files and sends receipts to them with plain POSIX calls. start()
 * scans the folder and keeps the result in m_printers, which stays empty until its first run.
 * print() hands the waiting loop of writeDevice() to a worker thread, so the event loop keeps
 * running, and awaits the outcome. That outcome comes back as an optional DeviceFailure, empty on
 * success, which print() turns into the exception its caller sees.
 */
#include "printing/DevicePrinterBackend.h"

#include "printing/PrintingLog.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace kalvory {

namespace {

struct DeviceFailure {
    enum class Kind { Unreachable, Stalled, Other } kind = Kind::Other;
    std::string message;
};

// Writes everything or says why not; never blocks longer than `timeout` without progress.
std::optional<DeviceFailure> writeDevice(const std::string& path, const QByteArray& bytes, int timeoutMs) {
    // O_NONBLOCK makes a full device answer EAGAIN at once instead of blocking inside write(),
    // which leaves the waiting to the poll() below, where it has a limit.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return DeviceFailure{DeviceFailure::Kind::Unreachable, "Cannot open " + path + ": " + std::strerror(errno)};
    }
    std::optional<DeviceFailure> failure;
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            failure =
                DeviceFailure{DeviceFailure::Kind::Other, "Writing to " + path + " failed: " + std::strerror(errno)};
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        // The limit starts afresh for each wait, so it bounds one pause and not the whole job:
        // with 10000 ms, a printer that takes some bytes every 8 s still finishes.
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready == 0) {
            failure = DeviceFailure{DeviceFailure::Kind::Stalled,
                                    "The printer at " + path +
                                        " stopped taking the receipt (is it switched on, with paper?)"};
            break;
        }
        if (ready < 0 && errno != EINTR) {
            failure =
                DeviceFailure{DeviceFailure::Kind::Other, "Writing to " + path + " failed: " + std::strerror(errno)};
            break;
        }
    }
    ::close(fd);
    return failure;
}

} // namespace

DevicePrinterBackend::DevicePrinterBackend(QObject* parent, QString folder, std::chrono::milliseconds writeTimeout)
    : PrinterBackend(parent), m_folder(std::move(folder)), m_writeTimeout(writeTimeout) {}

QString DevicePrinterBackend::label() const { return QStringLiteral("device"); }

QCoro::Task<> DevicePrinterBackend::start() {
    PrinterList found;
    const QDir dir(m_folder);
    // Device nodes count as system entries in Qt, so QDir::Files alone would not list them. The
    // fixed name order keeps the comparison with m_printers below from seeing a change where only
    // the order differs.
    const QStringList names = dir.entryList({QStringLiteral("lp*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isWritable()) {
            found.append(Printer{QStringLiteral("USB printer ") + name, path, PrinterConnection::Device});
        }
    }
    if (found != m_printers) {
        m_printers = std::move(found);
        Q_EMIT printersChanged();
    }
    co_return;
}

QCoro::Task<> DevicePrinterBackend::print(Printer printer, QByteArray bytes) {
    const std::string path = printer.address.toStdString();
    const int timeoutMs = static_cast<int>(m_writeTimeout.count());
    // Captured by value because the job runs on another thread and must not depend on this
    // coroutine's frame.
    auto job = [path, bytes, timeoutMs] { return writeDevice(path, bytes, timeoutMs); };
    auto future = QtConcurrent::run(std::move(job));
    const std::optional<DeviceFailure> failure = co_await future;
    if (failure) {
        switch (failure->kind) {
        case DeviceFailure::Kind::Unreachable:
            throw PrinterUnreachableError(failure->message);
        case DeviceFailure::Kind::Stalled:
            throw PrinterStalledError(failure->message);
        case DeviceFailure::Kind::Other:
            break;
        }
        throw PrinterError(failure->message);
    }
    qCDebug(lcPrinting) << "Sent" << bytes.size() << "bytes to" << printer.address;
}

} // namespace kalvory
