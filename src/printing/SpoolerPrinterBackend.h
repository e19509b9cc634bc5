#pragma once

#include "printing/PrinterBackend.h"

#include <QTimer>

#include <chrono>

namespace kalvory {

// Printers of the operating system's spooler (CUPS, or the Windows spooler). The spooler has no
// change notification we can rely on everywhere, so its list is read again at a fixed interval
// once discovery has started. Spooler calls run on a worker thread: a slow or absent spooler never
// freezes the counter.
class SpoolerPrinterBackend final : public PrinterBackend {
    Q_OBJECT

public:
    explicit SpoolerPrinterBackend(QObject* parent = nullptr,
                                   std::chrono::milliseconds refreshInterval = std::chrono::seconds(5),
                                   std::chrono::milliseconds jobLimit = std::chrono::seconds(10));

    [[nodiscard]] PrinterConnection connection() const override { return PrinterConnection::Usb; }
    [[nodiscard]] QString label() const override;
    [[nodiscard]] PrinterList printers() const override { return m_printers; }

    // Reads the list once (completing after that first reading) and keeps it fresh from then on.
    QCoro::Task<> start() override;
    // Completes once the spooler finished the job (or it is still queued after the job limit).
    QCoro::Task<> print(Printer printer, QByteArray bytes) override;

private:
    QCoro::Task<> _refresh();

    PrinterList m_printers;
    QTimer m_timer;
    bool m_refreshing = false;
    std::chrono::milliseconds m_jobLimit;
};

} // namespace kalvory
