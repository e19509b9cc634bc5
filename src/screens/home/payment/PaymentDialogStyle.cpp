/*
 * Makes the styled widgets, icons and amount text that the payment dialog's cards share. The
 * widget helpers return objects owned by the Qt parent passed in, already styled, so a caller only
 * has to place them in a layout. card and cardLayout belong together: the first installs the
 * layout that the second casts back. icon asks the icon theme first and otherwise paints the glyph
 * itself at several sizes.
 */
#include "screens/home/payment/PaymentDialogStyle.h"

#include "domain/NumberFormat.h"
#include "widgets/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

namespace kalvory::paymentui {

// The object name becomes part of the style selector, for instance QFrame#tenderCard, so it must
// be a valid, non-empty identifier. Renaming the frame afterwards would lose its border and
// background.
QFrame* card(const QString& objectName, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(theme::sheet(
        QStringLiteral("QFrame#%1 { background: white; border: 1px solid @panelBorder; border-radius: 12px; }")
            .arg(objectName)));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    return frame;
}

// The cast is unchecked, so pass only frames made by card() whose layout has not been replaced by
// another kind.
QVBoxLayout* cardLayout(QFrame* card) { return static_cast<QVBoxLayout*>(card->layout()); }

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 700; letter-spacing: 1px;")
                             .arg(theme::css(theme::kAccent)));
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    label->setStyleSheet(theme::sheet(QStringLiteral("color: @captionText; font-size: 11px; font-weight: 700;")));
    return label;
}

// Colour, size and weight share one style sheet. A caller that sets its own sheet to change the
// colour replaces all three and has to repeat the size and weight, as the dialog's titles and
// totals do.
QLabel* text(const QString& text, QWidget* parent, int pixelSize, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(text);
    label->setStyleSheet(theme::sheet(
        QStringLiteral("color: @text; font-size: %1px; font-weight: %2;").arg(pixelSize).arg(bold ? 700 : 400)));
    return label;
}

QLineEdit* lineEdit(const QString& objectName, const QString& accessibleName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(accessibleName);
    edit->setMinimumHeight(36);
    theme::styleField(edit, "payment");
    return edit;
}

// Takes the field over: it is moved from its earlier parent into the new box, which then owns and
// deletes it. The caller's pointer stays valid as long as the box lives.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(fieldLabel(label, box));
    field->setParent(box);
    layout->addWidget(field);
    return box;
}

namespace {

// An empty name means that the glyph is always drawn and the icon theme is not asked.
QString themeName(Glyph glyph) {
    switch (glyph) {
    case Glyph::Close:
        return QStringLiteral("window-close");
    case Glyph::Search:
        return QStringLiteral("edit-find");
    case Glyph::Plus: // the theme's plus and minus are blue, beside the accent-coloured label
    case Glyph::Minus:
    case Glyph::Calendar:    // the theme's calendar is a full-colour document icon
    case Glyph::ChevronDown: // only as a symbolic icon, which Qt does not load
        return {};
    }
    return {};
}

// Coordinates are on a 24-unit grid scaled by u. At size 48, u is 2, so the cross runs from (12,
// 12) to (36, 36) with a 4.4px stroke.
QPixmap drawn(Glyph glyph, const QColor& colour, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it must be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double u = size / 24.0;
    painter.setPen(QPen(colour, 2.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Close:
        painter.drawLine(QPointF(6 * u, 6 * u), QPointF(18 * u, 18 * u));
        painter.drawLine(QPointF(18 * u, 6 * u), QPointF(6 * u, 18 * u));
        break;
    // Draws the upright stroke, then falls through to Minus for the level one, so both glyphs
    // share the same bar.
    case Glyph::Plus:
        painter.drawLine(QPointF(12 * u, 5 * u), QPointF(12 * u, 19 * u));
        [[fallthrough]];
    case Glyph::Minus:
        painter.drawLine(QPointF(5 * u, 12 * u), QPointF(19 * u, 12 * u));
        break;
    case Glyph::Search:
        painter.drawEllipse(QPointF(10 * u, 10 * u), 5.5 * u, 5.5 * u);
        painter.drawLine(QPointF(14.5 * u, 14.5 * u), QPointF(19.5 * u, 19.5 * u));
        break;
    case Glyph::Calendar:
        painter.drawRoundedRect(QRectF(4 * u, 6 * u, 16 * u, 14 * u), 2 * u, 2 * u);
        painter.drawLine(QPointF(4 * u, 10.5 * u), QPointF(20 * u, 10.5 * u));
        painter.drawLine(QPointF(8.5 * u, 4 * u), QPointF(8.5 * u, 7.5 * u));
        painter.drawLine(QPointF(15.5 * u, 4 * u), QPointF(15.5 * u, 7.5 * u));
        break;
    case Glyph::ChevronDown: {
        QPainterPath path;
        path.moveTo(7 * u, 10 * u);
        path.lineTo(12 * u, 15 * u);
        path.lineTo(17 * u, 10 * u);
        painter.drawPath(path);
        break;
    }
    }
    return pixmap;
}

} // namespace

// The colour reaches drawn glyphs only; an icon from the theme keeps its own colours. Drawing is
// used both for glyphs without a theme name and for names the theme cannot supply.
QIcon icon(Glyph glyph, const QColor& colour) {
    if (const QString name = themeName(glyph); !name.isEmpty()) {
        if (QIcon themed = theme::icon(name); !themed.isNull()) {
            return themed;
        }
    }
    QIcon result;
    // QIcon scales pixmaps down but not up, so the larger sizes keep the glyph sharp on
    // high-density screens.
    for (int size : {16, 24, 32, 48}) {
        result.addPixmap(drawn(glyph, colour, size));
    }
    return result;
}

// The selectors carry no object name, so the text can be appended to a view's own sheet, as the
// dialog's body does. Zero-height line buttons remove the arrows, leaving just the handle.
QString scrollBarStyle() {
    return theme::sheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; }"
            "QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 4px; min-height: 40px; }"
            "QScrollBar::handle:vertical:hover { background: %1; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(theme::css(theme::kAccent)));
}

// The bill, summary and balance figures all pass through here, so a change of format stays
// consistent across them.
QString amount3(double value) { return QString::fromStdString(NumberFormat::fixed3(value)); }

} // namespace kalvory::paymentui
