/*
 * Supplies the table that ties each route name to its binding's dependencies function and to a
 * lambda that builds its view. AppShell hands the table to the WidgetRouter when it constructs it.
 * Building the table creates no screen; a view comes into being when its lambda is called.
 */
#include "app/AppPages.h"

#include "framework/Routes.h"
#include "screens/dayclose/DayCloseBinding.h"
#include "screens/dayclose/DayCloseView.h"
#include "screens/history/HistoryBinding.h"
#include "screens/history/HistoryView.h"
#include "screens/home/counter/HomeBinding.h"
#include "screens/home/counter/HomeView.h"
#include "screens/login/LoginBinding.h"
#include "screens/login/LoginView.h"
#include "screens/settings/SettingsBinding.h"
#include "screens/settings/SettingsView.h"
#include "screens/splash/SplashBinding.h"
#include "screens/splash/SplashView.h"
#include "screens/sync/OfflineSyncingBinding.h"
#include "screens/sync/OfflineSyncingView.h"

namespace kalvory {

// Each lambda returns a new view built with the registry alone, without a parent widget, so its
// caller has to take it over. The spelled-out QWidget* return type gives them one signature
// whatever the view's class.
std::vector<RouteDefinition> AppPages::routes() {
    return {
        {route::splash, &SplashBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new SplashView(registry); }},
        {route::home, &HomeBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new HomeView(registry); }},
        {route::login, &LoginBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new LoginView(registry); }},
        {route::offlineSyncing, &OfflineSyncingBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new OfflineSyncingView(registry); }},
        {route::history, &HistoryBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new HistoryView(registry); }},
        {route::settings, &SettingsBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new SettingsView(registry); }},
        {route::dayClose, &DayCloseBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new DayCloseView(registry); }},
    };
}

} // namespace kalvory
