#pragma once

// Small look-and-feel helpers shared by the sale counter's widgets.

#include "widgets/Theme.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QString>

namespace kalvory::counterstyle {

// `icon` at `size` followed by `gap` transparent pixels: the space between a button's icon and
// its label, which the style leaves almost closed.
inline QIcon withGap(const QIcon& icon, int size, int gap) {
    QPixmap padded(size + gap, size);
    padded.fill(Qt::transparent);
    QPainter painter(&padded);
    painter.drawPixmap(0, 0, icon.pixmap(size, size));
    painter.end();
    return QIcon(padded);
}

inline QColor highlightTint() {
    QColor tint = theme::kAccent;
    tint.setAlphaF(0.12f);
    return tint;
}

} // namespace kalvory::counterstyle
