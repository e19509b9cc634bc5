/*
 * Tests the application from its command line to its first screens. The shell tests build an
 * AppShell on a store in a temporary folder, start it and let the event loop run until the
 * expected route or notice appears. The remaining tests need no shell: they check which API
 * addresses are accepted and how arguments and environment combine into the options. Each shell
 * test uses its own subfolder of m_dir, so that no stored user or setting passes from one to
 * another.
 */
#include "app/AppOptions.h"
#include "app/AppShell.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "framework/ServiceRegistry.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"
#include "support/RunTask.h"
#include "support/Screenshots.h"
#include "widgets/CustomSnackBar.h"

#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <boost/json.hpp>

using namespace kalvory;

class TestAppShell : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the store already opened, with a token vault of its own; the caller hands it to the
    // shell by moving it.
    std::unique_ptr<LocalStorageService> storageAt(const QString& folder) {
        auto storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(folder),
                                                             std::make_unique<MemoryTokenVault>());
        storage->open();
        return storage;
    }

    static AppConfig config() {
        return {QUrl(QStringLiteral("http://127.0.0.1:1/api/")), QStringLiteral("localhost"), true};
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // The start screen opens the sales database, by default in the documents folder: point the
        // profile at a temporary one.
        qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        // Inherited from the desktop session, these would take precedence over HOME and could lead
        // back to the real profile.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_DOCUMENTS_DIR");
    }

    void startScreenGoesToLoginWithoutAStoredUser() {
        AppShell shell(config(), storageAt(m_dir.filePath(QStringLiteral("empty"))), {});
        QElapsedTimer clock;
        clock.start();
        shell.start();
        QCOMPARE(shell.window().windowTitle(), QStringLiteral("KALVORY"));
        QCOMPARE(shell.router().currentPath(), route::splash);
        testing::saveScreenshot(shell.window(), QStringLiteral("splash"));
        QTRY_COMPARE_WITH_TIMEOUT(shell.router().currentPath(), route::login, 2000);
        // The clock starts before start(), so it covers the whole time on the start screen. The
        // bound lies 50 ms under the half second to allow for a timer that fires early.
        QVERIFY2(clock.elapsed() >= 450, "the start screen shows for half a second");
        // Exactly one entry: the start screen was replaced, not left below the login where a pop
        // could return to it.
        QCOMPARE(shell.router().stack(), QStringList{route::login});
    }

    void startScreenGoesToTheCounterWithAStoredUser() {
        const QString folder = m_dir.filePath(QStringLiteral("user"));
        auto storage = storageAt(folder);
        User user = User::fromJson(
            boost::json::object{{"name", "Asha"}, {"email", "a@shop.in"}, {"user_types", boost::json::array{}}});
        user.token = "token-1"; // selling needs one; without it the start screen asks for a sign-in
        // The user is stored before the storage moves into the shell, so that it is there when the
        // start screen decides where to go.
        testing::runTask(storage->setUser(user));
        AppShell shell(config(), std::move(storage), {});
        shell.start();
        QTRY_COMPARE_WITH_TIMEOUT(shell.router().currentPath(), route::home, 2000);
    }

    void theStoreOpenedAtStartStaysInUse() {
        auto storage = storageAt(m_dir.filePath(QStringLiteral("kept")));
        // Taken before the move, which leaves storage null. The object lives on in the shell, and
        // comparing addresses proves it is the same store, not an equal one.
        auto* opened = storage.get();
        AppShell shell(config(), std::move(storage), {});
        shell.start(); // the start screen's binding offers a second store
        QCOMPARE(shell.registry().find<LocalStorageService>(), opened);
    }

    void setAsideSettingsAreReportedOnce() {
        AppShell shell(config(), storageAt(m_dir.filePath(QStringLiteral("aside"))),
                       {QStringLiteral("/x/OFFLINE_SHOPS.json.corrupt-20261215-101010")});
        shell.start();
        QTRY_VERIFY(shell.notices().isShowing());
        QCOMPARE(shell.notices().currentTitle(), QStringLiteral("Error"));
        // Only the file name is looked for, so the wording around it and the folder are free to
        // change.
        QVERIFY(
            shell.notices().currentMessage().contains(QStringLiteral("OFFLINE_SHOPS.json.corrupt-20261215-101010")));
    }

    // Each row is one run of apiUrlRules(). https is accepted for a named server, plain http only
    // for this machine: localhost, ::1 and 127.x.x.x, not just 127.0.0.1. In both cases the path
    // must be /api/ and the address must carry no user or password.
    void apiUrlRules_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << QStringLiteral("https://erp.shop.in/api/") << true;
        QTest::newRow("http loopback v4") << QStringLiteral("http://127.0.0.1:8080/api/") << true;
        QTest::newRow("http loopback range") << QStringLiteral("http://127.2.3.4/api/") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost:5000/api/") << true;
        QTest::newRow("http ::1") << QStringLiteral("http://[::1]:5000/api/") << true;
        QTest::newRow("http LAN") << QStringLiteral("http://192.168.1.20/api/") << false;
        QTest::newRow("http public") << QStringLiteral("http://erp.shop.in/api/") << false;
        // Begins with "localhost" but is another host, so a check of the prefix alone would
        // wrongly accept it.
        QTest::newRow("http localhost lookalike") << QStringLiteral("http://localhost.evil.in/api/") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://erp.shop.in/api/") << false;
        QTest::newRow("no /api/") << QStringLiteral("https://erp.shop.in/") << false;
        QTest::newRow("credentials in url") << QStringLiteral("https://u:p@erp.shop.in/api/") << false;
    }
    void apiUrlRules() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        // apiUrlProblem() gives a value when it objects, so no value means accepted. Which
        // objection it raises is not compared.
        QCOMPARE(!apiUrlProblem(QUrl(url)).has_value(), accepted);
    }

    void optionsFallBackToTheEnvironment() {
        const QStringList env{QStringLiteral("KALVORY_API_URL=http://127.0.0.1:7000/api/"),
                              QStringLiteral("KALVORY_PROBE_HOST=localhost")};
        auto options = parseAppOptions({QStringLiteral("kalvory")}, env);
        QCOMPARE(options.action, AppOptions::Action::Run);
        QCOMPARE(options.config.apiBaseUrl, QUrl(QStringLiteral("http://127.0.0.1:7000/api/")));
        QCOMPARE(options.config.probeHost, QStringLiteral("localhost"));

        // The environment still names port 7000 on this machine, yet the argument wins.
        options = parseAppOptions(
            {QStringLiteral("kalvory"), QStringLiteral("--api-url"), QStringLiteral("https://erp.shop.in/api/")}, env);
        QCOMPARE(options.config.apiBaseUrl, QUrl(QStringLiteral("https://erp.shop.in/api/")));

        options =
            parseAppOptions({QStringLiteral("kalvory")}, {QStringLiteral("KALVORY_API_URL=http://10.1.1.1/api/")});
        QCOMPARE(options.action, AppOptions::Action::Fail);
        QVERIFY(options.message.contains(QStringLiteral("https://")));

        // No probe host unless one is given: the ERP server itself tells whether the PC is online.
        options = parseAppOptions({QStringLiteral("kalvory")}, {});
        QCOMPARE(options.action, AppOptions::Action::Run);
        QCOMPARE(options.config.probeHost, QString());
        // A blank probe host is an error, unlike one left out, which gives an empty name and still
        // runs.
        options = parseAppOptions({QStringLiteral("kalvory"), QStringLiteral("--probe-host"), QStringLiteral(" ")}, {});
        QCOMPARE(options.action, AppOptions::Action::Fail);

        // An address that is not a URL is named as it was given.
        options = parseAppOptions(
            {QStringLiteral("kalvory"), QStringLiteral("--api-url"), QStringLiteral(" https://erp.shop.in/api/")}, {});
        QCOMPARE(options.action, AppOptions::Action::Fail);
        QVERIFY2(options.message.contains(QStringLiteral("\"https://erp.shop.in/api/\"")), qPrintable(options.message));
    }
};

// The shell creates real widgets, which need a QApplication; QTEST_MAIN makes one when the test is
// built with Qt Widgets.
QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
