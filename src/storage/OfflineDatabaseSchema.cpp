#include "storage/OfflineDatabaseSchema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <string>
#include <utility>

namespace kalvory {

namespace {

// In creation order: the three tables, their indexes, then the invoice sequence.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS offline_sales ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "document_type TEXT NOT NULL DEFAULT 'invoice', "
    "invoice_number TEXT UNIQUE, "
    "order_number INTEGER, "
    "order_date TEXT, "
    "customer_name TEXT, "
    "customer_phone TEXT, "
    "credit_party_id INTEGER, "
    "credit_party_name TEXT, "
    "bill_discount_amount REAL NOT NULL DEFAULT 0, "
    "bill_discount_percent REAL NOT NULL DEFAULT 0, "
    "round_off REAL NOT NULL DEFAULT 0, "
    "grand_total REAL NOT NULL DEFAULT 0, "
    "pdc_date TEXT, "
    "pdc_amount REAL, "
    "pdc_bank_name TEXT, "
    "pdc_cheque_no TEXT, "
    "created_at TEXT NOT NULL, "
    "sync_status INTEGER NOT NULL DEFAULT 0, "
    "sale_status INTEGER NOT NULL DEFAULT 0, "
    "sync_error TEXT)",

    "CREATE TABLE IF NOT EXISTS offline_sale_items ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sale_id INTEGER NOT NULL, "
    "cart_line_id TEXT NOT NULL, "
    "product_id INTEGER, "
    "item_code TEXT, "
    "barcode TEXT, "
    "internal_barcode TEXT, "
    "item_name TEXT, "
    "hsn_code TEXT, "
    "rack_name TEXT, "
    "batch_id INTEGER, "
    "batch_name TEXT, "
    "unit_id INTEGER, "
    "price_slab_id INTEGER, "
    "quantity REAL NOT NULL DEFAULT 0, "
    "price REAL NOT NULL DEFAULT 0, "
    "price_inc REAL NOT NULL DEFAULT 0, "
    "discount_percent REAL NOT NULL DEFAULT 0, "
    "discount_amount REAL NOT NULL DEFAULT 0, "
    "gross_value REAL NOT NULL DEFAULT 0, "
    "taxable_value REAL NOT NULL DEFAULT 0, "
    "tax_amount REAL NOT NULL DEFAULT 0, "
    "total REAL NOT NULL DEFAULT 0, "
    "FOREIGN KEY (sale_id) REFERENCES offline_sales(id) ON DELETE CASCADE)",

    "CREATE TABLE IF NOT EXISTS offline_sale_payments ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sale_id INTEGER NOT NULL, "
    "payment_mode_id INTEGER NOT NULL, "
    "amount REAL NOT NULL DEFAULT 0, "
    "FOREIGN KEY (sale_id) REFERENCES offline_sales(id) ON DELETE CASCADE)",

    "CREATE INDEX IF NOT EXISTS idx_offline_sales_invoice ON offline_sales(invoice_number)",
    "CREATE INDEX IF NOT EXISTS idx_offline_sales_order ON offline_sales(document_type, order_date, order_number)",
    "CREATE INDEX IF NOT EXISTS idx_offline_sales_sync ON offline_sales(sync_status)",
    "CREATE INDEX IF NOT EXISTS idx_offline_sale_items_sale ON offline_sale_items(sale_id)",
    "CREATE INDEX IF NOT EXISTS idx_offline_sale_payments_sale ON offline_sale_payments(sale_id)",

    "CREATE TABLE IF NOT EXISTS invoice_sequence ("
    "id INTEGER PRIMARY KEY, "
    "next_invoice_number INTEGER NOT NULL)",
};

} // namespace

namespace {

// Version 2: the time an invoice's upload was started and not yet confirmed by the server. SQLite
// has no ADD COLUMN IF NOT EXISTS: the step looks first (a file of this layout marked older must open).
constexpr const char* kUploadSentColumn = "upload_sent_at";

// An invoice number as this program writes it: decimal digits only, short enough for an integer.
#define KALVORY_OUR_NUMBER(column)                                                                                     \
    column " GLOB '[0-9]*' AND " column " NOT GLOB '*[^0-9]*' AND length(" column ") <= 18"
#define KALVORY_KEEP_HIGHEST " ON CONFLICT(id) DO UPDATE SET highest = MAX(highest, excluded.highest)"

// The highest invoice number this PC has given out. The sales themselves are deleted once uploaded,
// so without it nothing remembers which numbers were used; the invoice-number sync must never hand
// one out again. Triggers keep it for every way an invoice number is written (a sale stored, an
// order converted, a number rewritten), in the same transaction as the write.
constexpr const char* kIssuedNumbers[] = {
    "CREATE TABLE IF NOT EXISTS issued_invoice_numbers ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), "
    "highest INTEGER NOT NULL)",

    "CREATE TRIGGER IF NOT EXISTS issued_invoice_number_stored AFTER INSERT ON offline_sales "
    "WHEN " KALVORY_OUR_NUMBER("NEW.invoice_number") " BEGIN "
                                                     "INSERT INTO issued_invoice_numbers (id, highest) VALUES (1, "
                                                     "CAST(NEW.invoice_number AS INTEGER))" KALVORY_KEEP_HIGHEST
                                                     "; END",

    "CREATE TRIGGER IF NOT EXISTS issued_invoice_number_rewritten AFTER UPDATE OF invoice_number ON offline_sales "
    "WHEN " KALVORY_OUR_NUMBER("NEW.invoice_number") " BEGIN "
                                                     "INSERT INTO issued_invoice_numbers (id, highest) VALUES (1, "
                                                     "CAST(NEW.invoice_number AS INTEGER))" KALVORY_KEEP_HIGHEST
                                                     "; END",

    // A file from before: the invoices still stored, and the numbers below the sequence's next
    // one, which may have been given out and uploaded already (the safe side: a number kept back
    // only costs a gap, a number given twice is two different sales under one number at the ERP).
    "INSERT INTO issued_invoice_numbers (id, highest) "
    "SELECT 1, MAX(highest) FROM ("
    "SELECT CAST(invoice_number AS INTEGER) AS highest FROM offline_sales WHERE " KALVORY_OUR_NUMBER(
        "invoice_number") " UNION ALL SELECT next_invoice_number - 1 FROM invoice_sequence WHERE id = 1 AND "
                          "next_invoice_number > 0"
                          ") WHERE true GROUP BY 1 HAVING COUNT(*) > 0" KALVORY_KEEP_HIGHEST,
};
#undef KALVORY_KEEP_HIGHEST
#undef KALVORY_OUR_NUMBER

// The GST and cess percent each line was taxed at, for the tax summary of a reprinted bill.
constexpr std::pair<const char*, const char*> kLineTaxRateColumns[] = {
    {"gst_percent", "ALTER TABLE offline_sale_items ADD COLUMN gst_percent REAL"},
    {"cess_percent", "ALTER TABLE offline_sale_items ADD COLUMN cess_percent REAL"},
};

// A local record of every invoice and order, written in the same transaction as each store,
// rewrite, cancellation and conversion of the sale. The stored sale is deleted once the server has
// accepted it; its journal row stays (marked uploaded), so the day's close still counts it and the
// bill can be printed again. Rows of a sale the cashier deleted stay too, marked deleted, so the
// close can show that the number was used and taken back. The figures the close adds up have
// columns of their own; `record` is the whole sale as stored (JSON), for reprints.
// One open shift at most: the unique index over the rows whose closed_at is NULL holds one row.
constexpr const char* kSaleJournal[] = {
    "CREATE TABLE IF NOT EXISTS sale_journal ("
    "sale_id INTEGER PRIMARY KEY, "
    "kind TEXT NOT NULL, "
    "number TEXT, "
    "created_at TEXT NOT NULL, "
    "customer_name TEXT, "
    "credit_party_id INTEGER, "
    "credit_party_name TEXT, "
    "status INTEGER NOT NULL DEFAULT 0, "
    "grand_total REAL NOT NULL DEFAULT 0, "
    "bill_discount REAL NOT NULL DEFAULT 0, "
    "cheque_amount REAL NOT NULL DEFAULT 0, "
    "payments TEXT NOT NULL DEFAULT '[]', "
    "taxes TEXT NOT NULL DEFAULT '[]', "
    "record TEXT NOT NULL, "
    "written_at TEXT NOT NULL, "
    "uploaded_at TEXT, "
    "deleted_at TEXT)",
    "CREATE INDEX IF NOT EXISTS idx_sale_journal_created ON sale_journal(created_at)",

    "CREATE TABLE IF NOT EXISTS shifts ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "opened_at TEXT NOT NULL, "
    "opening_cash REAL NOT NULL DEFAULT 0, "
    "closed_at TEXT, "
    "counted TEXT, "
    "report TEXT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_shifts_one_open ON shifts((closed_at IS NULL)) WHERE closed_at IS NULL",

    "CREATE TABLE IF NOT EXISTS shift_cash_moves ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "shift_id INTEGER NOT NULL, "
    "at TEXT NOT NULL, "
    "direction TEXT NOT NULL CHECK (direction IN ('in', 'out')), "
    "amount REAL NOT NULL CHECK (amount > 0), "
    "reason TEXT NOT NULL, "
    "FOREIGN KEY (shift_id) REFERENCES shifts(id) ON DELETE CASCADE)",
    "CREATE INDEX IF NOT EXISTS idx_shift_cash_moves_shift ON shift_cash_moves(shift_id)",
};
constexpr const char* kSaleJournalTables[] = {"sale_journal", "shifts", "shift_cash_moves"};

constexpr const char* kOurTables[] = {"offline_sales", "offline_sale_items", "offline_sale_payments",
                                      "invoice_sequence"};
constexpr const char* kIssuedNumbersTable = "issued_invoice_numbers";

bool hasColumn(SQLite::Database& db, const char* table, const char* column) {
    SQLite::Statement q(db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
    q.bind(1, table);
    q.bind(2, column);
    return q.executeStep() && q.getColumn(0).getInt64() > 0;
}

int userVersion(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

long long count(SQLite::Database& db, const std::string& sql) { return db.execAndGet(sql).getInt64(); }

} // namespace

std::optional<std::string> OfflineDatabaseSchema::problem(SQLite::Database& db) {
    // Reading the header is what tells a file that is not SQLite at all ("file is not a database").
    const int version = userVersion(db);
    if (version > kVersion) {
        return "it was written by a newer version of KALVORY (schema version " + std::to_string(version) +
               ", this one knows up to " + std::to_string(kVersion) + ")";
    }
    // A damaged page anywhere (a file cut short, a disk error) shows here rather than at the first
    // sale that happens to touch it.
    {
        SQLite::Statement check(db, "PRAGMA quick_check(1)");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok") {
            return std::string("it is damaged (the integrity check failed)");
        }
    }
    const long long objects = count(db, "SELECT COUNT(*) FROM sqlite_master");
    if (version == 0) {
        return objects == 0 ? std::nullopt : std::optional<std::string>("it holds tables of another program");
    }
    for (const char* table : kOurTables) {
        SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
        q.bind(1, table);
        q.executeStep();
        if (q.getColumn(0).getInt64() == 0) {
            return std::string("the table ") + table + " is missing";
        }
    }
    if (version >= kIssuedNumbersVersion) {
        SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
        q.bind(1, kIssuedNumbersTable);
        q.executeStep();
        if (q.getColumn(0).getInt64() == 0) {
            return std::string("the table ") + kIssuedNumbersTable + " is missing";
        }
    }
    if (version >= kSaleJournalVersion) {
        for (const char* table : kSaleJournalTables) {
            SQLite::Statement q(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
            q.bind(1, table);
            q.executeStep();
            if (q.getColumn(0).getInt64() == 0) {
                return std::string("the table ") + table + " is missing";
            }
        }
    }
    return std::nullopt;
}

void OfflineDatabaseSchema::ensure(SQLite::Database& db) {
    if (userVersion(db) == kVersion) {
        return;
    }
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    // Another connection may have moved the file on while this one waited for the write lock.
    const int version = userVersion(db);
    if (version == kVersion) {
        return;
    }
    if (version > kVersion) {
        throw SQLite::Exception("schema version " + std::to_string(version) + " is newer than this program knows");
    }
    if (version < 1) {
        for (const char* statement : kSchema) {
            db.exec(statement);
        }
    }
    // Each step is safe to run again on a file that already has it (marked older than it is).
    if (version < 2 && !hasColumn(db, "offline_sales", kUploadSentColumn)) {
        db.exec(std::string("ALTER TABLE offline_sales ADD COLUMN ") + kUploadSentColumn + " TEXT");
    }
    if (version < kIssuedNumbersVersion) {
        for (const char* statement : kIssuedNumbers) {
            db.exec(statement);
        }
    }
    if (version < kLineTaxRatesVersion) {
        // Safe to meet twice: a file another build already gave the columns keeps them.
        for (const auto& [column, statement] : kLineTaxRateColumns) {
            if (!hasColumn(db, "offline_sale_items", column)) {
                db.exec(statement);
            }
        }
    }
    if (version < kSaleJournalVersion) {
        // A file from before starts with an empty journal: the sales stored in it before the
        // upgrade were never journalled, and its first shift counts only what is sold after.
        for (const char* statement : kSaleJournal) {
            db.exec(statement);
        }
    }
    db.exec("PRAGMA user_version = " + std::to_string(kVersion));
    transaction.commit();
}

} // namespace kalvory
