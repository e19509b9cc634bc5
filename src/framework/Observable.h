#pragma once

#include <utility>

namespace kalvory {

// Stores the value and emits the change signal, but only when the value really changed, so bound
// screens redraw once per change and never for a no-op write. The signal takes the new value or
// nothing.
template <class Owner, class T, class U, class... Args>
void assignAndNotify(Owner* owner, T& member, U&& value, void (Owner::*changed)(Args...)) {
    if (member == value) {
        return;
    }
    member = std::forward<U>(value);
    if constexpr (sizeof...(Args) == 0) {
        (owner->*changed)();
    } else {
        (owner->*changed)(member);
    }
}

} // namespace kalvory
