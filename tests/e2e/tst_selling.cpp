// The whole application at the counter, by keyboard: sign in, sync, sell, pay, save and print;
// the stored rows and the printed receipt are checked from outside the application.

#include "E2eChecks.h"
#include "support/AppHarness.h"
#include "support/DemoErpFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace kalvory::test;

namespace {

// The catalogue the application stored at its sync, as the server sent it.
QJsonArray syncedProducts(const AppHarness& app) {
    QDirIterator it(app.profile(), {QStringLiteral("OFFLINE_PRODUCTS.json")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

QJsonObject firstProduct(const QJsonArray& products, bool withBatches) {
    for (const QJsonValue& value : products) {
        const QJsonObject product = value.toObject();
        const bool hasBatches = !product.value(QStringLiteral("batches")).toArray().isEmpty();
        if (hasBatches == withBatches && !product.value(QStringLiteral("barcode")).toString().isEmpty())
            return product;
    }
    return {};
}

} // namespace

class TestSelling : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sellPayAndPrint() {
        DemoErpFixture erp;
        AppHarness app(QStringLiteral(KALVORY_APP_FILE));
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        app.start(erp.baseUrl());

        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /login")), qPrintable(app.diagnostics()));
        QVERIFY2(app.focusWindow(), qPrintable(app.diagnostics()));
        QVERIFY2(app.focusOn(QStringLiteral("Email")), qPrintable(app.diagnostics()));
        app.type(QStringLiteral("cashier@kalvory.demo"));
        QVERIFY2(app.focusOn(QStringLiteral("Password")), qPrintable(app.diagnostics()));
        app.type(QStringLiteral("cashier123"));
        app.key(QStringLiteral("Return"));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /home")), qPrintable(app.diagnostics()));

        QVERIFY2(app.focusOn(QStringLiteral("Sync Offline Data")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /offline-syncing")), qPrintable(app.diagnostics()));
        QVERIFY2(app.focusOn(QStringLiteral("SYNC ALL")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("Invoice Number Synced"), 60000), qPrintable(app.diagnostics()));
        QVERIFY2(app.focusOn(QStringLiteral("Back")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /home")), qPrintable(app.diagnostics()));

        const QJsonArray products = syncedProducts(app);
        QVERIFY(!products.isEmpty());
        const QJsonObject plain = firstProduct(products, false);
        QVERIFY2(!plain.isEmpty(), "no product without batches and with a barcode in the demo catalogue");

        QVERIFY2(app.focusOn(QStringLiteral("Scan barcode or enter barcode")), qPrintable(app.diagnostics()));
        app.type(plain.value(QStringLiteral("barcode")).toString());
        app.key(QStringLiteral("Return"));
        QVERIFY2(app.waitForFocus(QStringLiteral("Enter quantity")), qPrintable(app.diagnostics()));
        app.type(QStringLiteral("2"));
        app.key(QStringLiteral("Return"));
        QVERIFY2(app.waitForFocus(QStringLiteral("Scan barcode or enter barcode")), qPrintable(app.diagnostics()));

        // Payment: the whole bill in cash (the mode's full-payment button), then save and print.
        app.key(QStringLiteral("ctrl+s"));
        QVERIFY2(app.waitForFocus(QStringLiteral("Cash")), qPrintable(app.diagnostics()));
        QVERIFY2(app.focusOn(QStringLiteral("Cash"), QStringLiteral("fullPaymentRadio")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        const QString sequence = queryText(app.defaultDatabasePath(),
                                           "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1")
                                     .value_or(QString());
        QVERIFY(!sequence.isEmpty());
        app.key(QStringLiteral("ctrl+p"));
        QVERIFY2(app.waitForLog(QStringLiteral("Offline sale saved successfully")), qPrintable(app.diagnostics()));

        // The stored invoice, read from the file: numbered from the synced sequence, one line of two,
        // paid in full.
        const QString db = app.defaultDatabasePath();
        QCOMPARE(queryText(db, "SELECT COUNT(*) FROM offline_sales"), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(queryText(db, "SELECT invoice_number || '|' || document_type FROM offline_sales"),
                 std::optional<QString>(sequence + QStringLiteral("|invoice")));
        QCOMPARE(queryText(db, "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1"),
                 std::optional<QString>(QString::number(sequence.toLongLong() + 1)));
        QCOMPARE(queryText(db, "SELECT product_id || '|' || quantity FROM offline_sale_items"),
                 std::optional<QString>(QString::number(plain.value(QStringLiteral("id")).toInteger())
                                        + QStringLiteral("|2.0")));
        QCOMPARE(queryText(db, "SELECT COUNT(*) FROM offline_sale_payments"), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(queryText(db, "SELECT ABS((SELECT SUM(amount) FROM offline_sale_payments) - grand_total) < 0.005 "
                               "AND grand_total > 0 FROM offline_sales"),
                 std::optional<QString>(QStringLiteral("1")));

        // Still to do here (see README.md): choose "kalvory-test" in the printer sheet, which opens
        // after the save, and read the receipt with receiptLines(waitForPrintedSince(mark)) (take
        // captureMark() before Ctrl+P); then item code, search with arrows and Enter, a batch
        // choice, a bill discount and a split payment.
    }
};

QTEST_GUILESS_MAIN(TestSelling)
#include "tst_selling.moc"
