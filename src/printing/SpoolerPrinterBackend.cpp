/*
 * Lists the spooler's queues and sends raw jobs to them, with the blocking calls run through
 * QtConcurrent and their results awaited in coroutines. start() awaits a first listing and then
 * starts a timer whose ticks spawn further ones. Errors leave the worker as values: a failed
 * listing is logged, while print() throws a failed job to its caller again as one of the printing
 * exceptions.
 */
#include "printing/SpoolerPrinterBackend.h"

#include "framework/Logging.h"
#include "framework/Spawn.h"
#include "printing/PrintingLog.h"
#include "printing/SpoolerApi.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <optional>
#include <variant>

namespace kalvory {

namespace {

// Worker-thread results carry the error as text: exceptions do not cross QFuture cleanly.
using ListResult = std::variant<std::vector<std::string>, std::string>;

ListResult listOnWorker() {
    try {
        return spooler::listPrinters();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

} // namespace

SpoolerPrinterBackend::SpoolerPrinterBackend(QObject* parent, std::chrono::milliseconds refreshInterval,
                                             std::chrono::milliseconds jobLimit)
    : PrinterBackend(parent), m_jobLimit(jobLimit) {
    m_timer.setInterval(refreshInterval);
    // A tick that finds a listing still under way is skipped, so ticks do not pile up on a slow
    // spooler. With a 5 s interval and a listing that takes 12 s, the ticks at 5 and 10 s do
    // nothing and the one at 15 s reads again.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_refreshing) {
            spawn(_refresh(), &lcPrinting);
        }
    });
}

QString SpoolerPrinterBackend::label() const { return QStringLiteral("spooler"); }

QCoro::Task<> SpoolerPrinterBackend::start() {
    auto refreshed = _refresh();
    co_await std::move(refreshed);
    // Reached after a failed first listing too, because _refresh() logs that error instead of
    // throwing it; the timer then tries again.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

QCoro::Task<> SpoolerPrinterBackend::_refresh() {
    QPointer<SpoolerPrinterBackend> self(this);
    m_refreshing = true;
    auto future = QtConcurrent::run(&listOnWorker);
    const ListResult result = co_await future;
    // The backend may be destroyed while the worker lists, so no member is touched after the wait
    // until this test has passed.
    if (!self) {
        co_return;
    }
    m_refreshing = false;

    if (const auto* error = std::get_if<std::string>(&result)) {
        // Keep the last list: a spooler that hiccups for a moment should not empty the sheet.
        qCWarning(lcPrinting).noquote() << "Spooler printers could not be listed:" << QString::fromStdString(*error);
        co_return;
    }
    PrinterList found;
    for (const std::string& name : std::get<std::vector<std::string>>(result)) {
        const QString queue = QString::fromStdString(name);
        // The queue name serves as address and name alike; print() takes the address back as the
        // queue to print to.
        found.append(Printer{queue, queue, PrinterConnection::Usb});
    }
    if (found != m_printers) {
        m_printers = std::move(found);
        Q_EMIT printersChanged();
    }
}

QCoro::Task<> SpoolerPrinterBackend::print(Printer printer, QByteArray bytes) {
    const std::string queue = printer.address.toStdString();
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    // Named, not temporaries inside the co_await: GCC 12 destroys such temporaries twice.
    enum class Why { Other, Offline, NoPaper, Unknown };
    struct Failure {
        std::string message;
        Why why = Why::Other;
    };
    // The job owns copies of all it needs, so the worker reads nothing from the backend. The first
    // matching handler wins, which is why std::exception stands last.
    auto job = [queue, data, limit = m_jobLimit]() -> std::optional<Failure> {
        try {
            spooler::printRaw(queue, data, limit);
            return std::nullopt;
        } catch (const spooler::NoPaperError& e) {
            return Failure{e.what(), Why::NoPaper};
        } catch (const spooler::QueueOfflineError& e) {
            return Failure{e.what(), Why::Offline};
        } catch (const spooler::UnknownPrinterError& e) {
            return Failure{e.what(), Why::Unknown};
        } catch (const std::exception& e) {
            return Failure{e.what(), Why::Other};
        }
    };
    auto future = QtConcurrent::run(std::move(job));
    const std::optional<Failure> failure = co_await future;
    if (!failure) {
        co_return;
    }
    switch (failure->why) {
    case Why::NoPaper:
        throw PrinterNoPaperError(failure->message);
    case Why::Offline:
        throw PrinterOfflineError(failure->message);
    case Why::Unknown:
        throw PrinterUnreachableError(failure->message);
    case Why::Other:
        break;
    }
    throw PrinterError(failure->message);
}

} // namespace kalvory
