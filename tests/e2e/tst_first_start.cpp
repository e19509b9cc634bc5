// The whole application on a fresh profile without --api-url: the sign-in screen asks for the
// server first, by keyboard, and the address typed there is kept in the settings store.

#include "support/AppHarness.h"
#include "support/DemoErpFixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace kalvory::test;

class TestFirstStart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theServerIsAskedForBeforeSigningIn() {
        DemoErpFixture erp;
        AppHarness app(QStringLiteral(KALVORY_APP_FILE));
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        app.start(QString()); // an empty --api-url counts as none given
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /login")), qPrintable(app.diagnostics()));
        QVERIFY2(app.focusWindow(), qPrintable(app.diagnostics()));
        // The field takes the keyboard by itself.
        QVERIFY2(app.waitForFocus(QStringLiteral("Server")), qPrintable(app.diagnostics()));
        QCOMPARE(app.focusedObject(), std::optional(QStringLiteral("serverField")));
        // Typed the short way: the host and port, completed to http://127.0.0.1:PORT/api/.
        app.type(QStringLiteral("http://127.0.0.1:%1").arg(erp.port()));

        QVERIFY2(app.focusOn(QStringLiteral("Email")), qPrintable(app.diagnostics()));
        app.type(QStringLiteral("cashier@kalvory.demo"));
        QVERIFY2(app.focusOn(QStringLiteral("Password")), qPrintable(app.diagnostics()));
        app.type(QStringLiteral("cashier123"));
        app.key(QStringLiteral("Return"));
        QVERIFY2(app.waitForLog(QStringLiteral("Server address saved: ") + erp.baseUrl()),
                 qPrintable(app.diagnostics()));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /home")), qPrintable(app.diagnostics()));

        QFile stored(
            QDir(app.profile()).filePath(QStringLiteral(".local/share/KALVORY/kalvory/settings/SERVER_URL.json")));
        QTRY_VERIFY2_WITH_TIMEOUT(stored.exists(), "the address reaches the settings store's folder", 5000);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(stored.readAll()).trimmed(), QStringLiteral("\"%1\"").arg(erp.baseUrl()));
    }
};

QTEST_MAIN(TestFirstStart)
#include "tst_first_start.moc"
