/*
 * Shows the logo centred on white; the controller picks the next screen.
 */
#include "screens/splash/SplashView.h"

#include "framework/ServiceRegistry.h"
#include "screens/splash/SplashController.h"
#include "widgets/LogoWidget.h"

#include <QVBoxLayout>

namespace kalvory {

SplashView::SplashView(ServiceRegistry& registry, QWidget* parent) : QWidget(parent) {
    registry.find<SplashController>();
    setObjectName(QStringLiteral("splashView"));
    // A child widget paints its palette's Window colour only with this on.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below centre the logo vertically.
    layout->addStretch(1);
    layout->addWidget(new LogoWidget(250, this), 0, Qt::AlignCenter);
    layout->addStretch(1);
}

} // namespace kalvory
