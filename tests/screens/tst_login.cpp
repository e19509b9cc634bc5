/*
 * Runs the login and logout screens against a demo ERP server and checks what the user is told,
 * what the storage keeps and which route is open. Each test builds its own ScreenFixture, which
 * holds the router, the registry, the storage, the database and the fake dialogs and notifier, so
 * stored data does not pass from one test to the next. Sign-in tests set up a fault first, fill in
 * the controller's fields and then run the login task to its end. Logout tests sign in, prepare
 * what should hinder or survive the logout, and then start LogoutFlow, whose confirmation goes on
 * through the sheet's callbacks.
 */
#include "ScreenFixture.h"

#include "domain/json/JsonText.h"

#include "net/AuthService.h"
#include "net/CommonService.h"
#include "screens/login/LoginController.h"
#include "screens/login/LogoutFlow.h"
#include "screens/sync/OfflineSyncingController.h"
#include "support/RunTask.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {

// A fault rule that answers "login" with this JSON text.
QString rawLogin(const char* body) {
    // The body is itself JSON text but travels as a string value, so writeJson has to escape its
    // quotes. The HTTP status is 200, which leaves the content of the answer as the only thing
    // that can make the sign-in fail.
    return QString::fromStdString(writeJson(boost::json::object{{"endpoint", "login"},
                                                                {"mode", "raw"},
                                                                {"http_status", 200},
                                                                {"content_type", "application/json"},
                                                                {"body", body}}));
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. The static helpers stand outside the slots section so that they
// are not run as tests.
class TestLogin : public QObject {
    Q_OBJECT

    static LoginController* openLogin(ScreenFixture& f) {
        // Opening the route is what makes the controller available in the registry. A successful
        // sign-in closes the route and unregisters the controller, so the returned pointer must
        // not be used after that.
        f.router->offAll(route::login);
        return f.registry.find<LoginController>();
    }

    // The starting point for the logout tests: a real sign-in through the controller, which leaves
    // the home route open and a user and token stored.
    static void signIn(ScreenFixture& f) {
        auto* login = openLogin(f);
        login->emailController.setText(QStringLiteral("cashier@kalvory.demo"));
        login->passwordController.setText(QStringLiteral("cashier123"));
        runTask(login->login());
        QVERIFY(f.storage->hasUser());
    }

private Q_SLOTS:
    void initTestCase() {
        // Standard paths now point to Qt's test locations, so a run does not touch the settings of
        // the person who starts it.
        QStandardPaths::setTestModeEnabled(true);
        // Debug lines are switched on because the sign-in test searches the log for secrets, and
        // it can only find what is actually written.
        QLoggingCategory::setFilterRules(QStringLiteral("kalvory.*.debug=true"));
    }

    void signInStoresTheUserAndReplacesTheStack() {
        ScreenFixture f;
        auto* login = openLogin(f);
        // What the user typed, with the spaces a paste brings along.
        login->emailController.setText(QStringLiteral("  cashier@kalvory.demo "));
        // The trailing blank must not reach the password check: the demo account's password has
        // none, and the sign-in below is expected to succeed.
        login->passwordController.setText(QStringLiteral("cashier123 "));
        // The spy has to be connected before login() starts, or it would miss the first change. It
        // keeps its own record, so it can still be counted once the controller has gone.
        QSignalSpy loading(login, &LoginController::loadingChanged);
        f.screenshot(QStringLiteral("login"));

        // The captured log is shared, so lines from earlier tests are dropped first.
        capturedLog().clear();
        // The handler applies to the whole process. It is put back right after the login and
        // before the first check, because a failing QCOMPARE returns at once and would leave it
        // installed.
        const auto previous = qInstallMessageHandler(captureLog);
        runTask(login->login());
        qInstallMessageHandler(previous);

        QCOMPARE(f.noticeTexts(), QStringList());
        QCOMPARE(f.router->stack(), QStringList{route::home});
        QVERIFY(!f.registry.isRegistered<LoginController>()); // closed with its route
        // One change when loading starts and one when it ends.
        QCOMPARE(loading.count(), 2);
        const auto user = f.storage->user();
        QVERIFY(user);
        QCOMPARE(QString::fromStdString(user->email.value_or("")), QStringLiteral("cashier@kalvory.demo"));
        const QString token = f.storage->accessToken();
        QVERIFY(!token.isEmpty());
        // Nobody was signed in when the request went out.
        QCOMPARE(QString::fromStdString(f.erp.lastHeader("login", "Authorization").value_or("?")),
                 QStringLiteral("Bearer")); // the blank after it does not survive the trip
        // The kept client now carries the new token.
        QCOMPARE(f.registry.find<AuthService>()->token(), token);

        // Without this check an empty log would pass the loop below without having proved
        // anything.
        QVERIFY(!capturedLog().isEmpty());
        for (const QString& line : capturedLog()) {
            QVERIFY2(!line.contains(QStringLiteral("cashier123")), qPrintable(line));
            QVERIFY2(!line.contains(token), qPrintable(line));
        }
    }

    // Values in a row must follow the order of the columns. "requests" is the number of login
    // calls the server should see: 0 where the input is refused before sending, 1 where the answer
    // or its delay is the cause.
    void failedSignIn_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fault");   // a demo-server fault rule for "login", or ""
        QTest::addColumn<int>("timeLimitMs"); // 0: the default
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<int>("requests");

        const QString email = QStringLiteral("cashier@kalvory.demo");
        const QString password = QStringLiteral("cashier123");
        // Notices are compared as "kind|title|message", so one string checks all three parts.
        const QStringList required{QStringLiteral("E|Login Failed|Email & Password is required")};
        QTest::newRow("empty e-mail") << QString() << password << QString() << 0 << required << 0;
        // Three blanks count as no password: the notice is the same as for an empty field, and no
        // request goes out.
        QTest::newRow("password of spaces") << email << QStringLiteral("   ") << QString() << 0 << required << 0;
        QTest::newRow("wrong password") << email << QStringLiteral("nope") << QString() << 0
                                        << QStringList{QStringLiteral("E|Login Failed|Invalid email or password")} << 1;
        // A refusal that carries text in "msg" is shown in the server's own words, here "Account
        // locked".
        QTest::newRow("refused with its message")
            << email << password
            << QStringLiteral(R"({"endpoint":"login","mode":"status-false","msg":"Account locked"})") << 0
            << QStringList{QStringLiteral("E|Login Failed|Account locked")} << 1;
        // Every failure says what went wrong: a dead server, a slow one and a web page that is
        // not the ERP each read differently.
        const auto failed = [](const QString& message) {
            return QStringList{QStringLiteral("E|Login Failed|") + message};
        };
        const QString notOurs = QStringLiteral("The answer did not come from the ERP server (it is not JSON).");
        const QString unreadable = QStringLiteral("The server's answer could not be read.");
        const QString noToken = QStringLiteral("The server's answer carries no sign-in token.");
        QTest::newRow("html page") << email << password << QStringLiteral(R"({"endpoint":"login","mode":"html"})") << 0
                                   << failed(notOurs) << 1;
        QTest::newRow("malformed answer")
            << email << password << QStringLiteral(R"({"endpoint":"login","mode":"malformed"})") << 0 << failed(notOurs)
            << 1;
        // Both the status and the server's text must reach the user, so 503 and "Down for upgrade"
        // end up in one message.
        QTest::newRow("service unavailable")
            << email << password
            << QStringLiteral(R"({"endpoint":"login","mode":"refuse","http_status":503,"msg":"Down for upgrade"})") << 0
            << failed(QStringLiteral("The server answered with an error (HTTP 503): Down for upgrade")) << 1;
        // "msg" is the number 5, not text, so it is not shown and the general sentence takes its
        // place.
        QTest::newRow("refusal without msg text")
            << email << password << rawLogin(R"({"status":false,"msg":5,"data":null})") << 0
            << failed(QStringLiteral("The server refused the sign-in without saying why.")) << 1;
        // The status is true, but "data" is a list, so there is no user to read.
        QTest::newRow("data not an object") << email << password << rawLogin(R"({"status":true,"msg":"","data":[1]})")
                                            << 0 << failed(QStringLiteral("The server's answer carries no user.")) << 1;
        // This is valid JSON with the wrong outer shape. It therefore reads as "could not be read"
        // and not as an answer from some other server.
        QTest::newRow("answer not an object")
            << email << password << rawLogin(R"([true])") << 0 << failed(unreadable) << 1;
        // The token is there, but "name" is a number. One field of the wrong kind makes the whole
        // answer unreadable, so the token is not used.
        QTest::newRow("user of the wrong kind")
            << email << password << rawLogin(R"({"status":true,"data":{"name":7,"token":"t"}})") << 0
            << failed(unreadable) << 1;
        QTest::newRow("token missing") << email << password
                                       << rawLogin(R"({"status":true,"data":{"name":"Anita","email":"a@b.in"}})") << 0
                                       << failed(noToken) << 1;
        QTest::newRow("token empty") << email << password
                                     << rawLogin(R"({"status":true,"data":{"name":"Anita","token":""}})") << 0
                                     << failed(noToken) << 1;
        // Blanks count as no token. The answer also has no "status", and the expected notice shows
        // that its absence is not taken as a refusal.
        QTest::newRow("token of blanks") << email << password << rawLogin(R"({"data":{"name":"Anita","token":"  "}})")
                                         << 0 << failed(noToken) << 1;
        // The server waits 1500 ms and the client gives up after 200 ms. The request has still
        // arrived, so the count is 1.
        QTest::newRow("time limit") << email << password
                                    << QStringLiteral(R"({"endpoint":"login","mode":"delay","delay_ms":1500})") << 200
                                    << failed(QStringLiteral("The server did not answer in time.")) << 1;
    }

    // The connection dropped or nobody listening: "No answer from the server (" and the reason.
    void signInWithoutAnAnswer_data() {
        QTest::addColumn<bool>("serverUp");
        QTest::newRow("connection dropped") << true;
        QTest::newRow("nothing listening") << false;
    }

    void signInWithoutAnAnswer() {
        QFETCH(bool, serverUp);
        ScreenFixture f;
        // Only the first row meets this rule. In the second the client is pointed elsewhere and
        // its request does not reach the demo server.
        f.erp.addFault(R"({"endpoint":"login","mode":"drop"})");
        auto* login = openLogin(f);
        if (!serverUp) {
            // Port 1 on the local machine is expected to have no listener, so the connection is
            // refused. The address is changed on the registered client before login() uses it.
            f.registry.find<AuthService>()->setBaseUrl(QStringLiteral("http://127.0.0.1:1/api/"));
        }
        login->emailController.setText(QStringLiteral("cashier@kalvory.demo"));
        login->passwordController.setText(QStringLiteral("cashier123"));
        runTask(login->login());

        QCOMPARE(f.notifier->notices.size(), size_t(1));
        QCOMPARE(f.notifier->notices[0].title, QStringLiteral("Login Failed"));
        // Only the start is compared, because the reason in the brackets depends on how the
        // connection failed.
        QVERIFY2(f.notifier->notices[0].message.startsWith(QStringLiteral("No answer from the server (")),
                 qPrintable(f.notifier->notices[0].message));
        QVERIFY(!login->isLoading());
        QVERIFY(!f.storage->hasUser());
        QCOMPARE(f.router->currentPath(), route::login);
    }

    // The disk refuses the user (here: a folder where its file belongs): the sign-in fails and
    // says so, instead of looking signed in until the next start.
    void signInThatCannotBeSavedFails() {
        ScreenFixture f;
        const QString settings = f.dir.filePath(QStringLiteral("settings"));
        // mkpath creates a directory with the name of the user file, so the file cannot be
        // written. It must be there before login() tries to save.
        QVERIFY(QDir().mkpath(settings + QStringLiteral("/CURRENT_USER.json")));
        auto* login = openLogin(f);
        login->emailController.setText(QStringLiteral("cashier@kalvory.demo"));
        login->passwordController.setText(QStringLiteral("cashier123"));
        runTask(login->login());

        QCOMPARE(f.notifier->notices.size(), size_t(1));
        QCOMPARE(f.notifier->notices[0].title, QStringLiteral("Login Failed"));
        QVERIFY2(f.notifier->notices[0].message.startsWith(
                     QStringLiteral("The sign-in could not be saved on this computer")),
                 qPrintable(f.notifier->notices[0].message));
        QCOMPARE(f.router->currentPath(), route::login);
        QVERIFY(!login->isLoading());
        // The server accepted the credentials, so a token had been issued. The failed save must
        // leave neither a user nor a token in the storage, nor a token in the client that later
        // requests would send.
        QVERIFY(!f.storage->hasUser());
        QVERIFY(f.storage->accessToken().isEmpty());
        QVERIFY(f.registry.find<AuthService>()->token().isEmpty());
    }

    void failedSignIn() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(int, timeLimitMs);
        QFETCH(QStringList, notices);
        QFETCH(int, requests);

        ScreenFixture f;
        // The rule has to be in place before the login request; an empty text means the demo
        // server answers normally.
        if (!fault.isEmpty()) {
            f.erp.addFault(fault.toStdString());
        }
        auto* login = openLogin(f);
        // 0 leaves the client's own limit alone, so only the row about slowness shortens it.
        if (timeLimitMs > 0) {
            f.registry.find<AuthService>()->setTimeLimit(std::chrono::milliseconds(timeLimitMs));
        }
        login->emailController.setText(email);
        login->passwordController.setText(password);
        runTask(login->login());

        QCOMPARE(f.noticeTexts(), notices);
        // Separates input refused on this computer from a refusal by the server, which the notice
        // alone would not show.
        QCOMPARE(int(f.erp.server().requestCount("login")), requests);
        QCOMPARE(f.router->currentPath(), route::login);
        QVERIFY(!login->isLoading());
        QVERIFY(!f.storage->hasUser());
        QCOMPARE(login->emailController.text(), email); // the user corrects and tries again
    }

    void unavailableKeychainStoresNothing() {
        ScreenFixture f;
        // From here on the token storage refuses its work, so the login succeeds at the server and
        // fails when the token is to be kept.
        f.vault().setFailing(true);
        auto* login = openLogin(f);
        login->emailController.setText(QStringLiteral("cashier@kalvory.demo"));
        login->passwordController.setText(QStringLiteral("cashier123"));
        runTask(login->login());

        QCOMPARE(f.notifier->notices.size(), size_t(1));
        QCOMPARE(f.notifier->notices[0].title, QStringLiteral("Login Failed"));
        // The cashier who cancelled the system's "Choose password for new keyring" learns what it
        // was for and what to do, not only that it failed.
        const QString& message = f.notifier->notices[0].message;
        // Fragments are checked instead of the full text, so the wording may change as long as
        // each piece of advice stays. A missing fragment is named in the failure output.
        for (const char* advice : {"Nothing was stored", "keyring", "stay signed in", "Sign in again",
                                   "choose a password for a new keyring"}) {
            QVERIFY2(message.contains(QLatin1String(advice)), advice);
        }
        QVERIFY(!f.storage->hasUser());
        QVERIFY(f.storage->accessToken().isEmpty());
        QCOMPARE(f.router->currentPath(), route::login);
        QVERIFY(!login->isLoading());
    }

    void viewFollowsTheController() {
        ScreenFixture f;
        auto* login = openLogin(f);
        auto* view = f.router->currentView();
        auto* password = view->findChild<QLineEdit*>(QStringLiteral("passwordField"));
        auto* email = view->findChild<QLineEdit*>(QStringLiteral("emailField"));
        auto* button = view->findChild<QPushButton*>(QStringLiteral("loginButton"));
        // findChild returns null for an unknown object name, so this check must come before the
        // widgets are used.
        QVERIFY(password && email && button);
        QCOMPARE(email->accessibleName(), QStringLiteral("Email"));
        QCOMPARE(password->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(button->accessibleName(), QStringLiteral("LOGIN"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        auto* toggle = view->findChild<QAction*>(QStringLiteral("passwordToggle"));
        QVERIFY(toggle);
        // The action must change both sides: the controller's flag and the echo mode of the field.
        toggle->trigger();
        QVERIFY(!login->isPasswordHidden());
        QCOMPARE(password->echoMode(), QLineEdit::Normal);

        // Enter in the password field signs in.
        QTest::keyClicks(email, QStringLiteral("cashier@kalvory.demo"));
        // Real key events go through the widget, and the next line checks that the text has
        // arrived in the controller.
        QTest::keyClicks(password, QStringLiteral("cashier123"));
        QCOMPARE(login->passwordController.text(), QStringLiteral("cashier123"));
        QTest::keyClick(password, Qt::Key_Return);
        // The key press starts the login without handing back a task to run, so the test polls
        // until the route changes.
        QTRY_COMPARE(f.router->currentPath(), route::home);
        QVERIFY(f.storage->hasUser());
    }

    // ---- logout ----------------------------------------------------------------------------

    // Held bills are listed like stored sales: they are never uploaded, so signing out would
    // leave them to the next user.
    void logoutRefusedWhileSalesAreStored_data() {
        QTest::addColumn<QString>("stored"); // "invoice", "order" or "" (none)
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("notice");
        // Also the first half of the combined notice further down, where a stored sale and held
        // bills occur together.
        const QString sync =
            QStringLiteral("E|Offline sales pending|Please sync offline sales to cloud before logout.");
        QTest::newRow("invoice") << QStringLiteral("invoice") << 0 << sync;
        QTest::newRow("order") << QStringLiteral("order") << 0 << sync;
        QTest::newRow("one held bill")
            << QString() << 1
            << QStringLiteral("E|Held bills pending|1 held bill waits at the counter: resume it and save or clear it "
                              "before logout.");
        // Both reasons go into one notice, the sale first. With 2 bills the text uses the plural,
        // "resume them", against "resume it" for 1.
        QTest::newRow("a sale and held bills")
            << QStringLiteral("invoice") << 2
            << sync + QStringLiteral(" 2 held bills wait at the counter: resume them and save or clear them before "
                                     "logout.");
    }

    void logoutRefusedWhileSalesAreStored() {
        QFETCH(QString, stored);
        QFETCH(int, held);
        QFETCH(QString, notice);
        ScreenFixture f;
        signIn(f);
        // An empty "stored" matches neither branch, so that row has held bills only.
        if (stored == u"order") {
            f.database->saveOrder(1, {});
        } else if (stored == u"invoice") {
            f.database->saveSale(QStringLiteral("1001"), {});
        }
        for (int i = 0; i < held; ++i) {
            f.database->holdBill(NewHeldBill{.label = {}, .format = 1, .bill = "{}", .grandTotal = 0, .lineCount = 0});
        }
        // The refusal comes before the question: the notice is there as soon as run() returns, and
        // no sheet has been shown.
        LogoutFlow::run(f.registry);
        QCOMPARE(f.noticeTexts(), QStringList{notice});
        QCOMPARE(f.dialogs->sheetsShown, 0);
        QVERIFY(f.storage->hasUser());
        QCOMPARE(f.router->currentPath(), route::home);
    }

    // What happens between the sheet opening and "Logout" decides: a sale saved meanwhile (the
    // counter's keys still work under the sheet) keeps the user signed in, and a sign-in that
    // cannot be erased is reported instead of a logout that did not happen.
    void logoutConfirmedChecksAgain_data() {
        QTest::addColumn<bool>("saleSaved");
        QTest::addColumn<QString>("notice");
        QTest::newRow("a sale saved meanwhile")
            << true << QStringLiteral("E|Offline sales pending|Please sync offline sales to cloud before logout.");
        QTest::newRow("the keychain refuses the erase")
            << false
            << QStringLiteral("E|Logout|Logout could not be completed: the saved sign-in could not be erased "
                              "(The protected token storage is unavailable.). Please try again.");
    }

    void logoutConfirmedChecksAgain() {
        QFETCH(bool, saleSaved);
        QFETCH(QString, notice);
        ScreenFixture f;
        signIn(f);
        // Nothing is stored yet, so the first check passes and the sheet opens. The obstacle is
        // added only afterwards, to prove that confirming checks again.
        LogoutFlow::run(f.registry);
        QVERIFY(f.dialogs->sheet);
        if (saleSaved) {
            f.database->saveSale(QStringLiteral("1001"), {});
        } else {
            f.vault().setFailing(true);
        }
        // The callback is copied out first, because confirming can close the sheet that owns it,
        // and a function should not be destroyed while it runs.
        const auto confirm = f.dialogs->sheet->onConfirm;
        confirm();

        // The erase finishes later than confirm() returns, so the notice is awaited.
        QTRY_COMPARE(f.noticeTexts(), QStringList{notice});
        QTest::qWait(50); // a logout that went on would have replaced the stack by now
        QCOMPARE(f.router->stack(), QStringList{route::home});
        // With a sale saved, the user stays. With the failing keychain, hasUser() is false
        // although the home route stays open and the logout is reported as incomplete.
        QCOMPARE(f.storage->hasUser(), saleSaved);
        QCOMPARE(f.database->hasUnsyncedSales(), saleSaved);
    }

    void logoutCancelledChangesNothing() {
        ScreenFixture f;
        signIn(f);
        LogoutFlow::run(f.registry);
        QVERIFY(f.dialogs->sheet);
        QCOMPARE(f.dialogs->sheet->title, QStringLiteral("Logout"));
        QCOMPARE(f.dialogs->sheet->message, QStringLiteral("Are you sure you want to logout?"));
        QCOMPARE(f.dialogs->sheet->cancelLabel, QStringLiteral("Cancel"));
        QCOMPARE(f.dialogs->sheet->confirmLabel, QStringLiteral("Logout"));
        const auto cancel = f.dialogs->sheet->onCancel;
        cancel();
        // The cancel callback closes the sheet itself; the user, the token and the route stay as
        // they were.
        QVERIFY(!f.dialogs->sheet);
        QVERIFY(f.storage->hasUser());
        QVERIFY(!f.storage->accessToken().isEmpty());
        QCOMPARE(f.router->currentPath(), route::home);
    }

    void logoutErasesTheStoreAndStartsOver() {
        ScreenFixture f;
        signIn(f);
        // A sync screen is open over the counter, with its own API client.
        auto pushed = f.router->push(route::offlineSyncing); // never popped: the logout replaces it
        QVERIFY(f.registry.isCreated<OfflineSyncingController>());
        // This pointer is used again after the logout, to check that the same client object loses
        // its token.
        auto* common = f.registry.find<CommonService>();
        QVERIFY(!common->token().isEmpty());
        // Gives the erase something to remove; without it the later check for empty shops would
        // prove nothing.
        f.storage->setOfflineShops({Ledger::withIdAndName(5, std::string("Sharma Traders"))});

        LogoutFlow::run(f.registry);
        QVERIFY(f.dialogs->sheet);
        const auto confirm = f.dialogs->sheet->onConfirm;
        confirm();

        QVERIFY(!f.dialogs->sheet);
        // The sheet closes at once, but the stack is replaced only later, so this has to wait. The
        // checks below rely on the erase being complete.
        QTRY_COMPARE(f.router->stack(), QStringList{route::splash}); // once the erase is done
        QVERIFY(!f.registry.isRegistered<OfflineSyncingController>());
        QVERIFY(!f.storage->hasUser());
        QVERIFY(f.storage->accessToken().isEmpty());
        QVERIFY(f.storage->offlineShops().empty());
        QVERIFY(!f.storage->databasePath());
        QVERIFY(f.registry.find<AuthService>()->token().isEmpty());
        QVERIFY(common->token().isEmpty());
        QVERIFY(QFile::exists(f.databasePath())); // the sales file is not the settings store
        QVERIFY(f.noticeTexts().isEmpty());

        // The connection on the location the erased settings named is closed: the next user's
        // sales go to the location configured then, which is the one the next start opens too.
        QVERIFY(!f.database->isOpen());
        // The new location lies in a folder of its own, which is created first so that the
        // database file can be made there.
        const QString next = f.dir.filePath(QStringLiteral("next/kalvory.db"));
        QVERIFY(QDir().mkpath(QFileInfo(next).absolutePath()));
        f.storage->setDatabasePath(next);
        // No explicit open is needed: saving opens the closed database at the path just set, which
        // the existence of the file confirms.
        f.database->saveSale(QStringLiteral("2001"), {});
        QVERIFY(QFile::exists(next));
        {
            // Read-only, so looking at the old file cannot create or change it. The inner block
            // closes the connection straight after the count.
            SQLite::Database old(f.databasePath().toStdString(), SQLite::OPEN_READONLY);
            // Sale "2001" must not have gone here, so the table is still empty.
            QCOMPARE(old.execAndGet("SELECT COUNT(*) FROM offline_sales").getInt(), 0);
        }

        // The next request carries no token.
        auto call = common->postData(QStringLiteral("get-shops"), {});
        runTask(std::move(call));
        // The "?" stands for a request or header that was not seen, so a missing call cannot pass
        // for one without a token.
        QCOMPARE(QString::fromStdString(f.erp.lastHeader("get-shops", "Authorization").value_or("?")),
                 QStringLiteral("Bearer")); // the blank after it does not survive the trip
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
