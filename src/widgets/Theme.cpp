#include "widgets/Theme.h"

namespace kalvory::theme {

QIcon icon(const QString& name) {
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    return QIcon::fromTheme(name);
}

QString css(const QColor& color) {
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

} // namespace kalvory::theme
