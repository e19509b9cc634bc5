#pragma once

#include "framework/ServiceRegistry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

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

// Named routes on a stack: push (with an awaitable result), pop with a result, and replace-all.
// Removing a route deletes its screen and disposes the controllers it created.
class Router final : public QObject {
    Q_OBJECT
public:
    Router(ServiceRegistry& registry, QStackedWidget& host, std::vector<RouteDefinition> routes,
           QObject* parent = nullptr);
    ~Router() override;

    // Shows the route over the current one; completes with the value the route is popped with.
    // (A route removed by a replace-all never completes its push.)
    QCoro::Task<QVariant> push(const QString& path);
    void pop(const QVariant& result = {});
    // Replaces the whole stack with the route.
    void offAll(const QString& path);

    QString currentPath() const;
    QStringList stack() const;
    QWidget* currentView() const;

Q_SIGNALS:
    void routeChanged(const QString& path);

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
