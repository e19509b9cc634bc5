#pragma once

#include "framework/AppConfig.h"

#include <QStringList>

#include <memory>

class QMainWindow;
class QStackedWidget;

namespace kalvory {

class CustomSnackBar;
class Dimensions;
class LocalStorageService;
class Router;
class ServiceRegistry;
class WidgetDialogs;

// The running application: the main window, the registry with the start-up registrations, and the
// router on the route table.
class AppShell final {
public:
    // `quarantined`: settings files that could not be read at start-up and were moved aside.
    AppShell(AppConfig config, std::unique_ptr<LocalStorageService> storage, QStringList quarantined);
    ~AppShell();

    // Shows the window at its remembered place (maximised on a first start) and enters the initial
    // route. The place is written back when the shell goes.
    void start();

    QMainWindow& window() { return *m_window; }
    ServiceRegistry& registry() { return *m_registry; }
    Router& router() { return *m_router; }
    CustomSnackBar& notices() { return *m_notices; }

private:
    // Writes the window's place into the settings store, for the next start.
    void rememberWindowPlace();

    std::unique_ptr<QMainWindow> m_window;
    QStackedWidget* m_host = nullptr;
    Dimensions* m_dimensions = nullptr; // held by the registry
    std::unique_ptr<ServiceRegistry> m_registry;
    CustomSnackBar* m_notices = nullptr;
    Router* m_router = nullptr;
    QStringList m_quarantined;
    bool m_placed = false; // shown at its place; only then is there a place worth remembering
};

} // namespace kalvory
