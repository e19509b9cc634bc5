/*
 * Takes a shift from opening through cash moves to closing, and holds what the screen shows in
 * State. reload() fills State from storage and database and emits changed(). The actions check
 * their input first, then call the database and reload whether that call succeeded or failed, so
 * the screen follows what is really stored. closeShift() and printReport() are coroutines, as they
 * wait for a dialog and for the printer.
 */
#include "screens/dayclose/DayCloseController.h"

#include "domain/receipt/DayCloseReceipt.h"
#include "domain/records/Company.h"
#include "domain/sale/DayClose.h"
#include "domain/records/Ledger.h"
#include "framework/Dialogs.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "storage/DatabaseError.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kalvory {

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

const QString kTitle = QStringLiteral("Day Close");

} // namespace

// Both optionals are empty until the first reload(). A report without an open shift belongs to a
// closed one.
struct DayCloseController::State {
    std::optional<ShiftRecord> openShift;
    std::optional<DayCloseReport> report;
    std::vector<PaymentModeName> modes;
    DayCloseGstins gstins;
};

// Defined here because the unique_ptr can delete State only where the type is complete.
DayCloseController::~DayCloseController() = default;

// The pointers lead into State and hold only until the next reload(), which resets both optionals.
const ShiftRecord* DayCloseController::openShift() const { return m_state->openShift ? &*m_state->openShift : nullptr; }
const DayCloseReport* DayCloseController::report() const { return m_state->report ? &*m_state->report : nullptr; }
const std::vector<PaymentModeName>& DayCloseController::modes() const { return m_state->modes; }

DayCloseController::DayCloseController(Services services, QObject* parent)
    : Controller(parent), m_offlineDb(services.offlineDb), m_storage(services.storage), m_notifier(services.notifier),
      m_dialogs(services.dialogs), m_router(services.router), m_state(std::make_unique<State>()) {
    if (services.printerFacility) {
        m_printer = new SalePrinter(*services.printerFacility, m_storage, services.printerDialogs, m_notifier, this);
    }
}

// Makes three separate attempts: payment modes, tax numbers, then the shift. A failure in the
// first two is only logged and the report is still built from what was read; a failure in the
// third is also shown to the user.
void DayCloseController::reload() {
    std::vector<PaymentModeName> modes;
    try {
        for (const Ledger& mode : m_storage.offlinePaymentMethods()) {
            if (mode.id) {
                modes.push_back({*mode.id, mode.name.value_or(std::string())});
            }
        }
    } catch (const std::exception& e) {
        // Without the list the report still adds up the bills; modes are named by their ids.
        qCWarning(lcUi).noquote() << QStringLiteral("Payment modes unreadable: ") + errorText(e);
    }
    // Puts cash first and keeps the order of the rest: ids 3, 1, 2 with cash as 1 become 1, 3, 2.
    // Without a cash mode the order stays as stored.
    if (const auto cash = cashModeOf(modes)) {
        std::stable_partition(modes.begin(), modes.end(), [&cash](const PaymentModeName& m) { return m.id == *cash; });
    }
    m_state->modes = std::move(modes);
    // Read once for the report, from the same lists the printer reads each bill's buyer from.
    m_state->gstins = {};
    try {
        if (const std::optional<Company> company = m_storage.offlineCompanyDetails()) {
            m_state->gstins.company = company->gst;
        }
        for (const Ledger& party : m_storage.offlineShops()) {
            if (party.id && party.gst) {
                m_state->gstins.parties.emplace(*party.id, *party.gst);
            }
        }
    } catch (const std::exception& e) {
        // As on the bill, which then prints CGST and SGST.
        qCWarning(lcUi).noquote() << QStringLiteral("Company or credit parties unreadable: ") + errorText(e);
    }
    // Cleared before reading, so a failure does not leave an old shift on show. If only the report
    // fails, openShift() is set while report() is null.
    m_state->openShift.reset();
    m_state->report.reset();
    try {
        m_state->openShift = m_offlineDb.getOpenShift();
        if (m_state->openShift) {
            m_state->report = m_offlineDb.shiftReport(m_state->openShift->id, m_state->modes, m_state->gstins);
        } else {
            // With no shift open, the first entry of the closed list is reported; if that list is
            // empty, there is no report.
            const std::vector<ShiftRecord> closed = m_offlineDb.getClosedShifts();
            if (!closed.empty()) {
                m_state->report = m_offlineDb.shiftReport(closed.front().id, m_state->modes, m_state->gstins);
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to read the shift: ") + errorText(e);
        m_notifier.error(QStringLiteral("The shift could not be read.") + DatabaseError::reasonFor(e), kTitle);
    }
    // Emitted after a failed reading too, so that listeners drop what they showed before.
    Q_EMIT changed();
}

// Answers two questions: the return value says whether the text is acceptable, and amount whether
// anything was entered. Blank text gives true with an empty amount, "abc" gives false with an
// empty amount.
bool DayCloseController::parseAmount(const QString& text, std::optional<double>& amount) {
    const QString trimmed = text.trimmed();
    amount.reset();
    if (trimmed.isEmpty()) {
        return true;
    }
    // Up to ten digits with at most two decimals, or decimals alone. "2000", "2000." and ".50"
    // pass; "1,500", "-5", "1e3" and "1.234" do not. With no sign allowed, an amount is never
    // negative.
    static const QRegularExpression shape(QStringLiteral("^\\d{1,10}(\\.\\d{0,2})?$|^\\.\\d{1,2}$"));
    if (!shape.match(trimmed).hasMatch()) {
        return false;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return false;
    }
    amount = value;
    return true;
}

bool DayCloseController::startShift(const QString& openingCash) {
    std::optional<double> amount;
    if (!parseAmount(openingCash, amount)) {
        m_notifier.error(QStringLiteral("Enter the opening cash as an amount such as 2000 or 2000.50, or leave it "
                                        "blank."),
                         QStringLiteral("Opening cash not valid"));
        return false;
    }
    try {
        // A blank field opens the shift with 0 in cash.
        m_offlineDb.openShift(amount.value_or(0));
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to open the shift: ") + errorText(e);
        m_notifier.error(QStringLiteral("The shift could not be opened.") + DatabaseError::reasonFor(e), kTitle);
        reload();
        return false;
    }
    reload();
    m_notifier.success(QStringLiteral("Shift opened."), kTitle);
    return true;
}

bool DayCloseController::recordCashMove(bool in, const QString& amountText, const QString& reason) {
    const CashMove::Direction direction = in ? CashMove::Direction::In : CashMove::Direction::Out;
    if (!m_state->openShift) {
        m_notifier.error(QStringLiteral("Open a shift first."), kTitle);
        return false;
    }
    std::optional<double> amount;
    // Refuses unreadable text, a blank and zero, so "0.00" fails here although parseAmount()
    // accepts it. The amount is always positive; the direction alone tells cash in from cash out.
    if (!parseAmount(amountText, amount) || !amount || !(*amount > 0)) {
        m_notifier.error(QStringLiteral("Enter the amount as a number more than 0, such as 500 or 500.50."),
                         QStringLiteral("Amount not valid"));
        return false;
    }
    if (reason.trimmed().isEmpty()) {
        m_notifier.error(QStringLiteral("Give the reason for the cash moved."), QStringLiteral("Reason missing"));
        return false;
    }
    try {
        m_offlineDb.addCashMove(m_state->openShift->id, direction, *amount, reason.trimmed().toStdString());
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to record the cash move: ") + errorText(e);
        m_notifier.error(QStringLiteral("The cash move could not be recorded.") + DatabaseError::reasonFor(e), kTitle);
        reload();
        return false;
    }
    reload();
    m_notifier.success(direction == CashMove::Direction::In ? QStringLiteral("Cash in recorded.")
                                                            : QStringLiteral("Cash out recorded."),
                       kTitle);
    return true;
}

QCoro::Task<bool> DayCloseController::closeShift(std::vector<std::pair<std::int64_t, QString>> counted) {
    // m_closing turns away a second call while the confirmation dialog of the first is still open.
    if (!m_state->openShift || m_closing) {
        co_return false;
    }
    std::vector<CountedAmount> amounts;
    for (const auto& [modeId, text] : counted) {
        std::optional<double> amount;
        if (!parseAmount(text, amount)) {
            // This wording remains if the id is not among the loaded modes.
            QString name = QStringLiteral("a payment mode");
            for (const PaymentModeName& mode : m_state->modes) {
                if (mode.id == modeId) {
                    name = QString::fromStdString(mode.name);
                }
            }
            m_notifier.error(QStringLiteral("Enter the amount counted in %1 as a number such as 1500 or 1500.50, or "
                                            "leave it blank.")
                                 .arg(name),
                             QStringLiteral("Counted amount not valid"));
            co_return false;
        }
        // A blank is left out, which keeps "not counted" apart from a counted 0: the texts "", "0"
        // and "1500.50" for modes 1, 2 and 3 give entries only for mode 2 with 0 and mode 3 with
        // 1500.5.
        if (amount) {
            amounts.push_back({modeId, *amount});
        }
    }
    // Set only after every amount has passed, so the early returns above cannot leave it stuck at
    // true.
    m_closing = true;
    QPointer<DayCloseController> self(this);
    auto ask = m_dialogs.confirm(QStringLiteral("Close Shift"), QStringLiteral("dialog-question"),
                                 QStringLiteral("Close the shift with the amounts counted? Bills made after this "
                                                "belong to the next shift."),
                                 QStringLiteral("Close Shift"));
    const bool confirmed = co_await std::move(ask);
    // The controller may be destroyed while the dialog is open; self must be tested before
    // m_closing or any other member is used.
    if (!self) {
        co_return false;
    }
    m_closing = false;
    // The shift is tested again because a reload() during the dialog may have cleared it, and its
    // id is read just below.
    if (!confirmed || !m_state->openShift) {
        co_return false;
    }
    try {
        m_offlineDb.closeShift(m_state->openShift->id, amounts, m_state->modes, m_state->gstins);
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << QStringLiteral("Failed to close the shift: ") + errorText(e);
        m_notifier.error(
            QStringLiteral("The shift could not be closed; it is still open.") + DatabaseError::reasonFor(e), kTitle);
        reload();
        co_return false;
    }
    reload();
    m_notifier.success(QStringLiteral("Shift closed."), kTitle);
    co_return true;
}

QCoro::Task<PrintResult> DayCloseController::printReport() {
    if (!m_state->report) {
        m_notifier.error(QStringLiteral("There is no shift to print yet."), kTitle);
        co_return PrintResult::NotChosen;
    }
    if (!m_printer) {
        m_notifier.error(QStringLiteral("This computer has no receipt printing."), kTitle);
        co_return PrintResult::Failed;
    }
    // The copy goes into the callback, so a reload() while printing is under way cannot change or
    // remove the report being printed.
    const DayCloseReport report = *m_state->report;
    auto print = m_printer->printDocument(
        report.closed ? QStringLiteral("Day Close") : QStringLiteral("Shift Report"),
        [report](const Company& company, const escpos::Paper& paper, const escpos::LineRenderer* renderer) {
            return dayCloseReceipt(company, report, paper, renderer);
        });
    co_return co_await std::move(print);
}

void DayCloseController::back() { m_router.pop(); }

} // namespace kalvory
