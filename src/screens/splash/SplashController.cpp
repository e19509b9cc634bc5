#include "screens/splash/SplashController.h"

#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/Routes.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

#include <QTimer>

#include <exception>
#include <utility>
#include <vector>

namespace kalvory {

SplashController::SplashController(LocalStorageService& storage, Router& router, Notifier* notifier,
                                   OfflineDatabaseService* database)
    : m_storage(storage), m_router(router), m_notifier(notifier), m_database(database) {}

void SplashController::onInit() {
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SplashController::decide);
    m_timer->start(kDelayMs);
}

void SplashController::decide() {
    // (title, message) of each error notice, shown once the next screen is up.
    std::vector<std::pair<QString, QString>> notices;

    // The stored token is not checked against the server here: selling works offline. Without a
    // token, though, every upload would be refused and logout with stored sales never allowed.
    QString next = route::login;
    if (m_storage.hasUser()) {
        try {
            const auto user = m_storage.user();
            if (user && !m_storage.accessToken().isEmpty()) {
                next = route::home;
            } else {
                qCWarning(lcApp) << "start screen: a user is stored without a token";
                notices.emplace_back(kRenewTitle, kNoTokenMessage);
            }
        } catch (const std::exception& e) {
            qCWarning(lcApp).noquote() << QStringLiteral("start screen: the stored user cannot be read: ") +
                                              QString::fromUtf8(e.what());
            notices.emplace_back(kRenewTitle, kUnreadableUserMessage);
        }
    } else if (m_storage.store().hasData(LocalStorageService::kCurrentUser)) {
        qCWarning(lcApp) << "start screen: the stored user is not a user record";
        notices.emplace_back(kRenewTitle, kUnreadableUserMessage);
    }

    if (m_database) {
        try {
            m_database->database();
        } catch (const std::exception& e) {
            qCWarning(lcApp).noquote() << QStringLiteral("start screen: the offline database cannot be opened: ") +
                                              QString::fromUtf8(e.what());
            notices.emplace_back(kDatabaseTitle, QString::fromUtf8(e.what()));
        }
    }

    qCInfo(lcApp) << "start screen: going to" << next;
    Notifier* notifier = m_notifier;
    m_router.offAll(next); // deletes this controller: only locals from here on
    if (notifier) {
        for (const auto& [title, message] : notices) {
            notifier->error(message, title);
        }
    }
}

} // namespace kalvory
