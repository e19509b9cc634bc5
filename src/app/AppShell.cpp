/*
 * Puts the running application together in the constructor, opens it in start() and takes it apart
 * in the destructor. The constructor builds the window and fills the service registry, which then
 * holds the notices, dialogs and router; the shell keeps plain pointers to some of them. start()
 * restores the window's place from the settings store, shows it and enters the first route. The
 * destructor writes the place back, then drops the registry while the window still exists.
 */
#include "app/AppShell.h"

#include "app/AppPages.h"
#include "app/InitialBindings.h"
#include "app/WindowPlacement.h"
#include "framework/Clock.h"
#include "framework/Logging.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "net/ServerAddress.h"
#include "screens/home/dialogs/WidgetCounterDialogs.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "widgets/CustomSnackBar.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"
#include "widgets/WidgetDialogs.h"
#include "widgets/WidgetRouter.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

namespace kalvory {

namespace {

constexpr QSize kPreferredSize{1366, 768};
constexpr QSize kMinimumSize{900, 600};

// The server address saved on the sign-in screen, unless the command line gave one.
void takeStoredServerAddress(AppConfig& config, const LocalStorageService& storage) {
    // An address from the options wins, and the stored one is not even read.
    if (!config.apiBaseUrl.isEmpty()) {
        return;
    }
    const auto stored = storage.serverUrl();
    if (!stored) {
        return;
    }
    const QUrl url(*stored, QUrl::StrictMode);
    if (const auto problem = serverAddress::problem(url)) {
        // Left empty: the sign-in screen asks again and says why.
        qCWarning(lcApp).noquote() << QStringLiteral("The stored server address is not used: ") + *problem;
        return;
    }
    config.apiBaseUrl = url;
}

} // namespace

AppShell::AppShell(AppConfig config, std::unique_ptr<LocalStorageService> storage, QStringList quarantined)
    : m_window(std::make_unique<QMainWindow>()), m_quarantined(std::move(quarantined)) {
    m_window->setWindowTitle(QStringLiteral("KALVORY"));
    m_window->setObjectName(QStringLiteral("mainWindow"));
    m_window->resize(kPreferredSize);
    m_window->setMinimumSize(kMinimumSize);
    m_host = new QStackedWidget(m_window.get());
    m_host->setObjectName(QStringLiteral("routeHost"));
    m_window->setCentralWidget(m_host);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, theme::kBackground);
    palette.setColor(QPalette::Highlight, theme::kAccent);
    m_window->setPalette(palette);

    // The lambda below reads the window's current size each time it is called, so it follows
    // resizing. The plain pointer stays good because the registry goes before the window.
    QWidget* window = m_window.get();
    m_registry = std::make_unique<ServiceRegistry>();
    // Screens size their text and controls from it.
    m_dimensions = m_registry->put(std::make_unique<Dimensions>([window] { return window->size(); }),
                                   ServiceRegistry::Lifetime::Service);

    using Lifetime = ServiceRegistry::Lifetime;
    // Needs both arguments intact: storage is moved away by the bindings and config is moved into
    // the registry below.
    takeStoredServerAddress(config, *storage);
    // Registered before the bindings run, because they look for a Clock and add their own when
    // there is none.
    m_registry->put<Clock>(std::make_unique<SystemClock>(), Lifetime::Service);
    InitialBindings::dependencies(*m_registry, std::move(storage));
    m_registry->put(std::make_unique<AppConfig>(std::move(config)), Lifetime::Service);
    auto notices = std::make_unique<CustomSnackBar>(*m_window, *m_dimensions);
    m_notices = notices.get();
    m_registry->put<Notifier>(std::move(notices), Lifetime::Service);
    auto dialogs = std::make_unique<WidgetDialogs>(*m_window, *m_dimensions);
    // Taken before the move empties `dialogs`; the object itself stays where it is, so one
    // instance answers to both interfaces.
    PrinterDialogs& printerDialogs = *dialogs;
    m_registry->put<Dialogs>(std::move(dialogs), Lifetime::Service);
    m_registry->alias<PrinterDialogs>(printerDialogs, Lifetime::Service);
    m_registry->put<CounterDialogs>(std::make_unique<WidgetCounterDialogs>(*m_window, *m_dimensions),
                                    Lifetime::Service);
    m_router = m_registry->put<Router>(std::make_unique<WidgetRouter>(*m_registry, *m_host, AppPages::routes()),
                                       Lifetime::Service);
}

AppShell::~AppShell() {
    // Has to run first, as it finds the storage through the registry.
    rememberWindowPlace();
    // Screens go before the registry's services they show.
    m_registry.reset();
}

void AppShell::rememberWindowPlace() {
    // A shell that was never started must not overwrite the saved place with the constructor's
    // default size.
    if (!m_placed) {
        return;
    }
    auto* storage = m_registry->tryFind<LocalStorageService>();
    if (!storage) {
        return;
    }
    // A maximised window is stored with its normal geometry, so the next start still has a size to
    // restore to instead of the full screen.
    const WindowPlace place{m_window->isMaximized() ? m_window->normalGeometry() : m_window->geometry(),
                            m_window->isMaximized()};
    if (place.geometry.isValid()) {
        storage->store().write(LocalStorageService::kWindowGeometry, windowPlaceToJson(place));
    }
}

void AppShell::start() {
    std::optional<WindowPlace> remembered;
    if (auto* storage = m_registry->tryFind<LocalStorageService>()) {
        if (const auto stored = storage->store().read(LocalStorageService::kWindowGeometry)) {
            remembered = windowPlaceFromJson(*stored);
        }
    }
    // placeWindow expects the primary screen first; the loop then skips it so that it is not
    // listed twice.
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens << primary->availableGeometry();
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            screens << screen->availableGeometry();
        }
    }
    const WindowPlace place = placeWindow(remembered, screens, kMinimumSize, kPreferredSize);
    m_window->setGeometry(place.geometry);
    if (place.maximised) {
        m_window->showMaximized();
    } else {
        m_window->show();
    }
    m_placed = true;
    m_router->offAll(AppPages::initial);
    if (!m_quarantined.isEmpty()) {
        const QString message =
            QStringLiteral("Saved settings could not be read and were set aside (%1). Please sign in and sync again.")
                .arg(m_quarantined.join(QStringLiteral(", ")));
        qCWarning(lcApp) << message;
        // Waits for the event loop, which main() enters after start() returns. With the window as
        // context, the call is dropped if the window goes first.
        QTimer::singleShot(0, m_window.get(), [this, message] { m_registry->find<Notifier>()->error(message); });
    }
}

} // namespace kalvory
