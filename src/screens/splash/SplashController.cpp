#include "screens/splash/SplashController.h"

#include "framework/Logging.h"
#include "framework/Router.h"
#include "storage/LocalStorageService.h"

#include <QTimer>

namespace kalvory {

SplashController::SplashController(LocalStorageService& storage, Router& router) : m_storage(storage), m_router(router) {}

void SplashController::onInit() {
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SplashController::decide);
    m_timer->start(kDelayMs);
}

void SplashController::decide() {
    // The stored token is not checked against the server here: selling works offline.
    const QString next = m_storage.hasUser() ? QStringLiteral("/home") : QStringLiteral("/login");
    qCInfo(lcApp) << "start screen: going to" << next;
    m_router.offAll(next); // deletes this controller: nothing may follow
}

} // namespace kalvory
