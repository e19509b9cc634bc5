#include "screens/login/LoginController.h"

#include "domain/records/User.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "net/AuthService.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

namespace kalvory {

namespace {

const QString kLoginFailed = QStringLiteral("Login Failed");

} // namespace

LoginController::LoginController(AuthService& authService, LocalStorageService& storage, Router& router,
                                 Notifier& notifier)
    : m_authService(authService), m_storage(storage), m_router(router), m_notifier(notifier) {}

void LoginController::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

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
    if (m_loading)
        co_return;

    QPointer<LoginController> self(this);
    setLoading(true);
    try {
        auto request = m_authService.login(email, password);
        const ApiResult result = co_await std::move(request);
        if (!self)
            co_return;
        if (result.failed())
            throw std::runtime_error("no usable answer to the sign-in request");
        if (!result.body->is_object())
            throw std::runtime_error("the sign-in answer is not an object");
        const auto& envelope = result.body->get_object();
        if (const auto* status = envelope.if_contains("status"); status && status->is_bool() && !status->get_bool()) {
            const auto* msg = envelope.if_contains("msg");
            if (!msg || !msg->is_string())
                throw std::runtime_error("the refusal carries no message text");
            m_notifier.error(QString::fromUtf8(msg->get_string().data(), qsizetype(msg->get_string().size())),
                             kLoginFailed);
            setLoading(false);
            co_return;
        }
        const auto* data = envelope.if_contains("data");
        if (!data || !data->is_object())
            throw std::runtime_error("the sign-in answer carries no user");
        User user = User::fromJson(data->get_object());
        // The token must be in protected storage before the user counts as signed in.
        auto store = m_storage.setUser(std::move(user));
        co_await std::move(store);
        if (!self)
            co_return;
        m_authService.updateHeader(m_storage.accessToken());
        setLoading(false);
        m_router.offAll(QStringLiteral("/home")); // closes this controller: nothing may follow
        co_return;
    } catch (const VaultError& e) {
        qCWarning(lcApp).noquote() << QStringLiteral("Login: the token could not be stored: ") +
                                          QString::fromUtf8(e.what());
        if (self)
            m_notifier.error(QStringLiteral("The sign-in could not be kept: this computer's protected storage "
                                            "(keychain) is not available. Nothing was stored; please try again "
                                            "once it is available."),
                             kLoginFailed);
    } catch (const std::exception& e) {
        qCWarning(lcApp).noquote() << QStringLiteral("Login failed: ") + QString::fromUtf8(e.what());
    }
    if (self)
        setLoading(false);
}

} // namespace kalvory
