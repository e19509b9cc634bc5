#pragma once

#include "framework/Router.h"
#include "framework/ServiceRegistry.h"

#include <QPointer>

#include <functional>
#include <vector>

class QStackedWidget;
class QWidget;

namespace kalvory {

// One entry of the route table: a path, the binding that registers the route's controller, and the
// screen built for it. A screen looks its controller up in the registry while it is built.
struct RouteDefinition {
    QString path;
    std::function<void(ServiceRegistry&)> binding;
    std::function<QWidget*(ServiceRegistry&)> view;
};

// The router on a stacked widget: each route's screen is a page of `host`.
// Removing a route deletes its screen and disposes the controllers it created.
class WidgetRouter final : public Router {
    Q_OBJECT
public:
    WidgetRouter(ServiceRegistry& registry, QStackedWidget& host, std::vector<RouteDefinition> routes,
                 QObject* parent = nullptr);
    ~WidgetRouter() override;

    QCoro::Task<QVariant> push(const QString& path) override;
    void pop(const QVariant& result = {}) override;
    void offAll(const QString& path) override;

    QString currentPath() const override;
    QStringList stack() const override;
    QWidget* currentView() const;

private:
    class Completion;
    struct Entry {
        ServiceRegistry::RouteToken token;
        QString path;
        QPointer<QWidget> view;
        QPointer<Completion> completion;
    };

    const RouteDefinition& definition(const QString& path) const;
    Entry& enter(const QString& path);
    void remove(Entry& entry);
    void showTop();

    ServiceRegistry& m_registry;
    QStackedWidget& m_host;
    std::vector<RouteDefinition> m_routes;
    std::vector<Entry> m_stack;
    ServiceRegistry::RouteToken m_nextToken = 1;
};

} // namespace kalvory
