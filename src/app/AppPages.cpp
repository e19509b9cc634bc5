#include "app/AppPages.h"

#include "screens/history/HistoryBinding.h"
#include "screens/history/HistoryView.h"
#include "screens/home/HomeBinding.h"
#include "screens/home/HomeView.h"
#include "screens/login/LoginBinding.h"
#include "screens/login/LoginView.h"
#include "screens/settings/SettingsBinding.h"
#include "screens/settings/SettingsView.h"
#include "screens/splash/SplashBinding.h"
#include "screens/splash/SplashView.h"
#include "screens/sync/OfflineSyncingBinding.h"
#include "screens/sync/OfflineSyncingView.h"

namespace kalvory {

std::vector<RouteDefinition> AppPages::routes() {
    return {
        {QStringLiteral("/splash"), &SplashBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new SplashView(registry); }},
        {QStringLiteral("/home"), &HomeBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new HomeView(registry); }},
        {QStringLiteral("/login"), &LoginBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new LoginView(registry); }},
        {QStringLiteral("/offline-syncing"), &OfflineSyncingBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new OfflineSyncingView(registry); }},
        {QStringLiteral("/history"), &HistoryBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new HistoryView(registry); }},
        {QStringLiteral("/settings"), &SettingsBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new SettingsView(registry); }},
    };
}

} // namespace kalvory
