#pragma once

#include "printing/PrinterFacility.h"

#include <QList>
#include <QPointer>

namespace kalvory {

class PrinterBackend;

// The application's printer facility: every available backend behind one list and one print call.
// A backend that cannot discover (a PC without a Bluetooth adapter, a switched-off radio) is
// written to the debug log and left out; the others carry on, so spooler printers keep working.
class SystemPrinterFacility final : public PrinterFacility {
    Q_OBJECT

public:
    explicit SystemPrinterFacility(QObject* parent = nullptr);

    // The facility the application uses: the system spooler, network printers, printer device
    // files on Linux, and Bluetooth LE where this build supports it.
    static SystemPrinterFacility* createDefault(QObject* parent = nullptr);

    // Takes ownership. Lists are merged in the order the backends were added.
    void addBackend(PrinterBackend* backend);

    [[nodiscard]] PrinterList printers() const override { return m_printers; }
    QCoro::Task<> startDiscovery() override;
    QCoro::Task<> print(Printer printer, QByteArray bytes) override;
    std::optional<Printer> addPrinter(const QString& address) override;

private:
    void _updatePrinters();

    QList<QPointer<PrinterBackend>> m_backends;
    PrinterList m_printers;
};

} // namespace kalvory
