#include "widgets/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kalvory::theme {

QIcon icon(const QString& name) {
    if (QIcon::themeName().isEmpty()) {
        // Platforms without a desktop theme (offscreen, some X11 sessions) search only ":/icons".
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            const QString icons = QDir(data).filePath(QStringLiteral("icons"));
            if (!paths.contains(icons) && QFileInfo::exists(icons))
                paths << icons;
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
    return QIcon::fromTheme(name);
}

QString css(const QColor& color) {
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

} // namespace kalvory::theme
