// Shifts: the drawer's opening cash, cash moves, and the close that keeps its report.

#include "storage/OfflineDatabaseService.h"

#include "framework/Clock.h"
#include "framework/LocalTime.h"
#include "framework/Logging.h"
#include "framework/PrivateFiles.h"
#include "storage/DatabaseConnection.h"
#include "storage/DatabaseErrorText.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseSchema.h"
#include "storage/OfflineSaleRows.h"
#include "domain/records/CartProduct.h"
#include "domain/records/PdcCollection.h"
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kalvory {

namespace {

// Shared by readShift, getOpenShift and getClosedShifts. shiftFromRow reads by position (id is 0,
// report is 5), so a column added or moved here needs the same change there.
const char* const kShiftColumns = "id, opened_at, opening_cash, closed_at, counted, report";

// Stores the counted amounts in the journal's payment format by carrying each mode id and amount
// over into a JournalPayment. countedFromJson undoes it, so the two must stay a pair or shifts
// already closed lose their counted amounts.
std::string countedJson(const std::vector<CountedAmount>& counted) {
    std::vector<JournalPayment> list;
    for (const CountedAmount& c : counted) {
        list.push_back({c.modeId, c.amount});
    }
    return journalPaymentsToJson(list);
}

std::vector<CountedAmount> countedFromJson(const std::string& text) {
    std::vector<CountedAmount> out;
    for (const JournalPayment& p : journalPaymentsFromJson(text)) {
        out.push_back({p.modeId, p.amount});
    }
    return out;
}

// Expects a statement already stepped onto a row. A shift that is still open has NULL in counted
// and report, which leaves the counted list untouched and the report empty.
ShiftRecord shiftFromRow(SQLite::Statement& q) {
    ShiftRecord s;
    s.id = q.getColumn(0).getInt64();
    s.openedAt = LocalDateTime::parseIso(q.getColumn(1).getString());
    s.openingCash = q.getColumn(2).getDouble();
    s.closedAt = OfflineSaleRows::optionalTime(q.getColumn(3));
    if (!q.getColumn(4).isNull()) {
        s.counted = countedFromJson(q.getColumn(4).getString());
    }
    s.report = OfflineSaleRows::optionalText(q.getColumn(5));
    return s;
}

// Refuses NaN, the infinities and anything from 1e12 up. It sets no lower bound, so each caller
// adds its own: 0 passes for opening cash and counted amounts, but not for a cash move.
bool isAmount(double x) { return std::isfinite(x) && x < 1e12; }

// A shift that takes cash moves and its close: one that exists and is still open.
const ShiftRecord& requireOpen(const std::optional<ShiftRecord>& shift) {
    // An unknown id and a closed shift get the same answer. The reference returned points into the
    // caller's optional and lives no longer than that.
    if (!shift || !shift->isOpen()) {
        throw DatabaseError(std::string("The shift is not open."), true);
    }
    return *shift;
}

} // namespace

// Starts no transaction of its own, so addCashMove and closeShift can call it inside theirs and
// act on a state that no other connection can change before they commit.
std::optional<ShiftRecord> OfflineDatabaseService::readShift(DatabaseConnection& c, std::int64_t shiftId) {
    auto q = c.query(std::string("SELECT ") + kShiftColumns + " FROM shifts WHERE id = ?");
    q->bind(1, static_cast<std::int64_t>(shiftId));
    if (!q->executeStep()) {
        return std::nullopt;
    }
    return shiftFromRow(*q);
}

std::vector<CashMove> OfflineDatabaseService::readCashMoves(DatabaseConnection& c, std::int64_t shiftId) {
    auto q = c.query("SELECT id, at, direction, amount, reason FROM shift_cash_moves WHERE shift_id = ? ORDER BY id");
    q->bind(1, static_cast<std::int64_t>(shiftId));
    std::vector<CashMove> moves;
    while (q->executeStep()) {
        // Any direction text other than "in" reads as cash taken out; addCashMove writes "in" or
        // "out".
        moves.push_back({q->getColumn(0).getInt64(), LocalDateTime::parseIso(q->getColumn(1).getString()),
                         q->getColumn(2).getString() == "in" ? CashMove::Direction::In : CashMove::Direction::Out,
                         q->getColumn(3).getDouble(), q->getColumn(4).getString()});
    }
    return moves;
}

std::optional<ShiftRecord> OfflineDatabaseService::getOpenShift() {
    return databaseCall(m_path, [&]() -> std::optional<ShiftRecord> {
        auto q = connection().query(std::string("SELECT ") + kShiftColumns +
                                    " FROM shifts WHERE closed_at IS NULL ORDER BY id DESC LIMIT 1");
        if (!q->executeStep()) {
            return std::nullopt;
        }
        return shiftFromRow(*q);
    });
}

ShiftRecord OfflineDatabaseService::openShift(double openingCash) {
    // Checked before the database is touched, so a refused amount neither opens the file nor takes
    // a lock. NaN is stopped by isAmount, since NaN < 0 is false.
    if (!isAmount(openingCash) || openingCash < 0) {
        throw DatabaseError(std::string("The opening cash must be an amount of 0 or more."), true);
    }
    return databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        // IMMEDIATE takes the write lock at the start, so no other connection can open a shift
        // between the count below and the insert. A throw before the commit rolls everything back
        // when the transaction object is destroyed.
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        {
            // The inner block lets go of this query before the insert and the commit that follow.
            auto open = c.query("SELECT COUNT(*) FROM shifts WHERE closed_at IS NULL");
            if (open->executeStep() && open->getColumn(0).getInt64() > 0) {
                throw DatabaseError(std::string("A shift is already open; close it first."), true);
            }
        }
        ShiftRecord shift;
        // The clock is read once, so the returned record and the stored row carry the same opening
        // time. That time is also where the shift's journal entries start in reportInput.
        shift.openedAt = now();
        shift.openingCash = openingCash;
        {
            // closed_at, counted and report are not given here: a NULL closed_at is what marks the
            // shift as open for getOpenShift and for the check above.
            auto q = c.query("INSERT INTO shifts (opened_at, opening_cash) VALUES (?, ?)");
            q->bind(1, shift.openedAt.toIsoText());
            q->bind(2, openingCash);
            q->exec();
            // Read straight after the insert, because another insert on this connection would
            // replace the value.
            shift.id = c.lastInsertRowid();
        }
        transaction.commit();
        return shift;
    });
}

CashMove OfflineDatabaseService::addCashMove(std::int64_t shiftId, CashMove::Direction direction, double amount,
                                             const std::string& reason) {
    // Zero is refused as well as negative amounts: the direction says which way the cash went, so
    // the amount itself carries no sign.
    if (!isAmount(amount) || !(amount > 0)) {
        throw DatabaseError(std::string("The amount must be more than 0."), true);
    }
    // A reason of nothing but spaces, tabs and line breaks counts as blank. One that passes is
    // stored as given, with any spaces around it.
    if (reason.find_first_not_of(" \t\r\n") == std::string::npos) {
        throw DatabaseError(std::string("Give the reason for the cash moved."), true);
    }
    return databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        // The shift is read under the write lock, so it cannot be closed between this check and
        // the insert, which would add a move that the kept report does not contain.
        const std::optional<ShiftRecord> shift = readShift(c, shiftId);
        requireOpen(shift);
        CashMove move{0, now(), direction, amount, reason};
        {
            auto q = c.query(
                "INSERT INTO shift_cash_moves (shift_id, at, direction, amount, reason) VALUES (?, ?, ?, ?, ?)");
            q->bind(1, static_cast<std::int64_t>(shiftId));
            q->bind(2, move.at.toIsoText());
            q->bind(3, direction == CashMove::Direction::In ? "in" : "out");
            q->bind(4, amount);
            q->bind(5, reason);
            q->exec();
            move.id = c.lastInsertRowid();
        }
        transaction.commit();
        return move;
    });
}

std::vector<CashMove> OfflineDatabaseService::getCashMoves(std::int64_t shiftId) {
    return databaseCall(m_path, [&] { return readCashMoves(connection(), shiftId); });
}

DayCloseInput OfflineDatabaseService::reportInput(DatabaseConnection& c, const ShiftRecord& shift,
                                                  const std::vector<PaymentModeName>& modes,
                                                  const DayCloseGstins& gstins) {
    // A bill stored in this very millisecond counts: the end is just past now.
    LocalDateTime until = now();
    // The end is exclusive for the journal, hence the extra microsecond: 250000 becomes 250001,
    // and a bill stamped 250000 is included. At 999999 it stays put, since 1000000 is not a valid
    // microsecond.
    until.microsecond = std::min(until.microsecond + 1, 999999);
    DayCloseInput in;
    in.openedAt = shift.openedAt;
    in.until = until;
    in.openingCash = shift.openingCash;
    in.entries = readJournal(c, shift.openedAt, until);
    in.moves = readCashMoves(c, shift.id);
    in.modes = modes;
    in.cashModeId = cashModeOf(modes);
    in.gstins = gstins;
    return in;
}

DayCloseReport OfflineDatabaseService::shiftReport(std::int64_t shiftId, const std::vector<PaymentModeName>& modes,
                                                   const DayCloseGstins& gstins) {
    return databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        const std::optional<ShiftRecord> shift = readShift(c, shiftId);
        if (!shift) {
            throw DatabaseError("No shift with id " + std::to_string(shiftId));
        }
        // A kept report is returned as it was stored, and the modes and GSTINs passed in are then
        // not used. Later changes to those settings leave the figures of a closed shift alone.
        if (shift->report) {
            return dayCloseReportFromJson(*shift->report);
        }
        return dayCloseReport(reportInput(c, *shift, modes, gstins));
    });
}

DayCloseReport OfflineDatabaseService::closeShift(std::int64_t shiftId, const std::vector<CountedAmount>& counted,
                                                  const std::vector<PaymentModeName>& modes,
                                                  const DayCloseGstins& gstins) {
    // The whole list is checked before anything is written, so one bad amount refuses the close.
    // An empty list passes.
    for (const CountedAmount& amount : counted) {
        if (!isAmount(amount.amount) || amount.amount < 0) {
            throw DatabaseError(std::string("A counted amount must be 0 or more."), true);
        }
    }
    return databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        const std::optional<ShiftRecord> shift = readShift(c, shiftId);
        requireOpen(shift);
        // The same input that shiftReport uses for an open shift; closed and counted must be set
        // on it before dayCloseReport runs, or the kept report would be that of an open shift
        // without its count.
        DayCloseInput in = reportInput(c, *shift, modes, gstins);
        in.closed = true;
        in.counted = counted;
        const DayCloseReport report = dayCloseReport(in);
        {
            // The condition on closed_at repeats the check made above, so this statement by itself
            // cannot overwrite the figures of a closed shift.
            auto q =
                c.query("UPDATE shifts SET closed_at = ?, counted = ?, report = ? WHERE id = ? AND closed_at IS NULL");
            // The closing time is the end used to select the bills, not a new reading of the
            // clock, so the stored shift and its report cover exactly the same span.
            q->bind(1, in.until.toIsoText());
            q->bind(2, countedJson(counted));
            q->bind(3, dayCloseReportToJson(report));
            q->bind(4, static_cast<std::int64_t>(shiftId));
            q->exec();
        }
        transaction.commit();
        return report;
    });
}

std::vector<ShiftRecord> OfflineDatabaseService::getClosedShifts() {
    return databaseCall(m_path, [&] {
        // Shifts with an equal closing time are ordered by the higher id first, which keeps the
        // list order stable.
        auto q = connection().query(std::string("SELECT ") + kShiftColumns +
                                    " FROM shifts WHERE closed_at IS NOT NULL ORDER BY closed_at DESC, id DESC");
        std::vector<ShiftRecord> shifts;
        while (q->executeStep()) {
            shifts.push_back(shiftFromRow(*q));
        }
        return shifts;
    });
}

} // namespace kalvory
