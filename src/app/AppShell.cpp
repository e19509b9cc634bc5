#include "app/AppShell.h"

#include "app/AppPages.h"
#include "app/InitialBindings.h"
#include "framework/Clock.h"
#include "framework/Logging.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "storage/LocalStorageService.h"
#include "widgets/CustomSnackBar.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"
#include "widgets/WidgetDialogs.h"

#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>

namespace kalvory {

AppShell::AppShell(AppConfig config, std::unique_ptr<LocalStorageService> storage, QStringList quarantined)
    : m_window(std::make_unique<QMainWindow>()), m_quarantined(std::move(quarantined)) {
    m_window->setWindowTitle(QStringLiteral("KALVORY"));
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->resize(1366, 768);
    m_window->setMinimumSize(900, 600);
    m_host = new QStackedWidget(m_window.get());
    m_host->setObjectName(QStringLiteral("routeHost"));
    m_window->setCentralWidget(m_host);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, theme::kBackground);
    palette.setColor(QPalette::Highlight, theme::kAccent);
    m_window->setPalette(palette);

    QWidget* window = m_window.get();
    m_registry = std::make_unique<ServiceRegistry>();
    // Screens size their text and controls from it.
    m_dimensions = m_registry->put(std::make_unique<Dimensions>([window] { return window->size(); }),
                                   ServiceRegistry::Lifetime::Service);

    using Lifetime = ServiceRegistry::Lifetime;
    m_registry->put<Clock>(std::make_unique<SystemClock>(), Lifetime::Service);
    InitialBindings::dependencies(*m_registry, std::move(storage));
    m_registry->put(std::make_unique<AppConfig>(std::move(config)), Lifetime::Service);
    auto notices = std::make_unique<CustomSnackBar>(*m_window, *m_dimensions);
    m_notices = notices.get();
    m_registry->put<Notifier>(std::move(notices), Lifetime::Service);
    m_registry->put<Dialogs>(std::make_unique<WidgetDialogs>(*m_window, *m_dimensions), Lifetime::Service);
    m_router = m_registry->put(std::make_unique<Router>(*m_registry, *m_host, AppPages::routes()), Lifetime::Service);
}

AppShell::~AppShell() {
    // Screens go before the registry's services they show.
    m_registry.reset();
}

void AppShell::start() {
    m_window->show();
    m_router->offAll(AppPages::initial);
    if (!m_quarantined.isEmpty()) {
        const QString message =
            QStringLiteral("Saved settings could not be read and were set aside (%1). Please sign in and sync again.")
                .arg(m_quarantined.join(QStringLiteral(", ")));
        qCWarning(lcApp) << message;
        QTimer::singleShot(0, m_window.get(), [this, message] { m_registry->find<Notifier>()->error(message); });
    }
}

} // namespace kalvory
