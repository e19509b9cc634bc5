#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>
#include <stdexcept>

namespace kalvory {

// How a receipt printer is reached. A printer known to the operating system's spooler (a USB
// printer on the counter PC) counts as Usb, whatever cable it really uses.
enum class PrinterConnection { Usb, BluetoothLe };

// A printer as discovery describes it. For a spooler printer the name and the address are both the
// spooler's queue name; for a Bluetooth LE printer the address is the device id. Only the address
// identifies a printer again later.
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

} // namespace kalvory

Q_DECLARE_METATYPE(kalvory::Printer)
