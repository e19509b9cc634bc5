#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kalvory {

// How a receipt printer is reached. A printer known to the operating system's spooler (a USB
// printer on the counter PC) counts as Usb, whatever cable it really uses. Network: raw TCP to the
// printer's port (9100). Device: a Linux printer device file (/dev/usb/lp0) written directly.
enum class PrinterConnection { Usb, BluetoothLe, Network, Device };

// A printer as discovery describes it. For a spooler printer the name and the address are both the
// spooler's queue name; for a Bluetooth LE printer the address is the device id; for a network
// printer "tcp://host:port"; for a device file its path. Only the address identifies a printer
// again later.
struct Printer {
    std::optional<QString> name;
    QString address;
    PrinterConnection connection = PrinterConnection::Usb;

    friend bool operator==(const Printer&, const Printer&) = default;
};

using PrinterList = QList<Printer>;

// Discovery or a print job failed; what() is fit for the debug log.
class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nothing was sent because the printer's queue is stopped, paused or offline: the job would only
// wait there and come out (drawer kick included) whenever the printer returns.
class PrinterOfflineError : public PrinterError {
public:
    using PrinterError::PrinterError;
};

// The printer could not be reached at all (nobody answers at its address, it is not nearby, its
// device is gone): nothing was sent.
class PrinterUnreachableError : public PrinterError {
public:
    using PrinterError::PrinterError;
};

// The spooler reports the printer out of paper: nothing was sent.
class PrinterNoPaperError : public PrinterOfflineError {
public:
    using PrinterOfflineError::PrinterOfflineError;
};

// The printer took part of the receipt and then stopped taking more (or closed the connection):
// part of it may have come out.
class PrinterStalledError : public PrinterError {
public:
    using PrinterError::PrinterError;
};

// Nothing printed because the printer sheet closed without a printer chosen.
class PrinterNotChosenError : public PrinterError {
public:
    using PrinterError::PrinterError;
};

// Nothing (or not all) printed, and the cashier has already been told what failed: the caller
// need not say it again, and must not follow it with a notice that all went well.
class PrintFailureToldError : public PrinterError {
public:
    using PrinterError::PrinterError;
};

// Nothing printed because another print was still under way.
class PrinterBusyError : public PrinterError {
public:
    using PrinterError::PrinterError;
};

} // namespace kalvory

Q_DECLARE_METATYPE(kalvory::Printer)
