#pragma once

#include <QObject>

namespace kalvory {

// Base of every screen controller. The registry runs `onInit` right after construction, the router
// runs `onReady` after the first frame that follows, and `onClose` runs when the route that created
// the controller is removed, just before it is deleted.
class Controller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}
};

} // namespace kalvory
