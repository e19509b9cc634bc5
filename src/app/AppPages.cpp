#include "app/AppPages.h"

#include "screens/common/PlaceholderView.h"
#include "screens/splash/SplashBinding.h"
#include "screens/splash/SplashView.h"

namespace kalvory {

namespace {

RouteDefinition placeholder(const QString& path) {
    return {path, {}, [path](ServiceRegistry&) -> QWidget* { return new PlaceholderView(path); }};
}

} // namespace

std::vector<RouteDefinition> AppPages::routes() {
    return {
        {QStringLiteral("/splash"), &SplashBinding::dependencies,
         [](ServiceRegistry& registry) -> QWidget* { return new SplashView(registry); }},
        placeholder(QStringLiteral("/home")),
        placeholder(QStringLiteral("/login")),
        placeholder(QStringLiteral("/offline-syncing")),
        placeholder(QStringLiteral("/history")),
        placeholder(QStringLiteral("/settings")),
    };
}

} // namespace kalvory
