/*
 * Presents several backends as one printer list and passes each print job to the first live
 * backend with the printer's connection. A change in a backend leads to _updatePrinters(), which
 * rebuilds the merged list from nothing and signals only a real difference. Backends are held
 * through QPointer, and the coroutines walk a copy of the list, since m_backends may change while
 * they are suspended.
 */
#include "printing/SystemPrinterFacility.h"

#include "printing/PrinterBackend.h"
#include "printing/PrintingLog.h"
#include "printing/NetworkPrinterBackend.h"
#include "printing/SpoolerPrinterBackend.h"
#ifndef Q_OS_WIN
#include "printing/DevicePrinterBackend.h"
#endif

#ifdef KALVORY_HAVE_BLUETOOTH
#include "printing/BluetoothLePrinterBackend.h"
#endif

#include <QStringList>

namespace kalvory {

SystemPrinterFacility::SystemPrinterFacility(QObject* parent) : PrinterFacility(parent) {}

SystemPrinterFacility* SystemPrinterFacility::createDefault(QObject* parent) {
    auto* facility = new SystemPrinterFacility(parent);
    // The order also decides printing: when two backends report the same connection, print() uses
    // the one added first.
    facility->addBackend(new SpoolerPrinterBackend);
    facility->addBackend(new NetworkPrinterBackend);
#ifndef Q_OS_WIN
    facility->addBackend(new DevicePrinterBackend);
#endif
#ifdef KALVORY_HAVE_BLUETOOTH
    facility->addBackend(new BluetoothLePrinterBackend);
#endif
    return facility;
}

// The backend must not be null. The update at the end takes in printers it already knows, for
// which it may send no further signal.
void SystemPrinterFacility::addBackend(PrinterBackend* backend) {
    backend->setParent(this);
    m_backends.append(backend);
    connect(backend, &PrinterBackend::printersChanged, this, &SystemPrinterFacility::_updatePrinters);
    _updatePrinters();
}

void SystemPrinterFacility::_updatePrinters() {
    PrinterList merged;
    for (const QPointer<PrinterBackend>& backend : std::as_const(m_backends)) {
        if (!backend) {
            continue;
        }
        for (const Printer& p : backend->printers()) {
            if (!p.name || p.name->isEmpty()) {
                continue; // a printer nobody can recognise in a list is not offered
            }
            // A printer is identified by connection and address, not by name. Two entries with the
            // same connection and address, named "Counter" and "Kitchen", leave only "Counter" if
            // it came first; equal names at different addresses both stay.
            const bool seen = std::any_of(merged.cbegin(), merged.cend(), [&](const Printer& q) {
                return q.connection == p.connection && q.address == p.address;
            });
            if (!seen) {
                merged.append(p);
            }
        }
    }
    if (merged != m_printers) {
        m_printers = std::move(merged);
        Q_EMIT printersChanged(m_printers);
    }
}

QCoro::Task<> SystemPrinterFacility::startDiscovery() {
    QPointer<SystemPrinterFacility> self(this);
    // Whoever listens gets the list as it stands right away; the backends' findings follow.
    Q_EMIT printersChanged(m_printers);

    const QList<QPointer<PrinterBackend>> backends = m_backends;
    int running = 0;
    QStringList failures;
    for (const QPointer<PrinterBackend>& backend : backends) {
        if (!backend) {
            continue;
        }
        // Read before the wait: the handler below needs the label, and the backend may be gone by
        // then.
        const QString label = backend->label();
        try {
            auto started = backend->start();
            co_await std::move(started);
            ++running;
        } catch (const std::exception& e) {
            const QString why = QString::fromUtf8(e.what());
            qCWarning(lcPrinting).noquote() << "Discovery of" << label << "printers is unavailable:" << why;
            failures << label + QStringLiteral(": ") + why;
        }
        // Tested after success and failure alike. The locals live on in the coroutine, but the
        // facility itself may have been destroyed during the wait.
        if (!self) {
            co_return;
        }
    }
    // One started backend is enough: with two failures and one success nothing is thrown. A
    // facility without live backends has no failures either and returns quietly.
    if (running == 0 && !failures.isEmpty()) {
        throw PrinterError("No printers can be discovered (" + failures.join(QStringLiteral("; ")).toStdString() + ")");
    }
}

std::optional<Printer> SystemPrinterFacility::addPrinter(const QString& address) {
    for (const QPointer<PrinterBackend>& backend : std::as_const(m_backends)) {
        // qobject_cast gives null for a null pointer, so a deleted backend is passed over without
        // a test of its own.
        if (auto* network = qobject_cast<NetworkPrinterBackend*>(backend.data())) {
            return network->addPrinter(address); // lists it through printersChanged
        }
    }
    return std::nullopt;
}

QCoro::Task<> SystemPrinterFacility::print(Printer printer, QByteArray bytes) {
    const QList<QPointer<PrinterBackend>> backends = m_backends;
    for (const QPointer<PrinterBackend>& backend : backends) {
        if (backend && backend->connection() == printer.connection) {
            // Task first, then co_await: GCC 12 may destroy by-value arguments created inside a
            // co_await expression twice.
            QCoro::Task<> job = backend->print(std::move(printer), std::move(bytes));
            co_await std::move(job);
            co_return;
        }
    }
    throw PrinterError("This build cannot print to \"" + printer.address.toStdString() +
                       "\": no backend for its connection");
}

} // namespace kalvory
