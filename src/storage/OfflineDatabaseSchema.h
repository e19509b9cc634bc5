#pragma once

#include <optional>
#include <string>

namespace SQLite {
class Database;
}

namespace kalvory {

// The layout of the offline sales file.
//
// Version 1: the sales, their lines and payments, and the invoice sequence.
// Version 2: adds offline_sales.upload_sent_at (an upload started and not yet confirmed).
// Then: adds issued_invoice_numbers, the highest invoice number this PC has given out, kept by
// triggers and surviving the deletion of uploaded invoices.
// Then: adds offline_sale_items.gst_percent and cess_percent (the rates each line was taxed at;
// NULL on lines stored before).
// Then: adds sale_journal (every invoice and order as stored, kept after the sale is uploaded
// and deleted, for the day's close and reprints), shifts and shift_cash_moves.
// Changes are additive, so a file of an older version is brought up to date at open, in one
// transaction with its user version; a file of a newer version is refused and left unwritten.
// Every step is safe to run on a file that already has it.
struct OfflineDatabaseSchema {
    // The version that brings issued_invoice_numbers.
    static constexpr int kIssuedNumbersVersion = 3;
    // The step that stores each line's GST and cess percent.
    static constexpr int kLineTaxRatesVersion = 4;
    // The step that brings the sale journal and the shifts (the latest step).
    static constexpr int kSaleJournalVersion = 5;
    static constexpr int kVersion = kSaleJournalVersion;

    // What makes the open file unusable as an offline sales database, in words that follow
    // "<file>: " in a notice; none when it is ours (or new and empty). Reads only. Throws
    // SQLite::Exception when the file cannot be read at all (not a database).
    static std::optional<std::string> problem(SQLite::Database& db);

    // Creates the schema in a new file (user version 0) or upgrades an older one, in one
    // transaction that also sets the user version, so a crash half-way leaves the file as it was.
    // A file at the current version is left alone. Throws SQLite::Exception.
    static void ensure(SQLite::Database& db);
};

} // namespace kalvory
