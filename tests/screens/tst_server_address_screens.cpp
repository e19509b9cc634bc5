/*
 * Checks which server address the program uses, when a change is refused and what outlives a
 * sign-out, by typing and clicking in real widgets against a demo server that counts its requests.
 * The sign-in tests first arrange the address, the command line flag or stored sales, then open
 * the login screen through one helper that collects its widgets. Results are read from the screen,
 * the stored address and the address in the running configuration, which can differ on purpose. A
 * login count of zero shows that a refusal came before any sign-in request was sent.
 */
#include "ScreenFixture.h"

#include "framework/AppConfig.h"
#include "net/AuthService.h"
#include "screens/login/LoginController.h"
#include "screens/login/LogoutFlow.h"
#include "screens/login/ServerAddressController.h"
#include "screens/login/ServerAddressSection.h"
#include "screens/settings/SettingsBinding.h"
#include "screens/settings/SettingsView.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;

namespace {

// Borrowed pointers into the login view, valid only while that view lives. A widget that the
// screen did not build is null here, which one test uses to show that there is no Save button.
struct LoginParts {
    QWidget* view;
    ServerAddressSection* section;
    QToolButton* toggle;
    QLineEdit* server;
    QPushButton* test;
    QPushButton* save;
    QLabel* status;
    QLineEdit* email;
    QLineEdit* password;
    QPushButton* login;
};

// Callers change the configuration, storage or database before this call, so that the screen
// starts out with that state.
LoginParts openLogin(ScreenFixture& f) {
    f.host.resize(1366, 768);
    f.router->offAll(route::login);
    f.host.show();
    f.host.activateWindow();
    // The function returns a struct, so QVERIFY cannot be used in it. A warning explains later
    // focus failures, while checks that need no focus can still pass.
    if (!QTest::qWaitForWindowActive(&f.host)) {
        qWarning("the test window did not become active: focus checks will fail");
    }
    QWidget* view = f.host.currentWidget();
    // The values fill LoginParts by position, so their order must match the members. Swapping the
    // names of two buttons would still compile and make the tests click the wrong one.
    return {view,
            view->findChild<ServerAddressSection*>(QStringLiteral("serverSection")),
            view->findChild<QToolButton*>(QStringLiteral("serverToggle")),
            view->findChild<QLineEdit*>(QStringLiteral("serverField")),
            view->findChild<QPushButton*>(QStringLiteral("serverTestButton")),
            view->findChild<QPushButton*>(QStringLiteral("serverSaveButton")),
            view->findChild<QLabel*>(QStringLiteral("serverStatus")),
            view->findChild<QLineEdit*>(QStringLiteral("emailField")),
            view->findChild<QLineEdit*>(QStringLiteral("passwordField")),
            view->findChild<QPushButton*>(QStringLiteral("loginButton"))};
}

// Keys go straight to each field without moving the focus, and they add to text already there, so
// one call per opened screen is enough.
void typeCredentials(const LoginParts& p) {
    QTest::keyClicks(p.email, QStringLiteral("cashier@kalvory.demo"));
    QTest::keyClicks(p.password, QStringLiteral("cashier123"));
}

// Qt may have no accessibility object for a widget. The empty name returned then fails the
// comparison in the test instead of crashing it.
QString accessibleName(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name) : QString();
}

// A start without --api-url and without a stored address.
void forgetAddress(ScreenFixture& f) { f.registry.find<AppConfig>()->apiBaseUrl = QUrl(); }

} // namespace

// The "Server" field on the sign-in and settings screens, with the real demo server behind it.
class TestServerAddressScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void firstStartAsksForTheServerBeforeSigningIn() {
        ScreenFixture f;
        forgetAddress(f);
        const LoginParts p = openLogin(f);
        QVERIFY(p.section && p.server && p.toggle);
        QVERIFY2(p.section->isExpanded(), "with no address the field is open");
        QTRY_VERIFY2(p.server->hasFocus(), "the field takes the keyboard");
        QVERIFY(p.status->text().contains(QStringLiteral("Enter your ERP server's address")));
        f.screenshot(QStringLiteral("login-first-start"));

        // The credentials are filled in before the click, so the missing address is the one thing
        // left to refuse.
        typeCredentials(p);
        p.login->click();
        // No login request may have arrived: the address is checked before the network is used.
        QCOMPARE(f.erp.server().requestCount("login"), 0);
        QCOMPARE(f.noticeTexts(),
                 QStringList{QStringLiteral("E|Server|Enter your ERP server's address before signing in.")});
        QVERIFY(p.server->hasFocus());
        QCOMPARE(f.router->currentPath(), route::login);

        // Typed without the scheme's "s" troubles: the demo server runs on this machine.
        QTest::keyClicks(p.server, QStringLiteral("http://127.0.0.1:%1").arg(f.erp.port()));
        // Save is not pressed in this test. LOGIN itself must take over the typed address, store
        // it and then sign in with it.
        p.login->click();
        QTRY_COMPARE(f.router->currentPath(), route::home);
        // The address has to arrive in three places: storage for later starts, the configuration
        // for this run, and the authentication service that sends the sign-in.
        QCOMPARE(f.storage->serverUrl(), std::optional(f.erp.baseUrl()));
        QCOMPARE(f.registry.find<AppConfig>()->apiBaseUrl, QUrl(f.erp.baseUrl()));
        QCOMPARE(f.registry.find<AuthService>()->baseUrl(), f.erp.baseUrl());
    }

    // Each row pairs what is typed with a part of the message expected for it, so the reason for
    // the refusal is checked as well as the refusal.
    void refusedAddressesChangeNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("says");
        // Plain http is refused for another machine on the network, while the first-start test
        // signs in over http to 127.0.0.1.
        QTest::newRow("plain http to the LAN")
            << QStringLiteral("http://192.168.1.20/api/") << QStringLiteral("not secure: use https://");
        QTest::newRow("not the api path")
            << QStringLiteral("https://erp.shop.in/login") << QStringLiteral("must end in /api/");
        QTest::newRow("another scheme") << QStringLiteral("ftp://erp.shop.in/api/")
                                        << QStringLiteral("must start with https://");
        // Not a URL at all: the message shows what was typed, not an empty address.
        QTest::newRow("a blank after the scheme")
            << QStringLiteral("https:// erp.shop.in/api/")
            << QStringLiteral("The server address \"https:// erp.shop.in/api/\" is not a valid URL.");
        // The doubled backslash is C++ escaping: the field receives a single one, and the message
        // must show it unchanged.
        QTest::newRow("a backslash before @")
            << QStringLiteral("\\@erp.shop.in")
            << QStringLiteral("The server address \"\\@erp.shop.in\" is not a valid URL.");
    }
    void refusedAddressesChangeNothing() {
        QFETCH(QString, typed);
        QFETCH(QString, says);
        ScreenFixture f;
        forgetAddress(f);
        const LoginParts p = openLogin(f);
        typeCredentials(p);
        QTest::keyClicks(p.server, typed);
        // Save and LOGIN are both tried on the same text. Each must refuse with its own error
        // notice, which makes the two counted below.
        p.save->click();
        p.login->click();
        QCOMPARE(f.erp.server().requestCount("login"), 0);
        QVERIFY2(p.status->text().contains(says), qPrintable(p.status->text()));
        QCOMPARE(f.notifier->errorCount(), 2);
        QVERIFY(f.notifier->last()->message.contains(says));
        // Neither button may leave a trace: the stored address stays unset and the configuration
        // stays empty, as forgetAddress left it.
        QVERIFY(!f.storage->serverUrl());
        QVERIFY(f.registry.find<AppConfig>()->apiBaseUrl.isEmpty());
    }

    void savedAddressWaitsCollapsedAndOpensFromTheKeyboard() {
        ScreenFixture f; // the fixture's address is in use, as if stored
        const LoginParts p = openLogin(f);
        QVERIFY2(!p.section->isExpanded(), "an address in use keeps the field folded away");
        // With an address in use, focus given to the view passes on to the email field, so the
        // cashier can start typing at once.
        QCOMPARE(p.view->focusProxy(), p.email);
        // Events already queued are handled here, so a delayed focus change would show before the
        // check that follows.
        QTest::qWait(0); // nothing pulls the keyboard to the folded field
        QVERIFY(!p.server->hasFocus());
        // Folded away, the address can still be read from the text of the toggle.
        QVERIFY(p.toggle->text().contains(f.erp.baseUrl()));
        f.screenshot(QStringLiteral("login-server-collapsed"));

        // LOGIN, then the toggle; Space opens it and the field comes next.
        p.login->setFocus();
        // Tab is sent to the button that has the focus, so the step to the toggle follows the
        // screen's real tab order.
        QTest::keyClick(p.login, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), p.toggle);
        QTest::keyClick(p.toggle, Qt::Key_Space);
        QVERIFY(p.section->isExpanded());
        QTest::keyClick(p.toggle, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), p.server);
        QCOMPARE(p.server->text(), f.erp.baseUrl());
        f.screenshot(QStringLiteral("login-server-open"));

        // The casts give both entries one type, which the braced list needs. The toggle showed the
        // address in its text above, yet its accessible name must be just "Server".
        for (QWidget* w : {static_cast<QWidget*>(p.toggle), static_cast<QWidget*>(p.server)}) {
            QCOMPARE(accessibleName(w), QStringLiteral("Server"));
        }
        QCOMPARE(accessibleName(p.test), QStringLiteral("Test"));
        QCOMPARE(accessibleName(p.save), QStringLiteral("Save"));

        // "Test" asks the server and says what answered.
        QTest::keyClick(p.server, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), p.test);
        QTest::keyClick(p.test, Qt::Key_Space);
        QTRY_VERIFY2(p.status->text().startsWith(QStringLiteral("Reachable")), qPrintable(p.status->text()));
        // The accessible name of the status follows its text, so a screen reader can read out the
        // result of the test.
        QCOMPARE(accessibleName(p.status), p.status->text());
        // The Test button asks for the company details, once per press, and not for a login.
        QCOMPARE(f.erp.server().requestCount("get-company-details"), 1);
        QVERIFY(!f.storage->serverUrl()); // testing saves nothing
    }

    void addressFromTheCommandLineWinsAndIsNotStored() {
        ScreenFixture f;
        // The flag marks the fixture's address as given on the command line. It is set before the
        // screen is built, and a different address is stored so that the two can be told apart.
        f.registry.find<AppConfig>()->apiUrlFromOption = true;
        f.storage->setServerUrl(QStringLiteral("https://erp.shop.in/api/"));
        const LoginParts p = openLogin(f);
        QVERIFY(p.server->isReadOnly());
        QVERIFY2(!p.save, "nothing to save while the command line decides");
        QCOMPARE(p.server->text(), f.erp.baseUrl());
        QVERIFY(p.status->text().contains(QStringLiteral("--api-url")));
        typeCredentials(p);
        p.login->click();
        // Signing in works against the demo server although storage names another one, which shows
        // that the command line address was used.
        QTRY_COMPARE(f.router->currentPath(), route::home);
        // The stored address is untouched by the sign-in and remains there for a start without the
        // option.
        QCOMPARE(f.storage->serverUrl(), std::optional(QStringLiteral("https://erp.shop.in/api/")));
    }

    // Signing in again (the server refused the stored sign-in) with sales stored: they go to the
    // server they were made for, so another address is refused as on the settings screen.
    void storedSalesKeepTheServerAddress() {
        ScreenFixture f;
        f.storage->setServerUrl(f.erp.baseUrl());
        // One unsynced sale is enough to tie the program to its server.
        f.database->saveSale(QStringLiteral("1001"), {});
        const LoginParts p = openLogin(f);
        auto* server = f.registry.find<ServerAddressController>();
        // The field stays editable in this state, so the refusal has to come from LOGIN and not
        // from a read-only field.
        QVERIFY(server->isEditable());
        // The text is set through the controller instead of typed, replacing the whole address in
        // one step.
        server->addressController.setText(QStringLiteral("https://erp.other.in/api/"));
        typeCredentials(p);
        p.login->click();

        const QString refused =
            QStringLiteral("To use another server, sign out first: stored sales go to the server they were made for.");
        QCOMPARE(f.noticeTexts(), QStringList{QStringLiteral("E|Server|") + refused});
        QCOMPARE(p.status->text(), refused);
        QCOMPARE(f.erp.server().requestCount("login"), 0);
        QCOMPARE(f.storage->serverUrl(), std::optional(f.erp.baseUrl()));
        QCOMPARE(f.registry.find<AppConfig>()->apiBaseUrl, QUrl(f.erp.baseUrl()));
        // After the refusal the field shows the address in use again. The second click on LOGIN
        // therefore succeeds without retyping anything.
        QCOMPARE(server->addressController.text(), f.erp.baseUrl());

        // The same server is fine.
        p.login->click();
        QTRY_COMPARE(f.router->currentPath(), route::home);
        // Signing in again neither uploads nor drops the stored sale: the count is still one.
        QCOMPARE(f.database->countUnsyncedSales(), std::int64_t(1));
    }

    void logoutKeepsTheServerAddress() {
        ScreenFixture f;
        forgetAddress(f);
        const LoginParts p = openLogin(f);
        // Typed instead of taken from the fixture, so that the sign-in stores it and there is a
        // saved address for the logout to keep.
        QTest::keyClicks(p.server, f.erp.baseUrl());
        typeCredentials(p);
        p.login->click();
        QTRY_COMPARE(f.router->currentPath(), route::home);
        // A setting of this computer, not of the user: it stands for what must survive the logout
        // next to the address.
        f.storage->store().write(LocalStorageService::kWindowGeometry, boost::json::object{{"x", 1}});

        LogoutFlow::run(f.registry);
        // run only opens a confirmation sheet; the sign-out happens when its callback is called
        // below.
        QVERIFY(f.dialogs->sheet);
        const auto confirm = f.dialogs->sheet->onConfirm; // closing the sheet drops its callbacks
        confirm();
        QTRY_COMPARE(f.router->currentPath(), route::splash);
        QVERIFY(!f.storage->hasUser());

        // What reaches the disk: reopened as the next start would.
        f.storage->flush();
        // A second service reads the same folder with a new, empty token vault, so it knows only
        // what was written to disk. The flush before it matters because writes can still be
        // waiting in memory.
        LocalStorageService reopened(std::make_unique<KeyValueStore>(f.storage->store().folder()),
                                     std::make_unique<MemoryTokenVault>());
        reopened.open();
        QVERIFY(!reopened.hasUser());
        QCOMPARE(reopened.serverUrl(), std::optional(f.erp.baseUrl()));
        QVERIFY(reopened.store().hasData(LocalStorageService::kWindowGeometry));
        QVERIFY(!reopened.store().hasData(LocalStorageService::kDatabasePath));
    }

    void settingsShowTheAddressInUse() {
        ScreenFixture f;
        f.router->offAll(route::home);
        // The binding registers what the settings screen needs, so it must run before the view is
        // built from the registry. The view is made here directly, not through the router.
        SettingsBinding::dependencies(f.registry);
        // Declared after the fixture and so destroyed before it, while the registry it was built
        // from still exists.
        SettingsView view(f.registry);
        view.resize(1366, 768);
        view.show();
        auto* server = view.findChild<QLineEdit*>(QStringLiteral("serverField"));
        auto* test = view.findChild<QPushButton*>(QStringLiteral("serverTestButton"));
        auto* status = view.findChild<QLabel*>(QStringLiteral("serverStatus"));
        QVERIFY(server && test && status);
        QCOMPARE(server->text(), f.erp.baseUrl());
        QVERIFY2(server->isReadOnly(), "the signed-in user's sales belong to this server");
        // Neither Save nor the folding toggle is built here: the address can be read and tested
        // but not changed, and it is visible without opening anything.
        QVERIFY(!view.findChild<QPushButton*>(QStringLiteral("serverSaveButton")));
        QVERIFY(!view.findChild<QToolButton*>(QStringLiteral("serverToggle")));
        QVERIFY(server->isVisible());
        testing::saveScreenshot(view, QStringLiteral("settings-server"));
        test->click();
        // The field is read-only, but Test must still work, and its answer arrives later through
        // the event loop.
        QTRY_VERIFY2(status->text().startsWith(QStringLiteral("Reachable")), qPrintable(status->text()));
    }
};

QTEST_MAIN(TestServerAddressScreens)
#include "tst_server_address_screens.moc"
