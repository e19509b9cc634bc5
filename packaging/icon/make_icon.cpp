// Draws the application icon from the logo's mark, at build time: kalvory.svg (scalable),
// kalvory-<size>.png for the icon theme sizes, and kalvory.ico for the Windows installer.
#include "widgets/LogoWidget.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

QImage drawn(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // QImage does not clear its memory, so the fill comes before any painting; whatever the mark
    // leaves uncovered stays transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A little room around the tile, as icon themes expect.
    const qreal margin = size / 32.0;
    // The margin scales with the size: 256 gives 8 and a square of 240, the same one the SVG uses,
    // while 16 gives half a pixel.
    kalvory::LogoWidget::paintMark(p, QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return image;
}

// Returns false in every case, so a caller can report and leave in one statement.
bool fail(const QString& what) {
    std::fprintf(stderr, "make_icon: %s\n", qPrintable(what));
    return false;
}

bool writeAll(const QDir& out) {
    QSvgGenerator svg;
    svg.setFileName(out.filePath(QStringLiteral("kalvory.svg")));
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("KALVORY"));
    {
        // The painter has its own block so that its destructor ends the painting and completes the
        // SVG before the other files are made.
        QPainter p;
        if (!p.begin(&svg)) {
            return fail(QStringLiteral("cannot write kalvory.svg"));
        }
        p.setRenderHint(QPainter::Antialiasing);
        kalvory::LogoWidget::paintMark(p, QRectF(8, 8, 240, 240));
    }
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QString name = QStringLiteral("kalvory-%1.png").arg(size);
        if (!drawn(size).save(out.filePath(name), "PNG")) {
            return fail(QStringLiteral("cannot write ") + name);
        }
    }
    QImageWriter ico(out.filePath(QStringLiteral("kalvory.ico")), "ico");
    // When canWrite() says no, for instance because Qt has no ICO plugin, this step is skipped and
    // the run still succeeds.
    if (ico.canWrite() && !ico.write(drawn(256))) {
        return fail(QStringLiteral("cannot write kalvory.ico: ") + ico.errorString());
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT-FOLDER\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        // fail() returns false, so this exits with 1; 2 is kept for wrong usage.
        return fail(QStringLiteral("cannot create ") + out.path()) ? 0 : 1;
    }
    return writeAll(out) ? 0 : 1;
}
