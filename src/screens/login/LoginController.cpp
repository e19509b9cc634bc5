#include "screens/login/LoginController.h"

#include "domain/records/User.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "net/AuthService.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

namespace kalvory {

namespace {

const QString kLoginFailed = QStringLiteral("Login Failed");
const QString kUnreadable = QStringLiteral("The server's answer could not be read.");

// A sign-in that cannot go on, with what the cashier is told.
struct SignInFailure {
    // Goes unchanged into both the log and the notice.
    QString shown;
};

// Gives an empty string for a missing value, a value that isn't a string, and a string of blanks,
// so callers need one isEmpty() test before using their fallback text. For example, a "msg" of 5
// or "  " counts as no message.
QString textOf(const boost::json::value* value) {
    if (!value || !value->is_string()) {
        return {};
    }
    const auto& text = value->get_string();
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
}

// The user of a sign-in answer, or a SignInFailure that says why there is none: no answer, a
// refusal, an error page, or an answer without a user or without a token.
User signedInUser(const ApiResult& result) {
    if (result.failed()) {
        throw SignInFailure{result.failureReason.isEmpty() ? QStringLiteral("No answer from the server.")
                                                           : result.failureReason};
    }
    // Null when the answer is valid JSON but no object, such as an array; the steps below test for
    // that.
    const auto* envelope = result.body->if_object();
    if (envelope) {
        // Only a boolean false is a refusal. A missing "status", or one of another type, goes on
        // to the "data" check. This comes before the HTTP code is looked at, so a refusal shows
        // the server's own words without a code.
        if (const auto* status = envelope->if_contains("status"); status && status->is_bool() && !status->get_bool()) {
            const QString msg = textOf(envelope->if_contains("msg"));
            throw SignInFailure{msg.isEmpty() ? QStringLiteral("The server refused the sign-in without saying why.")
                                              : msg};
        }
    }
    const auto* data = envelope ? envelope->if_contains("data") : nullptr;
    if (!data || !data->is_object()) {
        // The HTTP code matters only when there is no "data" object. A 500 with the message "Down"
        // is shown as "The server answered with an error (HTTP 500): Down"; without any text the
        // sentence ends after the bracket.
        if (result.statusCode != 200) {
            QString said = envelope ? textOf(envelope->if_contains("message")) : QString();
            if (said.isEmpty() && envelope) {
                said = textOf(envelope->if_contains("msg"));
            }
            QString shown = QStringLiteral("The server answered with an error (HTTP %1)").arg(result.statusCode);
            throw SignInFailure{said.isEmpty() ? shown + QLatin1Char('.') : shown + QStringLiteral(": ") + said};
        }
        throw SignInFailure{envelope ? QStringLiteral("The server's answer carries no user.") : kUnreadable};
    }
    User user = User::fromJson(data->get_object());
    // Storing a user without a token would make every later request fail as "Unauthenticated".
    if (QString::fromStdString(user.token.value_or(std::string())).trimmed().isEmpty()) {
        throw SignInFailure{QStringLiteral("The server's answer carries no sign-in token.")};
    }
    return user;
}

} // namespace

LoginController::LoginController(AuthService& authService, LocalStorageService& storage, Router& router,
                                 Notifier& notifier)
    : m_authService(authService), m_storage(storage), m_router(router), m_notifier(notifier) {}

// Emits only on a real change, so the final reset in login() can't signal twice.
void LoginController::setLoading(bool loading) {
    if (loading == m_loading) {
        return;
    }
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

// Works both ways: each call flips the state, so a second press hides the password again.
void LoginController::showPassword() {
    m_passwordHidden = !m_passwordHidden;
    Q_EMIT passwordHiddenChanged(m_passwordHidden);
}

void LoginController::onClose() {
    emailController.clear();
    passwordController.clear();
}

QCoro::Task<> LoginController::login() {
    const QString email = emailController.text().trimmed();
    const QString password = passwordController.text().trimmed();
    if (email.isEmpty() || password.isEmpty()) {
        m_notifier.error(QStringLiteral("Email & Password is required"), kLoginFailed);
        co_return;
    }
    // Two requests at once would store the user twice and navigate twice.
    if (m_loading) {
        co_return;
    }

    QPointer<LoginController> self(this);
    setLoading(true);
    try {
        auto request = m_authService.login(email, password);
        const ApiResult result = co_await std::move(request);
        if (!self) {
            co_return;
        }
        User user = signedInUser(result);
        // The token must be in protected storage before the user counts as signed in.
        auto store = m_storage.setUser(std::move(user));
        co_await std::move(store);
        if (!self) {
            co_return;
        }
        m_authService.updateHeader(m_storage.accessToken());
        setLoading(false);
        m_router.offAll(route::home); // closes this controller: nothing may follow
        co_return;
    } catch (const SignInFailure& e) {
        qCWarning(lcApp).noquote() << QStringLiteral("Login failed: ") + e.shown;
        if (self) {
            m_notifier.error(e.shown, kLoginFailed);
        }
    } catch (const VaultError& e) {
        qCWarning(lcApp).noquote() << QStringLiteral("Login: the token could not be stored: ") +
                                          QString::fromUtf8(e.what());
        if (self) {
            // Most often a desktop whose keyring was never made: the system asks for its password at
            // the first sign-in, and a cashier who cancels must learn what it was and that it comes back.
            m_notifier.error(QStringLiteral("The sign-in could not be kept: it is kept in this computer's keyring "
                                            "(its protected storage for passwords) so that you stay signed in "
                                            "after a restart, and the keyring was closed or is missing. Nothing "
                                            "was stored. Sign in again and, when asked to choose a password for a "
                                            "new keyring, choose one (your login password opens it at every "
                                            "login) instead of Cancel. If nothing asks, this computer has no "
                                            "keyring: install one (Debian: gnome-keyring)."),
                             kLoginFailed);
        }
    } catch (const StoreWriteError& e) {
        qCWarning(lcApp).noquote() << QStringLiteral("Login: the user could not be saved: ") +
                                          QString::fromUtf8(e.what());
        if (self) {
            m_notifier.error(QStringLiteral("The sign-in could not be saved on this computer (%1). Nothing was "
                                            "stored; free some disk space or check the settings folder, then "
                                            "try again.")
                                 .arg(QString::fromUtf8(e.what())),
                             kLoginFailed);
        }
    } catch (const std::exception& e) {
        // A user record with a value of the wrong kind, and anything else the answer could hold.
        qCWarning(lcApp).noquote() << QStringLiteral("Login failed: ") + QString::fromUtf8(e.what());
        if (self) {
            m_notifier.error(kUnreadable, kLoginFailed);
        }
    }
    if (self) {
        setLoading(false);
    }
}

} // namespace kalvory
