/*
 * Signs a user in by posting the email and password through postData, handing its ApiResult back
 * unchanged.
 */
#include "net/AuthService.h"

namespace kalvory {

QCoro::Task<ApiResult> AuthService::login(QString email, QString password) {
    boost::json::object body;
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    auto call = postData(QStringLiteral("login"), std::move(body));
    co_return co_await std::move(call);
}

} // namespace kalvory
