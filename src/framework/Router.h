#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kalvory {

// Named routes on a stack as controllers see them: push (with an awaitable result), pop with a
// result, and replace-all. The paths are the constants in framework/Routes.h. What a route shows,
// and how, is the implementation's business (widgets/WidgetRouter.h), so that nothing below the
// widgets layer needs a widget.
class Router : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Router() override = default;

    // Shows the route over the current one; completes with the value the route is popped with.
    // (A route removed by a replace-all never completes its push.) Throws std::invalid_argument for
    // a path that is not a route.
    virtual QCoro::Task<QVariant> push(const QString& path) = 0;
    // Removes the top route and completes its push with `result`; ignored on the last route.
    virtual void pop(const QVariant& result = {}) = 0;
    // Replaces the whole stack with the route.
    virtual void offAll(const QString& path) = 0;

    virtual QString currentPath() const = 0;
    virtual QStringList stack() const = 0;

Q_SIGNALS:
    void routeChanged(const QString& path);
};

} // namespace kalvory
