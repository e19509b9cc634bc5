#pragma once

#include "printing/PrinterBackend.h"

#include <chrono>
#include <optional>
#include <utility>

namespace kalvory {

// Network receipt printers, reached by raw TCP (the printer's port 9100, where it prints whatever
// bytes arrive). There is nothing to discover: a printer is added by the address the user typed
// (or the remembered one) and listed from then on. Connecting and sending each have a time limit,
// so a printer that is off or unplugged ends in a clear error instead of a hang.
class NetworkPrinterBackend final : public PrinterBackend {
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 9100;

    explicit NetworkPrinterBackend(QObject* parent = nullptr,
                                   std::chrono::milliseconds connectTimeout = std::chrono::seconds(5),
                                   std::chrono::milliseconds writeTimeout = std::chrono::seconds(10));

    [[nodiscard]] PrinterConnection connection() const override { return PrinterConnection::Network; }
    [[nodiscard]] QString label() const override;
    [[nodiscard]] PrinterList printers() const override { return m_printers; }

    QCoro::Task<> start() override;
    QCoro::Task<> print(Printer printer, QByteArray bytes) override;

    // Takes "host", "host:port", "[v6-address]:port" or "tcp://host:port"; std::nullopt for
    // anything else (no host, a port out of range, spaces, a path).
    [[nodiscard]] std::optional<Printer> addPrinter(const QString& address);

    [[nodiscard]] static std::optional<std::pair<QString, quint16>> parseAddress(const QString& address);
    // The printer for a parsed address: named "host:port", addressed "tcp://host:port".
    [[nodiscard]] static Printer printerFor(const QString& host, quint16 port);

private:
    PrinterList m_printers;
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_writeTimeout;
};

} // namespace kalvory
