// Storing, reading, rewriting and removing sales and orders in a real database file.

#include "OfflineDatabaseFixture.h"

#include "domain/records/CartProduct.h"
#include "domain/records/OfflineSaleRecord.h"
#include "domain/records/PdcCollection.h"
#include "domain/records/Product.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace kalvory;
using kalvory::test::OfflineDatabaseFixture;

namespace {

// Derives both barcodes from the id, so product 11 carries "89011" and "INT11", the values
// storedInvoiceReadsBackWhole looks for in the file. The HSN code is the same for all products
// made here. Without a rack name the rack list is left untouched, which the sale stores as a NULL
// rack_name.
std::shared_ptr<const Product> product(std::int64_t id, const std::string& code, const std::string& name,
                                       std::optional<std::string> rack = std::nullopt) {
    auto p = std::make_shared<Product>();
    p->id = id;
    p->item_code = code;
    p->name = name;
    p->barcode = "890" + std::to_string(id);
    p->internal_barcode = "INT" + std::to_string(id);
    p->hsn_code = "1905";
    if (rack) {
        StockItemRacks entry;
        // The rack needs a value before its name can be set through the arrow on the next line.
        entry.rack = Rack{};
        entry.rack->name = rack;
        p->stock_item_racks = std::vector<StockItemRacks>{entry};
    }
    return p;
}

// Works out the amounts for a 5 % tax and no discount: 2 at 40 gives a gross and taxable value of
// 80, a tax of 4, a total of 84 and a price with tax of 42. The constructor takes its numbers by
// position, so two swapped doubles would still compile and show up only as wrong amounts.
CartProduct line(std::string id, std::shared_ptr<const Product> item, double quantity, double price) {
    const double gross = quantity * price;
    return CartProduct(std::move(id), std::move(item), std::nullopt, std::nullopt, 3, std::nullopt, quantity, price,
                       price * 1.05, 0.0, 0.0, gross, gross, gross * 0.05, gross * 1.05);
}

// The first line has a batch, a price slab and a rack and the second has none of them, so one
// store covers both filled and NULL columns. The line ids are fixed, which lets tests compare the
// ids of separate calls. Header totals are passed separately and need not match: these lines add
// up to 84 + 29.925, while storeOrder gives 105.
std::vector<CartProduct> twoLines() {
    CartProduct batched = line("6f1c0a52-8d4e-4f7a-9b1e-2c3d4e5f6a7b", product(11, "BRD", "Bread", "R-12"), 2, 40);
    batched.batchId = 501;
    batched.batchName = "B-2026-03";
    batched.priceSlabId = 9;
    return {batched, line("0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d", product(12, "MLK", "Milk"), 1, 28.5)};
}

// Keeps a missing value apart from an empty one: no value becomes "<NULL>", an empty string stays
// empty, and a failed comparison prints the difference.
QString text(const std::optional<std::string>& value) { return value ? QString::fromStdString(*value) : u"<NULL>"_qs; }

} // namespace

// Each test builds its own fixture as a local and the class has no data members, so the tests pass
// nothing to one another. Qt Test calls a slot ending in _data first and then runs the test of the
// same name once for each row it added.
class TestOfflineDatabaseSales : public QObject {
    Q_OBJECT

    // One cell of the file, as text ("<NULL>" for NULL).
    static QString cell(OfflineDatabaseFixture& f, const std::string& sql) {
        // Takes the first column of the first row and ignores the rest, so a query that can match
        // several rows needs a WHERE, an ORDER BY or an aggregate to be definite. With no row at
        // all SQLiteCpp throws.
        const SQLite::Column c = f.service->database().execAndGet(sql);
        return c.isNull() ? u"<NULL>"_qs : QString::fromStdString(c.getString());
    }

    // Asks for the number and stores at once, so the order is numbered for the day the fixture's
    // clock shows at that moment. The result is the row id, not the order number.
    static std::int64_t storeOrder(OfflineDatabaseFixture& f, const std::string& customer = "Ravi") {
        const std::int64_t number = f.service->getNextOrderNumber();
        return f.service->saveOrder(number, {.customerName = customer, .grandTotal = 105, .lines = twoLines()});
    }

private Q_SLOTS:
    // Each stored line keeps the GST and cess percent its tax was worked out with, from the
    // product's tax rows as they stood when it was sold (the fixture's clock: 14-03-2026 10:15).
    void eachLineKeepsTheRatesItWasTaxedAt_data() {
        QTest::addColumn<QStringList>("rows"); // "gst/cess/starting_from"
        QTest::addColumn<double>("taxable");
        QTest::addColumn<double>("tax");
        QTest::addColumn<QString>("stored"); // "gst/cess" or "<NULL>"

        // 18 % of 100 is 18. SQLite writes a real number as text with a decimal point, hence 18.0
        // in the expected text.
        QTest::newRow("18 %") << QStringList{u"18/0/2025-04-01"_s} << 100.0 << 18.0 << u"18.0/0.0"_s;
        // GST and cess are charged together: 28 + 12 = 40 % of 250 is 100.
        QTest::newRow("28 % and 12 % cess") << QStringList{u"28/12/2025-04-01"_s} << 250.0 << 100.0 << u"28.0/12.0"_s;
        // Both rows have started by the day of the sale, but a tax of 12 on 100 fits only the
        // older one. The rate is picked by the tax that was charged, not simply as the newest row
        // in force.
        QTest::newRow("priced before today's new rate")
            << QStringList{u"12/0/2025-04-01"_s, u"18/0/2026-03-14"_s} << 100.0 << 12.0 << u"12.0/0.0"_s;
        // The 12 % row starts on 1 April 2026, after the clock's date, and a tax of 5 on 100 fits
        // the 5 % row in force.
        QTest::newRow("a rate not yet started is not taken")
            << QStringList{u"5/0/2025-04-01"_s, u"12/0/2026-04-01"_s} << 100.0 << 5.0 << u"5.0/0.0"_s;
        // No tax and no tax rows is a known rate of zero, stored as 0/0 and not as NULL.
        QTest::newRow("no rows, no tax") << QStringList{} << 100.0 << 0.0 << u"0.0/0.0"_s;
        // A zero tax on a zero value fits any rate, so the amounts cannot decide here and the row
        // in force on the day does.
        QTest::newRow("nothing taxable takes the row in force")
            << QStringList{u"5/0/2025-04-01"_s} << 0.0 << 0.0 << u"5.0/0.0"_s;
        // A tax of 5 on 100 does not fit the 18 % row, so both percents stay NULL instead of
        // recording a rate that was not charged.
        QTest::newRow("a tax no row explains") << QStringList{u"18/0/2025-04-01"_s} << 100.0 << 5.0 << u"<NULL>"_s;
    }
    void eachLineKeepsTheRatesItWasTaxedAt() {
        QFETCH(QStringList, rows);
        QFETCH(double, taxable);
        QFETCH(double, tax);
        QFETCH(QString, stored);
        OfflineDatabaseFixture f;
        // Casting the const away is allowed because product() creates a plain Product and only
        // returns it through a const pointer. The tax rows have to be in place before the sale is
        // stored, since that is when the rates are worked out.
        auto item = std::const_pointer_cast<Product>(product(21, "TV", "Television"));
        std::vector<ItemGsts> gsts;
        for (const QString& row : rows) {
            // The slash separates the three parts, so the dashes inside the date survive the
            // split.
            const QStringList parts = row.split(u'/');
            ItemGsts g;
            g.gst = parts[0].toLongLong();
            g.cess = parts[1].toLongLong();
            g.starting_from = parts[2].toStdString();
            gsts.push_back(g);
        }
        item->item_gsts = gsts;
        CartProduct sold = line("c1", item, 1, taxable);
        // line() has put a 5 % tax on the item. These three values replace it with the row's own
        // figures, so the stored percents have to follow from this taxable value and this tax.
        sold.taxableValue = taxable;
        sold.taxAmount = tax;
        sold.total = taxable + tax;
        const auto id = f.service->saveSale(u"7"_s, {.grandTotal = taxable + tax, .lines = {sold}});

        QCOMPARE(cell(f, "SELECT CASE WHEN gst_percent IS NULL THEN '<NULL>' ELSE gst_percent || '/' || cess_percent "
                         "END FROM offline_sale_items"),
                 stored);
        const auto back = f.service->getOfflineSaleById(id);
        const auto& read = back->items.at(0);
        QCOMPARE(read.hsn_code, std::optional<std::string>("1905"));
        // An unexplained tax must leave both percents empty. In the other rows both are
        // dereferenced and written with one decimal, so the record is compared with the same text
        // as the columns.
        if (stored == u"<NULL>"_s) {
            QVERIFY(!read.gst_percent && !read.cess_percent);
        } else {
            QCOMPARE(QString::number(*read.gst_percent, 'f', 1) + u'/' + QString::number(*read.cess_percent, 'f', 1),
                     stored);
        }
    }

    // Neighbouring fields get different values, so a column bound or read in the wrong place shows
    // up as a mismatch.
    void storedInvoiceReadsBackWhole() {
        OfflineDatabaseFixture f;
        const PdcCollection cheque{LocalDateTime::date(2026, 4, 1), 300.0, "State Bank", "004512"};
        // Designated initialisers must name the fields in the order the struct declares them, and
        // a field left out takes its default. The zero payment for mode 2 is there to be dropped.
        const std::int64_t id = f.service->saveSale(u"1042"_qs, {.creditPartyId = 17,
                                                                 .creditPartyName = "Sharma Traders",
                                                                 .customerName = "Asha",
                                                                 .customerPhone = "98450 12345",
                                                                 .billDiscountAmount = 5.0,
                                                                 .billDiscountPercent = 1.5,
                                                                 .grandTotal = 1150.0,
                                                                 .roundOff = 0.25,
                                                                 .lines = twoLines(),
                                                                 .payments = {{1, 500.0}, {2, 0.0}, {3, 350.0}},
                                                                 .cheque = cheque});

        const auto sale = f.service->getOfflineSaleById(id);
        // A failed QVERIFY returns from the test, so nothing below dereferences an empty result.
        QVERIFY(sale);
        QCOMPARE(sale->id, id);
        QCOMPARE(text(sale->invoice_number), u"1042"_qs);
        QCOMPARE(sale->document_type, std::string("invoice"));
        QCOMPARE(sale->order_number, std::nullopt);
        QCOMPARE(text(sale->customer_name), u"Asha"_qs);
        QCOMPARE(text(sale->customer_phone), u"98450 12345"_qs);
        QCOMPARE(sale->credit_party_id, std::optional<std::int64_t>(17));
        QCOMPARE(text(sale->credit_party_name), u"Sharma Traders"_qs);
        QCOMPARE(sale->bill_discount_amount, 5.0);
        QCOMPARE(sale->bill_discount_percent, 1.5);
        QCOMPARE(sale->grand_total, 1150.0);
        QCOMPARE(sale->round_off, 0.25);
        QVERIFY(sale->pdc_date == cheque.pdcDate);
        QCOMPARE(sale->pdc_amount, std::optional<double>(300.0));
        QCOMPARE(text(sale->pdc_bank_name), u"State Bank"_qs);
        QCOMPARE(text(sale->pdc_cheque_no), u"004512"_qs);
        // The caller passes no time: created_at comes from the fixture's clock and keeps its
        // milliseconds.
        QCOMPARE(QString::fromStdString(sale->created_at.toIsoText()), u"2026-03-14T10:15:30.250"_qs);
        // A new sale starts with both states at 0. cancelSale moves sale_status to 1, and
        // updateSale puts sync_status back to 0.
        QCOMPARE(sale->sync_status, 0);
        QCOMPARE(sale->sale_status, 0);

        // Zero amounts are not stored; the others keep their order.
        QCOMPARE(sale->payments.size(), size_t(2));
        // The second pair of parentheses keeps the preprocessor from splitting the braced record
        // at its comma into two macro arguments.
        QVERIFY((sale->payments[0] == OfflineSalePaymentRecord{1, 500.0}));
        QVERIFY((sale->payments[1] == OfflineSalePaymentRecord{3, 350.0}));

        QCOMPARE(sale->items.size(), size_t(2));
        const auto& first = sale->items[0];
        QCOMPARE(first.cart_line_id, std::string("6f1c0a52-8d4e-4f7a-9b1e-2c3d4e5f6a7b"));
        QCOMPARE(first.product_id, std::optional<std::int64_t>(11));
        QCOMPARE(text(first.item_code), u"BRD"_qs);
        QCOMPARE(text(first.item_name), u"Bread"_qs);
        QCOMPARE(text(first.rack_name), u"R-12"_qs);
        QCOMPARE(first.batch_id, std::optional<std::int64_t>(501));
        QCOMPARE(text(first.batch_name), u"B-2026-03"_qs);
        QCOMPARE(first.unit_id, std::optional<std::int64_t>(3));
        QCOMPARE(first.price_slab_id, std::optional<std::int64_t>(9));
        QCOMPARE(first.quantity, 2.0);
        QCOMPARE(first.price, 40.0);
        // 40 × 1.05 = 42. QCOMPARE allows a small relative difference between two doubles, so
        // rounding in the product does not fail the test.
        QCOMPARE(first.price_inc, 42.0);
        QCOMPARE(first.gross_value, 80.0);
        QCOMPARE(first.total, 84.0);
        QCOMPARE(text(sale->items[1].rack_name), u"<NULL>"_qs);
        QCOMPARE(text(sale->items[1].item_name), u"Milk"_qs);

        // Columns that are stored but not read back.
        QCOMPARE(cell(f, "SELECT barcode || '/' || internal_barcode || '/' || hsn_code FROM offline_sale_items "
                         "ORDER BY id LIMIT 1"),
                 u"89011/INT11/1905"_qs);
        // A cheque date has no time of day but is stored in the same full form as created_at, at
        // midnight.
        QCOMPARE(cell(f, "SELECT pdc_date FROM offline_sales"), u"2026-04-01T00:00:00.000"_qs);
        QCOMPARE(cell(f, "SELECT created_at FROM offline_sales"), u"2026-03-14T10:15:30.250"_qs);
        // quote() turns a NULL into the word NULL. Joined without it, a single NULL would make the
        // whole result NULL and hide which column held a value. An invoice that never was an order
        // has neither order number nor order date.
        QCOMPARE(cell(f, "SELECT quote(order_number) || quote(order_date) || quote(sync_error) FROM offline_sales"),
                 u"NULLNULLNULL"_qs);

        // Every way of reading gives the same record.
        QVERIFY(*f.service->getSaleByInvoiceNumber(u"1042"_qs) == *sale);
        const auto all = f.service->getOfflineSales();
        QCOMPARE(all.size(), size_t(1));
        QVERIFY(all[0] == *sale);
        // An unknown invoice number or id gives an empty result and does not throw.
        QCOMPARE(f.service->getSaleByInvoiceNumber(u"1043"_qs), std::nullopt);
        QCOMPARE(f.service->getOfflineSaleById(id + 1), std::nullopt);
    }

    // A sale without lines is accepted, and reading it must still find the header although no line
    // row belongs to it. The result is a sale with an empty list, not a missing sale.
    void invoiceWithoutLinesStoresItsHeader() {
        OfflineDatabaseFixture f;
        f.service->saveSale(u"7"_qs, {});
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sales"), 1LL);
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_items"), 0LL);
        QCOMPARE(f.service->getSaleByInvoiceNumber(u"7"_qs)->items.size(), size_t(0));
    }

    // Invoices store an empty customer text as NULL; orders keep it as typed.
    void emptyCustomerTexts_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new invoice") << u"saveSale"_qs << u"<NULL>|<NULL>"_qs;
        QTest::newRow("new order") << u"saveOrder"_qs << u"|"_qs;
        QTest::newRow("updated invoice") << u"updateSale"_qs << u"<NULL>|<NULL>"_qs;
        QTest::newRow("updated order") << u"updateOrder"_qs << u"|"_qs;
        QTest::newRow("converted order") << u"convertOrderToInvoice"_qs << u"<NULL>|<NULL>"_qs;
    }

    void emptyCustomerTexts() {
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        const std::string none;
        std::int64_t id = 0;
        if (operation == u"saveSale") {
            id = s.saveSale(u"1"_qs, {.customerName = none, .customerPhone = none, .lines = twoLines()});
        } else if (operation == u"saveOrder") {
            id = s.saveOrder(1, {.customerName = none, .customerPhone = none, .lines = twoLines()});
        } else if (operation == u"updateSale") {
            // The update and conversion cases start from a filled name and phone, so the expected
            // result can only come from the rewrite and not from what was stored first.
            id = s.saveSale(u"1"_qs, {.customerName = "A", .customerPhone = "9"});
            s.updateSale(id, {.customerName = none, .customerPhone = none, .lines = twoLines()});
        } else if (operation == u"updateOrder") {
            id = s.saveOrder(1, {.customerName = "A", .customerPhone = "9"});
            s.updateOrder(id, {.customerName = none, .customerPhone = none, .lines = twoLines()});
        } else {
            id = s.saveOrder(1, {.customerName = "A", .customerPhone = "9"});
            // The row becomes an invoice, so the invoice rule applies: the texts end up NULL
            // although the row began as an order.
            s.convertOrderToInvoice(id, u"1"_qs, {.customerName = none, .customerPhone = none, .lines = twoLines()});
        }
        // ifnull is needed because joining a NULL with || makes the whole result NULL, and one
        // empty column could then not be told from two.
        QCOMPARE(cell(f, "SELECT ifnull(customer_name, '<NULL>') || '|' || ifnull(customer_phone, '<NULL>') "
                         "FROM offline_sales WHERE id = " +
                             std::to_string(id)),
                 expected);
    }

    void chequeColumns_data() {
        QTest::addColumn<bool>("withCheque");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("expected");
        // There is no row with a date but no cheque: the test builds the date only as part of a
        // cheque, so such a row would expect a date that was never stored.
        QTest::newRow("no cheque") << false << false << u"NULL|NULL|NULL|NULL"_qs;
        // The cheque's empty bank name is kept as an empty text, unlike an invoice's empty
        // customer name. A missing date does not stop the amount and number from being stored.
        QTest::newRow("cheque without date") << true << false << u"NULL|250.5|''|'CH-9'"_qs;
        QTest::newRow("dated cheque") << true << true << u"'2026-04-30T00:00:00.000'|250.5|''|'CH-9'"_qs;
    }

    void chequeColumns() {
        QFETCH(bool, withCheque);
        QFETCH(bool, withDate);
        QFETCH(QString, expected);
        OfflineDatabaseFixture f;
        std::optional<PdcCollection> cheque;
        if (withCheque) {
            // Wrapping the date in std::optional gives both arms of the conditional a common type,
            // which a bare date and nullopt do not have.
            cheque = PdcCollection{withDate ? std::optional(LocalDateTime::date(2026, 4, 30)) : std::nullopt, 250.5, "",
                                   "CH-9"};
        }
        const auto id = f.service->saveSale(u"1"_qs, {.cheque = cheque});
        QCOMPARE(cell(f, "SELECT quote(pdc_date) || '|' || quote(pdc_amount) || '|' || quote(pdc_bank_name) || '|' "
                         "|| quote(pdc_cheque_no) FROM offline_sales"),
                 expected);
        const auto sale = f.service->getOfflineSaleById(id);
        // Reading back keeps the cases apart: no cheque gives no amount, and an undated cheque
        // gives an amount without a date.
        QCOMPARE(sale->pdc_amount.has_value(), withCheque);
        QCOMPARE(sale->pdc_date.has_value(), withDate);
    }

    // Order numbers start again at 1 each day, as told by the fixture's clock. The test stores
    // four orders on 13 March and three on 14 March, so a count or a lookup that mixed the days
    // would give different numbers.
    void ordersAreNumberedPerDay() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        f.clock.set(QDateTime(QDate(2026, 3, 13), QTime(18, 0)));
        QCOMPARE(s.getNextOrderNumber(), 1);
        const auto yesterdaysFirst = storeOrder(f, "yesterday");
        storeOrder(f);
        storeOrder(f);
        storeOrder(f);

        f.clock.set(QDateTime(QDate(2026, 3, 14), QTime(9, 0)));
        QCOMPARE(s.getNextOrderNumber(), 1); // earlier days are not looked at
        // Asking for the number above reserved nothing: this order asks again and still gets 1, as
        // the lookup by number below confirms.
        const auto first = storeOrder(f, "today");
        storeOrder(f);
        const auto third = storeOrder(f);
        QCOMPARE(s.getNextOrderNumber(), 4);
        QCOMPARE(cell(f, "SELECT order_date FROM offline_sales WHERE id = " + std::to_string(first)), u"2026-03-14"_qs);

        // Today's order 1, not yesterday's.
        QCOMPARE(s.getSaleByOrderNumber(1)->id, first);
        QCOMPARE(text(s.getSaleByOrderNumber(1)->customer_name), u"today"_qs);
        // Yesterday has an order 4 while today stops at 3, so an empty result shows that the
        // lookup keeps to the current day.
        QCOMPARE(s.getSaleByOrderNumber(4), std::nullopt);
        QVERIFY(yesterdaysFirst != first);

        // A cancelled order still holds its number ...
        s.cancelSale(third);
        QCOMPARE(s.getNextOrderNumber(), 4);
        // ... a converted one gives it back.
        s.convertOrderToInvoice(third, u"500"_qs, {});
        QCOMPARE(s.getNextOrderNumber(), 3);
    }

    void duplicateInvoiceNumberIsRefusedAndChangesNothing() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        // The sequence stands at the number about to be stored twice, so a refused store that
        // still advanced it would show as 1043.
        s.setInvoiceSequence(1042);
        s.saveSale(u"1042"_qs, {.lines = twoLines(), .payments = {{1, 10.0}}});
        const auto before = s.getOfflineSales();

        // The second sale differs in customer and payment, so an overwrite of the first would be
        // noticed as well as an extra row. Both ways of storing are tried, with and without the
        // sequence.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, s.saveSale(u"1042"_qs, {.customerName = "B", .lines = twoLines(), .payments = {{1, 20.0}}}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 s.saveSaleAndAdvanceSequence(
                                     u"1042"_qs, {.customerName = "B", .lines = twoLines(), .payments = {{1, 20.0}}}));
        QVERIFY(s.getOfflineSales() == before);
        // Lines and payments are counted in their own tables because rows left behind without a
        // header would not appear in any sale that is read.
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_items"), 2LL);
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_payments"), 1LL);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(1042));

        // Orders have no invoice number, and any number of them may be stored.
        storeOrder(f);
        storeOrder(f);
        // A UNIQUE column in SQLite accepts any number of NULLs, so orders do not collide with one
        // another over their missing invoice number.
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sales WHERE invoice_number IS NULL"), 2LL);
    }

    void aFailingLineRollsTheWholeStoreBack() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        s.setInvoiceSequence(1042);
        auto lines = twoLines();
        // Only the second line is spoiled. A store that has already written the header and the
        // first line when it meets the empty id has to take them back.
        lines[1].cartLineId.clear();
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 s.saveSaleAndAdvanceSequence(u"1042"_qs, {.lines = lines, .payments = {{1, 10.0}}}));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.saveOrder(1, {.lines = lines}));
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sales"), 0LL);
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_items"), 0LL);
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_payments"), 0LL);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(1042));
    }

    void storingAnInvoiceAdvancesTheSequenceWithIt() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        s.setInvoiceSequence(1042);
        // Reading the sequence does not move it. The step to 1043 belongs to the store below, so
        // the invoice and the advance succeed or fail together.
        const QString number = QString::number(*s.getInvoiceSequence());
        const auto id = s.saveSaleAndAdvanceSequence(number, {.lines = twoLines(), .payments = {{1, 10.0}}});
        QCOMPARE(text(s.getOfflineSaleById(id)->invoice_number), u"1042"_qs);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(1043));
    }

    // A conversion that hits an invoice number already stored must leave the order exactly as it
    // was and the sequence where it stood: nothing half-converted, no number used up.
    void failedConversionChangesNothing() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        s.setInvoiceSequence(900);
        s.saveSale(u"900"_qs, {});
        const auto orderId = storeOrder(f, "Kiran");
        // Give the order a payment row written by an older version, to see it survive.
        f.service->database().exec("INSERT INTO offline_sale_payments (sale_id, payment_mode_id, amount) VALUES (" +
                                   std::to_string(orderId) + ", 4, 12.5)");
        const auto before = s.getOfflineSaleById(orderId);
        // A rewrite deletes the line rows and inserts new ones with new ids. Unchanged ids show
        // that the old rows themselves are still there, not equal copies of them.
        const auto itemIdsBefore = cell(f, "SELECT group_concat(id) FROM offline_sale_items");

        // One minute, in milliseconds, takes the clock from 10:15:30.250 to 10:16:30.250, so a
        // created_at touched by the failed conversion would differ from the one read before.
        f.clock.advance(60'000);
        std::vector<CartProduct> newLines = {
            line("c6d7e8f9-0a1b-4c2d-9e3f-4a5b6c7d8e9f", product(13, "EGG", "Eggs"), 12, 6)};
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.convertOrderToInvoiceAndAdvanceSequence(orderId, u"900"_qs,
                                                                                          {.creditPartyId = 5,
                                                                                           .creditPartyName = "Party",
                                                                                           .customerName = "X",
                                                                                           .customerPhone = "Y",
                                                                                           .billDiscountAmount = 1,
                                                                                           .billDiscountPercent = 1,
                                                                                           .grandTotal = 72,
                                                                                           .lines = newLines,
                                                                                           .payments = {{1, 72.0}}}));
        QVERIFY(s.getOfflineSaleById(orderId) == before);
        QCOMPARE(cell(f, "SELECT group_concat(id) FROM offline_sale_items"), itemIdsBefore);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(900));

        // The same conversion with the sequence's own number goes through, and takes the number with it.
        s.incrementInvoiceSequence();
        s.convertOrderToInvoiceAndAdvanceSequence(orderId, u"901"_qs,
                                                  {.creditPartyId = 5,
                                                   .creditPartyName = "Party",
                                                   .customerName = "X",
                                                   .customerPhone = "Y",
                                                   .billDiscountAmount = 1,
                                                   .billDiscountPercent = 1,
                                                   .grandTotal = 72,
                                                   .lines = newLines,
                                                   .payments = {{1, 72.0}, {2, 0.0}}});
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(902));
        const auto converted = s.getOfflineSaleById(orderId);
        QCOMPARE(converted->document_type, std::string("invoice"));
        QCOMPARE(text(converted->invoice_number), u"901"_qs);
        // The invoice keeps the number and the day it had as an order, so it can still be traced
        // back to that order.
        QCOMPARE(converted->order_number, before->order_number);
        QCOMPARE(cell(f, "SELECT order_date FROM offline_sales WHERE id = " + std::to_string(orderId)),
                 u"2026-03-14"_qs);
        // created_at becomes the time of the conversion. updateSale, in contrast, leaves it as it
        // was.
        QCOMPARE(QString::fromStdString(converted->created_at.toIsoText()), u"2026-03-14T10:16:30.250"_qs);
        QCOMPARE(converted->items.size(), size_t(1));
        QCOMPARE(text(converted->items[0].item_name), u"Eggs"_qs);
        // Conversion replaces the payments as well: the old row for mode 4 is gone, the zero for
        // mode 2 is not stored, and 72 for mode 1 is left.
        QCOMPARE(converted->payments.size(), size_t(1));
        QVERIFY((converted->payments[0] == OfflineSalePaymentRecord{1, 72.0}));
        QCOMPARE(text(converted->credit_party_name), u"Party"_qs);
    }

    void updateSaleReplacesLinesAndPayments() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        const auto id = s.saveSale(
            u"77"_qs,
            {.customerName = "A", .grandTotal = 120, .lines = twoLines(), .payments = {{1, 100.0}, {2, 20.0}}});
        // Cancelled before the update, so the test can tell that the rewrite leaves sale_status at
        // 1.
        s.cancelSale(id);
        // Gives both sync columns values other than a new sale's, which makes their reset to 0 and
        // NULL visible. No WHERE is needed with a single sale in the file.
        f.service->database().exec("UPDATE offline_sales SET sync_status = 1, sync_error = 'x'");
        const auto before = s.getOfflineSaleById(id);
        const auto oldLineIds = cell(f, "SELECT group_concat(id) FROM offline_sale_items");
        // An hour passes, so a created_at rewritten by the update would differ from the stored
        // one.
        f.clock.advance(3'600'000);

        auto lines = twoLines();
        lines[0].quantity = 5;
        s.updateSale(id, {.creditPartyId = 8,
                          .creditPartyName = "Credit Co",
                          .customerName = "B",
                          .customerPhone = "99",
                          .billDiscountAmount = 2,
                          .billDiscountPercent = 0.5,
                          .grandTotal = 130,
                          .roundOff = 0.1,
                          .lines = lines,
                          .payments = {{1, 130.0}, {2, 0.0}},
                          .cheque = PdcCollection{std::nullopt, 10.0, "HDFC", "77"}});

        const auto after = s.getOfflineSaleById(id);
        QCOMPARE(after->invoice_number, before->invoice_number);
        QCOMPARE(after->document_type, before->document_type);
        QVERIFY(after->created_at == before->created_at);
        QCOMPARE(after->sale_status, 1);
        // The content has changed, so the sale counts as not yet synced again and the earlier
        // error is cleared with it.
        QCOMPARE(after->sync_status, 0);
        QCOMPARE(cell(f, "SELECT quote(sync_error) FROM offline_sales"), u"NULL"_qs);
        QCOMPARE(after->credit_party_id, std::optional<std::int64_t>(8));
        QCOMPARE(after->grand_total, 130.0);
        QCOMPARE(after->items.size(), size_t(2));
        QCOMPARE(after->items[0].quantity, 5.0);
        QCOMPARE(after->items[0].cart_line_id, before->items[0].cart_line_id);
        // The lines are deleted and inserted anew. The cart_line_id survives a rewrite and the row
        // id does not, so nothing may hold on to a row id across an update.
        QVERIFY(cell(f, "SELECT group_concat(id) FROM offline_sale_items") != oldLineIds);
        QCOMPARE(after->payments.size(), size_t(1)); // mode 2 set to 0 is gone
        QVERIFY((after->payments[0] == OfflineSalePaymentRecord{1, 130.0}));
        QCOMPARE(after->pdc_amount, std::optional<double>(10.0));
    }

    // updateOrder replaces the header values and the lines but, unlike updateSale, does not touch
    // the payment rows. The 12.5 written directly into the table must still be there afterwards.
    void updateOrderLeavesPaymentsAlone() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        const auto id = storeOrder(f);
        f.service->database().exec("INSERT INTO offline_sale_payments (sale_id, payment_mode_id, amount) VALUES (" +
                                   std::to_string(id) + ", 4, 12.5)");
        // The one line left is the milk, 28.5 × 1.05 = 29.925, passed here as 29.93. The order had
        // two lines, so the old ones must be gone for the count below to be 1.
        s.updateOrder(id, {.customerName = "Ravi K",
                           .customerPhone = "9",
                           .grandTotal = 29.93,
                           .roundOff = 0.07,
                           .lines = {twoLines()[1]}});
        const auto order = s.getOfflineSaleById(id);
        QCOMPARE(order->items.size(), size_t(1));
        QCOMPARE(order->payments.size(), size_t(1));
        QCOMPARE(text(order->customer_name), u"Ravi K"_qs);
        QCOMPARE(order->round_off, 0.07);
        QCOMPARE(order->order_number, std::optional<std::int64_t>(1));
    }

    // A rewrite aimed at the wrong row must not replace that row's lines under an old header.
    void rewriteOfAMissingOrWrongSaleFails_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("targetsTheInvoice"); // else an id that does not exist
        QTest::newRow("update unknown sale") << u"updateSale"_qs << false;
        // Without lines there is no line row whose insert could stumble over the missing sale, so
        // the failure must not depend on one.
        QTest::newRow("update unknown sale, no lines") << u"updateSaleNoLines"_qs << false;
        // The row exists here but is an invoice, so finding the id is not enough: the kind of
        // document has to match too.
        QTest::newRow("updateOrder on an invoice") << u"updateOrder"_qs << true;
        QTest::newRow("convert an invoice") << u"convert"_qs << true;
        QTest::newRow("convert unknown, no lines") << u"convertNoLines"_qs << false;
    }

    void rewriteOfAMissingOrWrongSaleFails() {
        QFETCH(QString, operation);
        QFETCH(bool, targetsTheInvoice);
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        s.setInvoiceSequence(10);
        const auto invoiceId =
            s.saveSale(u"9"_qs, {.customerName = "A", .grandTotal = 1, .lines = twoLines(), .payments = {{1, 1.0}}});
        const auto before = s.getOfflineSales();
        // The file holds a single sale, so an id 100 higher belongs to no row.
        const std::int64_t target = targetsTheInvoice ? invoiceId : invoiceId + 100;
        const auto lines = operation.endsWith(u"NoLines"_qs) ? std::vector<CartProduct>{} : twoLines();

        // The macro takes an expression, so the choice between the operations sits in a lambda
        // that is called on the spot. An exception from whichever branch runs reaches the macro.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, [&] {
            // The prefix covers updateSale with and without lines, and the last branch takes both
            // conversions.
            if (operation.startsWith(u"updateSale"_qs)) {
                s.updateSale(target, {.customerName = "Z", .grandTotal = 2, .lines = lines, .payments = {{1, 2.0}}});
            } else if (operation == u"updateOrder") {
                s.updateOrder(target, {.customerName = "Z", .grandTotal = 2, .lines = lines});
            } else {
                // Number 10 is free and is also the sequence's next one, so a refusal can come
                // only from the target and not from a duplicate invoice number.
                s.convertOrderToInvoiceAndAdvanceSequence(
                    target, u"10"_qs, {.customerName = "Z", .grandTotal = 2, .lines = lines, .payments = {{1, 2.0}}});
            }
        }());
        QVERIFY(s.getOfflineSales() == before);
        QCOMPARE(s.getInvoiceSequence(), std::optional<std::int64_t>(10));
        // The two original lines must still be there, with no new ones stored under the unknown
        // id.
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_items"), 2LL);
    }

    void listingOrder() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        const auto a = storeOrder(f);
        const auto b = s.saveSale(u"1"_qs, {});
        const auto c = storeOrder(f);
        const auto ids = [](const std::vector<OfflineSaleRecord>& sales) {
            std::vector<std::int64_t> out;
            for (const auto& sale : sales) {
                out.push_back(sale.id);
            }
            return out;
        };
        // Ids grow in the order of storing, so the default lists the newest first. Orders and
        // invoices share one list and are not grouped.
        QVERIFY((ids(s.getOfflineSales()) == std::vector<std::int64_t>{c, b, a}));
        QVERIFY((ids(s.getOfflineSales(u"id DESC"_qs)) == std::vector<std::int64_t>{c, b, a}));
        QVERIFY((ids(s.getOfflineSales(u"id ASC"_qs)) == std::vector<std::int64_t>{a, b, c}));
        // Lines come back in the order they were stored.
        QCOMPARE(s.getOfflineSales()[0].items[0].cart_line_id, twoLines()[0].cartLineId);
    }

    // The list's read gives each sale's header as the whole read does, with the number of its
    // lines, in both orders; any other order is refused as for the whole read.
    void summariesAreTheHeadersWithTheirLineCounts() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        // The three sales cover the counts that are easy to get wrong: an order with lines and no
        // payments, an invoice with both, and a sale with neither, which must still be listed with
        // a count of 0.
        storeOrder(f);
        s.saveSale(u"1"_qs, {.customerName = "A", .grandTotal = 12.5, .lines = twoLines(), .payments = {{1, 12.5}}});
        s.saveSale(u"2"_qs, {});
        for (const QString& order : {u"id DESC"_qs, u"id ASC"_qs}) {
            const std::vector<OfflineSaleRecord> whole = s.getOfflineSales(order);
            const std::vector<StoredSaleSummary> listed = s.getOfflineSaleSummaries(order);
            QCOMPARE(listed.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i) {
                // A summary carries no lines or payments, so they are cleared from a copy before
                // comparing. The count is checked against the untouched original.
                OfflineSaleRecord header = whole[i];
                header.items.clear();
                header.payments.clear();
                QCOMPARE(listed[i].sale, header);
                QCOMPARE(listed[i].itemCount, whole[i].items.size());
            }
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.getOfflineSaleSummaries(u"id; DROP TABLE offline_sales"_qs));
    }

    // The marks of an upload run are set together or not at all, and an accepted sale is removed
    // with its lines and payments, others untouched. Its commit skips the sync of the write-ahead
    // log, and the sync is back for everything after it, when the removal failed too: a sale
    // stored next is synced before it is reported stored.
    void marksAndTheRemovalOfAnAcceptedSale_data() {
        QTest::addColumn<bool>("atDefault");
        QTest::newRow("a location chosen in Settings (rollback journal)") << false;
        QTest::newRow("the default location (write-ahead log)") << true;
    }
    void marksAndTheRemovalOfAnAcceptedSale() {
        QFETCH(bool, atDefault);
        // Declared first so that it is destroyed last: the temporary home has to outlive the
        // database and both guards below.
        QTemporaryDir home;
        const QByteArray realHome = qgetenv("HOME");
        // The default location under a home folder of the test's own, never the real profile.
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_DOCUMENTS_DIR");
        // On Linux, Qt looks for the user's folder settings under XDG_CONFIG_HOME when it is set,
        // which could lead the documents folder away from the temporary home.
        qunsetenv("XDG_CONFIG_HOME");
        // A scope guard also runs when a failed check returns early, so HOME is put back whichever
        // way the test ends.
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", realHome); });
        // Windows' documents folder cannot be redirected for a test: there the default location is
        // this profile's own, so the row runs only where it holds no KALVORY folder yet (a shop's
        // sales) and removes the one it made, after the database has closed.
        const QString defaultFolder = QFileInfo(OfflineDatabaseService::defaultDatabaseFile()).absolutePath();
#ifndef Q_OS_WIN
        // The check comes before the guard that removes the folder. If the path lies outside the
        // temporary home, the test returns here and nothing is deleted.
        QVERIFY(defaultFolder.startsWith(home.path())); // elsewhere the profile is the test's own
#endif
        // The same order matters here: skipping returns before the removal guard exists, so a
        // folder that was there before the test is left alone.
        if (atDefault && QFileInfo::exists(defaultFolder)) {
            QSKIP("this profile's documents folder holds a KALVORY folder already");
        }
        const auto removeDefaultFolder = qScopeGuard([&] {
            if (atDefault) {
                QDir(defaultFolder).removeRecursively();
            }
        });
        // Declared after the guards and therefore destroyed before them, so the fixture is gone by
        // the time the folder is removed and HOME is restored.
        OfflineDatabaseFixture f;
        if (atDefault) {
            // With no chosen path the service falls back to the default one. This has to happen
            // before the first store, which is when the file is needed.
            f.storage->clearDatabasePath();
            QVERIFY(f.service->resolveDatabasePath().startsWith(QDir::toNativeSeparators(defaultFolder)));
        }
        auto& s = *f.service;
        const auto accepted = s.saveSale(u"1"_qs, {.lines = twoLines(), .payments = {{1, 5.0}}});
        const auto next = s.saveSale(u"2"_qs, {.lines = twoLines(), .payments = {{1, 5.0}}});
        // SQLite reports the rollback journal as "delete", after the way the journal file is
        // removed at each commit.
        QCOMPARE(s.database().execAndGet("PRAGMA journal_mode").getString(), atDefault ? "wal" : "delete");
        // The setting belongs to a connection and is not kept in the file, so it has to be asked
        // on the service's own connection.
        const auto synchronous = [&] { return s.database().execAndGet("PRAGMA synchronous").getInt(); };

        // A temporary trigger lives in this connection and leaves the file's schema alone. It
        // refuses the mark for invoice 2 alone. RAISE(ABORT) undoes just the failing statement, so
        // a mark already set on invoice 1 by an earlier statement would have to be rolled back by
        // the service.
        s.database().exec("CREATE TEMP TRIGGER refuse_second BEFORE UPDATE OF upload_sent_at ON offline_sales "
                          "WHEN OLD.invoice_number = '2' BEGIN SELECT RAISE(ABORT, 'the disk refused'); END");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.markUploadSent(std::vector<std::int64_t>{accepted, next}));
        QVERIFY(!s.getOfflineSaleById(accepted)->isAwaitingUploadConfirmation());
        s.database().exec("DROP TRIGGER refuse_second");
        s.markUploadSent(std::vector<std::int64_t>{accepted, next});
        QVERIFY(s.getOfflineSaleById(accepted)->isAwaitingUploadConfirmation());
        QVERIFY(s.getOfflineSaleById(next)->isAwaitingUploadConfirmation());

        // Blocks the delete of the header row, so the removal fails inside the database while the
        // relaxed sync is in use.
        s.database().exec("CREATE TEMP TRIGGER refuse_removal BEFORE DELETE ON offline_sales "
                          "BEGIN SELECT RAISE(ABORT, 'the disk refused'); END");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.deleteAcceptedSale(accepted));
        QCOMPARE(synchronous(), 2); // FULL
        // Lines removed before the header was refused must come back with the rollback.
        QCOMPARE(s.getOfflineSaleById(accepted)->items.size(), std::size_t(2));
        s.database().exec("DROP TRIGGER refuse_removal");

        s.deleteAcceptedSale(accepted);
        QCOMPARE(synchronous(), 2);
        QVERIFY(!s.getOfflineSaleById(accepted));
        // Two sales with two lines and one payment each were stored, so two lines and one payment
        // are left for the other sale.
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_items"), 2LL); // the accepted one's went with it
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_payments"), 1LL);
        QVERIFY(s.getOfflineSaleById(next)->isAwaitingUploadConfirmation());
        s.clearUploadSent(std::vector<std::int64_t>{next});
        QVERIFY(!s.getOfflineSaleById(next)->isAwaitingUploadConfirmation());
        s.close();
        // Reading after close() makes the service open the file again, so this shows what was
        // committed to it.
        QVERIFY(!s.getOfflineSaleById(accepted));
    }

    void orderTextOtherThanTheTwoIsRefused_data() {
        QTest::addColumn<QString>("order");
        // An ORDER BY cannot be passed as a bound parameter, so the text is accepted only if it is
        // exactly "id DESC" or "id ASC". A harmless "id desc" is refused by the same comparison.
        QTest::newRow("injection") << u"id; DROP TABLE offline_sales"_qs;
        QTest::newRow("other column") << u"grand_total DESC"_qs;
        QTest::newRow("lower case") << u"id desc"_qs;
        // Leaving the argument out gives the newest first, but passing an empty text is not the
        // same and is refused.
        QTest::newRow("empty") << QString();
    }

    void orderTextOtherThanTheTwoIsRefused() {
        QFETCH(QString, order);
        OfflineDatabaseFixture f;
        storeOrder(f);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->getOfflineSales(order));
        // The count also shows that the table still exists after the refusal.
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sales"), 1LL);
    }

    void cancelAndDelete() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        const auto keep = s.saveSale(u"1"_qs, {.lines = twoLines(), .payments = {{1, 5.0}}});
        const auto gone = s.saveSale(u"2"_qs, {.lines = twoLines(), .payments = {{1, 5.0}, {2, 6.0}}});
        // Sets a sync_status other than a new sale's 0, so the test can see that cancelling leaves
        // it alone, where updateSale would reset it.
        f.service->database().exec("UPDATE offline_sales SET sync_status = 1 WHERE id = " + std::to_string(keep));

        s.cancelSale(keep);
        // An id that does not exist is ignored by both cancelSale and deleteSale, while the
        // rewriting methods throw for one.
        s.cancelSale(9999);
        s.deleteSale(gone);
        s.deleteSale(9999);

        const auto all = s.getOfflineSales();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].id, keep);
        QCOMPARE(all[0].sale_status, 1);
        QCOMPARE(all[0].sync_status, 1);
        // Counted in the tables themselves, since lines or payments left behind by a deleted sale
        // would not show in any sale that is read.
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_items WHERE sale_id = " + std::to_string(gone)), 0LL);
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_payments WHERE sale_id = " + std::to_string(gone)), 0LL);
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sale_items"), 2LL);
    }

    void whatIsWaiting() {
        OfflineDatabaseFixture f;
        auto& s = *f.service;
        QCOMPARE(s.hasUnsyncedSales(), false);
        QCOMPARE(s.hasOfflineSaleWithInvoiceNumber(), false);
        const auto order = storeOrder(f);
        s.cancelSale(order);
        // A cancelled order still counts as unsynced, so cancelling does not take a sale off the
        // waiting list.
        QCOMPARE(s.hasUnsyncedSales(), true);
        // The row is an order and has no invoice number. The conversion on the next line gives it
        // one, and the answer changes.
        QCOMPARE(s.hasOfflineSaleWithInvoiceNumber(), false);
        s.convertOrderToInvoice(order, u"31"_qs, {});
        QCOMPARE(s.hasOfflineSaleWithInvoiceNumber(), true);
        s.deleteSale(order);
        QCOMPARE(s.hasUnsyncedSales(), false);
        // A blank number written by another tool is no invoice number.
        f.service->database().exec("INSERT INTO offline_sales (invoice_number, created_at) VALUES ('  ', 'x')");
        QCOMPARE(s.hasOfflineSaleWithInvoiceNumber(), false);
    }

    // Rows written by another tool: a wrong kind fails the read with a clear error, never a crash
    // and never a made-up value.
    void malformedRowFailsTheRead_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("column");
        QTest::newRow("created_at not a date")
            << u"UPDATE offline_sales SET created_at = 'yesterday'"_qs << u"created_at"_qs;
        QTest::newRow("created_at a blob")
            << u"UPDATE offline_sales SET created_at = x'32303236'"_qs << u"created_at"_qs;
        // SQLite converts a value to the column's type only when nothing is lost, so 'seventeen'
        // stays text in an integer column. This is how a wrong kind gets into the file without an
        // error on writing.
        QTest::newRow("text credit party")
            << u"UPDATE offline_sales SET credit_party_id = 'seventeen'"_qs << u"credit_party_id"_qs;
        QTest::newRow("blob customer") << u"UPDATE offline_sales SET customer_name = x'00ff'"_qs << u"customer_name"_qs;
        QTest::newRow("text total") << u"UPDATE offline_sales SET grand_total = 'lots'"_qs << u"grand_total"_qs;
        QTest::newRow("text quantity") << u"UPDATE offline_sale_items SET quantity = 'two'"_qs << u"quantity"_qs;
        // 11.5 cannot become an integer without loss and stays a real. An id must be whole, so it
        // is refused and not cut down to 11.
        QTest::newRow("real product id") << u"UPDATE offline_sale_items SET product_id = 11.5"_qs << u"product_id"_qs;
        QTest::newRow("text payment mode")
            << u"UPDATE offline_sale_payments SET payment_mode_id = 'cash'"_qs << u"payment_mode_id"_qs;
    }

    void malformedRowFailsTheRead() {
        QFETCH(QString, damage);
        QFETCH(QString, column);
        OfflineDatabaseFixture f;
        const auto id = f.service->saveSale(u"1"_qs, {.lines = twoLines(), .payments = {{1, 5.0}}});
        f.service->database().exec(damage.toStdString());

        QString message;
        // Caught by hand because the text of the error is checked as well. If nothing is thrown
        // the message stays empty and the check below fails.
        try {
            f.service->getOfflineSales();
        } catch (const DatabaseError& e) {
            message = e.message();
        }
        // The message has to name the damaged column and contain the sale's id, so that someone
        // can find the row in the file.
        QVERIFY2(message.contains(column) && message.contains(QString::number(id)), qPrintable(message));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->getOfflineSaleById(id));
        // The service stays usable.
        QCOMPARE(f.service->hasUnsyncedSales(), true);
    }

    // A file written by another tool without the NOT NULL rules: lenient where the record says so.
    void rowsFromAnotherToolReadLeniently() {
        OfflineDatabaseFixture f;
        {
            // The block closes this connection before the service first reads the file. The plain
            // CREATE TABLE statements also need a file without these tables, so nothing may use
            // the service before this point.
            SQLite::Database db(f.dbPath().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE offline_sales (id INTEGER PRIMARY KEY AUTOINCREMENT, document_type TEXT, "
                    "invoice_number TEXT UNIQUE, order_number INTEGER, order_date TEXT, customer_name TEXT, "
                    "customer_phone TEXT, credit_party_id INTEGER, credit_party_name TEXT, bill_discount_amount REAL, "
                    "bill_discount_percent REAL, round_off REAL, grand_total REAL, pdc_date TEXT, pdc_amount REAL, "
                    "pdc_bank_name TEXT, pdc_cheque_no TEXT, created_at TEXT NOT NULL, sync_status INTEGER, "
                    "sale_status INTEGER, sync_error TEXT)");
            db.exec("CREATE TABLE offline_sale_items (id INTEGER PRIMARY KEY AUTOINCREMENT, sale_id INTEGER NOT NULL, "
                    "cart_line_id TEXT NOT NULL, product_id INTEGER, item_code TEXT, barcode TEXT, "
                    "internal_barcode TEXT, item_name TEXT, hsn_code TEXT, rack_name TEXT, batch_id INTEGER, "
                    "batch_name TEXT, unit_id INTEGER, price_slab_id INTEGER, quantity REAL, price REAL, "
                    "price_inc REAL, discount_percent REAL, discount_amount REAL, gross_value REAL, "
                    "taxable_value REAL, tax_amount REAL, total REAL)");
            db.exec("CREATE TABLE offline_sale_payments (id INTEGER PRIMARY KEY AUTOINCREMENT, sale_id INTEGER NOT "
                    "NULL, payment_mode_id INTEGER NOT NULL, amount REAL)");
            db.exec("CREATE TABLE invoice_sequence (id INTEGER PRIMARY KEY, next_invoice_number INTEGER NOT NULL)");
            // Tells the service that the first layout step has been done. If it ran that step
            // anyway, the idx_offline_ indexes counted at the end would appear.
            db.exec("PRAGMA user_version = 1");
            // Columns left out here have no default and become NULL. An unreadable cheque date is
            // put in next to a readable created_at because the two are treated differently: the
            // first reads as no date, while a bad created_at fails the whole read.
            db.exec("INSERT INTO offline_sales (id, order_number, pdc_date, created_at) "
                    "VALUES (1, 3.7, 'next week', '2026-03-14T10:15:30.250123')");
            db.exec("INSERT INTO offline_sale_items (sale_id, cart_line_id) VALUES (1, 'L1')");
            db.exec("INSERT INTO offline_sale_payments (sale_id, payment_mode_id) VALUES (1, 2)");
        }
        const auto sale = f.service->getOfflineSaleById(1);
        QVERIFY(sale);
        // A NULL document type reads as an invoice.
        QCOMPARE(sale->document_type, std::string("invoice"));
        // The fraction is cut off, not rounded: 3.7 becomes 3. The order number is lenient here,
        // whereas a product id of 11.5 fails the read.
        QCOMPARE(sale->order_number, std::optional<std::int64_t>(3));
        QCOMPARE(sale->pdc_date, std::nullopt);
        QCOMPARE(sale->grand_total, 0.0);
        QCOMPARE(sale->sync_status, 0);
        // Six digits after the seconds are kept in full, although the service's own times have
        // three.
        QCOMPARE(sale->created_at.microsecond, 250123);
        QCOMPARE(sale->items[0].quantity, 0.0);
        QCOMPARE(sale->payments[0].amount, 0.0);
        // The file's own tables were not laid out again by the first step.
        QCOMPARE(f.count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_offline_%'"), 0LL);
    }
};

// Runs the tests with a core application and no window system, so no display is needed. The
// include after it brings in the meta-object code, which a Q_OBJECT class defined in a source file
// needs in that same file.
QTEST_GUILESS_MAIN(TestOfflineDatabaseSales)
#include "tst_offline_database_sales.moc"
