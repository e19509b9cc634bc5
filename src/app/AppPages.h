#pragma once

#include "framework/Routes.h"
#include "widgets/WidgetRouter.h"

#include <vector>

namespace kalvory {

// The route table, in order: "/splash", "/home", "/login", "/offline-syncing", "/history", "/settings".
struct AppPages {
    static inline const QString initial = route::splash;
    static std::vector<RouteDefinition> routes();
};

} // namespace kalvory
