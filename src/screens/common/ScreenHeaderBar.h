#pragma once

#include <QMargins>
#include <QString>

class QFrame;
class QHBoxLayout;
class QIcon;
class QToolButton;
class QWidget;

namespace kalvory {

class Dimensions;
class ServiceRegistry;

// The maroon bar across the top of the screens reached from the counter (sync, history, settings):
// a back arrow that leaves the screen, then whatever the screen adds to `row`.
struct ScreenHeaderBar {
    QFrame* frame = nullptr;
    QHBoxLayout* row = nullptr;
    QToolButton* back = nullptr;
};

ScreenHeaderBar makeScreenHeaderBar(QWidget* parent, ServiceRegistry& registry, const QString& objectName,
                                    const QMargins& margins);

// A white icon button for the bar, named and explained by `label`.
QToolButton* makeHeaderIconButton(const QIcon& icon, const QString& objectName, const QString& label, QWidget* parent);

// The run's screen sizes, or those of a 1366 × 768 window for a screen built without the shell.
const Dimensions& screenDimensions(ServiceRegistry& registry);

} // namespace kalvory
