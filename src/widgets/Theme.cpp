#include "widgets/Theme.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>

namespace kalvory::theme {

QIcon icon(const QString& name) {
    static const bool ready = [] {
        // A desktop without a theme of its own (a bare X server, the generic Unix theme) names
        // "hicolor", which holds almost nothing: the screens' icons come from Adwaita then, and
        // from it too wherever a desktop's own theme lacks one.
        const QString adwaita = QStringLiteral("Adwaita");
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
            QIcon::setThemeName(adwaita);
        QIcon::setFallbackThemeName(adwaita);
        // Some platform plugins (offscreen, minimal) know no icon folders at all: look where the
        // system keeps its icon themes as well.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            if (const QString icons = dir + QStringLiteral("/icons"); !paths.contains(icons) && QDir(icons).exists())
                paths << icons;
        for (const QString& icons : {QStringLiteral("/usr/local/share/icons"), QStringLiteral("/usr/share/icons")})
            if (!paths.contains(icons) && QDir(icons).exists())
                paths << icons;
        QIcon::setThemeSearchPaths(paths);
        return true;
    }();
    Q_UNUSED(ready);
    return QIcon::fromTheme(name);
}

QIcon tintedIcon(const QString& name, const QColor& colour, int size) {
    static QHash<QString, QIcon> drawn;
    const QString key = name + QLatin1Char('|') + colour.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size);
    if (const auto it = drawn.constFind(key); it != drawn.cend())
        return *it;
    const QString symbolic = QStringLiteral("-symbolic");
    QIcon source = name.endsWith(symbolic) ? QIcon() : icon(name + symbolic);
    if (source.isNull())
        source = icon(name);
    if (source.isNull())
        return {};
    QPixmap pixmap = source.pixmap(size * 2, size * 2); // sharp on high-density screens
    if (pixmap.isNull())
        return {};
    pixmap.setDevicePixelRatio(2.0);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(0, 0, pixmap.width(), pixmap.height()), colour);
    painter.end();
    return *drawn.insert(key, QIcon(pixmap));
}

QString css(const QColor& color) {
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

} // namespace kalvory::theme
