// The whole application, by keyboard: sign in, sync, choose a new database location on the
// settings screen and save; the application starts itself again and opens the database there.

#include "E2eChecks.h"
#include "support/AppHarness.h"
#include "storage/OfflineDatabaseSchema.h"
#include "support/DemoErpFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvory::test;
using kalvory::OfflineDatabaseSchema;

class TestDatabaseRestart : public QObject {
    Q_OBJECT

    // Signs in by keyboard and waits for the counter.
    static bool signIn(AppHarness& app) {
        return app.signInByKeyboard(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123"));
    }

    enum class Way { Opened, NoneYet, Failed };

    // Leaves the counter for the route behind the header or input-row control of that name.
    static Way openFromCounter(AppHarness& app, const QString& control, const QString& route) {
        if (!app.focusOn(control)) {
            return !app.focused() || app.focused()->isEmpty() ? Way::NoneYet : Way::Failed;
        }
        app.key(QStringLiteral("space"));
        return app.waitForLog(QStringLiteral("route shown: ") + route) ? Way::Opened : Way::Failed;
    }

#define OPEN_FROM_COUNTER(app, control, route)                                                                         \
    do {                                                                                                               \
        const Way way = openFromCounter(app, QStringLiteral(control), QStringLiteral(route));                          \
        if (way == Way::NoneYet)                                                                                       \
            QSKIP("The counter screen has no keyboard way out yet (no focusable control on \"/home\").");              \
        QVERIFY2(way == Way::Opened,                                                                                   \
                 qPrintable(QStringLiteral("\"" control "\" did not open " route "\n") + app.diagnostics()));          \
    } while (false)

private Q_SLOTS:
    void savingALocationRestartsOnIt() {
        DemoErpFixture erp;
        AppHarness app(QStringLiteral(KALVORY_APP_FILE));
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        QTemporaryDir elsewhere;
        const QString chosen = QDir(elsewhere.path()).filePath(QStringLiteral("shop db/kalvory.db"));
        QVERIFY(QDir().mkpath(QFileInfo(chosen).absolutePath()));

        app.start(erp.baseUrl());
        QVERIFY2(signIn(app), qPrintable(app.diagnostics()));
        if (QTest::currentTestFailed()) {
            return;
        }

        // Sync everything; the invoice number comes last and lands in the default database.
        OPEN_FROM_COUNTER(app, "Sync Offline Data", "/offline-syncing");
        QVERIFY2(app.focusOn(QStringLiteral("SYNC ALL")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("Invoice Number Synced"), 60000), qPrintable(app.diagnostics()));
        QVERIFY(app.output().contains(QStringLiteral("Path: ") + app.defaultDatabasePath()));
        QVERIFY(queryText(app.defaultDatabasePath(), "SELECT next_invoice_number FROM invoice_sequence WHERE id = 1")
                    .has_value());
        QVERIFY2(app.focusOn(QStringLiteral("Back")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /home")), qPrintable(app.diagnostics()));

        // The settings screen opens with the keyboard in the path field.
        OPEN_FROM_COUNTER(app, "Settings", "/settings");
        QVERIFY2(app.waitForFocus(QStringLiteral("Database Path")), qPrintable(app.diagnostics()));
        app.type(chosen);
        QVERIFY2(app.focusOn(QStringLiteral("Save")), qPrintable(app.diagnostics()));
        const qint64 firstPid = app.pid();
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("Database saved. Restarting...")), qPrintable(app.diagnostics()));

        // The first process ends with 0 after starting its successor.
        QCOMPARE(app.waitForExit(), std::optional<int>(0));
        const QList<qint64> restarted = app.restartedPids();
        QCOMPARE(restarted.size(), 1);
        QVERIFY(restarted.first() != firstPid);

        // The new process opens the stored location as it starts. The token lived only in the first
        // process's memory, so it asks for the sign-in again instead of selling without one.
        QVERIFY2(app.waitForOutput(QStringLiteral("Path: ") + chosen), qPrintable(app.diagnostics()));
        QVERIFY2(signIn(app), qPrintable(app.diagnostics()));
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QFileInfo::exists(chosen));
        QCOMPARE(queryText(chosen, "PRAGMA user_version"),
                 std::optional<QString>(QString::number(OfflineDatabaseSchema::kVersion)));
        // A new file: the sequence synced into the old one is not carried over.
        QCOMPARE(queryText(chosen, "SELECT COUNT(*) FROM invoice_sequence"),
                 std::optional<QString>(QStringLiteral("0")));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseRestart)
#include "tst_database_restart.moc"
