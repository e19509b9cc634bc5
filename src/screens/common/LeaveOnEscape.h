#pragma once

#include <QString>

#include <functional>

class QShortcut;
class QWidget;

namespace kalvory {

class ServiceRegistry;

// Escape on a screen reached from the counter (history, settings, sync) goes back to it, as the
// back arrow does. The key is the screen's own shortcut ("Back to the counter", listed by F1) and
// is live only while the keyboard is inside the screen, so a dialog or a sheet over it keeps its
// own Escape. Escape does not leave:
// - while `busy` names work that leaving would cut short (an upload run, a sync, a restart): the
//   returned text is shown as a notice and the screen stays;
// - while a list popped up from the screen is open: Escape closes that list, as it would anyway;
// - from a text field holding typing not yet saved: the first Escape says so and stays, a second
//   one leaves without it;
// - when a part of the screen has an Escape of its own (an inline form's Cancel): that part
//   claims the key by accepting the ShortcutOverride event for it, as Qt's own editors do.
QShortcut* leaveOnEscape(QWidget& screen, ServiceRegistry& registry, std::function<QString()> busy = {});

inline const QString kBackToCounter = QStringLiteral("Back to the counter");
inline const QString kUnsavedTitle = QStringLiteral("Not saved");

} // namespace kalvory
