#pragma once

class QObject;
class QAccessibleInterface;
class QString;

namespace kalvory {

// The accessibility tree of the history's sales list.
//
// Qt describes a list view as a table of cells and leaves out the widgets placed into its
// indexes, so the buttons of an expanded card were unreachable for screen readers and automation.
// The sales list is described instead as a list of cards, each named by its texts, and an expanded
// card holds its details widget, whose labels and buttons then appear with their names.
namespace SalesListAccessible {

// The object name the sales list view carries; only that view is described this way.
inline constexpr const char* kListObjectName = "salesList";

// Installs the description once per run (later calls do nothing).
void install();

} // namespace SalesListAccessible

} // namespace kalvory
