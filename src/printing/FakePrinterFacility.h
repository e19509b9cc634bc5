#pragma once

#include "printing/PrinterFacility.h"

#include <QList>

#include <exception>
#include <optional>

namespace kalvory {

// A printer facility for tests: it lists the printers it is given, records every receipt it is
// asked to print, and fails discovery or printing on request. It never touches real hardware.
class FakePrinterFacility final : public PrinterFacility {
    Q_OBJECT

public:
    struct Job {
        Printer printer;
        QByteArray bytes;
    };

    using PrinterFacility::PrinterFacility;

    // Replaces the list and sends it to listeners, like a printer appearing or going away.
    void setPrinters(PrinterList printers);
    // Makes the following calls to startDiscovery() / print() throw PrinterError with this text;
    // std::nullopt makes them succeed again.
    void setDiscoveryError(std::optional<QString> message);
    void setPrintError(std::optional<QString> message);
    // Makes the following prints fail as a stopped or paused spooler queue does.
    void setPrintOffline(std::optional<QString> message);
    // Makes the following prints throw this exception (a printer out of paper, one that stopped
    // reading, ...); nullptr makes them succeed again.
    void setPrintFailure(std::exception_ptr failure) { m_printFailure = std::move(failure); }
    // While held, print() waits until release() before it records the job (a slow printer).
    void hold() { m_held = true; }
    void release();

    // Receipts handed over successfully, in order.
    [[nodiscard]] const QList<Job>& jobs() const { return m_jobs; }
    [[nodiscard]] int discoveryCount() const { return m_discoveries; }
    // Every print() call, failed ones included.
    [[nodiscard]] int printAttempts() const { return m_printAttempts; }
    void clearJobs() { m_jobs.clear(); }

    [[nodiscard]] PrinterList printers() const override { return m_printers; }
    QCoro::Task<> startDiscovery() override;
    QCoro::Task<> print(Printer printer, QByteArray bytes) override;
    // Takes "tcp://..." addresses, as the network backend does, and lists them.
    std::optional<Printer> addPrinter(const QString& address) override;

Q_SIGNALS:
    // After a print was recorded: lets a test wait for a print it does not await itself.
    void printed(const kalvory::Printer& printer);
    void released();

private:
    PrinterList m_printers;
    std::optional<QString> m_discoveryError;
    std::optional<QString> m_printError;
    std::optional<QString> m_printOffline;
    std::exception_ptr m_printFailure;
    bool m_held = false;
    QList<Job> m_jobs;
    int m_discoveries = 0;
    int m_printAttempts = 0;
};

} // namespace kalvory
