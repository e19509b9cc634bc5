#pragma once

// Small look-and-feel helpers shared by the sale counter's widgets.

#include "widgets/Theme.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QString>

namespace kalvory::counterstyle {

// The field frame of the counter: white, rounded, a grey border that turns maroon with the focus.
inline QString fieldStyle(int radius, bool alwaysHighlighted = false) {
    const QString accent = theme::css(theme::kAccent);
    return QStringLiteral("QLineEdit { background: white; border: %1; border-radius: %2px; padding: 4px 10px; }"
                          "QLineEdit:focus { border: 2px solid %3; }")
        .arg(alwaysHighlighted ? QStringLiteral("2px solid %1").arg(accent) : QStringLiteral("1px solid #C9BFC3"))
        .arg(radius)
        .arg(accent);
}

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
