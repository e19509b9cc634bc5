/*
 * Keeps one entry per type, holding either an instance or a factory that has yet to run. Direct
 * registration and the first look-up of a lazy one both end in adopt, which numbers the instance,
 * starts a controller and queues it until its route collects it. Those numbers later give the
 * reverse order of disposal. Ownership is read from m_currentRoute, so the route has to be set
 * before anything is registered or looked up on its behalf.
 */
#include "framework/ServiceRegistry.h"

#include <algorithm>

namespace kalvory {

ServiceRegistry::ServiceRegistry(QObject* parent) : QObject(parent) {}

ServiceRegistry::~ServiceRegistry() {
    // Newest first, so a controller goes before the services it was handed.
    std::vector<std::pair<quint64, std::type_index>> order;
    for (auto& [type, entry] : m_entries) {
        if (entry.instance) {
            order.emplace_back(entry.order, type);
        }
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [_, type] : order) {
        // Destroying one instance may dispose others (the router disposes its routes' controllers).
        auto it = m_entries.find(type);
        if (it == m_entries.end()) {
            continue;
        }
        // The entry leaves the map before onClose runs, so a look-up of this type from there finds
        // nothing registered, while the node keeps the instance alive until the end of this pass.
        auto node = m_entries.extract(it);
        if (node.mapped().controller) {
            node.mapped().controller->onClose();
        }
    }
}

void ServiceRegistry::adopt(Entry& entry, Made made) {
    entry.instance = std::move(made.instance);
    entry.controller = made.controller;
    // Numbered before onInit, so whatever onInit creates gets a higher number and is disposed
    // before this instance.
    entry.order = m_nextOrder++;
    if (entry.controller) {
        entry.controller->onInit();
        m_awaitingReady.emplace_back(entry.owner, entry.controller);
    }
}

void* ServiceRegistry::putErased(std::type_index type, Made made, Lifetime lifetime) {
    if (auto it = m_entries.find(type); it != m_entries.end()) {
        // If the first registration is lazy and has not run yet, this look-up creates it now.
        return findErased(type, true); // the first registration stays; `made` is destroyed here
    }
    Entry& entry = m_entries[type];
    entry.lifetime = lifetime;
    entry.owner = m_currentRoute;
    adopt(entry, std::move(made));
    return entry.instance.get();
}

void ServiceRegistry::lazyPutErased(std::type_index type, std::function<Made()> factory, Lifetime lifetime) {
    if (m_entries.count(type)) {
        return;
    }
    Entry& entry = m_entries[type];
    entry.lifetime = lifetime;
    entry.owner = m_currentRoute;
    entry.factory = std::move(factory);
}

void* ServiceRegistry::findErased(std::type_index type, bool required) {
    auto it = m_entries.find(type);
    if (it == m_entries.end()) {
        if (required) {
            throw NotRegistered(std::string("nothing is registered for ") + type.name());
        }
        return nullptr;
    }
    if (!it->second.instance && it->second.factory) {
        // The instance belongs to the route that looks it up first.
        auto factory = std::move(it->second.factory);
        it->second.factory = nullptr;
        // A type registered under route 1 but first looked up under route 2 now belongs to 2, and
        // disposing route 1 leaves it alone.
        it->second.owner = m_currentRoute;
        Made made = factory(); // may register other types, so `it` is looked up again below
        auto& entry = m_entries.at(type);
        adopt(entry, std::move(made));
        return entry.instance.get();
    }
    return it->second.instance.get();
}

std::vector<Controller*> ServiceRegistry::takeControllersAwaitingReady(RouteToken route) {
    std::vector<Controller*> ready;
    // Other routes' entries move to the front and stay queued; this route's form the tail, still
    // in the order they were queued.
    auto keep = std::stable_partition(m_awaitingReady.begin(), m_awaitingReady.end(),
                                      [route](const auto& item) { return item.first != route; });
    for (auto it = keep; it != m_awaitingReady.end(); ++it) {
        ready.push_back(it->second);
    }
    m_awaitingReady.erase(keep, m_awaitingReady.end());
    return ready;
}

void ServiceRegistry::disposeRoute(RouteToken route) {
    std::vector<std::pair<quint64, std::type_index>> doomed;
    for (auto& [type, entry] : m_entries) {
        if (entry.lifetime == Lifetime::RouteBound && entry.owner == route) {
            // Registrations without an instance get 0 and so sort last, since real numbers start
            // at 1.
            doomed.emplace_back(entry.instance ? entry.order : 0, type);
        }
    }
    std::sort(doomed.begin(), doomed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Dropped before the instances are destroyed, so the queue never keeps a pointer to a
    // controller deleted below.
    std::erase_if(m_awaitingReady, [route](const auto& item) { return item.first == route; });
    for (const auto& [_, type] : doomed) {
        auto node = m_entries.extract(type);
        if (node.mapped().controller) {
            node.mapped().controller->onClose();
        }
        // node (and with it the instance) is destroyed here
    }
}

} // namespace kalvory
