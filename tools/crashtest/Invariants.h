#pragma once

// What must hold after the application was killed at any instant: checked from outside, on the
// SQLite file it left, the settings folder and the server's record of accepted invoices.

#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kalvory::crashtest {

// One named check and how often it held or failed over a run.
struct Tally {
    int held = 0;
    int failed = 0;
    QStringList firstFailures; // a few examples, for the report
};

class InvariantBook {
public:
    // Names in report order.
    static const std::vector<QString>& names();

    void record(const QString& name, bool held, const QString& detail = {});
    const std::map<QString, Tally>& tallies() const { return m_tallies; }
    int totalFailures() const;
    QString report() const;

private:
    std::map<QString, Tally> m_tallies;
};

// A profile's state as read after a kill.
struct StoreSnapshot {
    bool readable = false;
    QString integrity; // PRAGMA integrity_check's first row
    int salesWithoutLines = 0;
    int invoicesPaidWrong = 0;        // payments not summing to the grand total
    int orphanRows = 0;               // lines or payments of no sale
    int duplicateNumbers = 0;         // invoice numbers held by two sales
    long long nextInvoiceNumber = -1; // -1: no sequence stored
    long long highestInvoiceNumber = -1;
    std::set<std::string> invoiceNumbers;
    int sales = 0;
    bool newestIsOrder = false; // the sale History shows first
    // The journal and the shifts.
    int salesWithoutJournal = 0; // stored sales whose journal entry is missing or disagrees
    int openShifts = 0;
    int shiftsHalfClosed = 0; // closed without their figures, or open with figures
    std::set<long long> closedShifts;
    std::set<long long> cashMoves;
};

StoreSnapshot readStore(const QString& databaseFile);

// The invoice number of each accepted upload, in order of arrival.
std::vector<std::string> acceptedInvoiceNumbers(const std::vector<std::string>& uploadBodies);

// Settings files (*.json) in the folder that do not parse.
QStringList unreadableSettings(const QString& folder);

// The digits at the end of an invoice number ("INV-1004" -> 1004), or -1.
long long invoiceSerial(const std::string& number);

} // namespace kalvory::crashtest
