// The whole application, by keyboard: a bill is held (F8) while the next customer is served and
// paid, then resumed from the held list (F9) and paid; a bill held, or resumed and not yet paid,
// is still there after the application was killed and started again.

#include "E2eChecks.h"
#include "support/AppHarness.h"
#include "support/DemoErpFixture.h"
#include "support/SyncedCatalogue.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace kalvory::test;

namespace {

// The barcodes of the first two products that have one and no batches.
QStringList plainBarcodes(const QString& profile) {
    QStringList out;
    for (const auto& product : syncedCatalogue(profile)) {
        if (product && product->barcode && !product->barcode->empty() &&
            (!product->batches || product->batches->empty())) {
            out << QString::fromStdString(*product->barcode);
            if (out.size() == 2) {
                break;
            }
        }
    }
    return out;
}

// What the X display shows, as a PNG in the folder KALVORY_SCREENSHOTS names (nothing without it).
void screenshot(const AppHarness& app, const QString& name) {
    const QString folder = qEnvironmentVariable("KALVORY_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-display"), app.display(), QStringLiteral("-window"), QStringLiteral("root"),
                           QDir(folder).filePath(name + QStringLiteral(".png"))});
    }
}

QString count(const AppHarness& app, const char* sql) {
    return queryText(app.defaultDatabasePath(), sql).value_or(QStringLiteral("<none>"));
}

} // namespace

class TestHeldBills : public QObject {
    Q_OBJECT

    const QString barcodeField = QStringLiteral("Scan barcode or enter barcode");

    // Scans the barcode and gives the quantity (or, for a product already on the bill, lets the
    // repeat add one).
    bool scan(AppHarness& app, const QString& barcode, const QString& quantity) {
        if (!app.waitForFocus(barcodeField, 4000) && !app.focusOn(barcodeField)) {
            return false;
        }
        app.type(barcode);
        app.key(QStringLiteral("Return"));
        if (!app.waitForFocus(QStringLiteral("Enter quantity"))) {
            return false;
        }
        app.type(quantity);
        app.key(QStringLiteral("Return"));
        return app.waitForFocus(barcodeField);
    }

    // Ctrl+S, the whole bill in cash, Save: true once the invoice is stored.
    bool payInCash(AppHarness& app) {
        app.key(QStringLiteral("ctrl+s"));
        if (!app.waitForFocus(QStringLiteral("Cash")) ||
            !app.focusOn(QStringLiteral("Cash"), QStringLiteral("fullPaymentRadio"))) {
            return false;
        }
        app.key(QStringLiteral("space"));
        if (!app.focusOn(QStringLiteral("Save"), QStringLiteral("saveButton"))) {
            return false;
        }
        app.key(QStringLiteral("space"));
        return app.waitForLog(QStringLiteral("Offline sale saved successfully")) &&
               app.waitForLog(QStringLiteral("notice: \"Invoice saved\""));
    }

    // F9, then Enter on the first held bill.
    bool resumeFirst(AppHarness& app, const QString& label, const QString& shot = {}) {
        // After a dialog closed the X keyboard belongs to no window (no window manager) until the
        // harness hands it back to the counter.
        if (!app.waitForFocus(barcodeField)) {
            return false;
        }
        app.key(QStringLiteral("F9"));
        if (!app.waitForFocus(QStringLiteral("Held bills"))) {
            return false;
        }
        if (!shot.isEmpty()) {
            QTest::qWait(300); // drawn
            screenshot(app, shot);
        }
        app.key(QStringLiteral("Return"));
        return app.waitForLog(QStringLiteral("notice: \"Bill resumed\" - \"") + label);
    }

    void restart(AppHarness& app, const QString& apiUrl) {
        ::kill(pid_t(app.pid()), SIGKILL);
        app.waitForExit();
        // The log goes on in the same file: the waits start after what the killed run wrote.
        app.skipWrittenSoFar();
        app.start(apiUrl);
    }

private Q_SLOTS:
    void holdServeResumeAndRestart() {
        DemoErpFixture erp;
        AppHarness app(QStringLiteral(KALVORY_APP_FILE));
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        app.start(erp.baseUrl());
#define CHECK(condition) QVERIFY2(condition, qPrintable(app.diagnostics()))
        CHECK(app.signInByKeyboard(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123")));
        CHECK(app.syncAllByKeyboard());
        const QStringList barcodes = plainBarcodes(app.profile());
        QCOMPARE(barcodes.size(), 2);
        const QString firstNumber = count(app, "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1");

        // The first customer's bill is held; the counter is free for the next one.
        CHECK(scan(app, barcodes[0], QStringLiteral("3")));
        app.key(QStringLiteral("F8"));
        CHECK(app.waitForLog(QStringLiteral("notice: \"Bill held\" - \"Bill 1 is held.")));
        QCOMPARE(count(app, "SELECT COUNT(*) FROM held_bills"), QStringLiteral("1"));
        QCOMPARE(count(app, "SELECT COUNT(*) FROM offline_sales"), QStringLiteral("0"));

        // The next customer is served and pays; the held bill takes no invoice number.
        CHECK(scan(app, barcodes[1], QStringLiteral("1")));
        CHECK(payInCash(app));
        QCOMPARE(count(app, "SELECT invoice_number FROM offline_sales"), firstNumber);
        QCOMPARE(count(app, "SELECT COUNT(*) FROM held_bills"), QStringLiteral("1"));

        // The first one comes back and pays: its three items, the next number.
        CHECK(resumeFirst(app, QStringLiteral("Bill 1"), QStringLiteral("30a-held-list")));
        QTest::qWait(300);
        screenshot(app, QStringLiteral("30a-resumed"));
        CHECK(payInCash(app));
        QCOMPARE(count(app, "SELECT COUNT(*) FROM held_bills"), QStringLiteral("0"));
        QCOMPARE(count(app, "SELECT COUNT(*) FROM offline_sales"), QStringLiteral("2"));
        QCOMPARE(count(app, "SELECT i.quantity FROM offline_sale_items i JOIN offline_sales s ON s.id = i.sale_id "
                            "ORDER BY s.id DESC LIMIT 1"),
                 QStringLiteral("3.0"));

        // A held bill outlives a kill, and so does a resumed one not yet paid.
        CHECK(scan(app, barcodes[1], QStringLiteral("2")));
        CHECK(app.waitForFocus(barcodeField));
        app.key(QStringLiteral("F8"));
        CHECK(app.waitForLog(QStringLiteral("notice: \"Bill held\"")));
        restart(app, erp.baseUrl());
        CHECK(app.signInByKeyboard(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123")));
        CHECK(resumeFirst(app, QStringLiteral("Bill 1")));
        restart(app, erp.baseUrl());
        CHECK(app.signInByKeyboard(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123")));
        CHECK(resumeFirst(app, QStringLiteral("Bill 1")));
        CHECK(payInCash(app));
        QCOMPARE(count(app, "SELECT COUNT(*) FROM held_bills"), QStringLiteral("0"));
        QCOMPARE(count(app, "SELECT COUNT(*) FROM offline_sales"), QStringLiteral("3"));
#undef CHECK
    }
};

QTEST_GUILESS_MAIN(TestHeldBills)
#include "tst_held_bills.moc"
