#pragma once

#include "framework/Controller.h"
#include "printing/SalePrinter.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kalvory {

// domain/sale/DayClose.h, kept out of moc's way.
struct DayCloseReport;
struct PaymentModeName;
struct ShiftRecord;
class Dialogs;
class LocalStorageService;
class Notifier;
class OfflineDatabaseService;
class PrinterDialogs;
class PrinterFacility;
class Router;

// The day's close: the open shift (or the last closed one), its report, and what the cashier does
// with it: open a shift with the cash in the drawer, put cash in or take it out with a reason,
// count each payment mode and close, print the report on the receipt printer.
class DayCloseController final : public Controller {
    Q_OBJECT
public:
    struct Services {
        OfflineDatabaseService& offlineDb;
        LocalStorageService& storage;
        Notifier& notifier;
        Dialogs& dialogs;
        PrinterDialogs& printerDialogs;
        Router& router;
        // None: a build without printing; the report is shown, not printed.
        PrinterFacility* printerFacility = nullptr;
    };

    explicit DayCloseController(Services services, QObject* parent = nullptr);
    ~DayCloseController() override;

    void onInit() override { reload(); }

    // Reads the open shift and its report up to now, or the last closed shift's report.
    void reload();

    // None when no shift is open.
    const ShiftRecord* openShift() const;
    // The report on screen: the open shift's, else the last closed one's; none before the first shift.
    const DayCloseReport* report() const;
    // The shop's payment modes, the cash one first: one counted amount each at the close.
    const std::vector<PaymentModeName>& modes() const;

    // An amount as typed: blank is none, otherwise a number of 0 or more with at most two
    // decimals; anything else is refused (false).
    static bool parseAmount(const QString& text, std::optional<double>& amount);

    // Each answers whether it was done; a refusal is told in a notice and changes nothing.
    bool startShift(const QString& openingCash);
    // Cash put in (`in`) or taken out of the drawer.
    bool recordCashMove(bool in, const QString& amount, const QString& reason);
    // Asks first; a blank count is left out (shown as not counted).
    QCoro::Task<bool> closeShift(std::vector<std::pair<std::int64_t, QString>> counted);
    QCoro::Task<PrintResult> printReport();
    void back();

Q_SIGNALS:
    void changed();

private:
    OfflineDatabaseService& m_offlineDb;
    LocalStorageService& m_storage;
    Notifier& m_notifier;
    Dialogs& m_dialogs;
    Router& m_router;
    SalePrinter* m_printer = nullptr;
    struct State;
    std::unique_ptr<State> m_state;
    bool m_closing = false;
};

} // namespace kalvory
