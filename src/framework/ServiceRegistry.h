#pragma once

#include "framework/Controller.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kalvory {

// Finds services and controllers by type. Holds at most one instance per type; a second
// registration of a registered type is ignored and the first one stays in use.
class ServiceRegistry final : public QObject {
    Q_OBJECT
public:
    enum class Lifetime {
        RouteBound, // disposed when the route that created it is removed
        Service,    // lives for the whole run
        Permanent,  // lives for the whole run
    };
    using RouteToken = quint64;
    static constexpr RouteToken kNoRoute = 0;

    class NotRegistered final : public std::logic_error {
    public:
        using std::logic_error::logic_error;
    };

    explicit ServiceRegistry(QObject* parent = nullptr);
    ~ServiceRegistry() override;

    // Registers an instance now. Returns the instance in use for T: the given one, or the one that
    // was registered first (the given one is then destroyed).
    template <class T>
    T* put(std::unique_ptr<T> instance, Lifetime lifetime = Lifetime::RouteBound) {
        return static_cast<T*>(putErased(typeid(T), erase(std::move(instance)), lifetime));
    }

    // Registers `instance`, owned elsewhere, under T as well: one object that serves several
    // interfaces (the dialogs) is found under each. The owner must outlive the registration: register
    // the owner first, so that disposal (newest first) forgets this entry before the owner goes.
    template <class T>
    T* alias(T& instance, Lifetime lifetime = Lifetime::RouteBound) {
        return static_cast<T*>(putErased(typeid(T), Made{Erased(&instance, [](void*) {}), nullptr}, lifetime));
    }

    // Registers a factory that runs at the first look-up. Ignored when T is registered already.
    template <class T>
    void lazyPut(std::function<std::unique_ptr<T>()> factory, Lifetime lifetime = Lifetime::RouteBound) {
        lazyPutErased(
            typeid(T), [factory = std::move(factory)] { return erase(factory()); }, lifetime);
    }

    // The instance for T, created now when it was registered lazily. Throws NotRegistered.
    template <class T>
    T* find() {
        return static_cast<T*>(findErased(typeid(T), true));
    }
    template <class T>
    T* tryFind() {
        return static_cast<T*>(findErased(typeid(T), false));
    }
    template <class T>
    bool isRegistered() const {
        return m_entries.count(typeid(T)) > 0;
    }
    // Whether T's instance exists (a lazy registration whose factory has not run yet does not).
    template <class T>
    bool isCreated() const {
        auto it = m_entries.find(typeid(T));
        return it != m_entries.end() && it->second.instance;
    }

    // The route on whose behalf registrations and lazy creations are made from now on.
    void setCurrentRoute(RouteToken route) { m_currentRoute = route; }
    RouteToken currentRoute() const { return m_currentRoute; }

    // Controllers created on behalf of the route and not yet told that their screen is ready.
    std::vector<Controller*> takeControllersAwaitingReady(RouteToken route);

    // Closes and forgets every route-bound instance and registration the route made.
    void disposeRoute(RouteToken route);

private:
    using Erased = std::unique_ptr<void, void (*)(void*)>;

    struct Made {
        Erased instance;
        Controller* controller;
    };

    template <class T>
    static Made erase(std::unique_ptr<T> instance) {
        Controller* controller = nullptr;
        if constexpr (std::is_base_of_v<Controller, T>) {
            controller = instance.get();
        }
        return {Erased(instance.release(), [](void* p) { delete static_cast<T*>(p); }), controller};
    }

    struct Entry {
        Erased instance{nullptr, [](void*) {}};
        std::function<Made()> factory;
        Lifetime lifetime = Lifetime::RouteBound;
        RouteToken owner = kNoRoute;
        Controller* controller = nullptr; // the instance, when it is a controller
        quint64 order = 0;                // creation order, for disposal in reverse
    };

    void* putErased(std::type_index type, Made made, Lifetime lifetime);
    void lazyPutErased(std::type_index type, std::function<Made()> factory, Lifetime lifetime);
    void* findErased(std::type_index type, bool required);
    void adopt(Entry& entry, Made made);

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::pair<RouteToken, Controller*>> m_awaitingReady;
    RouteToken m_currentRoute = kNoRoute;
    quint64 m_nextOrder = 1;
};

} // namespace kalvory
