#pragma once

#include "printing/PrinterFacility.h"

#include <QList>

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
    // While held, print() waits until release() before it records the job (a slow printer).
    void hold() { _held = true; }
    void release();

    // Receipts handed over successfully, in order.
    [[nodiscard]] const QList<Job>& jobs() const { return _jobs; }
    [[nodiscard]] int discoveryCount() const { return _discoveries; }
    // Every print() call, failed ones included.
    [[nodiscard]] int printAttempts() const { return _printAttempts; }
    void clearJobs() { _jobs.clear(); }

    [[nodiscard]] PrinterList printers() const override { return _printers; }
    QCoro::Task<> startDiscovery() override;
    QCoro::Task<> print(Printer printer, QByteArray bytes) override;
    // Takes "tcp://..." addresses, as the network backend does, and lists them.
    std::optional<Printer> addPrinter(const QString& address) override;

Q_SIGNALS:
    // After a print was recorded: lets a test wait for a print it does not await itself.
    void printed(const kalvory::Printer& printer);
    void released();

private:
    PrinterList _printers;
    std::optional<QString> _discoveryError;
    std::optional<QString> _printError;
    std::optional<QString> _printOffline;
    bool _held = false;
    QList<Job> _jobs;
    int _discoveries = 0;
    int _printAttempts = 0;
};

} // namespace kalvory
