#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QTableWidget;

namespace kalvory {

// One key of the window, as the overlay lists it.
struct LiveShortcut {
    QString keys;   // "Ctrl+S", "F5", "Esc"; several keys for one action joined by " / "
    QString action; // what it does: the "What's This?" text, else an action's tooltip or text
};

// The keys that work in `window` now: every enabled QShortcut and QAction with a key that belongs to
// a widget of that window shown in it, described by its "What's This?" text (an action without one
// by its tooltip, which is its text unless set). A screen's keys are its own objects, so a key added to a
// screen is listed without anyone keeping a list; a hidden screen's keys are off and left out,
// and so are those of dialogs, which are windows of their own. In the order the window holds them,
// each key and action once.
std::vector<LiveShortcut> liveShortcuts(QWidget& window);

// The list of the current screen's keys over the window (F1). Keyboard only: the list has the
// focus, arrows move through it, Escape or F1 closes it.
class ShortcutOverlay final : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Keyboard shortcuts");
    static inline const QString kHint = QStringLiteral("Press Escape or F1 to close this list.");

    // Opens the overlay over `window` with the keys live in it at this moment. It deletes itself
    // when closed.
    static ShortcutOverlay* open(QWidget& window);

    QTableWidget* table() const { return m_table; }

private:
    ShortcutOverlay(QWidget& window, const std::vector<LiveShortcut>& shortcuts);

    QTableWidget* m_table = nullptr;
};

} // namespace kalvory
