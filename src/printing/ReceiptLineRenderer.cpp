/*
 * Draws receipt text with the system's fonts and packs the picture into one bit per dot. The
 * constructor picks the font families once; render() first checks that those fonts cover the text,
 * then measures each piece to find the picture's height, draws the pieces on one canvas and turns
 * dark pixels into set bits. It returns std::nullopt when it cannot draw the line or there is
 * nothing to draw.
 */
#include "printing/ReceiptLineRenderer.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kalvory {

namespace {

QTextOption wrapping(int alignment) {
    QTextOption option{Qt::Alignment(alignment)};
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

using escpos::Align;
using escpos::Font;
using escpos::Geometry;
using escpos::RasterImage;
using escpos::RasterPiece;

// Character height of the printer's font A, which the drawn text matches.
constexpr int kTextPixels = 21;
constexpr int kMaxHeight = 2400;

QFont fontFor(const QStringList& families, const escpos::TextStyle& style) {
    QFont font;
    font.setFamilies(families);
    // Font B is drawn at three quarters of font A: at double height A gets 21 * 2 * 4 / 4 = 42
    // pixels and B 21 * 2 * 3 / 4 = 31, rounded down.
    font.setPixelSize(kTextPixels * style.height * (style.font == Font::B ? 3 : 4) / 4);
    font.setBold(style.bold);
    // The pixel size already scales the width along with the height, so the stretch carries only
    // their ratio: double width at single height gives 200, single width at double height 50.
    font.setStretch(std::clamp(100 * style.width / style.height, 50, 400));
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

int alignmentFlags(Align align) {
    switch (align) {
    case Align::Center:
        return Qt::AlignHCenter;
    case Align::Right:
        return Qt::AlignRight;
    case Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

ReceiptLineRenderer::ReceiptLineRenderer() {
    // Latin text and the rupee sign first, then one family for each Indian script found.
    // Each Indian script's Unicode block (0x0900 + 0x80 * i) and its writing system.
    const QList<QFontDatabase::WritingSystem> scripts{
        QFontDatabase::Devanagari, QFontDatabase::Bengali, QFontDatabase::Gurmukhi,
        QFontDatabase::Gujarati,   QFontDatabase::Oriya,   QFontDatabase::Tamil,
        QFontDatabase::Telugu,     QFontDatabase::Kannada, QFontDatabase::Malayalam};
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans"))) {
        m_families << QStringLiteral("Noto Sans");
    }
    // The position in the list gives the block, so the order of the scripts must not change:
    // Tamil, at index 5, gets 0x0900 + 0x280 = 0x0B80.
    for (qsizetype i = 0; i < scripts.size(); ++i) {
        const QStringList found = QFontDatabase::families(scripts.at(i));
        const auto noto = std::find_if(found.begin(), found.end(), [](const QString& family) {
            return family.startsWith(QStringLiteral("Noto Sans")) && !family.contains(QStringLiteral("UI"));
        });
        const QString family = noto != found.end() ? *noto : (found.isEmpty() ? QString() : found.first());
        if (family.isEmpty()) {
            continue;
        }
        // Noted even when the family is already in m_families, since one font may serve several
        // scripts and _familiesFor() looks it up by block.
        m_scriptFamilies.append({char32_t(0x0900 + 0x80 * i), family});
        if (!m_families.contains(family)) {
            m_families << family;
        }
    }
}

// The first character that falls in a known block decides for the whole text and puts that
// script's family in front; the others stay behind it as fallbacks. Text with no such character
// keeps the general order.
QStringList ReceiptLineRenderer::_familiesFor(const QString& text) const {
    QStringList ordered = m_families;
    for (const char32_t cp : text.toUcs4()) {
        for (const auto& [start, family] : m_scriptFamilies) {
            if (cp >= start && cp < start + 0x80) {
                ordered.removeAll(family);
                ordered.prepend(family);
                return ordered;
            }
        }
    }
    return ordered;
}

std::optional<RasterImage> ReceiptLineRenderer::render(const std::vector<RasterPiece>& pieces, int lineDots) const {
    if (m_families.isEmpty() || lineDots <= 0 || lineDots % 8 != 0) {
        return std::nullopt;
    }

    // Every character outside Latin-1 must be in one of the fonts, or the picture would show boxes.
    for (const RasterPiece& piece : pieces) {
        const QString text = QString::fromUtf8(piece.text.data(), qsizetype(piece.text.size()));
        for (const char32_t cp : text.toUcs4()) {
            if (cp <= 0xFF) {
                continue;
            }
            const bool drawable = std::any_of(m_families.begin(), m_families.end(), [cp](const QString& family) {
                QFont font(family);
                font.setPixelSize(kTextPixels);
                return QFontMetrics(font).inFontUcs4(cp);
            });
            if (!drawable) {
                return std::nullopt;
            }
        }
    }

    struct Placed {
        QString text;
        QFont font;
        QRect box;
        int flags = 0;
    };
    std::vector<Placed> placed;
    int height = 0;
    // Lines break between words; only a word longer than its column is broken inside it. (Breaking
    // anywhere cut Tamil and Devanagari words in two, which reads as two other words.)
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter measure(&scratch);
    for (const RasterPiece& piece : pieces) {
        const QString text = QString::fromUtf8(piece.text.data(), qsizetype(piece.text.size())).trimmed();
        if (text.isEmpty()) {
            continue;
        }
        Placed p;
        p.text = text;
        p.font = fontFor(_familiesFor(text), piece.style);
        p.flags = alignmentFlags(piece.style.align) | Qt::AlignTop;
        const int width = std::max(1, piece.endX - piece.x);
        measure.setFont(p.font);
        const QRectF needed = measure.boundingRect(QRectF(0, 0, width, kMaxHeight), text, wrapping(p.flags));
        // Every box starts at the top, so the pieces stand side by side as columns and the tallest
        // one sets the height.
        p.box = QRect(piece.x, 0, width, int(std::ceil(needed.height())));
        height = std::max(height, p.box.height());
        placed.push_back(std::move(p));
    }
    measure.end();
    if (placed.empty()) {
        return std::nullopt;
    }
    // A little air under the text, as a text line has, and never taller than the printer takes.
    height = std::min(kMaxHeight, height + 4);

    QImage canvas(lineDots, height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&canvas);
        painter.setPen(Qt::black);
        for (const Placed& p : placed) {
            painter.setFont(p.font);
            painter.drawText(QRectF(p.box), p.text, wrapping(p.flags));
        }
    }

    RasterImage image;
    image.widthDots = lineDots;
    image.height = height;
    image.bits.assign(static_cast<std::size_t>(image.bytesPerRow() * height), 0);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < lineDots; ++x) {
            if (qGray(row[x]) < 128) {
                // The leftmost dot is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of
                // the row.
                image.bits[static_cast<std::size_t>(y * image.bytesPerRow() + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return image;
}

const escpos::LineRenderer* receiptLineRenderer() {
    // Qt's fonts need a QGuiApplication. The renderer is built on the first call that finds one,
    // so an earlier call gets nullptr without spoiling later ones; from then on the same object is
    // returned, with the fonts found at that time.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return nullptr;
    }
    static const ReceiptLineRenderer renderer;
    return &renderer;
}

} // namespace kalvory
