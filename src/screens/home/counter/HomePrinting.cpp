// The counter's receipt printer: the state and operations the screens and the save-and-print steps
// use, held by one SalePrinter.

#include "screens/home/counter/HomeController.h"

#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "printing/SalePrinter.h"

#include <QPointer>

#include <exception>

namespace kalvory {

std::optional<Printer> HomeController::connectedPrinter() const {
    return m_printer ? m_printer->connectedPrinter() : std::nullopt;
}

bool HomeController::isPrinterConnected() const { return m_printer && m_printer->isPrinterConnected(); }

PrinterList HomeController::availablePrinters() const {
    return m_printer ? m_printer->availablePrinters() : PrinterList();
}

QCoro::Task<> HomeController::getAvailablePrinters() {
    if (!m_printer) {
        co_return;
    }
    auto discovery = m_printer->getAvailablePrinters();
    co_await std::move(discovery);
}

QCoro::Task<> HomeController::restoreConnectedPrinter() {
    if (!m_printer) {
        co_return;
    }
    auto restore = m_printer->restoreConnectedPrinter();
    co_await std::move(restore);
}

QCoro::Task<> HomeController::handlePrintSale(OfflineSaleRecord sale) {
    if (!m_printer) {
        co_return;
    }
    auto print = m_printer->printSale(std::move(sale));
    co_await std::move(print);
}

QCoro::Task<> HomeController::printBill(Printer printer, OfflineSaleRecord sale) {
    if (!m_printer) {
        co_return;
    }
    auto print = m_printer->printBill(std::move(printer), std::move(sale));
    co_await std::move(print);
}

QCoro::Task<> HomeController::changePrinter() {
    if (!m_printer) {
        co_return;
    }
    QPointer<HomeController> self(this);
    try {
        auto choose = m_printer->choosePrinter();
        co_await std::move(choose);
    } catch (const std::exception& e) {
        // Only a discovery that cannot start gets here.
        qCWarning(lcUi).noquote().nospace() << "Failed to look for printers: " << QString::fromUtf8(e.what());
        if (self) {
            m_notifier.error(QStringLiteral("No printers can be looked for now."), QStringLiteral("Printer"));
        }
    }
}

QCoro::Task<> HomeController::_restorePrinterQuietly() {
    // A printer that cannot be looked for at start (Bluetooth switched off) is asked for at the
    // first print instead; the counter itself works on.
    try {
        auto restore = restoreConnectedPrinter();
        co_await std::move(restore);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to restore the saved printer: " << QString::fromUtf8(e.what());
    }
}

} // namespace kalvory
