/*
 * Resolves themed icons and builds the style sheet text that gives fields their look. tintedIcon()
 * draws on icon(), which prepares the icon theme on its first call. Colours reach a style sheet
 * through sheet(), which finds each @name and has css() write it out; applicationStyleSheet()
 * passes its text that way and installApplicationStyleSheet() puts the result on the application.
 * What is costly to build is kept in function-local statics with no lock around the icon cache, so
 * calls belong on the GUI thread.
 */
#include "widgets/Theme.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QWidget>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>

namespace kalvory::theme {

QIcon icon(const QString& name) {
    // The initialiser runs once, on the first call, so the theme names and search paths are not
    // set again for later icons.
    static const bool ready = [] {
        // A desktop without a theme of its own (a bare X server, the generic Unix theme) names
        // "hicolor", which holds almost nothing: the screens' icons come from Adwaita then, and
        // from it too wherever a desktop's own theme lacks one.
        const QString adwaita = QStringLiteral("Adwaita");
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor")) {
            QIcon::setThemeName(adwaita);
        }
        QIcon::setFallbackThemeName(adwaita);
        // Some platform plugins (offscreen, minimal) know no icon folders at all: look where the
        // system keeps its icon themes as well.
        QStringList paths = QIcon::themeSearchPaths();
        // Folders are appended after the paths already known, so those keep their precedence. A
        // data location such as /usr/share gives /usr/share/icons, added only if it exists and is
        // not yet listed.
        for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            if (const QString icons = dir + QStringLiteral("/icons"); !paths.contains(icons) && QDir(icons).exists()) {
                paths << icons;
            }
        }
        for (const QString& icons : {QStringLiteral("/usr/local/share/icons"), QStringLiteral("/usr/share/icons")}) {
            if (!paths.contains(icons) && QDir(icons).exists()) {
                paths << icons;
            }
        }
        // This call replaces the whole list, which is why it was built up from the existing paths.
        QIcon::setThemeSearchPaths(paths);
        return true;
    }();
    Q_UNUSED(ready);
    return QIcon::fromTheme(name);
}

QIcon tintedIcon(const QString& name, const QColor& colour, int size) {
    static QHash<QString, QIcon> drawn;
    // The opacity is part of the key: kAccent gives #ff4e1a2a and kAccentSelection #224e1a2a, so
    // the two never share an icon although their red, green and blue are equal.
    const QString key =
        name + QLatin1Char('|') + colour.name(QColor::HexArgb) + QLatin1Char('|') + QString::number(size);
    if (const auto it = drawn.constFind(key); it != drawn.cend()) {
        return *it;
    }
    const QString symbolic = QStringLiteral("-symbolic");
    QIcon source = name.endsWith(symbolic) ? QIcon() : icon(name + symbolic);
    if (source.isNull()) {
        source = icon(name);
    }
    // A miss is not stored in the cache, so the next call for the same name searches the theme
    // again.
    if (source.isNull()) {
        return {};
    }
    QPixmap pixmap = source.pixmap(size * 2, size * 2); // sharp on high-density screens
    if (pixmap.isNull()) {
        return {};
    }
    // With size 24, a pixmap of 48 x 48 pixels now counts as 24 x 24 logical units. The ratio is
    // set before the painter starts, so it applies to the painting too.
    pixmap.setDevicePixelRatio(2.0);
    QPainter painter(&pixmap);
    // SourceIn keeps the opacity of what is already drawn and takes the colour from the fill. In
    // the default mode the fill would cover the icon with a plain square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in logical units, so this rectangle reaches past the edges and is clipped;
    // it covers the whole pixmap even if the theme supplied a smaller one than asked for.
    painter.fillRect(QRect(0, 0, pixmap.width(), pixmap.height()), colour);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return *drawn.insert(key, QIcon(pixmap));
}

QString css(const QColor& color) {
    // kAccent is opaque and becomes #4e1a2a. kAccentSelection has alpha 0x22, 34 of 255, and
    // becomes rgba(78, 26, 42, a) with a near 0.133. The number is written with a decimal point in
    // every locale.
    if (color.alpha() == 255) {
        return color.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

QString sheet(QString sheet) {
    // A style sheet can name just the colours listed here, so a new constant needs its own row.
    // Pointers let a failed lookup give null instead of an invalid colour.
    static const QHash<QString, const QColor*> colours{
        {QStringLiteral("accent"), &kAccent},
        {QStringLiteral("success"), &kSuccess},
        {QStringLiteral("error"), &kError},
        {QStringLiteral("darkGrey"), &kDarkGrey},
        {QStringLiteral("card"), &kCard},
        {QStringLiteral("background"), &kBackground},
        {QStringLiteral("warning"), &kWarning},
        {QStringLiteral("text"), &kText},
        {QStringLiteral("mutedText"), &kMutedText},
        {QStringLiteral("captionText"), &kCaptionText},
        {QStringLiteral("hintText"), &kHintText},
        {QStringLiteral("promptText"), &kPromptText},
        {QStringLiteral("disabledText"), &kDisabledText},
        {QStringLiteral("onAccentSubtitle"), &kOnAccentSubtitle},
        {QStringLiteral("fieldBorder"), &kFieldBorder},
        {QStringLiteral("dialogFieldBorder"), &kDialogFieldBorder},
        {QStringLiteral("border"), &kBorder},
        {QStringLiteral("panelBorder"), &kPanelBorder},
        {QStringLiteral("dialogBorder"), &kDialogBorder},
        {QStringLiteral("dialogRule"), &kDialogRule},
        {QStringLiteral("detailRule"), &kDetailRule},
        {QStringLiteral("neutralBorder"), &kNeutralBorder},
        {QStringLiteral("disabledBorder"), &kDisabledBorder},
        {QStringLiteral("scrollHandle"), &kScrollHandle},
        {QStringLiteral("accentTint"), &kAccentTint},
        {QStringLiteral("pressTint"), &kPressTint},
        {QStringLiteral("accentSelection"), &kAccentSelection},
        {QStringLiteral("hoverFill"), &kHoverFill},
        {QStringLiteral("readOnlyFill"), &kReadOnlyFill},
        {QStringLiteral("readOnlyField"), &kReadOnlyField},
        {QStringLiteral("neutralFill"), &kNeutralFill},
        {QStringLiteral("neutralFillFocus"), &kNeutralFillFocus},
        {QStringLiteral("errorTint"), &kErrorTint},
        {QStringLiteral("errorHalo"), &kErrorHalo},
        {QStringLiteral("previewBackdrop"), &kPreviewBackdrop},
        {QStringLiteral("emptyStateIcon"), &kEmptyStateIcon},
        {QStringLiteral("creditFill"), &kCreditFill},
        {QStringLiteral("creditBorder"), &kCreditBorder},
        {QStringLiteral("creditText"), &kCreditText},
        {QStringLiteral("creditNote"), &kCreditNote},
        {QStringLiteral("gold"), &kGold},
        {QStringLiteral("online"), &kOnline},
        {QStringLiteral("offline"), &kOffline},
        {QStringLiteral("paperEdge"), &kPaperEdge},
        {QStringLiteral("paperRule"), &kPaperRule},
    };
    // The match takes as many letters as it can, so @accentTint is read whole and not as @accent
    // followed by Tint. A digit or hyphen ends the name.
    static const QRegularExpression name(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    out.reserve(sheet.size());
    qsizetype from = 0;
    for (auto it = name.globalMatch(sheet); it.hasNext();) {
        const auto match = it.next();
        const QColor* colour = colours.value(match.captured(1));
        // An unknown name stops a debug build here. Where assertions are compiled out, the name is
        // left in the text as written.
        Q_ASSERT_X(colour, "theme::sheet", qPrintable(match.captured(0)));
        // For "color: @text; }" the match spans 7 to 12: the first seven characters are copied,
        // then #212121, and the text after the loop adds "; }".
        out += QStringView(sheet).mid(from, match.capturedStart() - from);
        out += colour ? css(*colour) : match.captured(0);
        from = match.capturedEnd();
    }
    out += QStringView(sheet).mid(from);
    return out;
}

// The selectors test dynamic properties, which Qt reads when it polishes a widget; changing one
// later needs a repolish to show. Between selectors of equal weight the later one wins, and one
// with two properties, as for compact, outweighs one with a single property.
QString applicationStyleSheet() {
    return sheet(QStringLiteral(R"(
QLineEdit[field="form"] { background: white; border: 1px solid @fieldBorder; border-radius: 8px; padding: 0 10px;
                          color: @text; }
QLineEdit[field="form"]:focus { border: 2px solid @accent; }
QLineEdit[field="form"]:read-only { background: @background; }
QLineEdit[field="search"] { background: white; border: 1px solid @fieldBorder; border-radius: 8px; padding: 4px 8px; }
QLineEdit[field="search"]:focus { border: 2px solid @accent; }
QLineEdit[field="payment"] { background: white; border: 1px solid @dialogFieldBorder; border-radius: 6px; padding: 4px 8px;
                             font-size: 14px; color: @text; }
QLineEdit[field="payment"]:focus { border: 2px solid @accent; }
QLineEdit[field="payment"]:read-only { background: @readOnlyField; color: @mutedText; }
QLineEdit[field="payment"][compact="true"] { font-size: 12px; }
QLineEdit[field="dialog"] { border: 1px solid @dialogFieldBorder; border-radius: 8px; padding: 0 10px; background: white;
                            font-size: 15px; }
QLineEdit[field="dialog"]:focus { border: 2px solid @accent; }
QLineEdit[field="counter"] { background: white; border: 1px solid @fieldBorder; border-radius: 10px; padding: 4px 10px; }
QLineEdit[field="counter"][highlighted="true"] { border: 2px solid @accent; }
QLineEdit[field="counter"]:focus { border: 2px solid @accent; }
)"));
}

void installApplicationStyleSheet() {
    // The cast gives null both when no application exists and when it is a plain QCoreApplication,
    // which has no style sheet to set.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    static const QString shared = applicationStyleSheet();
    // Setting a style sheet restyles the application's widgets, so the comparison keeps repeated
    // calls cheap. A different sheet found here is replaced, not extended.
    if (app->styleSheet() != shared) {
        app->setStyleSheet(shared);
    }
}

// Meant for a field still being built, before its first polish. The field must not be null, and
// the kind has to match a field selector in the sheet exactly, or no rule applies.
void styleField(QWidget* field, const char* kind) {
    field->setProperty("field", QString::fromLatin1(kind));
    installApplicationStyleSheet();
}

} // namespace kalvory::theme
