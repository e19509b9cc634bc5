/*
 * Collects the keys that work in a window at one moment and lists them in a modal table over it.
 * ShortcutOverlay::open() drives this: liveShortcuts() walks the window's widgets and gathers
 * their actions and shortcuts, the constructor builds one row per entry, and open() then shows and
 * centres the dialog. The list is a snapshot, so a key enabled later does not appear until the
 * overlay is opened again.
 */
#include "widgets/ShortcutOverlay.h"

#include "widgets/Theme.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvory {

namespace {

// A widget whose keys are live in `window`: of that window (not a dialog of its own) and shown
// there, or about to be with it.
bool liveIn(const QWidget* widget, const QWidget& window) {
    // isVisibleTo() asks whether the widget would be visible if the window were, so keys are found
    // even before the window is shown. The window() test drops widgets inside a dialog, which
    // findChildren() also returns.
    return widget && widget->window() == &window && (widget == &window || widget->isVisibleTo(&window));
}

QString keysText(const QList<QKeySequence>& keys) {
    QStringList texts;
    for (const QKeySequence& key : keys) {
        if (!key.isEmpty()) {
            texts << key.toString(QKeySequence::NativeText);
        }
    }
    return texts.join(QStringLiteral(" / "));
}

// "&Save..." as a person reads it: "Save".
QString actionText(const QAction& action) {
    // "&&" is a written ampersand, a single "&" marks the mnemonic letter.
    QString text;
    const QString raw = action.text();
    // "Save && &Print..." becomes "Save & Print": the pair writes one ampersand and skips its
    // second half, the single one before P is dropped, and the dots are cut off at the end.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'&') {
            if (i + 1 < raw.size() && raw[i + 1] == u'&') {
                text += u'&';
                ++i;
            }
            continue;
        }
        text += raw[i];
    }
    text = text.trimmed();
    if (text.endsWith(QStringLiteral("..."))) {
        text.chop(3);
    }
    return text;
}

} // namespace

std::vector<LiveShortcut> liveShortcuts(QWidget& window) {
    std::vector<LiveShortcut> found;
    // Takes an entry unless it has no key text or the same keys and action are already held. Both
    // must match, so one key with two different descriptions gives two rows.
    const auto add = [&found](QString keys, QString action) {
        if (keys.isEmpty()) {
            return;
        }
        const bool known = std::any_of(found.begin(), found.end(), [&](const LiveShortcut& entry) {
            return entry.keys == keys && entry.action == action;
        });
        if (!known) {
            found.push_back({std::move(keys), std::move(action)});
        }
    };
    // findChildren() does not return the window itself, so it is put in front and its own keys
    // come first.
    QList<QWidget*> widgets{&window};
    widgets += window.findChildren<QWidget*>();
    QList<QAction*> seen;
    for (QWidget* widget : widgets) {
        if (!liveIn(widget, window)) {
            continue;
        }
        for (QAction* action : widget->actions()) {
            // One action may be attached to several widgets, such as a menu and a tool bar; it is
            // listed at the first live one only.
            if (seen.contains(action) || !action->isEnabled() || !action->isVisible()) {
                continue;
            }
            seen << action;
            // The "What's This?" text, or the tooltip, says what the key does where the label is
            // only a name ("Hold"); a tooltip nobody set is the label itself.
            QString what = action->whatsThis().trimmed();
            if (what.isEmpty()) {
                what = action->toolTip().trimmed();
            }
            add(keysText(action->shortcuts()), what.isEmpty() ? actionText(*action) : what);
        }
        // Direct children only, since each widget gets its own turn in this loop. A recursive
        // search from a parent would also bring in the shortcuts of hidden children, which
        // liveIn() is there to leave out.
        for (QShortcut* shortcut : widget->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
            if (shortcut->isEnabled()) {
                add(keysText(shortcut->keys()), shortcut->whatsThis().trimmed());
            }
        }
    }
    return found;
}

ShortcutOverlay::ShortcutOverlay(QWidget& window, const std::vector<LiveShortcut>& shortcuts)
    : QDialog(&window, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("shortcutOverlay"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(kTitle);
    setAccessibleName(kTitle);
    setAccessibleDescription(kHint);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("shortcutCard"));
    card->setStyleSheet(theme::sheet(QStringLiteral("QFrame#shortcutCard { background: white; border: 2px solid "
                                                    "@accent; border-radius: 12px; } QLabel { border: none; }")));
    outer->addWidget(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);

    auto* title = new QLabel(kTitle, card);
    title->setObjectName(QStringLiteral("shortcutTitle"));
    title->setStyleSheet(
        QStringLiteral("font-size: 20px; font-weight: bold; color: %1;").arg(theme::css(theme::kAccent)));
    layout->addWidget(title);

    m_table = new QTableWidget(int(shortcuts.size()), 2, card);
    m_table->setObjectName(QStringLiteral("shortcutTable"));
    m_table->setAccessibleName(kTitle);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Action")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setTabKeyNavigation(false); // arrows move between rows; the list is the one stop
    m_table->setShowGrid(false);
    m_table->setWordWrap(true);
    // The row with the keyboard is shown by its tint alone: no dotted frame around one cell.
    m_table->setStyleSheet(theme::sheet(
        QStringLiteral("QTableWidget { border: 1px solid @border; font-size: 16px; color: @text; outline: 0; }"
                       "QTableWidget::item { border: none; padding-left: 10px; padding-right: 10px; }"
                       "QTableWidget::item:selected { background: @accentTint; color: @text; }"
                       "QHeaderView::section { background: @accentTint; color: @accent; font-weight: bold;"
                       " border: none; padding: 6px 10px; }")));
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    for (int row = 0; row < int(shortcuts.size()); ++row) {
        const LiveShortcut& entry = shortcuts[std::size_t(row)];
        auto* key = new QTableWidgetItem(entry.keys);
        QFont bold = key->font();
        bold.setBold(true);
        key->setFont(bold);
        // A screen reader reads the row as one sentence: the key, then what it does.
        const QString spoken = entry.action.isEmpty() ? entry.keys : entry.keys + QStringLiteral(": ") + entry.action;
        key->setData(Qt::AccessibleTextRole, spoken);
        auto* action = new QTableWidgetItem(entry.action);
        action->setData(Qt::AccessibleTextRole, spoken);
        m_table->setItem(row, 0, key);
        m_table->setItem(row, 1, action);
    }
    // The current cell is where the arrow keys start, and the selection gives the row its tint; an
    // empty list has no cell to set.
    if (!shortcuts.empty()) {
        m_table->setCurrentCell(0, 0);
        m_table->selectRow(0);
    }
    layout->addWidget(m_table, 1);

    auto* hint = new QLabel(kHint, card);
    hint->setObjectName(QStringLiteral("shortcutHint"));
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(theme::css(theme::kMutedText)));
    layout->addWidget(hint);

    // F1 closes what F1 opened; Escape closes any dialog.
    auto* again = new QShortcut(QKeySequence(Qt::Key_F1), this);
    again->setWhatsThis(QStringLiteral("Close this list"));
    connect(again, &QShortcut::activated, this, &QDialog::reject);

    int rowsHeight = m_table->horizontalHeader()->sizeHint().height() + 4;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        rowsHeight += m_table->rowHeight(row);
    }
    // Room for all rows if the window allows it, else the window's height less 220 but at least
    // 120, and the table scrolls. In a window 600 high the minimum is at most 380; in one 300 high
    // it is at most 120.
    m_table->setMinimumHeight(std::min(rowsHeight, std::max(120, window.height() - 220)));
    // Adds 120 for the title, hint and margins around the table, then caps the result at the
    // window's height less 80, with the cap itself no lower than 240.
    const int wanted = rowsHeight + 120;
    resize(640, std::min(wanted, std::max(240, window.height() - 80)));
    m_table->setFocus();
}

// The keys are gathered before the overlay exists, so its own F1 is not among them.
// QDialog::open() is spelled out because this static open() hides it, and it returns without
// waiting. The returned pointer is good only until the overlay closes.
ShortcutOverlay* ShortcutOverlay::open(QWidget& window) {
    auto* overlay = new ShortcutOverlay(window, liveShortcuts(window));
    overlay->QDialog::open();
    // Puts centre on centre: an overlay of 640 by 400 has its centre at (319, 199), so with the
    // window's centre at (960, 540) its top left corner goes to (641, 341).
    overlay->move(window.mapToGlobal(window.rect().center()) - overlay->rect().center());
    overlay->m_table->setFocus();
    return overlay;
}

} // namespace kalvory
