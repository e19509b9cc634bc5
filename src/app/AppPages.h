#pragma once

#include "framework/Router.h"

#include <vector>

namespace kalvory {

// The route table, in order: "/splash", "/home", "/login", "/offline-syncing", "/history", "/settings".
struct AppPages {
    static inline const QString initial = QStringLiteral("/splash");
    static std::vector<RouteDefinition> routes();
};

} // namespace kalvory
