/*
 * Builds a widget with one centred, bold label showing the route, and names both objects so that
 * style sheets and findChild can pick them out.
 */
#include "screens/common/PlaceholderView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kalvory {

PlaceholderView::PlaceholderView(const QString& route, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("placeholder") + route);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(route, this);
    label->setObjectName(QStringLiteral("routeName"));
    label->setAccessibleName(route);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(28);
    f.setBold(true);
    label->setFont(f);
    layout->addWidget(label);
}

} // namespace kalvory
