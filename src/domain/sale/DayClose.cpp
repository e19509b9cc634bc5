/*
 * Turns the journal entries, cash moves and counted amounts of one shift into a day-close report,
 * lays that report out as titled tables, and stores it as JSON and reads it back. dayCloseReport
 * does all the counting, adding up in whole paise and turning the sums into rupees only when it
 * fills the report. dayCloseSections and dayCloseReportToJson read nothing but the finished
 * report, so a report restored by dayCloseReportFromJson can be laid out without its journal
 * entries. The two JSON functions share their key names and must change together. The sections
 * rely on the order dayCloseReport gives the payment modes, with cash at the front.
 */
#include "domain/sale/DayClose.h"

#include "domain/AppDateFormats.h"
#include "domain/NumberFormat.h"
#include "domain/json/JsonText.h"
#include "domain/receipt/PrintGenerator.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <stdexcept>

namespace kalvory {

namespace {

namespace js = boost::json;

using Paise = long long;

// Rounds to the nearest paisa instead of cutting off: 0.29 * 100.0 is 28.999999999999996 as a
// double, which a plain cast would make 28 and llround makes 29. Each amount is rounded before it
// is added, so long sums gather no binary fractions.
Paise paise(double rupees) { return std::llround(rupees * 100.0); }
double rupees(Paise p) { return double(p) / 100.0; }

// False for an empty text, so a missing number is never compared as a numeric one. The cast to
// unsigned char is needed because std::isdigit is undefined for a negative char.
bool allDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Invoice numbers in their numeric order when both are plain numbers ("9" before "10").
bool numberBefore(const std::string& a, const std::string& b) {
    // Compares the digits as text and never converts them, so a number of any length works without
    // overflow.
    if (allDigits(a) && allDigits(b)) {
        const auto strip = [](const std::string& s) {
            const std::size_t first = s.find_first_not_of('0');
            return first == std::string::npos ? std::string() : s.substr(first);
        };
        // Without leading zeros the longer number is the larger one, and equal lengths compare
        // digit by digit: "0009" becomes "9" and comes before "10". "007" and "7" count as equal,
        // and "0" becomes empty, ahead of every other number.
        const std::string x = strip(a), y = strip(b);
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    }
    return a < b;
}

// Works byte by byte through the C locale, which is enough for finding the ASCII word "cash" in
// cashModeOf.
std::string lowered(std::string s) {
    for (char& c : s) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Running tax totals in paise. dayCloseReport keeps one for each rate and adds those into a grand
// total, so the total row is the exact sum of the rows above it.
struct TaxSums {
    Paise taxable = 0, cgst = 0, sgst = 0, cess = 0, igst = 0;
    // The bill's row counted as the bill printed it: the whole GST for a buyer of another state,
    // else its two halves.
    void add(const JournalTax& t, bool interState) {
        taxable += paise(t.taxable);
        (interState ? igst : cgst) += paise(interState ? t.igst : t.cgst);
        // A bill to another state has its whole GST in igst, so its halves are left out; adding
        // them as well would count the tax twice. Cess is added in both cases.
        if (!interState) {
            sgst += paise(t.sgst);
        }
        cess += paise(t.cess);
    }
    void add(const TaxSums& o) {
        taxable += o.taxable;
        cgst += o.cgst;
        sgst += o.sgst;
        cess += o.cess;
        igst += o.igst;
    }
    // The braces fill JournalTax by position, as taxFrom does too, so both depend on the order of
    // its fields.
    JournalTax as(double rate, bool combined) const {
        return {rate, combined, rupees(taxable), rupees(cgst), rupees(sgst), rupees(cess), rupees(igst)};
    }
};

} // namespace

// Picks the first mode whose name starts with the word "cash" in any case, after leading spaces.
// "Cash", " CASH" and "Cash (till)" match; "Cashier" does not, because a letter follows the word.
// Returns nothing when no mode matches.
std::optional<std::int64_t> cashModeOf(const std::vector<PaymentModeName>& modes) {
    for (const PaymentModeName& mode : modes) {
        const std::string name = lowered(mode.name);
        const std::size_t first = name.find_first_not_of(' ');
        // The size test comes first so that name[first + 4] is read only when a character is
        // there.
        if (first != std::string::npos && name.compare(first, 4, "cash") == 0 &&
            (name.size() == first + 4 || !std::isalpha(static_cast<unsigned char>(name[first + 4])))) {
            return mode.id;
        }
    }
    return std::nullopt;
}

// Makes one pass over the entries to gather sums, then fills the report from them. The payment
// lines come after the cash moves are added up, since the expected cash needs moneyIn and
// moneyOut.
DayCloseReport dayCloseReport(const DayCloseInput& in) {
    DayCloseReport r;
    r.openedAt = in.openedAt;
    r.until = in.until;
    r.closed = in.closed;

    Paise sales = 0, discount = 0, cheques = 0, cancelled = 0, creditTotal = 0;
    std::map<std::int64_t, Paise> byMode;
    std::vector<std::int64_t> extraModes; // on bills, not among the shop's modes
    // Keyed by rate in hundredths of a percent and whether GST and cess are combined.
    std::map<std::pair<bool, long long>, std::pair<double, TaxSums>> byRate;
    std::vector<DayCloseReport::CreditLine> credit;
    // Runs parallel to `credit`: item i holds the paise for credit[i]. The two must grow together,
    // and credit must not be reordered until the amounts are copied over.
    std::vector<Paise> creditAmounts;
    std::vector<std::string> numbers;

    for (const JournalEntry& e : in.entries) {
        // The shift takes in openedAt and leaves out until, so a bill made exactly at a closing
        // time is not counted twice when the next shift opens at that same time.
        if (e.createdAt < in.openedAt || !(e.createdAt < in.until)) {
            continue;
        }
        // Orders are only counted, and deleted ones not even that; they add nothing to sales,
        // payments, tax or credit.
        if (e.isOrder()) {
            if (!e.deletedAt) {
                ++r.orderCount;
            }
            continue;
        }
        const std::string number = e.number.value_or(std::string());
        // A deleted bill leaves just its number, possibly an empty one that prints as "-". It is
        // not in billCount and cannot become the first or last number.
        if (e.deletedAt) {
            r.deletedNumbers.push_back(number);
            continue;
        }
        ++r.billCount;
        if (!number.empty()) {
            numbers.push_back(number);
        }
        // Comes after the count and the number list on purpose: a cancelled bill still counts as a
        // bill and can be the first or last number, but its total goes to `cancelled` and none of
        // its payments, tax or credit are added.
        if (e.cancelled) {
            r.cancelledNumbers.push_back(number);
            cancelled += paise(e.grandTotal);
            continue;
        }
        sales += paise(e.grandTotal);
        discount += paise(e.billDiscount);
        cheques += paise(e.cheque);
        for (const JournalPayment& p : e.payments) {
            byMode[p.modeId] += paise(p.amount);
            const bool known = std::any_of(in.modes.begin(), in.modes.end(),
                                           [&p](const PaymentModeName& m) { return m.id == p.modeId; });
            // Remembers each unknown mode once, in the order met, so that money paid under a mode
            // missing from in.modes still gets a line in the report.
            if (!known && std::find(extraModes.begin(), extraModes.end(), p.modeId) == extraModes.end()) {
                extraModes.push_back(p.modeId);
            }
        }
        // Stays empty for a bill without a credit party, or with one not listed in gstins.parties;
        // interState then decides without a buyer GSTIN.
        std::optional<std::string> buyerGstin;
        if (e.creditPartyId) {
            if (const auto party = in.gstins.parties.find(*e.creditPartyId); party != in.gstins.parties.end()) {
                buyerGstin = party->second;
            }
        }
        const bool interState = PrintGenerator::interState(in.gstins.company, buyerGstin);
        for (const JournalTax& t : e.taxes) {
            // The rounded key keeps tiny differences in a double from splitting one rate into two
            // rows: 2.5 gives 250. The map's order is also the order of the tax rows: separate
            // rates first, then combined ones, each group by rising rate.
            auto& slot = byRate[{t.combined, std::llround(t.rate * 100.0)}];
            slot.first = t.rate;
            slot.second.add(t, interState);
        }
        // Only bills with something still owed make a credit line. Bills of a party with an id are
        // grouped by that id, whatever name they carry, and the line keeps the name from the first
        // bill; bills without an id are grouped by equal name.
        if (const double owed = e.creditAmount(); owed > 0) {
            const auto same = std::find_if(credit.begin(), credit.end(), [&e](const DayCloseReport::CreditLine& c) {
                return e.creditPartyId ? c.partyId == e.creditPartyId
                                       : !c.partyId && c.name == e.creditPartyName.value_or(std::string());
            });
            if (same == credit.end()) {
                // The amount 0 is a placeholder, filled from creditAmounts after the loop.
                credit.push_back({e.creditPartyId, e.creditPartyName.value_or(std::string()), 1, 0});
                creditAmounts.push_back(paise(owed));
            } else {
                ++same->bills;
                creditAmounts[std::size_t(same - credit.begin())] += paise(owed);
            }
            creditTotal += paise(owed);
        }
    }

    // Puts the numbers in numeric order, so first and last are the lowest and highest number and
    // not the earliest and latest bill. Both stay unset when no bill had a number.
    std::sort(numbers.begin(), numbers.end(), numberBefore);
    if (!numbers.empty()) {
        r.firstNumber = numbers.front();
        r.lastNumber = numbers.back();
    }
    std::sort(r.cancelledNumbers.begin(), r.cancelledNumbers.end(), numberBefore);
    std::sort(r.deletedNumbers.begin(), r.deletedNumbers.end(), numberBefore);
    r.salesTotal = rupees(sales);
    r.cancelledTotal = rupees(cancelled);
    r.billDiscount = rupees(discount);
    r.cheques = rupees(cheques);

    Paise moneyIn = 0, moneyOut = 0;
    for (const CashMove& m : in.moves) {
        (m.direction == CashMove::Direction::In ? moneyIn : moneyOut) += paise(m.amount);
    }
    r.openingCash = in.openingCash;
    r.cashIn = rupees(moneyIn);
    r.cashOut = rupees(moneyOut);
    r.moves = in.moves;

    // The first amount entered for the mode. Nothing, as opposed to 0, means the mode was not
    // counted, so its line gets neither a counted amount nor a difference.
    const auto counted = [&in](std::int64_t modeId) -> std::optional<Paise> {
        for (const CountedAmount& c : in.counted) {
            if (c.modeId == modeId) {
                return paise(c.amount);
            }
        }
        return std::nullopt;
    };
    // Builds one payment line. `sales` is what the bills took in under the mode, while `expected`
    // comes from the caller, because for cash it also holds the opening cash and the moves.
    const auto line = [&](std::int64_t id, std::string name, Paise expected) {
        DayCloseReport::ModeLine l;
        l.modeId = id;
        l.name = std::move(name);
        l.sales = rupees(byMode.count(id) ? byMode[id] : 0);
        l.expected = rupees(expected);
        if (const auto c = counted(id)) {
            l.counted = rupees(*c);
            // Counted less expected, worked out in paise: 1480.00 counted against 1500.00 expected
            // gives -20.00, so a shortage is negative and a surplus positive.
            l.difference = rupees(*c - expected);
        }
        return l;
    };
    // Cash expected = opening + cash sales + cash in − cash out.
    const std::int64_t cashId = in.cashModeId.value_or(0);
    // Asks for cashModeId itself and not just cashId, which is 0 when the shop has no cash mode.
    const Paise cashSales = in.cashModeId && byMode.count(cashId) ? byMode[cashId] : 0;
    std::string cashName = "Cash";
    for (const PaymentModeName& m : in.modes) {
        if (in.cashModeId && m.id == cashId) {
            cashName = m.name;
        }
    }
    r.hasCashMode = in.cashModeId.has_value();
    // The cash line is added even without a cash mode and must stay at the front, where
    // dayCloseSections reads it. With 500 opening cash, 1200 cash sales, 100 in and 300 out, it
    // expects 1500.
    r.modes.push_back(line(cashId, cashName, paise(in.openingCash) + cashSales + moneyIn - moneyOut));
    // The shop's other modes follow in their own order, including those without sales; cash is
    // skipped because it already has its line.
    for (const PaymentModeName& m : in.modes) {
        if (!in.cashModeId || m.id != cashId) {
            r.modes.push_back(line(m.id, m.name, byMode.count(m.id) ? byMode[m.id] : 0));
        }
    }
    for (const std::int64_t id : extraModes) {
        // A cash mode absent from in.modes lands in extraModes too, so it is skipped here to avoid
        // a second line.
        if (!in.cashModeId || id != cashId) {
            r.modes.push_back(line(id, "Mode " + std::to_string(id), byMode[id]));
        }
    }

    TaxSums total;
    for (const auto& [key, slot] : byRate) {
        r.taxes.push_back(slot.second.as(slot.first, key.first));
        total.add(slot.second);
    }
    // Rate 0 and `false` only fill the fields, since the total spans all rates.
    r.taxTotal = total.as(0, false);

    // Must run before the sort, which moves the credit lines but not creditAmounts.
    for (std::size_t i = 0; i < credit.size(); ++i) {
        credit[i].amount = rupees(creditAmounts[i]);
    }
    // Sorts by name, byte by byte; stable, so parties with the same name stay in the order of
    // their first bills.
    std::stable_sort(
        credit.begin(), credit.end(),
        [](const DayCloseReport::CreditLine& a, const DayCloseReport::CreditLine& b) { return a.name < b.name; });
    r.credit = std::move(credit);
    r.creditTotal = rupees(creditTotal);
    return r;
}

// ---- sections --------------------------------------------------------------------------------

namespace {

std::string amount(double x) { return NumberFormat::fixed2(x); }

// Drops trailing zeros after the decimal point: "18.00" becomes "18%" and "2.50" becomes "2.5%".
// The point ends the loop, so the zero of "10.00" survives as "10%".
std::string rate(double percent) {
    std::string s = NumberFormat::fixed2(percent);
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s + "%";
}

// An empty entry becomes "-", so `out` is no longer empty after the first item and the separator
// test holds.
std::string joined(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& s : list) {
        out += (out.empty() ? "" : ", ") + (s.empty() ? std::string("-") : s);
    }
    return out;
}

// Only a surplus needs a sign added; a shortage already has its minus and an exact match shows
// none.
std::string signedAmount(double x) { return x > 0.0 ? "+" + amount(x) : amount(x); }

} // namespace

// Lays the report out as text tables in a fixed order. Lines that matter only on some days, such
// as cancelled numbers, orders and cheques, are left out when there is nothing to show.
std::vector<ReportSection> dayCloseSections(const DayCloseReport& r) {
    std::vector<ReportSection> out;
    const std::string_view when = AppDateFormats::ddMmYyyyHhMm;
    out.push_back({"Shift",
                   {},
                   {{"Opened", r.openedAt.format(when)}, {r.closed ? "Closed" : "Report at", r.until.format(when)}}});

    ReportSection bills{"Bills", {}, {}};
    bills.rows.push_back({"Bills", std::to_string(r.billCount)});
    // Testing firstNumber alone is enough for a report from dayCloseReport, which sets both
    // numbers or neither. A single bill shows one number instead of a range.
    if (r.firstNumber) {
        bills.rows.push_back(
            {"Numbers", *r.firstNumber == *r.lastNumber ? *r.firstNumber : *r.firstNumber + " - " + *r.lastNumber});
    }
    bills.rows.push_back({"Cancelled bills", std::to_string(r.cancelledNumbers.size())});
    if (!r.cancelledNumbers.empty()) {
        bills.rows.push_back({"Cancelled numbers", joined(r.cancelledNumbers)});
        bills.rows.push_back({"Cancelled total", amount(r.cancelledTotal)});
    }
    if (!r.deletedNumbers.empty()) {
        bills.rows.push_back({"Deleted bills", joined(r.deletedNumbers)});
    }
    if (r.orderCount > 0) {
        bills.rows.push_back({"Orders taken", std::to_string(r.orderCount)});
    }
    bills.rows.push_back({"Sales", amount(r.salesTotal)});
    bills.rows.push_back({"Bill discount", amount(r.billDiscount)});
    if (r.cheques != 0) {
        bills.rows.push_back({"Cheques (PDC)", amount(r.cheques)});
    }
    out.push_back(std::move(bills));

    ReportSection modes{"Payments", {"Mode", "Expected", "Counted", "Difference"}, {}};
    for (const DayCloseReport::ModeLine& m : r.modes) {
        // "-" marks a mode that was not counted, apart from "0.00", which means it was counted and
        // nothing was there.
        modes.rows.push_back({m.name, amount(m.expected), m.counted ? amount(*m.counted) : std::string("-"),
                              m.difference ? signedAmount(*m.difference) : std::string("-")});
    }
    out.push_back(std::move(modes));

    ReportSection cash{"Cash", {}, {}};
    cash.rows.push_back({"Opening cash", amount(r.openingCash)});
    // Relies on cash being the first mode line. Without a cash mode that line belongs to no real
    // mode, so the sales are shown as zero.
    cash.rows.push_back({"Cash sales", amount(r.modes.empty() || !r.hasCashMode ? 0.0 : r.modes.front().sales)});
    cash.rows.push_back({"Cash in", amount(r.cashIn)});
    cash.rows.push_back({"Cash out", amount(r.cashOut)});
    cash.rows.push_back({"Cash expected", amount(r.modes.empty() ? 0.0 : r.modes.front().expected)});
    for (const CashMove& m : r.moves) {
        cash.rows.push_back({std::string(m.direction == CashMove::Direction::In ? "In " : "Out ") +
                                 m.at.format("HH:mm") + " " + m.reason,
                             (m.direction == CashMove::Direction::In ? "" : "-") + amount(m.amount)});
    }
    out.push_back(std::move(cash));

    // IGST only on a day that billed a buyer of another state, so the usual day keeps its columns.
    const bool igst = r.hasIgst();
    // The heading and taxRow must add IGST under the same flag and in the same place, before Cess,
    // or the cells slip under the wrong headings.
    ReportSection tax{"Tax", {"Rate", "Taxable", "CGST", "SGST"}, {}};
    if (igst) {
        tax.heading.push_back("IGST");
    }
    tax.heading.push_back("Cess");
    const auto taxRow = [&](std::string label, const JournalTax& t, bool combined) {
        std::vector<std::string> cells{std::move(label), amount(t.taxable), amount(t.cgst), amount(t.sgst)};
        if (igst) {
            cells.push_back(amount(t.igst));
        }
        // A combined rate has no cess of its own to show, so the cell is "-"; the total row passes
        // false and shows its sum.
        cells.push_back(combined ? std::string("-") : amount(t.cess));
        return cells;
    };
    for (const JournalTax& t : r.taxes) {
        // The asterisk tells a combined rate from a separate one of the same percentage, as the
        // two get rows of their own.
        tax.rows.push_back(taxRow(rate(t.rate) + (t.combined ? "*" : ""), t, t.combined));
    }
    tax.rows.push_back(taxRow("Total", r.taxTotal, false));
    out.push_back(std::move(tax));

    ReportSection credit{"Credit sales", {"Party", "Bills", "Amount"}, {}};
    for (const DayCloseReport::CreditLine& c : r.credit) {
        credit.rows.push_back({c.name.empty() ? std::string("-") : c.name, std::to_string(c.bills), amount(c.amount)});
    }
    // The empty text fills the Bills column, keeping the total under Amount.
    credit.rows.push_back({"Total", "", amount(r.creditTotal)});
    out.push_back(std::move(credit));
    return out;
}

// ---- JSON ------------------------------------------------------------------------------------

namespace {

js::value optText(const std::optional<std::string>& v) { return v ? js::value(js::string(*v)) : js::value(nullptr); }

js::array texts(const std::vector<std::string>& list) {
    js::array out;
    for (const std::string& s : list) {
        out.push_back(js::string(s));
    }
    return out;
}

js::object taxJson(const JournalTax& t) {
    return {{"rate", t.rate}, {"combined", t.combined}, {"taxable", t.taxable}, {"cgst", t.cgst},
            {"sgst", t.sgst}, {"cess", t.cess},         {"igst", t.igst}};
}

// Being [[noreturn]], it lets the readers below end in a call to it without returning a value.
[[noreturn]] void bad(std::string_view key) {
    throw std::runtime_error("stored shift report: \"" + std::string(key) + "\" is missing or of the wrong kind");
}

// Returns a reference into `o`, so the parsed document must outlive its use; the same goes for
// list and obj.
const js::value& at(const js::object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end()) {
        bad(key);
    }
    return it->value();
}

// Takes whole numbers as well, since a JSON amount such as 500 may be held as an integer and not a
// double. Other kinds, unsigned integers among them, throw.
double num(const js::object& o, std::string_view key) {
    const js::value& v = at(o, key);
    if (v.is_double()) {
        return v.get_double();
    }
    if (v.is_int64()) {
        return double(v.get_int64());
    }
    bad(key);
}

// Accepts signed integers alone; a double is refused even when it is whole, so counts and ids are
// never rounded silently.
std::int64_t integer(const js::object& o, std::string_view key) {
    const js::value& v = at(o, key);
    if (!v.is_int64()) {
        bad(key);
    }
    return v.get_int64();
}

bool flag(const js::object& o, std::string_view key) {
    const js::value& v = at(o, key);
    if (!v.is_bool()) {
        bad(key);
    }
    return v.get_bool();
}

std::string text(const js::object& o, std::string_view key) {
    const js::value& v = at(o, key);
    if (!v.is_string()) {
        bad(key);
    }
    return std::string(v.get_string());
}

// A missing key and a null both mean no value, but a value of another kind still throws through
// text. maybeNum follows the same rule.
std::optional<std::string> maybeText(const js::object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) {
        return std::nullopt;
    }
    return text(o, key);
}

std::optional<double> maybeNum(const js::object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end() || it->value().is_null()) {
        return std::nullopt;
    }
    return num(o, key);
}

const js::array& list(const js::object& o, std::string_view key) {
    const js::value& v = at(o, key);
    if (!v.is_array()) {
        bad(key);
    }
    return v.get_array();
}

// `key` is used only in the error text; for an item of an array the callers pass the array's name.
const js::object& obj(const js::value& v, std::string_view key) {
    if (!v.is_object()) {
        bad(key);
    }
    return v.get_object();
}

std::vector<std::string> textList(const js::object& o, std::string_view key) {
    std::vector<std::string> out;
    for (const js::value& v : list(o, key)) {
        if (!v.is_string()) {
            bad(key);
        }
        out.emplace_back(v.get_string());
    }
    return out;
}

JournalTax taxFrom(const js::object& t) {
    // Reports kept before IGST was counted apart held CGST and SGST alone: their IGST is 0.
    return {num(t, "rate"),
            flag(t, "combined"),
            num(t, "taxable"),
            num(t, "cgst"),
            num(t, "sgst"),
            num(t, "cess"),
            maybeNum(t, "igst").value_or(0)};
}

} // namespace

// Optional values are written as null and not left out. The reader requires nearly every key, so
// one dropped or renamed here makes dayCloseReportFromJson throw.
std::string dayCloseReportToJson(const DayCloseReport& r) {
    js::object o;
    o["opened_at"] = r.openedAt.toIsoText();
    o["until"] = r.until.toIsoText();
    o["closed"] = r.closed;
    o["bill_count"] = r.billCount;
    o["first_number"] = optText(r.firstNumber);
    o["last_number"] = optText(r.lastNumber);
    o["cancelled_numbers"] = texts(r.cancelledNumbers);
    o["cancelled_total"] = r.cancelledTotal;
    o["deleted_numbers"] = texts(r.deletedNumbers);
    o["order_count"] = r.orderCount;
    o["sales_total"] = r.salesTotal;
    o["bill_discount"] = r.billDiscount;
    o["cheques"] = r.cheques;
    js::array modes;
    for (const DayCloseReport::ModeLine& m : r.modes) {
        modes.push_back(js::object{{"mode", m.modeId},
                                   {"name", m.name},
                                   {"sales", m.sales},
                                   {"expected", m.expected},
                                   {"counted", m.counted ? js::value(*m.counted) : js::value(nullptr)},
                                   {"difference", m.difference ? js::value(*m.difference) : js::value(nullptr)}});
    }
    o["modes"] = std::move(modes);
    o["has_cash_mode"] = r.hasCashMode;
    o["opening_cash"] = r.openingCash;
    o["cash_in"] = r.cashIn;
    o["cash_out"] = r.cashOut;
    js::array moves;
    for (const CashMove& m : r.moves) {
        moves.push_back(js::object{{"id", m.id},
                                   {"at", m.at.toIsoText()},
                                   {"direction", m.direction == CashMove::Direction::In ? "in" : "out"},
                                   {"amount", m.amount},
                                   {"reason", m.reason}});
    }
    o["moves"] = std::move(moves);
    js::array taxes;
    for (const JournalTax& t : r.taxes) {
        taxes.push_back(taxJson(t));
    }
    o["taxes"] = std::move(taxes);
    o["tax_total"] = taxJson(r.taxTotal);
    js::array credit;
    for (const DayCloseReport::CreditLine& c : r.credit) {
        credit.push_back(js::object{{"party", c.partyId ? js::value(*c.partyId) : js::value(nullptr)},
                                    {"name", c.name},
                                    {"bills", c.bills},
                                    {"amount", c.amount}});
    }
    o["credit"] = std::move(credit);
    o["credit_total"] = r.creditTotal;
    return writeJson(o);
}

// Rebuilds the report from its stored fields without recomputing anything. Only the first and last
// number, a mode's counted amount and difference, and a tax row's igst may be absent; any other
// missing key throws std::runtime_error. A key added later must be read as optional, or reports
// already stored can no longer be opened.
DayCloseReport dayCloseReportFromJson(std::string_view textIn) {
    const js::value doc = parseJson(textIn);
    const js::object& o = obj(doc, "report");
    DayCloseReport r;
    r.openedAt = LocalDateTime::parseIso(text(o, "opened_at"));
    r.until = LocalDateTime::parseIso(text(o, "until"));
    r.closed = flag(o, "closed");
    r.billCount = int(integer(o, "bill_count"));
    r.firstNumber = maybeText(o, "first_number");
    r.lastNumber = maybeText(o, "last_number");
    r.cancelledNumbers = textList(o, "cancelled_numbers");
    r.cancelledTotal = num(o, "cancelled_total");
    r.deletedNumbers = textList(o, "deleted_numbers");
    r.orderCount = int(integer(o, "order_count"));
    r.salesTotal = num(o, "sales_total");
    r.billDiscount = num(o, "bill_discount");
    r.cheques = num(o, "cheques");
    for (const js::value& v : list(o, "modes")) {
        const js::object& m = obj(v, "modes");
        // Filled by position, so the values must follow the field order of ModeLine; the moves and
        // credit lines below depend on their field order in the same way.
        r.modes.push_back({integer(m, "mode"), text(m, "name"), num(m, "sales"), num(m, "expected"),
                           maybeNum(m, "counted"), maybeNum(m, "difference")});
    }
    r.hasCashMode = flag(o, "has_cash_mode");
    r.openingCash = num(o, "opening_cash");
    r.cashIn = num(o, "cash_in");
    r.cashOut = num(o, "cash_out");
    for (const js::value& v : list(o, "moves")) {
        const js::object& m = obj(v, "moves");
        const std::string direction = text(m, "direction");
        // Checked before use because the choice below would otherwise read any unknown word as
        // Out.
        if (direction != "in" && direction != "out") {
            bad("direction");
        }
        r.moves.push_back({integer(m, "id"), LocalDateTime::parseIso(text(m, "at")),
                           direction == "in" ? CashMove::Direction::In : CashMove::Direction::Out, num(m, "amount"),
                           text(m, "reason")});
    }
    for (const js::value& v : list(o, "taxes")) {
        r.taxes.push_back(taxFrom(obj(v, "taxes")));
    }
    r.taxTotal = taxFrom(obj(at(o, "tax_total"), "tax_total"));
    for (const js::value& v : list(o, "credit")) {
        const js::object& c = obj(v, "credit");
        // The key itself must be there; null stands for a credit line known only by name.
        const js::value& party = at(c, "party");
        if (!party.is_null() && !party.is_int64()) {
            bad("party");
        }
        r.credit.push_back({party.is_null() ? std::nullopt : std::optional<std::int64_t>(party.get_int64()),
                            text(c, "name"), int(integer(c, "bills")), num(c, "amount")});
    }
    r.creditTotal = num(o, "credit_total");
    return r;
}

} // namespace kalvory
