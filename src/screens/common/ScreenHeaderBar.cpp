/*
 * Builds the coloured bar at the top of a screen and supplies screen sizes even when none are
 * registered. makeScreenHeaderBar creates the frame, its row and a back button that pops the
 * router, then returns plain pointers. The widgets belong to their Qt parents, so the returned
 * struct can be dropped without deleting anything.
 */
#include "screens/common/ScreenHeaderBar.h"

#include "framework/Router.h"
#include "framework/ServiceRegistry.h"
#include "screens/common/BusyCircle.h"
#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace kalvory {

QToolButton* makeHeaderIconButton(const QIcon& icon, const QString& objectName, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 6px; border-radius: 6px; }"
                                         "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,40); }"));
    return button;
}

ScreenHeaderBar makeScreenHeaderBar(QWidget* parent, ServiceRegistry& registry, const QString& objectName,
                                    const QMargins& margins) {
    ScreenHeaderBar bar;
    bar.frame = new QFrame(parent);
    bar.frame->setObjectName(objectName);
    // Selecting by object name keeps the background off child frames, which include labels because
    // QLabel derives from QFrame.
    bar.frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; }").arg(objectName, theme::css(theme::kAccent)));
    bar.row = new QHBoxLayout(bar.frame);
    bar.row->setContentsMargins(margins);
    bar.back = makeHeaderIconButton(drawnIcon::back(Qt::white, 24), QStringLiteral("backButton"),
                                    QStringLiteral("Back"), bar.frame);
    // A bar can be built without a router. With router as the context object, the connection ends
    // when the router is destroyed.
    if (auto* router = registry.tryFind<Router>()) {
        QObject::connect(bar.back, &QToolButton::clicked, router, [router] { router->pop(); });
    }
    bar.row->addWidget(bar.back);
    return bar;
}

const Dimensions& screenDimensions(ServiceRegistry& registry) {
    if (registry.isRegistered<Dimensions>()) {
        return *registry.find<Dimensions>();
    }
    // Static because a reference is returned and has to stay valid after the call.
    static const Dimensions fallback([] { return QSize(1366, 768); });
    return fallback;
}

} // namespace kalvory
