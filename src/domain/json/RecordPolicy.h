#pragma once

namespace kalvory::json {

// Records leave a nested object out of their JSON form when they have none. A record that must
// state "none" explicitly (a ledger's "category": null) sets this to true for itself.
template <class R>
inline constexpr bool nullForAbsentObjects = false;

} // namespace kalvory::json
