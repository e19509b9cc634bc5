/*
 * Draws the logo with QPainter in proportion to one width, so a size change needs no other
 * constants. The constructor fixes the widget to sizeHint(), and paintEvent places the tile, hands
 * it to the static paintMark and then adds the name when asked.
 */
#include "widgets/LogoWidget.h"

#include "widgets/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kalvory {

LogoWidget::LogoWidget(int width, QWidget* parent, bool withName)
    : QWidget(parent), m_width(width), m_withName(withName) {
    setObjectName(QStringLiteral("logo"));
    setAccessibleName(QStringLiteral("KALVORY"));
    setFixedSize(sizeHint());
}

QSize LogoWidget::sizeHint() const {
    return m_withName ? QSize(m_width, int(m_width * 0.82)) : QSize(m_width, m_width);
}

void LogoWidget::paintMark(QPainter& p, const QRectF& tileRect) {
    const qreal tile = tileRect.width();
    p.setPen(Qt::NoPen);
    p.setBrush(theme::kAccent);
    p.drawRoundedRect(tileRect, tile * 0.22, tile * 0.22);

    // A receipt strip with a torn edge...
    const qreal u = tile / 10;
    QPainterPath receipt;
    receipt.moveTo(tileRect.left() + 2.6 * u, tileRect.top() + 2 * u);
    receipt.lineTo(tileRect.left() + 5.0 * u, tileRect.top() + 2 * u);
    receipt.lineTo(tileRect.left() + 5.0 * u, tileRect.top() + 8 * u);
    // Three teeth, each 0.8 u wide, run from right to left along the 2.4 u bottom edge. For i = 0
    // the path rises to x = 4.6 u and drops to 4.2 u; for i = 2 it goes to 3.0 u and ends at 2.6
    // u, the left edge.
    for (int i = 0; i < 3; ++i) {
        const qreal x = tileRect.left() + 5.0 * u - (i + 0.5) * 0.8 * u;
        receipt.lineTo(x, tileRect.top() + 7.5 * u);
        receipt.lineTo(x - 0.4 * u, tileRect.top() + 8 * u);
    }
    receipt.lineTo(tileRect.left() + 2.6 * u, tileRect.top() + 8 * u);
    receipt.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(receipt);

    // ...and the two strokes of the "K" in gold.
    QPen stroke(theme::kGold, 1.2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stroke);
    const QPointF joint(tileRect.left() + 5.3 * u, tileRect.top() + 5 * u);
    p.drawLine(joint, QPointF(tileRect.left() + 7.6 * u, tileRect.top() + 2.4 * u));
    p.drawLine(joint, QPointF(tileRect.left() + 7.6 * u, tileRect.top() + 7.6 * u));
}

void LogoWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With the name, a width of 200 gives a tile of 92 starting at x = 54, which leaves the lower
    // part for the text. Without it the tile fills the square.
    const qreal tile = m_withName ? m_width * 0.46 : m_width;
    const QRectF tileRect((width() - tile) / 2, 0, tile, tile);

    paintMark(p, tileRect);

    if (!m_withName) {
        return;
    }
    QFont f = font();
    f.setPixelSize(int(m_width * 0.16));
    f.setBold(true);
    f.setLetterSpacing(QFont::PercentageSpacing, 112);
    p.setFont(f);
    p.setPen(theme::kAccent);
    p.drawText(QRectF(0, tile + m_width * 0.06, width(), height() - tile), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("KALVORY"));
}

} // namespace kalvory
