/*
 * Keeps the tally of named checks and gathers the facts they are judged on. The store reader runs
 * a fixed set of queries on the SQLite file and condenses them into one snapshot of counts,
 * numbers and ids, while two smaller readers take invoice numbers from upload bodies and find
 * settings files that are not valid JSON. None of the readers decides whether a check passed: the
 * caller compares their results and hands the verdict to the book, which counts it and keeps a few
 * examples. The application must be stopped before its files are read, or the snapshot describes a
 * moving state.
 */
#include "Invariants.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <boost/json/parse.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace kalvory::crashtest {

namespace {

// Every row's first column of `sql`, as text.
std::vector<std::string> column(sqlite3* db, const char* sql, bool* ok) {
    // The flag behind `ok` is only cleared here, not set to true, so one flag can run through a
    // whole series of queries and be tested once at the end.
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        *ok = false;
        return values;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // A NULL becomes an empty string, so the result still has one entry per row.
        values.emplace_back(text ? text : "");
    }
    // The loop also ends on a busy or damaged database. Only SQLITE_DONE means that all rows were
    // seen; after anything else the rows read so far are returned with the flag cleared.
    if (rc != SQLITE_DONE) {
        *ok = false;
    }
    sqlite3_finalize(statement);
    return values;
}

// Takes the first row of the query as an integer. No row, a NULL or a failed query gives -1, which
// differs from a real count of 0, so a failed count does not look like a clean result.
long long number(sqlite3* db, const char* sql, bool* ok) {
    const auto values = column(db, sql, ok);
    return values.empty() || values.front().empty() ? -1 : std::stoll(values.front());
}

} // namespace

// The strings are the keys of the tallies. A name passed to record() must match one of them
// exactly, since the report walks this list and a stray name would count in totalFailures()
// without being printed.
const std::vector<QString>& InvariantBook::names() {
    static const std::vector<QString> all{
        QStringLiteral("app starts again"),
        QStringLiteral("integrity_check ok"),
        QStringLiteral("every sale has its lines"),
        QStringLiteral("invoice payments sum to the grand total"),
        QStringLiteral("no orphan lines or payments"),
        QStringLiteral("no two sales share an invoice number"),
        QStringLiteral("sequence beyond every stored invoice"),
        QStringLiteral("an invoice gone from the device is on the server"),
        QStringLiteral("at most one invoice both on the device and the server"),
        QStringLiteral("no invoice on the server twice"),
        QStringLiteral("settings files parse or were set aside"),
        QStringLiteral("no success shown for a failed upload"),
        QStringLiteral("every stored sale is in the journal as stored"),
        QStringLiteral("a shift is open, or closed with all its figures"),
        QStringLiteral("no closed shift or cash move lost"),
    };
    return all;
}

void InvariantBook::record(const QString& name, bool held, const QString& detail) {
    Tally& tally = m_tallies[name];
    if (held) {
        ++tally.held;
        return;
    }
    ++tally.failed;
    // Only the first five details are kept while the count goes on: seven failures give failed = 7
    // and five examples.
    if (tally.firstFailures.size() < 5) {
        tally.firstFailures << detail;
    }
}

int InvariantBook::totalFailures() const {
    int failures = 0;
    for (const auto& [name, tally] : m_tallies) {
        failures += tally.failed;
    }
    return failures;
}

QString InvariantBook::report() const {
    QString text;
    for (const QString& name : names()) {
        const auto it = m_tallies.find(name);
        // A check that was not recorded in this run is still printed, as 0 checked and 0 failed.
        const Tally tally = it == m_tallies.end() ? Tally{} : it->second;
        text += QStringLiteral("  %1 %2 checked, %3 failed\n")
                    .arg(name + QLatin1Char(':'), -56)
                    .arg(tally.held + tally.failed, 4)
                    .arg(tally.failed, 3);
        for (const QString& failure : tally.firstFailures) {
            text += QStringLiteral("      e.g. %1\n").arg(failure);
        }
    }
    return text;
}

long long invoiceSerial(const std::string& number) {
    // Walks back from the end over the digits and stops at the first other character: "A7-0012"
    // gives 12, as the 7 lies before the dash, and "INV" gives -1.
    auto end = number.end();
    auto start = end;
    while (start != number.begin() && std::isdigit(static_cast<unsigned char>(*(start - 1)))) {
        --start;
    }
    // At most 17 digits are converted. That stays well inside a long long, so std::stoll cannot
    // overflow and throw.
    if (start == end || end - start > 17) {
        return -1;
    }
    return std::stoll(std::string(start, end));
}

StoreSnapshot readStore(const QString& databaseFile) {
    StoreSnapshot snapshot;
    if (!QFile::exists(databaseFile)) {
        // Nothing stored yet is a consistent state.
        snapshot.readable = true;
        snapshot.integrity = QStringLiteral("ok");
        return snapshot;
    }
    sqlite3* db = nullptr;
    // Read-write, so that a hot journal left by the kill is rolled back as the application would.
    const QByteArray path = databaseFile.toUtf8();
    // Without SQLITE_OPEN_CREATE a missing file is not created here. On failure the snapshot goes
    // back with readable still false, and the handle is closed because SQLite may hand one out
    // even when opening fails.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return snapshot;
    }
    sqlite3_busy_timeout(db, 5000);
    bool ok = true;
    const auto integrity = column(db, "PRAGMA integrity_check", &ok);
    // SQLite answers with the single row "ok" when it finds nothing wrong, otherwise with rows
    // that describe problems, so the first row is enough to tell the cases apart.
    snapshot.integrity = integrity.empty() ? QStringLiteral("<none>") : QString::fromStdString(integrity.front());
    const bool hasSales = number(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'offline_sales'", &ok) > 0;
    if (hasSales) {
        snapshot.sales = int(number(db, "SELECT COUNT(*) FROM offline_sales", &ok));
        const auto newest = column(db, "SELECT document_type FROM offline_sales ORDER BY id DESC LIMIT 1", &ok);
        snapshot.newestIsOrder = !newest.empty() && newest.front() == "order";
        snapshot.salesWithoutLines = int(number(db,
                                                "SELECT COUNT(*) FROM offline_sales s WHERE NOT EXISTS "
                                                "(SELECT 1 FROM offline_sale_items i WHERE i.sale_id = s.id)",
                                                &ok));
        // A missing payment sum counts as 0, so an unpaid invoice is caught too. The margin of
        // 0.005 absorbs floating-point noise but not a cent: a total of 10.00 paid with 6.00 and
        // 3.99 is off by 0.01 and counted.
        snapshot.invoicesPaidWrong =
            int(number(db,
                       "SELECT COUNT(*) FROM offline_sales s WHERE s.document_type = 'invoice' AND "
                       "abs(s.grand_total - IFNULL((SELECT SUM(p.amount) FROM offline_sale_payments p "
                       "WHERE p.sale_id = s.id), 0)) > 0.005",
                       &ok));
        snapshot.orphanRows = int(number(db,
                                         "SELECT (SELECT COUNT(*) FROM offline_sale_items i WHERE NOT EXISTS "
                                         "(SELECT 1 FROM offline_sales s WHERE s.id = i.sale_id)) + "
                                         "(SELECT COUNT(*) FROM offline_sale_payments p WHERE NOT EXISTS "
                                         "(SELECT 1 FROM offline_sales s WHERE s.id = p.sale_id))",
                                         &ok));
        // Counts numbers, not rows: one number on three sales adds 1. Sales without a number are
        // left out, since GROUP BY would put all NULLs in one group.
        snapshot.duplicateNumbers = int(
            number(db,
                   "SELECT COUNT(*) FROM (SELECT invoice_number FROM offline_sales WHERE invoice_number IS NOT NULL "
                   "GROUP BY invoice_number HAVING COUNT(*) > 1)",
                   &ok));
        for (const std::string& n :
             column(db, "SELECT invoice_number FROM offline_sales WHERE invoice_number IS NOT NULL", &ok)) {
            snapshot.invoiceNumbers.insert(n);
            // A number without a usable serial gives -1 and so cannot raise the maximum.
            snapshot.highestInvoiceNumber = std::max(snapshot.highestInvoiceNumber, invoiceSerial(n));
        }
    }
    // The shift tables are queried under this same condition. If one of them were absent, its
    // query would clear the flag and the snapshot would be unreadable.
    if (number(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sale_journal'", &ok) > 0) {
        // An entry has to agree in total and status and be marked neither uploaded nor deleted,
        // because the sale is still in the store. An entry that exists but disagrees counts like a
        // missing one.
        snapshot.salesWithoutJournal =
            int(number(db,
                       "SELECT COUNT(*) FROM offline_sales s WHERE NOT EXISTS (SELECT 1 FROM sale_journal j "
                       "WHERE j.sale_id = s.id AND abs(j.grand_total - s.grand_total) < 0.005 AND "
                       "j.status = s.sale_status AND j.uploaded_at IS NULL AND j.deleted_at IS NULL)",
                       &ok));
        snapshot.openShifts = int(number(db, "SELECT COUNT(*) FROM shifts WHERE closed_at IS NULL", &ok));
        // JSON true is extracted as 1. IS NOT also treats the NULL of an absent `closed` key as
        // different from 1, where a plain <> would give NULL and let the row slip through.
        snapshot.shiftsHalfClosed =
            int(number(db,
                       "SELECT COUNT(*) FROM shifts WHERE (closed_at IS NULL AND (report IS NOT NULL OR counted IS "
                       "NOT NULL)) OR (closed_at IS NOT NULL AND (report IS NULL OR counted IS NULL OR "
                       "json_valid(report) = 0 OR json_extract(report, '$.closed') IS NOT 1))",
                       &ok));
        for (const std::string& id : column(db, "SELECT id FROM shifts WHERE closed_at IS NOT NULL", &ok)) {
            snapshot.closedShifts.insert(std::stoll(id));
        }
        for (const std::string& id : column(db, "SELECT id FROM shift_cash_moves", &ok)) {
            snapshot.cashMoves.insert(std::stoll(id));
        }
    }
    if (number(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'invoice_sequence'", &ok) > 0) {
        snapshot.nextInvoiceNumber = number(db, "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1", &ok);
    }
    sqlite3_close(db);
    // One failed query anywhere above makes the whole snapshot unreadable.
    snapshot.readable = ok;
    return snapshot;
}

std::vector<std::string> acceptedInvoiceNumbers(const std::vector<std::string>& uploadBodies) {
    std::vector<std::string> numbers;
    for (const std::string& body : uploadBodies) {
        boost::system::error_code error;
        // The error_code overload does not throw on bad JSON but yields a null value, so a broken
        // body ends up as "<unnumbered>" and the result keeps one entry per body.
        const boost::json::value value = boost::json::parse(body, error);
        const auto* object = value.if_object();
        const auto* n = object ? object->if_contains("invoice_number") : nullptr;
        numbers.push_back(n && n->is_string() ? std::string(n->get_string()) : std::string("<unnumbered>"));
    }
    return numbers;
}

QStringList unreadableSettings(const QString& folder) {
    QStringList bad;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            bad << name;
            continue;
        }
        const QByteArray data = file.readAll();
        boost::system::error_code error;
        // The size is passed along so that zero bytes in a damaged file reach the parser instead
        // of cutting the text short. An empty file fails as incomplete JSON.
        boost::json::parse(std::string_view(data.constData(), std::size_t(data.size())), error);
        if (error) {
            bad << name;
        }
    }
    return bad;
}

} // namespace kalvory::crashtest
