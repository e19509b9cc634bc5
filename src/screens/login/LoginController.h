#pragma once

#include "framework/Controller.h"
#include "framework/TextField.h"

#include <QCoro/QCoroTask>

namespace kalvory {

class AuthService;
class LocalStorageService;
class Notifier;
class Router;

// The sign-in screen's state and its one action.
class LoginController final : public Controller {
    Q_OBJECT
    Q_PROPERTY(bool isPasswordHidden READ isPasswordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
public:
    LoginController(AuthService& authService, LocalStorageService& storage, Router& router, Notifier& notifier);

    TextField emailController;
    TextField passwordController;

    bool isPasswordHidden() const { return m_passwordHidden; }
    bool isLoading() const { return m_loading; }

    // Signs in with the trimmed e-mail and password; on success the user is stored and the sale
    // counter replaces every screen. A press while a request runs is ignored.
    QCoro::Task<> login();
    void showPassword();

    void onClose() override;

Q_SIGNALS:
    void passwordHiddenChanged(bool hidden);
    void loadingChanged(bool loading);

private:
    void setLoading(bool loading);

    AuthService& m_authService;
    LocalStorageService& m_storage;
    Router& m_router;
    Notifier& m_notifier;
    bool m_passwordHidden = true;
    bool m_loading = false;
};

} // namespace kalvory
