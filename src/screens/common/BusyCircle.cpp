/*
 * Draws a turning arc widget and a set of line icons by hand. The widget's timer advances an angle
 * and asks for a repaint; it runs only between the show and hide events, so a hidden circle causes
 * no wake-ups. The icon functions share paint(), which prepares a transparent pixmap and hands a
 * painter to a lambda, and pen(), which scales the line width. Their coordinates are fractions of
 * the icon size, so one drawing serves different sizes.
 */
#include "screens/common/BusyCircle.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>

namespace kalvory {

BusyCircle::BusyCircle(int diameter, QColor colour, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_colour(std::move(colour)), m_timer(new QTimer(this)) {
    setFixedSize(diameter, diameter);
    // Clicks pass through to the widget underneath, such as a button carrying the circle.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms each make one turn in 960 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyCircle::showEvent(QShowEvent*) { m_timer->start(80); }

void BusyCircle::hideEvent(QHideEvent*) { m_timer->stop(); }

void BusyCircle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = qMax(2.0, m_diameter / 8.0);
    p.setPen(QPen(m_colour, w, Qt::SolidLine, Qt::RoundCap));
    // A stroke is centred on its path, so without the inset its outer half would be cut off at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(w, w, -w, -w);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise; the negated start makes the
    // circle turn clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

namespace drawnIcon {

namespace {

template <class Draw>
QIcon paint(int size, Draw draw) {
    // Size 24 gives 48 × 48 pixels, but with the ratio of 2 the lambda still draws in 0 to 24.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, qreal(size));
    p.end();
    return QIcon(pixmap);
}

QPen pen(const QColor& colour, qreal s) {
    return QPen(colour, qMax(1.5, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

QIcon mail(const QColor& colour, int size) {
    return paint(size, [&](QPainter& p, qreal s) {
        p.setPen(pen(colour, s));
        const QRectF r(s * 0.12, s * 0.25, s * 0.76, s * 0.5);
        p.drawRoundedRect(r, s * 0.05, s * 0.05);
        p.drawPolyline(QPolygonF{r.topLeft(), QPointF(s * 0.5, s * 0.52), r.topRight()});
    });
}

QIcon lock(const QColor& colour, int size, bool open) {
    return paint(size, [&](QPainter& p, qreal s) {
        p.setPen(pen(colour, s));
        p.drawRoundedRect(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.42), s * 0.06, s * 0.06);
        QPainterPath shackle;
        const qreal left = s * 0.32, right = s * 0.68;
        shackle.moveTo(left, open ? s * 0.3 : s * 0.45);
        shackle.lineTo(left, s * 0.3);
        shackle.arcTo(QRectF(left, s * 0.12, right - left, s * 0.34), 180, -180);
        shackle.lineTo(right, open ? s * 0.3 : s * 0.45);
        if (open) {
            // The open shackle's legs end above the body, and the whole shackle moves left and up.
            shackle.translate(-s * 0.14, -s * 0.04);
        }
        p.drawPath(shackle);
        p.setBrush(colour);
        p.drawEllipse(QPointF(s * 0.5, s * 0.63), s * 0.04, s * 0.04);
    });
}

QIcon sync(const QColor& colour, int size) {
    return paint(size, [&](QPainter& p, qreal s) {
        p.setPen(pen(colour, s));
        const QRectF r(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
        p.drawArc(r, 30 * 16, 150 * 16);
        p.drawArc(r, 210 * 16, 150 * 16);
        // This arrowhead and the next mirror each other through the centre: 0.72, 0.16 becomes
        // 0.28, 0.84.
        p.drawPolyline(QPolygonF{QPointF(s * 0.72, s * 0.16), QPointF(s * 0.77, s * 0.34), QPointF(s * 0.6, s * 0.36)});
        p.drawPolyline(QPolygonF{QPointF(s * 0.28, s * 0.84), QPointF(s * 0.23, s * 0.66), QPointF(s * 0.4, s * 0.64)});
    });
}

QIcon check(const QColor& colour, int size) {
    return paint(size, [&](QPainter& p, qreal s) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        // The larger size only thickens the tick: at 24 the pen is 2.6 wide instead of 2.
        p.setPen(pen(Qt::white, s * 1.3));
        p.drawPolyline(QPolygonF{QPointF(s * 0.3, s * 0.52), QPointF(s * 0.44, s * 0.66), QPointF(s * 0.7, s * 0.36)});
    });
}

QIcon back(const QColor& colour, int size) {
    return paint(size, [&](QPainter& p, qreal s) {
        p.setPen(pen(colour, s * 1.2));
        p.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.8, s * 0.5));
        p.drawPolyline(QPolygonF{QPointF(s * 0.45, s * 0.25), QPointF(s * 0.2, s * 0.5), QPointF(s * 0.45, s * 0.75)});
    });
}

} // namespace drawnIcon

} // namespace kalvory
