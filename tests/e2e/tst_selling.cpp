// The whole application at the counter, by keyboard alone: sign in, sync, add items in every way
// the counter offers (barcode, repeated barcode, item code, search with the arrow keys, batch
// choice), a bill discount, a payment split over two modes, save and print; the stored rows and
// the printed receipt are checked from outside the application. Once as the invoicing cashier,
// once as the user who takes orders.

#include "E2eChecks.h"
#include "support/AppHarness.h"
#include "support/DemoErpFixture.h"
#include "support/SyncedCatalogue.h"

#include "catalogue/Catalogue.h"
#include "domain/json/JsonText.h"
#include "storage/CatalogueCache.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

using namespace kalvory::test;
using namespace Qt::StringLiterals;

namespace {

// The catalogue the application stored at its sync, as the server sent it (read back from the
// catalogue cache file the application wrote).
QJsonArray syncedProducts(const AppHarness& app) {
    const QString path = syncedCataloguePath(app.profile());
    if (path.isEmpty()) {
        return {};
    }
    QJsonArray products;
    try {
        const auto cache = kalvory::CatalogueCacheFile::open(path);
        for (const auto& product : *cache) {
            if (product) {
                products.append(QJsonDocument::fromJson(QByteArray::fromStdString(
                                                            kalvory::writeJson(boost::json::value(product->toJson()))))
                                    .object());
            }
        }
    } catch (const std::exception&) {
        return {};
    }
    return products;
}

QJsonObject productById(const QJsonArray& products, qint64 id) {
    for (const QJsonValue& value : products) {
        if (value.toObject().value(QStringLiteral("id")).toInteger() == id) {
            return value.toObject();
        }
    }
    return {};
}

double number(const QJsonValue& value) { return value.isString() ? value.toString().toDouble() : value.toDouble(); }

QString text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

// The unit the product sells in (its default unit): its id and price.
QJsonObject sellingUnit(const QJsonObject& product) {
    const QJsonArray units = product.value(QStringLiteral("item_units")).toArray();
    for (const QJsonValue& unit : units) {
        if (unit.toObject().value(QStringLiteral("unit_id")).toInteger() ==
            product.value(QStringLiteral("default_unit_id")).toInteger()) {
            return unit.toObject();
        }
    }
    return units.first().toObject();
}

double taxRate(const QJsonObject& product) {
    const QJsonObject gst = product.value(QStringLiteral("item_gsts")).toArray().first().toObject();
    return number(gst.value(QStringLiteral("gst"))) + number(gst.value(QStringLiteral("cess")));
}

// One line of the bill as the catalogue prices it.
struct Line {
    qint64 productId = 0;
    QString name;
    double quantity = 0;
    double price = 0; // before tax
    double discountPercent = 0;
    double rate = 0;
    std::optional<qint64> batchId;
    std::optional<qint64> unitId;

    double gross() const { return price * quantity; }
    double discount() const { return gross() * discountPercent / 100.0; }
    double taxable() const { return gross() - discount(); }
    double total() const { return taxable() + taxable() * rate / 100.0; }
    double priceInc() const { return price + rate * price / 100.0; }
};

Line plainLine(const QJsonObject& product, double quantity) {
    const QJsonObject unit = sellingUnit(product);
    return Line{product.value(QStringLiteral("id")).toInteger(),
                text(product, "name"),
                quantity,
                number(unit.value(QStringLiteral("unit_selling_price"))),
                number(product.value(QStringLiteral("standard_disc_percentage"))),
                taxRate(product),
                std::nullopt,
                unit.value(QStringLiteral("unit_id")).toInteger()};
}

// A batch priced back from its MRP: tax taken out, then the margin.
Line mrpBatchLine(const QJsonObject& product, const QJsonObject& batch, double quantity) {
    Line line = plainLine(product, quantity);
    const double unitQty = number(sellingUnit(product).value(QStringLiteral("unit_qty")));
    const double base = number(batch.value(QStringLiteral("mrp"))) / (std::trunc(line.rate) + 100.0) * 100.0 * unitQty;
    const double margin = number(product.value(QStringLiteral("margin")));
    line.price = margin > 0 ? base / (margin / 100.0 + 1.0) : base;
    line.batchId = batch.value(QStringLiteral("id")).toInteger();
    return line;
}

// The id of the payment mode of that name, as the server hands the modes out.
qint64 paymentModeId(const char* name) {
    for (const auto& mode : kalvory::catalogue::generatePaymentMethods()) {
        if (mode.as_object().at("name").as_string() == name) {
            return mode.as_object().at("id").to_number<qint64>();
        }
    }
    return -1;
}

QString money(double value) { return QString::number(value, 'f', 2); }

// The rows of a query, each row's columns joined by '|' and the rows by '\n'.
QString rows(const QString& db, const QString& select) {
    const QByteArray sql = "SELECT group_concat(r, char(10)) FROM (" + select.toUtf8() + ")";
    return queryText(db, sql.constData()).value_or(QStringLiteral("<no answer>"));
}

// The one printed line that starts with `label` (the receipt's two-column rows).
QString printedRow(const QStringList& lines, const QString& label) {
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(label)) {
            return line.simplified();
        }
    }
    return {};
}

} // namespace

class TestSelling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sellPayAndPrint_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("orderMode");
        // The cashier prices batches from their MRP; the order taker has no batch pricing, so no
        // batch can be chosen and the batch dialog's close button adds the item without one.
        QTest::newRow("invoice") << QStringLiteral("cashier@kalvory.demo") << QStringLiteral("cashier123") << false;
        QTest::newRow("order") << QStringLiteral("orders@kalvory.demo") << QStringLiteral("orders123") << true;
    }

    void sellPayAndPrint() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, orderMode);

        DemoErpFixture erp; // seed 42: the same catalogue on every run
        AppHarness app(QStringLiteral(KALVORY_APP_FILE));
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        app.start(erp.baseUrl());
#define CHECK(condition) QVERIFY2(condition, qPrintable(app.diagnostics()))

        CHECK(app.waitForLog(QStringLiteral("route shown: /login")));
        CHECK(app.focusWindow());
        CHECK(app.focusOn(QStringLiteral("Email")));
        app.type(email);
        CHECK(app.focusOn(QStringLiteral("Password")));
        app.type(password);
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForLog(QStringLiteral("route shown: /home")));

        CHECK(app.focusOn(QStringLiteral("Sync Offline Data")));
        app.key(QStringLiteral("space"));
        CHECK(app.waitForLog(QStringLiteral("route shown: /offline-syncing")));
        CHECK(app.focusOn(QStringLiteral("SYNC ALL")));
        app.key(QStringLiteral("space"));
        CHECK(app.waitForLog(QStringLiteral("Invoice Number Synced"), 60000));
        // F1 lists the screen's keys and Escape closes the list; the next Escape leaves the screen.
        app.key(QStringLiteral("F1"));
        CHECK(app.waitForFocus(QStringLiteral("Keyboard shortcuts")));
        app.key(QStringLiteral("Escape"));
        CHECK(app.focusOn(QStringLiteral("SYNC ALL"))); // the keyboard is back in the screen
        app.key(QStringLiteral("Escape"));
        CHECK(app.waitForLog(QStringLiteral("route shown: /home")));

        // The products, chosen from the seeded catalogue for what each way of adding needs.
        const QJsonArray products = syncedProducts(app);
        QVERIFY(!products.isEmpty());
        const QJsonObject salt = productById(products, 4);     // scanned once, no batches, no tax
        const QJsonObject milk = productById(products, 19);    // scanned twice, no batches, no tax
        const QJsonObject soap = productById(products, 25);    // by item code, no batches, 18 %
        const QJsonObject biscuit = productById(products, 11); // from the search, two batches, 18 %
        for (const QJsonObject& plain : {salt, milk, soap}) {
            QVERIFY2(plain.value(QStringLiteral("batches")).toArray().isEmpty() && !text(plain, "barcode").isEmpty(),
                     "the seeded catalogue changed: a product without batches expected");
        }
        const QJsonArray batches = biscuit.value(QStringLiteral("batches")).toArray();
        QVERIFY2(batches.size() == 2, "the seeded catalogue changed: a product with two batches expected");
        const QJsonObject chosenBatch = batches.at(1).toObject();
        // The search lists every product whose code, name or barcodes contain the text, in
        // catalogue order: this one is some rows down from the top.
        const QString searchText = QStringLiteral("biscui");
        int downs = 0;
        for (const QJsonValue& value : products) {
            const QJsonObject product = value.toObject();
            if (product.value(QStringLiteral("id")) == biscuit.value(QStringLiteral("id"))) {
                break;
            }
            for (const char* key : {"item_code", "name", "barcode", "internal_barcode"}) {
                if (text(product, key).toLower().contains(searchText)) {
                    ++downs;
                    break;
                }
            }
        }
        QVERIFY2(downs >= 1, "the seeded catalogue changed: another match above the wanted one expected");

        const QString barcodeField = QStringLiteral("Scan barcode or enter barcode");
        CHECK(app.focusOn(barcodeField));
        // A barcode, then its quantity.
        app.type(text(salt, "barcode"));
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForFocus(QStringLiteral("Enter quantity")));
        app.type(QStringLiteral("3"));
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForFocus(barcodeField));
        // A second barcode, scanned twice: the second scan adds one without asking.
        app.type(text(milk, "barcode"));
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForFocus(QStringLiteral("Enter quantity")));
        app.type(QStringLiteral("1"));
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForFocus(barcodeField));
        app.type(text(milk, "barcode"));
        app.key(QStringLiteral("Return"));
        // The counter hands the focus back to the barcode field 100 ms after that scan (it has it
        // already, so nothing shows); a Tab before then would be undone by it.
        QTest::qWait(300);

        // An item code.
        CHECK(app.focusOn(QStringLiteral("Enter item code")));
        app.type(text(soap, "item_code"));
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForFocus(QStringLiteral("Enter quantity")));
        app.type(QStringLiteral("4"));
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForFocus(QStringLiteral("Enter item code")));

        // The search: type, one row down, Enter; then the batch and the quantity.
        CHECK(app.focusOn(QStringLiteral("Select item")));
        app.key(QStringLiteral("space"));
        const QString searchField = QStringLiteral("Search item code or name");
        CHECK(app.waitForFocus(searchField));
        app.type(searchText);
        for (int i = 0; i < downs; ++i) {
            app.key(QStringLiteral("Down"));
        }
        app.key(QStringLiteral("Return"));
        if (orderMode) {
            // No batch has a price for this user: none can be chosen; close adds it without one.
            CHECK(app.waitForFocus(QStringLiteral("Select Batch")));
            CHECK(app.focusOn(QStringLiteral("Close"), QStringLiteral("batchDialogClose")));
        } else {
            // The dialog opens on the first batch that can be chosen.
            QTRY_COMPARE_WITH_TIMEOUT(app.focusedObject(), std::optional<QString>(QStringLiteral("batchChoice")),
                                      10000);
            CHECK(app.focusOn(text(chosenBatch, "name"), QStringLiteral("batchChoice")));
        }
        app.key(QStringLiteral("space"));
        CHECK(app.waitForFocus(QStringLiteral("Enter quantity")));
        app.type(QStringLiteral("2"));
        app.key(QStringLiteral("Return"));
        // The search opens again for the next item; this bill is complete.
        CHECK(app.waitForFocus(searchField));
        app.key(QStringLiteral("Escape"));

        // A bill discount of 10 rupees.
        CHECK(app.focusOn(QStringLiteral("DIS AMT")));
        app.type(QStringLiteral("10"));

        // What the bill must come to, priced from the catalogue.
        const QList<Line> lines{plainLine(salt, 3), plainLine(milk, 2), plainLine(soap, 4),
                                orderMode ? plainLine(biscuit, 2) : mrpBatchLine(biscuit, chosenBatch, 2)};
        double itemTotal = 0;
        for (const Line& line : lines) {
            itemTotal += line.total();
        }
        const double billDiscount = 10.0;
        const double grandTotal = std::round(itemTotal - billDiscount);
        const double roundOff = grandTotal - (itemTotal - billDiscount);
        const double cash = 100.0;
        const double card = grandTotal - cash;
        QVERIFY(card > 0);

        // The payment dialog: the customer, then the bill split over cash and card.
        const QString sequence =
            queryText(app.defaultDatabasePath(), "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1")
                .value_or(QString());
        QVERIFY(!sequence.isEmpty());
        app.key(QStringLiteral("ctrl+s"));
        CHECK(app.waitForFocus(QStringLiteral("Cash")));
        CHECK(app.focusOn(QStringLiteral("Enter customer name")));
        app.type(QStringLiteral("Meera Iyer"));
        CHECK(app.focusOn(QStringLiteral("Enter customer mobile")));
        app.type(QStringLiteral("9876543210"));
        CHECK(app.focusOn(QStringLiteral("Cash"), QStringLiteral("paymentAmount")));
        app.type(money(cash));
        app.key(QStringLiteral("Down"));
        CHECK(app.waitForFocus(QStringLiteral("Card")));
        app.type(money(card));

        // Save and print, choosing the test queue in the printer sheet.
        const qint64 mark = captureMark();
        app.key(QStringLiteral("ctrl+p"));
        CHECK(app.waitForLog(orderMode ? QStringLiteral("Offline order saved successfully")
                                       : QStringLiteral("Offline sale saved successfully")));
        CHECK(app.waitForFocus(QStringLiteral("Select Printer")));
        app.key(QStringLiteral("Return"));
        CHECK(app.waitForLog(
            orderMode
                ? QStringLiteral("notice: \"Order saved\" - \"Order 1 saved successfully.\"")
                : QStringLiteral("notice: \"Invoice saved\" - \"Invoice %1 saved successfully.\"").arg(sequence)));

        // ---- the stored sale, row by row ----
        const QString db = app.defaultDatabasePath();
        const QString number = orderMode ? QStringLiteral("1") : sequence;
        QCOMPARE(queryText(db, "SELECT COUNT(*) FROM offline_sales"), std::optional<QString>(QStringLiteral("1")));
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(rows(db, QStringLiteral("SELECT document_type || '|' || IFNULL(invoice_number, '-') || '|' || "
                                         "IFNULL(order_number, '-') || '|' || (order_date IS NOT NULL) AS r "
                                         "FROM offline_sales")),
                 orderMode ? QStringLiteral("order|-|1|1") : QStringLiteral("invoice|%1|-|0").arg(sequence));
        QCOMPARE(
            rows(db, QStringLiteral("SELECT IFNULL(customer_name, '-') || '|' || IFNULL(customer_phone, '-') || '|' || "
                                    "IFNULL(credit_party_id, '-') || '|' || IFNULL(credit_party_name, '-') AS r "
                                    "FROM offline_sales")),
            QStringLiteral("Meera Iyer|9876543210|-|-"));
        QCOMPARE(
            rows(db, QStringLiteral("SELECT printf('%.2f|%.2f|%.2f|%.2f', bill_discount_amount, "
                                    "bill_discount_percent, round_off, grand_total) AS r FROM offline_sales")),
            QStringLiteral("%1|%2|%3|%4")
                .arg(money(billDiscount), money(billDiscount / itemTotal * 100.0), money(roundOff), money(grandTotal)));

        QStringList expectedLines;
        for (const Line& line : lines) {
            expectedLines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                                 .arg(line.productId)
                                 .arg(line.quantity, 0, 'f', 3)
                                 .arg(line.batchId ? QString::number(*line.batchId) : QStringLiteral("-"))
                                 .arg(line.unitId ? QString::number(*line.unitId) : QStringLiteral("-"))
                                 .arg(QString::number(line.price, 'f', 4), money(line.discountPercent),
                                      QString::number(line.taxable(), 'f', 4), QString::number(line.total(), 'f', 4));
        }
        QCOMPARE(rows(db, QStringLiteral("SELECT product_id || '|' || printf('%.3f', quantity) || '|' || "
                                         "IFNULL(batch_id, '-') || '|' || IFNULL(unit_id, '-') || '|' || "
                                         "printf('%.4f|%.2f|%.4f|%.4f', price, discount_percent, taxable_value, total) "
                                         "AS r FROM offline_sale_items ORDER BY id")),
                 expectedLines.join(u'\n'));
        // The counter's save keeps the rates each line was taxed at, for the tax summary of a reprint.
        QStringList expectedRates;
        for (const Line& line : lines) {
            expectedRates << money(line.rate);
        }
        QCOMPARE(rows(db, QStringLiteral("SELECT IFNULL(printf('%.2f', gst_percent + cess_percent), 'none') AS r "
                                         "FROM offline_sale_items ORDER BY id")),
                 expectedRates.join(u'\n'));

        if (orderMode) {
            // Orders carry no payments and take no invoice number.
            QCOMPARE(queryText(db, "SELECT COUNT(*) FROM offline_sale_payments"),
                     std::optional<QString>(QStringLiteral("0")));
            QCOMPARE(queryText(db, "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1"),
                     std::optional<QString>(sequence));
            QCOMPARE(queryText(db, "SELECT order_date FROM offline_sales"), std::optional<QString>(today));
        } else {
            // The two amounts under their modes; the sequence moved on by one.
            QCOMPARE(rows(db, QStringLiteral("SELECT payment_mode_id || '|' || printf('%.2f', amount) AS r "
                                             "FROM offline_sale_payments ORDER BY amount DESC")),
                     QStringLiteral("%1|%2\n%3|%4")
                         .arg(QString::number(paymentModeId("Cash")), money(cash),
                              QString::number(paymentModeId("Card")), money(card)));
            QCOMPARE(queryText(db, "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1"),
                     std::optional<QString>(QString::number(sequence.toLongLong() + 1)));
        }

        // ---- the printed receipt ----
        const QStringList printed = receiptLines(waitForPrintedSince(mark));
        const QString receipt = printed.join(u'\n');
        QVERIFY2(!printed.isEmpty(), "nothing reached the test printer queue");
        const QString shop =
            QString::fromStdString(std::string(kalvory::catalogue::generateCompany().at("name").as_string()));
        QCOMPARE(printed.first().trimmed(), shop);
        QVERIFY2(std::any_of(printed.begin(), printed.end(),
                             [&](const QString& l) { return l.trimmed() == (orderMode ? u"ORDER"_s : u"INVOICE"_s); }),
                 qPrintable(receipt));
        QCOMPARE(printedRow(printed, orderMode ? QStringLiteral("Order No") : QStringLiteral("Bill No")),
                 (orderMode ? QStringLiteral("Order No ") : QStringLiteral("Bill No ")) + number);
        QCOMPARE(printedRow(printed, QStringLiteral("Customer")), QStringLiteral("Customer Meera Iyer"));
        for (const Line& line : lines) {
            // Product, quantity, rate with tax and amount; long names are cut to their column.
            const QString start = line.name.left(8);
            const QRegularExpression row(QRegularExpression::escape(start) + QStringLiteral(".*\\s%1\\s+%2\\s+%3$")
                                                                                 .arg(QString::number(line.quantity),
                                                                                      money(line.priceInc()),
                                                                                      money(line.total())));
            QVERIFY2(std::any_of(printed.begin(), printed.end(),
                                 [&](const QString& l) { return row.match(l.trimmed()).hasMatch(); }),
                     qPrintable(row.pattern() + QStringLiteral("\n") + receipt));
        }
        QCOMPARE(printedRow(printed, QStringLiteral("Total Qty")), QStringLiteral("Total Qty 11"));
        QCOMPARE(printedRow(printed, QStringLiteral("Bill Discount")),
                 QStringLiteral("Bill Discount - ") + money(billDiscount));
        QCOMPARE(printedRow(printed, QStringLiteral("Round Off")),
                 QStringLiteral("Round Off ") + (roundOff > 0 ? QStringLiteral("+") : QString()) + money(roundOff));
        QCOMPARE(printedRow(printed, QStringLiteral("NET TOTAL")), QStringLiteral("NET TOTAL ") + money(grandTotal));
#undef CHECK
    }
};

QTEST_GUILESS_MAIN(TestSelling)
#include "tst_selling.moc"
