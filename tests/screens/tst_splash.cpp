// The start screen over real parts: which screen comes first for what is stored, what the
// cashier is told, and the offline database checked before anything is sold into it.

#include "ScreenFixture.h"

#include "domain/json/JsonText.h"
#include "screens/login/LoginController.h"
#include "screens/splash/SplashController.h"
#include "support/RunTask.h"

#include <QFile>
#include <QStandardPaths>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {

const char* const kUserText = R"({"name":"Anita","email":"cashier@kalvory.demo","token":null,"user_types":["Batch"]})";

} // namespace

class TestSplash : public QObject {
    Q_OBJECT

    // Runs the start screen's decision and gives the route it chose.
    static QString decide(ScreenFixture& f) {
        f.router->offAll(route::splash);
        f.notifier->notices.clear();
        SplashController splash(*f.storage, *f.router, f.notifier, f.database);
        splash.onInit();
        if (!QTest::qWaitFor([&] { return f.router->currentPath() != route::splash; })) {
            return QStringLiteral("(stayed)");
        }
        return f.router->currentPath();
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void whereTheRunStarts_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("notices");
        const QString renew = QStringLiteral("E|") + SplashController::kRenewTitle + u'|';
        QTest::newRow("nobody signed in") << QString() << route::login << QStringList{};
        QTest::newRow("signed in") << QStringLiteral("signed in") << route::home << QStringList{};
        // The token lived in memory only, or the keychain could not be read.
        QTest::newRow("user without a token")
            << QStringLiteral("no token") << route::login << QStringList{renew + SplashController::kNoTokenMessage};
        QTest::newRow("user that is a list")
            << QStringLiteral("[1,2]") << route::login << QStringList{renew + SplashController::kUnreadableUserMessage};
        QTest::newRow("user with a name that is a number")
            << QStringLiteral(R"({"name":5,"email":"a@b.c","token":null,"user_types":[]})") << route::login
            << QStringList{renew + SplashController::kUnreadableUserMessage};
    }

    void whereTheRunStarts() {
        QFETCH(QString, stored);
        QFETCH(QString, route);
        QFETCH(QStringList, notices);
        ScreenFixture f;
        // A sale waiting for upload, which a new sign-in must not lose.
        f.database->saveSale(QStringLiteral("1001"), {.grandTotal = 10});
        if (stored == u"signed in") {
            User user = User::fromJson(parseJson(kUserText).as_object());
            user.token = "token-1";
            runTask(f.storage->setUser(user));
        } else if (stored == u"no token") {
            f.storage->store().write(LocalStorageService::kCurrentUser, parseJson(kUserText));
        } else if (!stored.isEmpty()) {
            f.storage->store().write(LocalStorageService::kCurrentUser, parseJson(stored.toStdString()));
        }

        QCOMPARE(decide(f), route);
        QCOMPARE(f.noticeTexts(), notices);
        QCOMPARE(f.database->getOfflineSales().size(), std::size_t(1));
        if (route == route::home) {
            return;
        }

        // Signing in again, as another user too, goes to selling with the stored sale still there.
        auto* login = f.registry.find<LoginController>();
        login->emailController.setText(QStringLiteral("orders@kalvory.demo"));
        login->passwordController.setText(QStringLiteral("orders123"));
        runTask(login->login());
        QCOMPARE(f.router->currentPath(), route::home);
        QVERIFY(!f.storage->accessToken().isEmpty());
        QCOMPARE(f.database->getOfflineSales().size(), std::size_t(1));
        QCOMPARE(decide(f), route::home);
    }

    // A database file that is not ours is reported at start, naming the file, and left as it is.
    void aDatabaseThatCannotBeUsedIsReportedAtStart() {
        ScreenFixture f;
        {
            QFile file(f.databasePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("name,total\nAsha,236\n");
        }
        QCOMPARE(decide(f), route::login);
        QCOMPARE(f.notifier->notices.size(), std::size_t(1));
        QCOMPARE(f.notifier->notices[0].title, SplashController::kDatabaseTitle);
        QVERIFY2(f.notifier->notices[0].message.contains(f.databasePath()), qPrintable(f.notifier->notices[0].message));
        QVERIFY(f.notifier->notices[0].message.contains(QStringLiteral("not a database file")));
        QFile file(f.databasePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("name,total\nAsha,236\n"));
    }
};

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
