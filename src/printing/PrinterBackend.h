#pragma once

#include "printing/Printer.h"

#include <QByteArray>
#include <QObject>

#include <QCoro/QCoroTask>

namespace kalvory {

// One way of reaching printers (the system spooler, Bluetooth LE, ...). SystemPrinterFacility
// merges the backends' lists and routes each print to the backend of the printer's connection.
class PrinterBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual PrinterConnection connection() const = 0;
    // Short name for log lines ("spooler", "Bluetooth LE").
    [[nodiscard]] virtual QString label() const = 0;
    [[nodiscard]] virtual PrinterList printers() const = 0;

    // Starts discovering, or refreshes when already running. Throws PrinterError when this kind of
    // printer cannot be discovered now (no adapter, radio switched off, ...).
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> print(Printer printer, QByteArray bytes) = 0;

Q_SIGNALS:
    void printersChanged();
};

} // namespace kalvory
