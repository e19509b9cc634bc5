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
    "CREATE TABLE offline_sales ("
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

    "CREATE TABLE offline_sale_items ("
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

    "CREATE TABLE offline_sale_payments ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "sale_id INTEGER NOT NULL, "
    "payment_mode_id INTEGER NOT NULL, "
    "amount REAL NOT NULL DEFAULT 0, "
    "FOREIGN KEY (sale_id) REFERENCES offline_sales(id) ON DELETE CASCADE)",

    "CREATE INDEX idx_offline_sales_invoice ON offline_sales(invoice_number)",
    "CREATE INDEX idx_offline_sales_order ON offline_sales(document_type, order_date, order_number)",
    "CREATE INDEX idx_offline_sales_sync ON offline_sales(sync_status)",
    "CREATE INDEX idx_offline_sale_items_sale ON offline_sale_items(sale_id)",
    "CREATE INDEX idx_offline_sale_payments_sale ON offline_sale_payments(sale_id)",

    "CREATE TABLE invoice_sequence ("
    "id INTEGER PRIMARY KEY, "
    "next_invoice_number INTEGER NOT NULL)",
};

} // namespace

namespace {

// Version 2: the time an invoice's upload was started and not yet confirmed by the server.
constexpr const char* kVersion2[] = {
    "ALTER TABLE offline_sales ADD COLUMN upload_sent_at TEXT",
};

// The GST and cess percent each line was taxed at, for the tax summary of a reprinted bill.
constexpr std::pair<const char*, const char*> kLineTaxRateColumns[] = {
    {"gst_percent", "ALTER TABLE offline_sale_items ADD COLUMN gst_percent REAL"},
    {"cess_percent", "ALTER TABLE offline_sale_items ADD COLUMN cess_percent REAL"},
};

constexpr const char* kOurTables[] = {"offline_sales", "offline_sale_items", "offline_sale_payments",
                                      "invoice_sequence"};

int userVersion(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

long long count(SQLite::Database& db, const std::string& sql) { return db.execAndGet(sql).getInt64(); }

bool hasColumn(SQLite::Database& db, const char* table, const char* column) {
    SQLite::Statement q(db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
    q.bind(1, table);
    q.bind(2, column);
    q.executeStep();
    return q.getColumn(0).getInt64() > 0;
}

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
    if (version < 2) {
        for (const char* statement : kVersion2) {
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
    db.exec("PRAGMA user_version = " + std::to_string(kVersion));
    transaction.commit();
}

} // namespace kalvory
