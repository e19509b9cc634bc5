// How much the offline database service costs over SQLite itself, on the same disk with the same
// pragmas:
//   store:  one invoice of 50 lines and 3 payments, service vs. hand-written prepared inserts in one
//           transaction (target: at most 2x);
//   read:   1,000 stored sales of 20 lines each through getOfflineSales vs. one hand-written query
//           reading the same rows (target: at most 3x).
// Run on demand: bench_offline_database [store rounds, default 100]

#include "domain/records/CartProduct.h"
#include "domain/records/OfflineSaleRecord.h"
#include "domain/records/Product.h"
#include "framework/Clock.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/TokenVault.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace kalvory;
using Clock_ = std::chrono::steady_clock;

namespace {

// Runs the work once and returns its wall time in milliseconds with fractions, on a steady clock
// that a change of system time cannot move. Both measurements rest on it: benchStore keeps one
// sample per round and compares medians, benchRead goes through best. Whatever happens inside the
// callable is counted, so preparation belongs before the call.
double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock_::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock_::now() - start).count();
}

// Best of several runs: the figure least disturbed by other work on the machine.
double best(int runs, const std::function<void()>& work) {
    // Larger than a real run can take, so the first run replaces it; with zero runs it would be
    // returned as it is.
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) {
        fastest = std::min(fastest, millisecondsOf(work));
    }
    return fastest;
}

std::vector<CartProduct> cartOf(int lines) {
    std::vector<CartProduct> cart;
    for (int i = 0; i < lines; ++i) {
        auto p = std::make_shared<Product>();
        p->id = 1000 + i;
        p->item_code = "ITEM" + std::to_string(i);
        p->name = "Product number " + std::to_string(i);
        p->barcode = "8901234" + std::to_string(100000 + i);
        p->internal_barcode = "INT" + std::to_string(i);
        p->hsn_code = "190590";
        StockItemRacks rack;
        // The inner rack must hold a value before its name can be set through the arrow.
        rack.rack = Rack{};
        rack.rack->name = "R-" + std::to_string(i % 7);
        p->stock_item_racks = std::vector<StockItemRacks>{rack};
        char id[40];
        std::snprintf(id, sizeof id, "6f1c0a52-8d4e-4f7a-9b1e-%012d", i);
        cart.emplace_back(id, p, 500 + i, "B-" + std::to_string(i), 3, std::nullopt, 2.0, 40.0 + i, 42.0 + i, 1.0, 0.8,
                          80.0, 79.2, 3.96, 83.16);
    }
    return cart;
}

// Adds up to 838.16, the grand total that both sides store with it.
const PaymentAmounts kPayments = {{1, 500.0}, {2, 250.0}, {3, 88.16}};

// Foreign key checks and the busy timeout belong to a connection, not to the file, so the raw
// connection has to set them itself. With foreign keys on, each item and payment insert also looks
// up its sale. The synchronous level is left to the caller, because it varies between passes.
void setPragmas(SQLite::Database& db) {
    db.exec("PRAGMA foreign_keys = ON");
    db.exec("PRAGMA busy_timeout = 5000");
    db.exec("PRAGMA journal_mode = DELETE");
}

// The same rows the service writes, by hand: one transaction, statements prepared once.
struct HandWrittenStore {
    // Declared before the statements because members are initialised in declaration order and each
    // statement is prepared on this connection. It is a reference, so the database must outlive
    // the store.
    SQLite::Database& db;
    SQLite::Statement sale{db, "INSERT INTO offline_sales (document_type, invoice_number, order_number, order_date, "
                               "customer_name, customer_phone, credit_party_id, credit_party_name, "
                               "bill_discount_amount, bill_discount_percent, round_off, grand_total, pdc_date, "
                               "pdc_amount, pdc_bank_name, pdc_cheque_no, created_at, sync_status, sync_error) "
                               "VALUES ('invoice', ?, NULL, NULL, ?, ?, NULL, NULL, 0, 0, 0.16, 838.16, NULL, NULL, "
                               "NULL, NULL, ?, 0, NULL)"};
    // The 22 placeholders are bound by position in store, so a change in the column order here
    // must be made there too.
    SQLite::Statement item{db, "INSERT INTO offline_sale_items (sale_id, cart_line_id, product_id, item_code, "
                               "barcode, internal_barcode, item_name, hsn_code, rack_name, batch_id, batch_name, "
                               "unit_id, price_slab_id, quantity, price, price_inc, discount_percent, "
                               "discount_amount, gross_value, taxable_value, tax_amount, total) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"};
    SQLite::Statement payment{db, "INSERT INTO offline_sale_payments (sale_id, payment_mode_id, amount) "
                                  "VALUES (?, ?, ?)"};

    // Writes the sale first, because items and payments need its row id. IMMEDIATE takes the write
    // lock at the start instead of at the first insert. An exception before the commit leaves the
    // transaction to its destructor, which rolls everything back.
    void store(const std::string& number, const std::vector<CartProduct>& cart) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // SQLite refuses new bindings on a statement that has been stepped and not reset. Reset
        // keeps the old bindings, so each parameter is bound afresh.
        sale.reset();
        sale.bind(1, number);
        sale.bind(2, "Asha");
        sale.bind(3, "9845012345");
        sale.bind(4, "2026-03-14T10:15:30.250");
        sale.exec();
        // Read before the items go in, since their inserts change the connection's last row id.
        const std::int64_t saleId = db.getLastInsertRowid();
        for (const CartProduct& line : cart) {
            const Product& p = *line.item;
            item.reset();
            item.bind(1, saleId);
            item.bind(2, line.cartLineId);
            item.bind(3, *p.id);
            item.bind(4, *p.item_code);
            item.bind(5, *p.barcode);
            item.bind(6, *p.internal_barcode);
            item.bind(7, *p.name);
            item.bind(8, *p.hsn_code);
            item.bind(9, *p.stock_item_racks->front().rack->name);
            item.bind(10, *line.batchId);
            item.bind(11, *line.batchName);
            item.bind(12, *line.unitId);
            // Binding with an index alone stores NULL.
            item.bind(13);
            item.bind(14, line.quantity);
            item.bind(15, line.price);
            item.bind(16, line.priceInc);
            item.bind(17, line.discountPercent);
            item.bind(18, line.discountAmount);
            item.bind(19, line.grossValue);
            item.bind(20, line.taxableValue);
            item.bind(21, line.taxAmount);
            item.bind(22, line.total);
            item.exec();
        }
        for (const auto& [mode, amount] : kPayments) {
            payment.reset();
            payment.bind(1, saleId);
            payment.bind(2, mode);
            payment.bind(3, amount);
            payment.exec();
        }
        transaction.commit();
    }
};

// A temporary folder with a service working in it. Members are destroyed in reverse order, so the
// service goes before the storage and clock it was given, and the folder is removed last, once the
// database is closed. The fixed clock shows the same moment that the hand-written insert stores as
// text.
struct Setup {
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 3, 14), QTime(10, 15, 30, 250))};
    std::unique_ptr<LocalStorageService> storage;
    std::unique_ptr<OfflineDatabaseService> service;

    explicit Setup(const QString& fileName) {
        storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(dir.filePath(u"s"_qs)),
                                                        std::make_unique<MemoryTokenVault>());
        storage->open();
        storage->setDatabasePath(dir.filePath(fileName));
        service = std::make_unique<OfflineDatabaseService>(*storage, clock);
        // Asks for the connection now, so that opening the file does not fall into a timed call.
        service->database();
    }
};

// The verdict uses the unrounded ratio: 2.004 against a target of 2 prints as 2.00x and still says
// OVER. It is text only and does not change the exit code.
void reportRatio(const char* what, double service, double sqlite, double target) {
    std::printf("%-44s service %9.3f ms   sqlite %9.3f ms   ratio %5.2fx  (target <= %.0fx) %s\n", what, service,
                sqlite, service / sqlite, target, service / sqlite <= target ? "ok" : "OVER");
}

void benchStore(int rounds) {
    const auto cart = cartOf(50);
    // FULL makes commits wait for the disk, which can hide the service's own work; OFF drops that
    // wait and shows it more plainly. Each pass starts with new, empty files.
    for (const char* synchronous : {"FULL", "OFF"}) {
        // Both files in one folder: same disk. The service's file is opened by the service itself.
        Setup setup(u"service.db"_qs);
        setup.service->database().exec(std::string("PRAGMA synchronous = ") + synchronous);
        SQLite::Database raw(setup.dir.filePath(u"raw.db"_qs).toStdString(),
                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        setPragmas(raw);
        raw.exec(std::string("PRAGMA synchronous = ") + synchronous);
        // The same schema, copied from the service's file.
        SQLite::Statement schema(
            setup.service->database(),
            "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
        // Automatic indexes have no SQL text and names starting with sqlite_ are reserved, so the
        // query skips both. Row id order replays the statements as they were created, a table
        // before its indexes.
        while (schema.executeStep()) {
            raw.exec(schema.getColumn(0).getString());
        }
        // Must follow the schema copy: its statements are prepared on construction, which fails
        // while the tables are missing.
        HandWrittenStore hand{raw};

        // Built once: the counter hands the service values it already holds, so copying them is
        // no part of what the service costs.
        const SaleValues values{.customerName = "Asha",
                                .customerPhone = "9845012345",
                                .grandTotal = 838.16,
                                .roundOff = 0.16,
                                .lines = cart,
                                .payments = kPayments};
        int number = 0;
        std::vector<double> serviceTimes, sqliteTimes;
        for (int i = 0; i < rounds; ++i) {
            // Interleaved, so that disk and machine load fall on both alike.
            const QString invoice = QString::number(++number);
            serviceTimes.push_back(millisecondsOf([&] { setup.service->saveSale(invoice, values); }));
            sqliteTimes.push_back(millisecondsOf([&] { hand.store(invoice.toStdString(), cart); }));
        }
        std::sort(serviceTimes.begin(), serviceTimes.end());
        std::sort(sqliteTimes.begin(), sqliteTimes.end());
        // With 100 rounds this is index 50, the upper of the two middle values. The index is valid
        // because main asks for at least 5 rounds.
        const double serviceMedian = serviceTimes[serviceTimes.size() / 2];
        const double sqliteMedian = sqliteTimes[sqliteTimes.size() / 2];
        const std::string label = std::string("store 50 lines + 3 payments (synchronous ") + synchronous + ")";
        reportRatio(label.c_str(), serviceMedian, sqliteMedian, 2.0);
    }
}

// Fills 1,000 sales of 20 lines with one payment each. The single payment matters: the
// hand-written query joins items and payments to the sale, so two payments would double its rows.
// As it is, both sides cover 20,000 lines.
void benchRead() {
    Setup setup(u"read.db"_qs);
    auto& s = *setup.service;
    s.database().exec("PRAGMA synchronous = OFF"); // filling only
    const auto cart = cartOf(20);
    for (int i = 1; i <= 1000; ++i) {
        s.saveSale(QString::number(i), {.customerName = "Asha",
                                        .customerPhone = "9845012345",
                                        .grandTotal = 838.16,
                                        .roundOff = 0.16,
                                        .lines = cart,
                                        .payments = {{1, 838.16}}});
    }
    s.database().exec("PRAGMA synchronous = FULL");

    std::size_t lines = 0;
    const double service = best(7, [&] {
        const auto sales = s.getOfflineSales();
        // Cleared in each run, so the figure printed is one run's count and not the sum of seven.
        // Freeing the returned sales also falls within the timed work.
        lines = 0;
        for (const auto& sale : sales) {
            lines += sale.items.size();
        }
    });

    // One query reading every column the records carry, stepping and reading each value.
    SQLite::Statement joined(
        s.database(),
        "SELECT s.id, s.invoice_number, s.document_type, s.order_number, s.customer_name, s.customer_phone, "
        "s.credit_party_id, s.credit_party_name, s.bill_discount_amount, s.bill_discount_percent, s.round_off, "
        "s.grand_total, s.pdc_date, s.pdc_amount, s.pdc_bank_name, s.pdc_cheque_no, s.created_at, s.sync_status, "
        "s.sale_status, i.cart_line_id, i.product_id, i.item_code, i.item_name, i.rack_name, i.batch_id, "
        "i.batch_name, i.unit_id, i.price_slab_id, i.quantity, i.price, i.price_inc, i.discount_percent, "
        "i.discount_amount, i.gross_value, i.taxable_value, i.tax_amount, i.total, p.payment_mode_id, p.amount "
        "FROM offline_sales s LEFT JOIN offline_sale_items i ON i.sale_id = s.id "
        "LEFT JOIN offline_sale_payments p ON p.sale_id = s.id ORDER BY s.id DESC, i.id ASC");
    std::size_t rows = 0;
    double checksum = 0;
    const double sqlite = best(7, [&] {
        // Rewinds the statement so that the next run reads from the first row again.
        joined.reset();
        rows = 0;
        while (joined.executeStep()) {
            ++rows;
            for (int c = 0; c < joined.getColumnCount(); ++c) {
                const SQLite::Column column = joined.getColumn(c);
                // Reads each value by its stored type; text adds its byte length and NULL adds
                // nothing. Unlike rows, the checksum runs on through all seven runs, and printing
                // it gives the reads a visible result.
                switch (column.getType()) {
                case SQLITE_INTEGER:
                    checksum += double(column.getInt64());
                    break;
                case SQLITE_FLOAT:
                    checksum += column.getDouble();
                    break;
                case SQLITE_TEXT:
                    checksum += column.getBytes();
                    break;
                default:
                    break;
                }
            }
        }
    });
    std::printf("read: %zu sales' lines via service, %zu joined rows by hand (checksum %.0f)\n", lines, rows, checksum);
    reportRatio("read 1,000 sales x 20 lines", service, sqlite, 3.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number becomes 0 and is raised to 5.
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100;
    benchStore(rounds);
    benchRead();
    return 0;
}
