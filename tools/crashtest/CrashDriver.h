#pragma once

// Works one profile of the real application by keyboard (through the whole-app harness) up to the
// instant of a write, presses the key that makes it, and kills the process at a chosen delay.

#include "support/AppHarness.h"

#include <QString>

#include <optional>
#include <random>

namespace kalvory::crashtest {

enum class Action {
    Invoice,
    Order,
    UpdateFromHistory,
    Convert,
    UploadFromHistory,
    SettingsWrite,
    ShiftOpen,
    CashMove,
    ShiftClose
};
QString actionName(Action action);

struct User {
    QString email;
    QString password;
    bool orders = false;
};

class CrashDriver {
public:
    CrashDriver(const QString& executable, User user, QString apiUrl);

    bool isReady() const { return m_app.isReady(); }
    QString error() const { return m_app.error(); }
    const User& user() const { return m_user; }
    QString databaseFile() const { return m_app.defaultDatabasePath(); }
    // The folder of the settings files (found once the application wrote one).
    QString settingsFolder() const;
    test::AppHarness& app() { return m_app; }

    // Starts the application and waits until it shows its first screen; false when it did not.
    bool start();
    // Signs in when asked, syncs once per profile, and waits for the counter.
    bool reachCounter();
    // Works the action up to its write and presses the key; returns when the key was pressed.
    // `why` tells what went wrong when it returns false.
    bool prepareAndPress(Action action, QString* why);
    // Saves one paid invoice at the counter and waits until it is stored.
    bool saveInvoice();
    // Opens History from the counter and opens the first `cards` cards, by keyboard.
    bool openHistoryCards(int cards);
    // Back from a screen over the counter.
    bool backToCounter();
    // Kills the application and any copy of it it started, with SIGKILL, and reaps it.
    void killNow();

private:
    bool signIn();
    bool syncAll();
    bool fillCart(bool alreadyInCart);
    bool openFromCounter(const QString& control, const QString& route);
    bool payInFullAndPress(const QString& button, const QString& objectName);
    QString firstBarcode() const;

    QString m_executable;
    test::AppHarness m_app;
    User m_user;
    QString m_apiUrl;
    bool m_synced = false;
};

} // namespace kalvory::crashtest
