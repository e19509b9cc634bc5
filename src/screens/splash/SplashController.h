#pragma once

#include "framework/Controller.h"

class QTimer;

namespace kalvory {

class LocalStorageService;
class Router;

// Decides, half a second after start, whether the user signs in or goes straight to selling.
class SplashController final : public Controller {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 500;

    SplashController(LocalStorageService& storage, Router& router);

    void onInit() override;

private:
    void decide();

    LocalStorageService& m_storage;
    Router& m_router;
    QTimer* m_timer = nullptr;
};

} // namespace kalvory
