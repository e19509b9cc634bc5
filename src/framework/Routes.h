#pragma once

#include <QString>

// The paths of the application's routes: every push, replace and route table names them from here.
namespace kalvory::route {

inline const QString splash = QStringLiteral("/splash");
inline const QString home = QStringLiteral("/home");
inline const QString login = QStringLiteral("/login");
inline const QString offlineSyncing = QStringLiteral("/offline-syncing");
inline const QString history = QStringLiteral("/history");
inline const QString settings = QStringLiteral("/settings");
inline const QString dayClose = QStringLiteral("/day-close");

} // namespace kalvory::route
