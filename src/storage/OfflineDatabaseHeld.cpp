// Bills parked at the counter (the held_bills table).

#include "storage/OfflineDatabaseService.h"

#include "storage/DatabaseConnection.h"
#include "storage/DatabaseErrorText.h"

#include <SQLiteCpp/Transaction.h>

#include <set>

namespace kalvory {

namespace {

// The order is shared with readHeldRow(), which reads by position: a column added or moved here
// has to be moved there too.
constexpr const char* kHeldColumns = "id, label, held_at, format, bill, grand_total, line_count";
constexpr const char* kBillPrefix = "Bill ";

// Reads the row the statement stands on, so the caller must have had true from executeStep()
// first.
HeldBillRow readHeldRow(SQLite::Statement& q) {
    HeldBillRow row;
    row.id = q.getColumn(0).getInt64();
    row.label = q.getColumn(1).getString();
    row.heldAt = q.getColumn(2).getString();
    row.format = q.getColumn(3).getInt64();
    row.bill = q.getColumn(4).getString();
    row.grandTotal = q.getColumn(5).getDouble();
    row.lineCount = q.getColumn(6).getInt64();
    return row;
}

} // namespace

// Has no transaction of its own: holdBill() and takeHeldBill() open one around it, so that the
// delete and the insert take effect together or not at all. The returned row is built from the
// values bound, not read back.
HeldBillRow OfflineDatabaseService::insertHeldBill(DatabaseConnection& c, const NewHeldBill& bill,
                                                   std::optional<std::int64_t> replacing) {
    // Deleted before a number is looked for, which frees the bill's own number. With "Bill 1" and
    // "Bill 2" held, replacing the first without a label gives "Bill 1" again, under a new id.
    if (replacing) {
        auto remove = c.query("DELETE FROM held_bills WHERE id = ?");
        remove->bind(1, static_cast<std::int64_t>(*replacing));
        remove->exec();
    }
    HeldBillRow row;
    if (bill.label) {
        row.label = *bill.label;
    } else {
        // The lowest number no bill still held is listed under: the counter's bills read "Bill 1",
        // "Bill 2" … however many came and went before.
        std::set<std::int64_t> used;
        // Bills on the counter are included, so a number is not given out twice while its bill is
        // being worked on. The pattern has to agree with kBillPrefix.
        auto labels = c.query("SELECT label FROM held_bills WHERE label GLOB 'Bill [1-9]*'");
        while (labels->executeStep()) {
            const std::string label = labels->getColumn(0).getString();
            try {
                std::size_t end = 0;
                const std::string digits = label.substr(std::char_traits<char>::length(kBillPrefix));
                const long long n = std::stoll(digits, &end);
                // stoll stops at the first character that is not a digit, so the whole rest must
                // have been used: "2b" ends at 1 of 2 characters and is passed over. A number too
                // large for it throws and is skipped as well.
                if (end == digits.size()) {
                    used.insert(n);
                }
            } catch (const std::exception&) {
                // A name that only starts like ours ("Bill 2b") takes no number.
            }
        }
        // Finds the first gap: 1, 2 and 4 in use give 3, and none in use gives 1.
        std::int64_t n = 1;
        while (used.count(n)) {
            ++n;
        }
        row.label = kBillPrefix + std::to_string(n);
    }
    row.heldAt = now().toIsoText();
    row.format = bill.format;
    row.bill = bill.bill;
    row.grandTotal = bill.grandTotal;
    row.lineCount = bill.lineCount;
    auto insert = c.query("INSERT INTO held_bills (label, held_at, format, bill, grand_total, line_count) "
                          "VALUES (?, ?, ?, ?, ?, ?)");
    insert->bind(1, row.label);
    insert->bind(2, row.heldAt);
    insert->bind(3, static_cast<std::int64_t>(row.format));
    insert->bind(4, row.bill);
    insert->bind(5, row.grandTotal);
    insert->bind(6, static_cast<std::int64_t>(row.lineCount));
    insert->exec();
    // Has to follow the insert directly, as another insert on this connection would change the
    // value.
    row.id = c.lastInsertRowid();
    return row;
}

// Works on the caller's connection, so the delete joins a transaction the caller has open. Without
// an id there is nothing to do, and an id no longer in the table is no error.
void OfflineDatabaseService::settleHeldBill(DatabaseConnection& c, std::optional<std::int64_t> heldBillId) {
    if (!heldBillId) {
        return;
    }
    auto remove = c.query("DELETE FROM held_bills WHERE id = ?");
    remove->bind(1, static_cast<std::int64_t>(*heldBillId));
    remove->exec();
}

HeldBillRow OfflineDatabaseService::holdBill(const NewHeldBill& bill, std::optional<std::int64_t> replacing) {
    return databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        // IMMEDIATE takes the write lock before the labels are read, so another connection cannot
        // pick the same number in between. An exception before commit() rolls everything back.
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        HeldBillRow row = insertHeldBill(c, bill, replacing);
        transaction.commit();
        return row;
    });
}

// Lists waiting bills only, in the order they were inserted; a bill on the counter is left out.
std::vector<HeldBillRow> OfflineDatabaseService::heldBills() {
    return databaseCall(m_path, [&] {
        std::vector<HeldBillRow> rows;
        auto q = connection().query(std::string("SELECT ") + kHeldColumns +
                                    " FROM held_bills WHERE on_counter = 0 ORDER BY id ASC");
        while (q->executeStep()) {
            rows.push_back(readHeldRow(*q));
        }
        return rows;
    });
}

// Swaps the bill on the counter for a waiting one in a single transaction. With bill 5 on the
// counter and 7 taken, 7 is marked; then 5 is either replaced by a new row holding holdFirst, or,
// without holdFirst, set waiting again unchanged. The taken bill stays in the table, marked, so it
// is not lost if the sale is never finished.
std::optional<HeldBillRow> OfflineDatabaseService::takeHeldBill(std::int64_t id,
                                                                const std::optional<NewHeldBill>& holdFirst,
                                                                std::optional<std::int64_t> replacing) {
    return databaseCall(m_path, [&]() -> std::optional<HeldBillRow> {
        DatabaseConnection& c = connection();
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        {
            // The condition makes the update a test too: no changed row means the bill is gone or
            // already on a counter, so two callers cannot both take it.
            auto take = c.query("UPDATE held_bills SET on_counter = 1 WHERE id = ? AND on_counter = 0");
            take->bind(1, static_cast<std::int64_t>(id));
            if (take->exec() == 0) {
                return std::nullopt; // rolled back: the bill on the counter stays where it is
            }
        }
        if (holdFirst) {
            insertHeldBill(c, *holdFirst, replacing);
        } else if (replacing) {
            // Nothing left on the counter of the bill it held: it waits again as it was.
            auto back = c.query("UPDATE held_bills SET on_counter = 0 WHERE id = ?");
            back->bind(1, static_cast<std::int64_t>(*replacing));
            back->exec();
        }
        std::optional<HeldBillRow> row;
        {
            auto q = c.query(std::string("SELECT ") + kHeldColumns + " FROM held_bills WHERE id = ?");
            q->bind(1, static_cast<std::int64_t>(id));
            if (q->executeStep()) {
                row = readHeldRow(*q);
            }
        }
        transaction.commit();
        return row;
    });
}

// An id that is already waiting, or no longer there, changes nothing and raises no error.
void OfflineDatabaseService::putBackHeldBill(std::int64_t id) {
    databaseCall(m_path, [&] {
        auto q = connection().query("UPDATE held_bills SET on_counter = 0 WHERE id = ?");
        q->bind(1, static_cast<std::int64_t>(id));
        q->exec();
    });
}

// The mark is stored in the table and so outlasts a run that ended with a bill open; this makes
// all such bills waiting again.
void OfflineDatabaseService::putBackHeldBillsOnCounter() {
    databaseCall(m_path, [&] {
        auto q = connection().query("UPDATE held_bills SET on_counter = 0 WHERE on_counter <> 0");
        q->exec();
    });
}

// Deletes the bill for good, whether it is waiting or on the counter.
void OfflineDatabaseService::dropHeldBill(std::int64_t id) {
    databaseCall(m_path, [&] {
        auto q = connection().query("DELETE FROM held_bills WHERE id = ?");
        q->bind(1, static_cast<std::int64_t>(id));
        q->exec();
    });
}

// With waitingOnly the count matches what heldBills() lists; without it, bills on the counter are
// counted too.
std::int64_t OfflineDatabaseService::countHeldBills(bool waitingOnly) {
    return databaseCall(m_path, [&] {
        auto q = connection().query(waitingOnly ? "SELECT COUNT(*) FROM held_bills WHERE on_counter = 0"
                                                : "SELECT COUNT(*) FROM held_bills");
        return q->executeStep() ? q->getColumn(0).getInt64() : std::int64_t(0);
    });
}

} // namespace kalvory
