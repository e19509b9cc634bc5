#pragma once

#include "framework/Controller.h"

#include <QString>

class QTimer;

namespace kalvory {

class LocalStorageService;
class Notifier;
class OfflineDatabaseService;
class Router;

// Decides, half a second after start, whether the user signs in or goes straight to selling.
//
// Selling needs a stored user with a token: a user whose token is gone (a token kept only in
// memory, a keychain that could not be read) or whose stored record cannot be read signs in again,
// told why; the stored sales and the database stay as they are. The offline database is opened
// here too, so that a file that cannot be used is reported before a cart is built on it.
class SplashController final : public Controller {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 500;

    static inline const QString kRenewTitle = QStringLiteral("Sign In Again");
    static inline const QString kNoTokenMessage =
        QStringLiteral("Your sign-in has to be renewed. Please sign in again; the stored sales stay on this PC.");
    static inline const QString kUnreadableUserMessage =
        QStringLiteral("The saved sign-in could not be read. Please sign in again; the stored sales stay on this PC.");
    static inline const QString kDatabaseTitle = QStringLiteral("Offline Database");

    // `database` may be null (no check at start).
    SplashController(LocalStorageService& storage, Router& router, Notifier* notifier = nullptr,
                     OfflineDatabaseService* database = nullptr);

    void onInit() override;

private:
    void decide();

    LocalStorageService& m_storage;
    Router& m_router;
    Notifier* m_notifier;
    OfflineDatabaseService* m_database;
    QTimer* m_timer = nullptr;
};

} // namespace kalvory
