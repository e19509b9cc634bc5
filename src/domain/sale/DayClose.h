#pragma once

#include "domain/LocalDateTime.h"
#include "domain/sale/SaleJournal.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kalvory {

// Cash put into the drawer (float, change brought in) or taken out (paid to a supplier, banked)
// during a shift, outside any bill.
struct CashMove {
    enum class Direction { In, Out };
    std::int64_t id = 0;
    LocalDateTime at;
    Direction direction = Direction::In;
    double amount = 0; // more than 0
    std::string reason;

    bool operator==(const CashMove&) const = default;
};

// What the cashier counted in one payment mode at the close.
struct CountedAmount {
    std::int64_t modeId = 0;
    double amount = 0;

    bool operator==(const CountedAmount&) const = default;
};

// A shift at the counter: from its opening (with the cash put in the drawer) to its close, when
// the counted amounts and the report's figures are kept with it.
struct ShiftRecord {
    std::int64_t id = 0;
    LocalDateTime openedAt;
    double openingCash = 0;
    std::optional<LocalDateTime> closedAt;
    std::vector<CountedAmount> counted;
    // The report as it stood at the close (dayCloseReportToJson); none while open.
    std::optional<std::string> report;

    bool isOpen() const { return !closedAt; }
};

// A payment mode as the close names it.
struct PaymentModeName {
    std::int64_t id = 0;
    std::string name;
};

// The figures of one shift, from the journal's bills created in it and its cash moves. Amounts
// are rupees, each the exact sum of paise (no drift from adding doubles).
struct DayCloseReport {
    LocalDateTime openedAt;
    // The close, or the moment the report was made while the shift is open.
    LocalDateTime until;
    bool closed = false;

    // Invoices given out in the shift, cancelled ones included; deleted ones are listed apart.
    int billCount = 0;
    std::optional<std::string> firstNumber;
    std::optional<std::string> lastNumber;
    std::vector<std::string> cancelledNumbers;
    double cancelledTotal = 0;
    std::vector<std::string> deletedNumbers;
    int orderCount = 0;

    // Of the bills that count (not cancelled, not deleted).
    double salesTotal = 0;
    double billDiscount = 0;
    double cheques = 0;

    struct ModeLine {
        std::int64_t modeId = 0;
        std::string name;
        double sales = 0;    // paid in this mode on the bills
        double expected = 0; // in the drawer: for cash the opening and the moves too
        std::optional<double> counted;
        // counted − expected: below 0 the drawer is short.
        std::optional<double> difference;
    };
    // The cash mode first (also when no bill was paid in it), then the others in the shop's order.
    std::vector<ModeLine> modes;
    bool hasCashMode = false;

    double openingCash = 0;
    double cashIn = 0;
    double cashOut = 0;
    std::vector<CashMove> moves;

    // By GST rate, the sums of what the bills printed; the total adds the rows. Each bill counts
    // in CGST and SGST, or in IGST alone when it was billed to a buyer of another state.
    std::vector<JournalTax> taxes;
    JournalTax taxTotal;
    bool hasIgst() const {
        return taxTotal.igst != 0 ||
               std::any_of(taxes.begin(), taxes.end(), [](const JournalTax& t) { return t.igst != 0; });
    }

    struct CreditLine {
        std::optional<std::int64_t> partyId;
        std::string name;
        int bills = 0;
        double amount = 0;
    };
    std::vector<CreditLine> credit;
    double creditTotal = 0;
};

// The GSTINs the bills were printed with, read once for the whole report: a credit party whose
// GSTIN names another state than the company's was billed IGST. Parties not listed (or without a
// GSTIN) were billed CGST and SGST.
struct DayCloseGstins {
    std::string company;
    std::map<std::int64_t, std::string> parties;
};

struct DayCloseInput {
    LocalDateTime openedAt;
    LocalDateTime until;
    bool closed = false;
    double openingCash = 0;
    // The journal's entries created in [openedAt, until); any others are left out here too.
    std::vector<JournalEntry> entries;
    std::vector<CashMove> moves;
    // The shop's payment modes in their order; modes found on bills and not here are named by id.
    std::vector<PaymentModeName> modes;
    // The mode that is cash in the drawer; none when the shop has no such mode (the cash line then
    // holds the opening and the moves alone).
    std::optional<std::int64_t> cashModeId;
    std::vector<CountedAmount> counted;
    DayCloseGstins gstins;
};

[[nodiscard]] DayCloseReport dayCloseReport(const DayCloseInput& input);

// The mode named cash ("Cash", "CASH", "Cash in hand"): the first whose name starts with the word.
[[nodiscard]] std::optional<std::int64_t> cashModeOf(const std::vector<PaymentModeName>& modes);

// The report as rows for the screen and the printer alike: sections of cells, each row's cells
// in the same columns as its section's heading.
struct ReportSection {
    std::string title;
    std::vector<std::string> heading; // empty: label and value rows without a heading
    std::vector<std::vector<std::string>> rows;
};
[[nodiscard]] std::vector<ReportSection> dayCloseSections(const DayCloseReport& report);

// The report of a closed shift as stored with it, and back. Throws std::exception on text this
// did not write.
[[nodiscard]] std::string dayCloseReportToJson(const DayCloseReport& report);
[[nodiscard]] DayCloseReport dayCloseReportFromJson(std::string_view text);

} // namespace kalvory
