/*
 * Builds two shortcut actions and two buttons and keeps the second button's label in step with the
 * number of held bills. A click triggers the matching action, and the action's handler calls the
 * controller, so key and button share one path. The count travels the other way: the controller's
 * signal, and one direct read at construction, both end in showCount. The actions belong to the
 * shortcut host while the buttons and handlers belong to the bar, so once the bar is gone the
 * actions may still exist but do nothing.
 */
#include "screens/home/counter/HeldBillsBar.h"

#include "framework/Logging.h"
#include "framework/Spawn.h"
#include "screens/home/counter/HomeController.h"
#include "widgets/Buttons.h"

#include <QAction>
#include <QHBoxLayout>

namespace kalvory {

HeldBillsBar::HeldBillsBar(HomeController& controller, QWidget& shortcutHost, QWidget* parent)
    : QWidget(parent), m_controller(&controller) {
    setObjectName(QStringLiteral("heldBillsBar"));

    m_holdAction = new QAction(QStringLiteral("Hold"), &shortcutHost);
    m_holdAction->setObjectName(QStringLiteral("holdBillAction"));
    m_holdAction->setShortcut(QKeySequence(Qt::Key_F8));
    // The window's, not the focused field's: right after the payment dialog closes no control of
    // the counter has the keyboard for a moment, and the key must still work. A dialog over the
    // counter is a window of its own, so the keys do nothing under it.
    m_holdAction->setShortcutContext(Qt::WindowShortcut);
    m_holdAction->setToolTip(QStringLiteral("Hold the bill for later and serve the next customer"));
    shortcutHost.addAction(m_holdAction);
    connect(m_holdAction, &QAction::triggered, this, [this] {
        // The guarded pointer turns null if the controller is destroyed before the bar, and the
        // key is then ignored.
        if (m_controller) {
            m_controller->holdBill();
        }
    });

    m_heldAction = new QAction(QStringLiteral("Held"), &shortcutHost);
    m_heldAction->setObjectName(QStringLiteral("heldBillsAction"));
    m_heldAction->setShortcut(QKeySequence(Qt::Key_F9));
    m_heldAction->setShortcutContext(Qt::WindowShortcut);
    m_heldAction->setToolTip(QStringLiteral("List the held bills and resume one"));
    shortcutHost.addAction(m_heldAction);
    connect(m_heldAction, &QAction::triggered, this, [this] {
        if (m_controller) {
            // Listing the held bills is a coroutine that outlasts this handler, so it is started
            // detached, with the UI log category passed along.
            spawn(m_controller->showHeldBills(), &lcUi);
        }
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_hold = new CustomOutlinedButton(QStringLiteral("Hold (F8)"), QSize(120, 52), 12, this);
    m_hold->setObjectName(QStringLiteral("holdBillButton"));
    m_hold->setToolTip(m_holdAction->toolTip());
    // Keeps Enter from pressing this button by default if the bar is ever placed in a dialog.
    m_hold->setAutoDefault(false);
    connect(m_hold, &QPushButton::clicked, m_holdAction, &QAction::trigger);
    row->addWidget(m_hold);
    m_held = new CustomOutlinedButton(QStringLiteral("Held (F9)"), QSize(140, 52), 12, this);
    m_held->setObjectName(QStringLiteral("heldBillsButton"));
    m_held->setToolTip(m_heldAction->toolTip());
    m_held->setAutoDefault(false);
    connect(m_held, &QPushButton::clicked, m_heldAction, &QAction::trigger);
    row->addWidget(m_held);

    connect(&controller, &HomeController::heldBillCountChanged, this, &HeldBillsBar::showCount);
    // The signal tells only of later changes, so the count already there is read once.
    showCount(controller.heldBillCount());
}

void HeldBillsBar::showCount(int count) {
    // A count of 3 reads "Held: 3 (F9)"; zero or less shows no number.
    const QString label = count > 0 ? QStringLiteral("Held: %1 (F9)").arg(count) : QStringLiteral("Held (F9)");
    m_held->setText(label);
    m_held->setAccessibleName(label);
}

} // namespace kalvory
