#pragma once

#include "net/ApiService.h"

namespace kalvory {

// Sign-in against the ERP server.
class AuthService final : public ApiService {
    Q_OBJECT
public:
    using ApiService::ApiService;

    // Posts {"email", "password"} to "login". The caller trims both; the body never reaches the log.
    QCoro::Task<ApiResult> login(QString email, QString password);
};

} // namespace kalvory
