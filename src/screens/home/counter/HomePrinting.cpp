// The counter's receipt printer: one SalePrinter holds its state and does its work (the screens bind
// to it through salePrinter()); the counter restores it at start and offers the header's "Printer".

#include "screens/home/counter/HomeController.h"

#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "printing/SalePrinter.h"

#include <QPointer>

#include <exception>

namespace kalvory {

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
    if (!m_printer) {
        co_return;
    }
    try {
        auto restore = m_printer->restoreConnectedPrinter();
        co_await std::move(restore);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote().nospace() << "Failed to restore the saved printer: " << QString::fromUtf8(e.what());
    }
}

} // namespace kalvory
