// The whole application with a second screen: the customer display is switched on and given the
// customer's screen on the settings screen by keyboard, comes up there when the counter is back,
// goes when that screen is unplugged and returns when it is plugged in again. The harness's X
// display is split into two screens by xrandr, as the screens test does; without xrandr it skips.

#include "support/AppHarness.h"
#include "support/DemoErpFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using namespace kalvory::test;

namespace {

const QString kCustomer = QStringLiteral("CUSTOMER");

int run(const QString& program, const QString& display, const QStringList& arguments, QString* out = nullptr) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000)) {
        return -1;
    }
    if (out) {
        *out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    }
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

bool plugCustomer(const QString& display) {
    return run(QStringLiteral("xrandr"), display,
               {QStringLiteral("--setmonitor"), kCustomer, QStringLiteral("576/152x480/127+1024+0"),
                QStringLiteral("none")}) == 0;
}

// The customer window's place on the X display, as xdotool reports it: "x,y wxh".
QString customerWindowPlace(const QString& display) {
    QString ids;
    if (run(QStringLiteral("xdotool"), display,
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
             QStringLiteral("^KALVORY - Customer display$")},
            &ids) != 0) {
        return {};
    }
    const QString id = ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    QString geometry;
    if (id.isEmpty() ||
        run(QStringLiteral("xdotool"), display, {QStringLiteral("getwindowgeometry"), id}, &geometry) != 0) {
        return {};
    }
    static const QRegularExpression where(QStringLiteral("Position: (\\d+),(\\d+).*Geometry: (\\d+x\\d+)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto match = where.match(geometry);
    return match.hasMatch() ? match.captured(1) + u',' + match.captured(2) + u' ' + match.captured(3) : QString();
}

} // namespace

class TestCustomerDisplayApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chosenOnSettingsFollowsTheScreen() {
        if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty()) {
            QSKIP("xrandr is not installed (Debian: x11-xserver-utils)");
        }
        DemoErpFixture erp;
        AppHarness app(QStringLiteral(KALVORY_APP_FILE));
        QVERIFY2(app.isReady(), qPrintable(app.error()));
        // The counter's screen on the left, the customer's beside it, before the application starts.
        QCOMPARE(run(QStringLiteral("xrandr"), app.display(),
                     {QStringLiteral("--setmonitor"), QStringLiteral("COUNTER"),
                      QStringLiteral("1024/271x1000/265+0+0"), QStringLiteral("screen")}),
                 0);
        QVERIFY(plugCustomer(app.display()));

        app.start(erp.baseUrl());
        QVERIFY2(app.signInByKeyboard(QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123")),
                 qPrintable(app.diagnostics()));
        QVERIFY(!app.log().contains(QStringLiteral("Customer display shown"))); // off until switched on

        QVERIFY2(app.focusOn(QStringLiteral("Settings")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /settings")), qPrintable(app.diagnostics()));
        QVERIFY2(app.focusOn(QStringLiteral("Show the bill to the customer on a second screen")),
                 qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        QVERIFY2(app.focusOn(QStringLiteral("Customer display screen")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("End")); // the last screen offered: the customer's
        QVERIFY2(app.focusOn(QStringLiteral("Back")), qPrintable(app.diagnostics()));
        app.key(QStringLiteral("space"));
        // The counter, shown again, reads the choice (and says so before the route's own line).
        QVERIFY2(app.waitForLog(QStringLiteral("Customer display shown on CUSTOMER")), qPrintable(app.diagnostics()));
        QVERIFY2(app.waitForLog(QStringLiteral("route shown: /home")), qPrintable(app.diagnostics()));
        QTRY_COMPARE_WITH_TIMEOUT(customerWindowPlace(app.display()), QStringLiteral("1024,0 576x480"), 10000);
        // The cashier's keyboard stays on the counter.
        QVERIFY2(app.focusOn(QStringLiteral("Scan barcode or enter barcode")), qPrintable(app.diagnostics()));

        QCOMPARE(run(QStringLiteral("xrandr"), app.display(), {QStringLiteral("--delmonitor"), kCustomer}), 0);
        QVERIFY2(app.waitForLog(QStringLiteral("Customer display hidden")), qPrintable(app.diagnostics()));
        QTRY_COMPARE_WITH_TIMEOUT(customerWindowPlace(app.display()), QString(), 10000);
        QVERIFY(plugCustomer(app.display()));
        QVERIFY2(app.waitForLog(QStringLiteral("Customer display shown on CUSTOMER")), qPrintable(app.diagnostics()));
        QTRY_COMPARE_WITH_TIMEOUT(customerWindowPlace(app.display()), QStringLiteral("1024,0 576x480"), 10000);
        QVERIFY(!app.log().contains(QStringLiteral("QWidget::")));
    }
};

QTEST_GUILESS_MAIN(TestCustomerDisplayApp)
#include "tst_customer_display.moc"
