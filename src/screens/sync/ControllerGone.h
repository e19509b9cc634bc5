#pragma once

namespace kalvory::syncing {

// Thrown inside a kind's work when the screen closed during an await: nothing of the controller
// may be touched any more. Shared by the controller's files (the product download has its own).
struct ControllerGone {};

} // namespace kalvory::syncing
