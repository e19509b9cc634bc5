/*
 * Paints the icons at run time as strokes in the caller's colour, so they need no image files.
 * Every drawing function hands a lambda to drawn(), which prepares a transparent pixmap and a
 * painter and passes on a scale factor. The lambda scales the painter by it and then works in a
 * grid of 24 by 24 units, with y pointing down. Nothing is kept between calls, so code that paints
 * often has to hold on to the icon it got.
 */
#include "screens/history/HistoryIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace kalvory::historyIcon {

namespace {

// The pixmap has twice the asked size each way and a device pixel ratio of 2, so the painter still
// counts in logical pixels: size 20 gives 40 by 40 pixels and a factor of 20 / 24, about 0.83. The
// ratio has to be set before the painter opens on the pixmap.
QIcon drawn(int size, const std::function<void(QPainter&, double)>& draw) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, size / 24.0);
    return QIcon(pixmap);
}

// The callers have scaled their painter already, so they pass a constant and the width counts in
// grid units: 1.0 gives 2 units, which is 6 logical pixels in an icon of size 72.
QPen line(const QColor& colour, double scale) {
    QPen pen(colour, 2.0 * scale);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

QIcon cloudUpload(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 1.0));
        // The outline stays open at the bottom, between x = 17 and x = 7, where the shaft of the
        // arrow passes.
        QPainterPath cloud;
        cloud.moveTo(7, 18);
        cloud.cubicTo(3.5, 18, 2, 15.5, 2.5, 13);
        cloud.cubicTo(3, 10.5, 5.5, 9.5, 7, 10);
        cloud.cubicTo(7.5, 6, 11, 4, 14, 5);
        cloud.cubicTo(17, 6, 18, 8.5, 18, 10);
        cloud.cubicTo(20.5, 10, 22, 12, 21.5, 14.5);
        cloud.cubicTo(21, 17, 19, 18, 17, 18);
        p.drawPath(cloud);
        p.drawLine(QPointF(12, 20), QPointF(12, 11));
        p.drawLine(QPointF(9, 14), QPointF(12, 11));
        p.drawLine(QPointF(15, 14), QPointF(12, 11));
    });
}

QIcon payment(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 1.0));
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
        p.drawLine(QPointF(5.5, 9), QPointF(6.5, 9));
        p.drawLine(QPointF(17.5, 15), QPointF(18.5, 15));
    });
}

QIcon receipt(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 0.8));
        QPainterPath paper;
        paper.moveTo(5, 2.5);
        paper.lineTo(19, 2.5);
        paper.lineTo(19, 21.5);
        // The torn lower edge runs from right to left in steps of 2: (17, 20), (15, 21.5) and so
        // on to (5, 20), right below the starting corner, so closing the path gives a straight
        // left side.
        for (int i = 0; i < 7; ++i) {
            paper.lineTo(19 - 2 * (i + 1), i % 2 == 0 ? 20 : 21.5);
        }
        paper.closeSubpath();
        p.drawPath(paper);
        for (double y : {7.0, 10.5, 14.0}) {
            p.drawLine(QPointF(8, y), QPointF(16, y));
        }
    });
}

QIcon cancel(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 1.0));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
        p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
    });
}

QIcon edit(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 1.0));
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(5, 15.5);
        pencil.lineTo(15.5, 5);
        pencil.lineTo(19, 8.5);
        pencil.lineTo(8.5, 19);
        pencil.closeSubpath();
        p.drawPath(pencil);
        // Both ends lie on the long edges of the pencil, so moving those edges means moving this
        // line too.
        p.drawLine(QPointF(13, 7.5), QPointF(16.5, 11));
    });
}

QIcon print(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 1.0));
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        // The brush is set after the body is drawn, so the sheet alone is filled and hides the
        // part of the body's lower edge behind it.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 13, 10, 8));
    });
}

QIcon refresh(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 1.0));
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock: 290
        // degrees from 60 leaves a gap of 70 at the upper right for the arrow head.
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
        p.drawLine(QPointF(16, 2.5), QPointF(16.5, 7.2));
        p.drawLine(QPointF(16.5, 7.2), QPointF(12, 8));
    });
}

QIcon document(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 1.0));
        QPainterPath page;
        page.moveTo(5, 2.5);
        page.lineTo(14, 2.5);
        page.lineTo(19, 7.5);
        page.lineTo(19, 21.5);
        page.lineTo(5, 21.5);
        page.closeSubpath();
        p.drawPath(page);
        p.drawLine(QPointF(14, 2.5), QPointF(14, 7.5));
        p.drawLine(QPointF(14, 7.5), QPointF(19, 7.5));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        p.drawLine(QPointF(8.5, 16), QPointF(15.5, 16));
    });
}

QIcon trash(const QColor& colour, int size) {
    return drawn(size, [colour](QPainter& p, double s) {
        p.scale(s, s);
        p.setPen(line(colour, 1.0));
        p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
        p.drawLine(QPointF(9, 6), QPointF(10, 3));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
        p.drawLine(QPointF(14, 3), QPointF(15, 6));
        // The path is left open at the top because the lid line at y = 6 already spans it.
        QPainterPath bin;
        bin.moveTo(5.5, 6);
        bin.lineTo(7, 21);
        bin.lineTo(17, 21);
        bin.lineTo(18.5, 6);
        p.drawPath(bin);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
    });
}

} // namespace kalvory::historyIcon
