// The whole application killed while an upload is on its way: the server took the invoice, the
// application never heard back. The next run sends that invoice again, first, and the server
// holds it once.

#include "E2eChecks.h"
#include "support/AppHarness.h"
#include "support/DemoErpFixture.h"
#include "demo-erp/DemoErp.h"

#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/TokenVault.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace kalvory;
using namespace kalvory::test;

class TestUploadInterrupted : public QObject {
    Q_OBJECT

    static bool signIn(AppHarness& app) {
        return app.signInByKeyboard(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123"));
    }

    // From the counter to the history, and "Sync To Cloud" pressed there.
    static void syncFromHistory(AppHarness& app) {
        QVERIFY2(app.focusOn(QStringLiteral("History")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /history")), qPrintable(app.diagnostics()));
        QVERIFY2(app.focusOn(QStringLiteral("Sync To Cloud")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
    }

    // An invoice stored as the counter stores it, in the file the application opens.
    static void storeInvoice(const QString& databaseFile, const QString& number) {
        QTemporaryDir settings;
        QVERIFY(QDir().mkpath(QFileInfo(databaseFile).absolutePath()));
        LocalStorageService storage(std::make_unique<KeyValueStore>(settings.path()),
                                    std::make_unique<MemoryTokenVault>());
        storage.open();
        storage.setDatabasePath(databaseFile);
        OfflineDatabaseService database(storage);
        database.saveSale(number, {.customerName = "Asha", .grandTotal = 236.0, .payments = {{1, 236.0}}});
        database.close();
    }

private Q_SLOTS:
    void killedAfterTheServerTookTheInvoice() {
        DemoErpFixture erp;
        AppHarness app(QStringLiteral(KALVORY_APP_FILE));
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        const QString file = app.defaultDatabasePath();
        storeInvoice(file, QStringLiteral("1001"));
        if (QTest::currentTestFailed()) {
            return;
        }
        // The server holds the request a while before it records the invoice and answers.
        erp.addFault(R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":1500})");

        app.start(erp.baseUrl());
        QVERIFY2(signIn(app), qPrintable(app.diagnostics()));
        if (QTest::currentTestFailed()) {
            return;
        }
        syncFromHistory(app);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(app.waitForLog(QStringLiteral("Uploading invoice 1001...")), qPrintable(app.diagnostics()));
        QTRY_COMPARE(erp.server().requestCount("place-offline-kalvory"), 1);
        ::kill(pid_t(app.pid()), SIGKILL);
        QCOMPARE(app.waitForExit(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(erp.uploadedBodies().size(), std::size_t(1), 10000); // the server has it
        QCOMPARE(queryText(file, "SELECT COUNT(*) FROM offline_sales WHERE upload_sent_at IS NOT NULL"),
                 std::optional<QString>(QStringLiteral("1")));

        // The next run: the sign-in is asked again (the token lived in the killed process), the
        // history shows the invoice as sent and not confirmed, and the upload settles it.
        app.start(erp.baseUrl());
        QVERIFY2(signIn(app), qPrintable(app.diagnostics()));
        if (QTest::currentTestFailed()) {
            return;
        }
        syncFromHistory(app);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY2(app.waitForLog(QStringLiteral("\"Sync Complete\" - \"1 sales uploaded successfully.\"")),
                 qPrintable(app.diagnostics()));
        QCOMPARE(erp.uploadedBodies().size(), std::size_t(1));
        QCOMPARE(erp.server().requestCount("place-offline-kalvory"), 2);
        QCOMPARE(queryText(file, "SELECT COUNT(*) FROM offline_sales"), std::optional<QString>(QStringLiteral("0")));
    }
};

QTEST_MAIN(TestUploadInterrupted)
#include "tst_upload_interrupted.moc"
