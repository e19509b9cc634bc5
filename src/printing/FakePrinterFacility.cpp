/*
 * Keeps its whole state in memory and plays the outcomes set beforehand. print() counts the
 * attempt, waits if held, then checks the failures in a fixed order; only a job that passes them
 * all is recorded and announced by printed().
 */
#include "printing/FakePrinterFacility.h"

#include <QCoro/QCoroSignal>

namespace kalvory {

void FakePrinterFacility::setPrinters(PrinterList printers) {
    m_printers = std::move(printers);
    Q_EMIT printersChanged(m_printers);
}

void FakePrinterFacility::setDiscoveryError(std::optional<QString> message) { m_discoveryError = std::move(message); }

void FakePrinterFacility::setPrintError(std::optional<QString> message) { m_printError = std::move(message); }

QCoro::Task<> FakePrinterFacility::startDiscovery() {
    ++m_discoveries;
    if (m_discoveryError) {
        throw PrinterError(m_discoveryError->toStdString());
    }
    Q_EMIT printersChanged(m_printers);
    co_return;
}

void FakePrinterFacility::setPrintOffline(std::optional<QString> message) { m_printOffline = std::move(message); }

void FakePrinterFacility::release() {
    // Cleared before the signal, so a print started by whatever the signal resumes is not held
    // again.
    m_held = false;
    Q_EMIT released();
}

std::optional<Printer> FakePrinterFacility::addPrinter(const QString& address) {
    if (!address.startsWith(QStringLiteral("tcp://"))) {
        return std::nullopt;
    }
    const Printer printer{address.mid(6), address, PrinterConnection::Network};
    if (!m_printers.contains(printer)) {
        m_printers.append(printer);
        Q_EMIT printersChanged(m_printers);
    }
    return printer;
}

QCoro::Task<> FakePrinterFacility::print(Printer printer, QByteArray bytes) {
    ++m_printAttempts;
    if (m_held) {
        auto wait = qCoro(this, &FakePrinterFacility::released);
        co_await std::move(wait);
    }
    // Read after the wait, so a failure set while the print is held still applies. With several
    // set, this one wins, then offline, then the plain error.
    if (m_printFailure) {
        std::rethrow_exception(m_printFailure);
    }
    if (m_printOffline) {
        throw PrinterOfflineError(m_printOffline->toStdString());
    }
    if (m_printError) {
        throw PrinterError(m_printError->toStdString());
    }
    m_jobs.append(Job{printer, std::move(bytes)});
    Q_EMIT printed(printer);
    co_return;
}

} // namespace kalvory
