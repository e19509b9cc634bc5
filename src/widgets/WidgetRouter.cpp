/*
 * Keeps a stack of routes, each with its screen as a page of a stacked widget and its controllers
 * in the registry under a token of its own. enter() builds a route, remove() takes one down, and
 * showTop() brings page and registry in line with the last entry. push() waits on a completion
 * object that pop() fires with the result, while offAll() empties the stack and starts again at
 * one route.
 */
#include "widgets/WidgetRouter.h"

#include "framework/Logging.h"
#include "widgets/ShortcutOverlay.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

#include <stdexcept>

namespace kalvory {

class WidgetRouter::Completion final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void completed(const QVariant& result);
};

namespace {

// Names the control that has the keyboard, so that a keyboard-driven run can be followed in the log.
void traceFocus() {
    static bool installed = false;
    // Connects once per process, or each further router would repeat every log line. The flag
    // stays false while the category is off, so a later router can still connect.
    if (installed || !lcFocus().isDebugEnabled() || !qApp) {
        return;
    }
    installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (now) {
            qCDebug(lcFocus).noquote() << "focus:" << now->accessibleName() << "|" << now->objectName() << "|"
                                       << now->metaObject()->className();
        } else {
            qCDebug(lcFocus).noquote() << "focus: none";
        }
    });
}

} // namespace

WidgetRouter::WidgetRouter(ServiceRegistry& registry, QStackedWidget& host, std::vector<RouteDefinition> routes,
                           QObject* parent)
    : Router(parent), m_registry(registry), m_host(host), m_routes(std::move(routes)) {
    traceFocus();
    // F1 on every screen: the keys of the screen shown, read from its own shortcuts and actions.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), &m_host);
    help->setContext(Qt::WindowShortcut);
    help->setWhatsThis(QStringLiteral("Show the keyboard shortcuts of this screen"));
    QPointer<QStackedWidget> shown(&m_host);
    connect(help, &QShortcut::activated, this, [shown] {
        if (shown) {
            ShortcutOverlay::open(*shown->window());
        }
    });
}

WidgetRouter::~WidgetRouter() {
    // Top first, without showing the routes in between. If the host was destroyed first, its pages
    // went with it and the view pointers are null, so the host is not touched; the registry must
    // still exist.
    while (!m_stack.empty()) {
        remove(m_stack.back());
        m_stack.pop_back();
    }
}

const RouteDefinition& WidgetRouter::definition(const QString& path) const {
    for (const auto& route : m_routes) {
        if (route.path == path) {
            return route;
        }
    }
    throw std::invalid_argument("unknown route " + path.toStdString());
}

WidgetRouter::Entry& WidgetRouter::enter(const QString& path) {
    const auto& route = definition(path);
    const auto token = m_nextToken++;
    // Set before the binding and the view run, so that the controllers they create count to this
    // route and go with its token.
    m_registry.setCurrentRoute(token);
    if (route.binding) {
        route.binding(m_registry);
    }
    QWidget* view = route.view ? route.view(m_registry) : new QWidget;
    view->setObjectName(view->objectName().isEmpty() ? QStringLiteral("route:") + path : view->objectName());
    m_host.addWidget(view);
    m_stack.push_back({token, path, view, nullptr});
    showTop();
    qCInfo(lcUi) << "route entered" << path;

    // The ready step runs after the first frame that shows the new screen.
    QTimer::singleShot(0, this, [this, token] {
        // Found by token, because the route may be gone by now and a reference into m_stack does
        // not survive changes to the vector.
        for (Controller* controller : m_registry.takeControllersAwaitingReady(token)) {
            controller->onReady();
        }
    });
    return m_stack.back();
}

void WidgetRouter::remove(Entry& entry) {
    if (entry.view) {
        m_host.removeWidget(entry.view);
        delete entry.view.data(); // the screen goes before the controllers it shows
    }
    m_registry.disposeRoute(entry.token);
}

void WidgetRouter::showTop() {
    if (m_stack.empty()) {
        return;
    }
    const Entry& top = m_stack.back();
    m_registry.setCurrentRoute(top.token);
    if (top.view) {
        m_host.setCurrentWidget(top.view);
    }
    qCInfo(lcUi).noquote() << "route shown:" << top.path;
    Q_EMIT routeChanged(top.path);
}

QCoro::Task<QVariant> WidgetRouter::push(const QString& path) {
    auto* completion = new Completion(this);
    enter(path).completion = completion;
    const QVariant value = co_await qCoro(completion, &Completion::completed);
    // Deferred, as this may be running inside the emission of the object's own signal.
    completion->deleteLater();
    co_return value;
}

void WidgetRouter::pop(const QVariant& result) {
    if (m_stack.size() <= 1) {
        qCWarning(lcUi) << "pop ignored: nothing below" << currentPath();
        return;
    }
    // A copy, because pop_back() destroys the element and its token, view and completion are still
    // needed.
    Entry top = m_stack.back();
    m_stack.pop_back();
    remove(top);
    showTop();
    if (top.completion) {
        // With home below a pushed dialog route, that push resumes only once its screen is deleted
        // and home is shown again.
        Q_EMIT top.completion->completed(result);
    }
}

void WidgetRouter::offAll(const QString& path) {
    definition(path); // an unknown path throws before anything is removed
    while (!m_stack.empty()) {
        Entry top = m_stack.back();
        m_stack.pop_back();
        remove(top);
        // Null for a route that offAll() entered; the pushes dropped here get no result.
        if (top.completion) {
            top.completion->deleteLater();
        }
    }
    enter(path);
}

QString WidgetRouter::currentPath() const { return m_stack.empty() ? QString() : m_stack.back().path; }

QStringList WidgetRouter::stack() const {
    QStringList paths;
    for (const auto& entry : m_stack) {
        paths << entry.path;
    }
    return paths;
}

QWidget* WidgetRouter::currentView() const { return m_stack.empty() ? nullptr : m_stack.back().view.data(); }

} // namespace kalvory

#include "WidgetRouter.moc"
