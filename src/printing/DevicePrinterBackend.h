#pragma once

#include "printing/PrinterBackend.h"

#include <chrono>

namespace kalvory {

// Printers written to directly as a Linux device file (/dev/usb/lp0, ...), without a spooler.
// Listed only when this user may write to them (membership of the "lp" group). The write has a
// time limit, so a printer that is off or out of paper ends in a clear error instead of a hang.
class DevicePrinterBackend final : public PrinterBackend {
    Q_OBJECT

public:
    explicit DevicePrinterBackend(QObject* parent = nullptr, QString folder = QStringLiteral("/dev/usb"),
                                  std::chrono::milliseconds writeTimeout = std::chrono::seconds(10));

    [[nodiscard]] PrinterConnection connection() const override { return PrinterConnection::Device; }
    [[nodiscard]] QString label() const override;
    [[nodiscard]] PrinterList printers() const override { return m_printers; }

    // Lists the writable lp* devices of the folder again.
    QCoro::Task<> start() override;
    QCoro::Task<> print(Printer printer, QByteArray bytes) override;

private:
    QString m_folder;
    std::chrono::milliseconds m_writeTimeout;
    PrinterList m_printers;
};

} // namespace kalvory
