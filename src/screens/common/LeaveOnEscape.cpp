/*
 * Gives a screen an Escape shortcut that works through a fixed order of checks: an open popup,
 * running work, unsaved typing, and only then the way back. The first check that applies uses up
 * the key press.
 */
#include "screens/common/LeaveOnEscape.h"

#include "framework/Notifier.h"
#include "framework/Router.h"
#include "framework/ServiceRegistry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>

#include <memory>

namespace kalvory {

QShortcut* leaveOnEscape(QWidget& screen, ServiceRegistry& registry, std::function<QString()> busy) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &screen);
    shortcut->setObjectName(QStringLiteral("leaveOnEscape"));
    // Qt's default context would let the shortcut fire from anywhere in the window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcut->setWhatsThis(kBackToCounter);
    // Looked up once and kept as plain pointers: both may be null, and otherwise must outlive the
    // shortcut.
    Router* router = registry.tryFind<Router>();
    Notifier* notifier = registry.tryFind<Notifier>();
    // The field whose unsaved typing the last Escape warned about.
    auto warned = std::make_shared<QPointer<QLineEdit>>();
    QObject::connect(shortcut, &QShortcut::activated, &screen, [router, notifier, busy, warned] {
        // A popup opened from inside the screen (a combo box's list) passes the focus test too:
        // the key is its own.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        if (busy) {
            if (const QString reason = busy(); !reason.isEmpty()) {
                if (notifier) {
                    notifier->error(reason, QStringLiteral("Please wait"));
                }
                return;
            }
        }
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // Only the last warned field is remembered. After a warning in field A and another in
        // field B, Escape in A warns again. The QPointer turns null when its field is deleted, so
        // a new field at the same address is not mistaken for it.
        if (field && field->isModified() && !field->isReadOnly() && *warned != field) {
            *warned = field;
            if (notifier) {
                const QString name = field->accessibleName().isEmpty()
                                         ? QStringLiteral("this field")
                                         : QStringLiteral("\"%1\"").arg(field->accessibleName());
                notifier->error(QStringLiteral("What you typed in %1 is not saved. Press Escape again to leave "
                                               "without it.")
                                    .arg(name),
                                kUnsavedTitle);
            }
            return;
        }
        // The last route is never popped, which would leave no screen.
        if (router && router->stack().size() > 1) {
            router->pop();
        }
    });
    return shortcut;
}

} // namespace kalvory
