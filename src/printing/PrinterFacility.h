#pragma once

#include "printing/Printer.h"

#include <QByteArray>
#include <QObject>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <vector>

namespace kalvory {

// The one place the application finds receipt printers and sends them raw ESC/POS bytes.
//
// Discovery is a stream of complete lists: printersChanged() fires with the whole current list
// each time startDiscovery() is called (before it completes, so a listener connected beforehand
// always gets a first list) and again whenever a printer appears, disappears or changes. Printers
// without a name are never listed, and each printer is listed once.
class PrinterFacility : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The latest list, as last sent by printersChanged().
    [[nodiscard]] virtual PrinterList printers() const = 0;

    // Starts (or refreshes) discovery and completes once it is running. Throws PrinterError only
    // when no kind of printer can be discovered at all.
    virtual QCoro::Task<> startDiscovery() = 0;

    // Sends the bytes unchanged and completes once they were handed over to the printer or its
    // spooler. Throws PrinterError when they could not be.
    virtual QCoro::Task<> print(Printer printer, QByteArray bytes) = 0;

    // A printer that is reached by an address the user typed rather than found by discovery (a
    // network printer: "host", "host:port" or "tcp://host:port"). Added to the lists and returned;
    // std::nullopt when no backend takes such an address.
    virtual std::optional<Printer> addPrinter(const QString& address) {
        Q_UNUSED(address);
        return std::nullopt;
    }

Q_SIGNALS:
    void printersChanged(const kalvory::PrinterList& printers);
};

// Receipt bytes as the ESC/POS builder makes them, in the form print() takes.
inline QByteArray toByteArray(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace kalvory
