/*
 * Turns the raw bytes of a receipt into a picture of the printed strip and shows it in a scrolling
 * window. ReceiptPreview passes the bytes through readOrExplain(), which yields a list of print
 * events, and hands that list to a ReceiptPaper inside its scroll area. The paper lays the events
 * out from top to bottom; eventHeight() supplies the heights to both sizeHint() and paintEvent(),
 * so the fixed widget size and the drawing agree.
 */
#include "widgets/ReceiptPreview.h"

#include "widgets/Dimensions.h"
#include "widgets/Theme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvory {

namespace {

using escpos::Geometry;

constexpr int kMargin = 16;
constexpr int kLineGap = 6; // the printer's default line spacing adds about this much under a line

// Height of a printed line in dots: its tallest character cell (font B cells are 17 dots high).
int lineDots(const escpos::PrintedLine& line) {
    // A span's height multiplies its character cell, so a font B span of height 2 takes 2 * 17 =
    // 34 dots. A line without spans leaves 0 here and falls back to one font A cell, so blank
    // lines still take up paper.
    int dots = 0;
    for (const escpos::PrintedSpan& span : line.spans) {
        dots = std::max(dots,
                        span.height * (span.font == escpos::Font::A ? Geometry::fontAHeight : Geometry::fontBHeight));
    }
    return dots > 0 ? dots : Geometry::fontAHeight;
}

// Catches what the reader throws as a std::exception and returns a document of one printed line
// with the reason, so the caller can draw either result the same way.
escpos::PrintedDocument readOrExplain(const QByteArray& bytes, int lineDots) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    try {
        return escpos::EscPosReader(escpos::Paper{lineDots}).read({data, std::size_t(bytes.size())});
    } catch (const std::exception& e) {
        // A preview must never hide what is wrong with the bytes.
        escpos::PrintedLine line;
        line.spans.push_back(escpos::PrintedSpan{0, std::string("Cannot show this receipt: ") + e.what()});
        escpos::PrintedDocument doc;
        doc.events.emplace_back(line);
        return doc;
    }
}

} // namespace

ReceiptPaper::ReceiptPaper(escpos::PrintedDocument document, int lineDots, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)), m_lineDots(lineDots) {
    setObjectName(QStringLiteral("receiptPaper"));
    setAccessibleName(QStringLiteral("Receipt"));
    // The paper is painted rather than built of labels, so the printed text is also given as the
    // description, for screen readers.
    QStringList text;
    for (const std::string& line : m_document.texts()) {
        text << QString::fromStdString(line);
    }
    setAccessibleDescription(text.join(QLatin1Char('\n')));
    setFixedSize(sizeHint());
}

int ReceiptPaper::eventHeight(const escpos::PrintEvent& event) const {
    if (const auto* line = std::get_if<escpos::PrintedLine>(&event)) {
        return lineDots(*line) + kLineGap;
    }
    if (const auto* raster = std::get_if<escpos::PrintedRaster>(&event)) {
        return raster->image.height;
    }
    return 18; // drawer and cut marks
}

QSize ReceiptPaper::sizeHint() const {
    int height = 2 * kMargin;
    for (const auto& event : m_document.events) {
        height += eventHeight(event);
    }
    return {m_lineDots + 2 * kMargin, height};
}

void ReceiptPaper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(theme::kPaperEdge);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    int y = kMargin;
    for (const auto& event : m_document.events) {
        const int h = eventHeight(event);
        if (const auto* line = std::get_if<escpos::PrintedLine>(&event)) {
            const int lineHeight = lineDots(*line); // every span of the line sits on its baseline
            for (const escpos::PrintedSpan& span : line->spans) {
                QFont font = mono;
                font.setBold(span.bold);
                font.setUnderline(span.underline);
                font.setPixelSize(span.font == escpos::Font::A ? 20 : 15);
                p.setFont(font);
                p.setPen(Qt::black);
                const QString text = QString::fromStdString(span.text);
                const int cell = span.charWidth();
                const int cellHeight = (span.font == escpos::Font::A ? Geometry::fontAHeight : Geometry::fontBHeight);
                // Each character in its own cell, scaled as the printer enlarges it.
                p.save();
                p.translate(kMargin + span.x, y + lineHeight - span.height * cellHeight);
                p.scale(span.width, span.height);
                // The painter is already scaled, so the cell is divided by the span's width: with
                // a charWidth() of 24 and a width of 2, cells lie 12 units apart and come out 24
                // pixels apart.
                for (qsizetype i = 0; i < text.size(); ++i) {
                    p.drawText(QRect(int(i) * (cell / span.width), 0, cell / span.width, cellHeight), Qt::AlignCenter,
                               text.mid(i, 1));
                }
                p.restore();
            }
        } else if (const auto* raster = std::get_if<escpos::PrintedRaster>(&event)) {
            const escpos::RasterImage& image = raster->image;
            // Format_Mono holds one bit per pixel as an index into the two colours, so a set bit
            // is drawn black.
            QImage picture(image.widthDots, image.height, QImage::Format_Mono);
            picture.setColor(0, qRgb(255, 255, 255));
            picture.setColor(1, qRgb(0, 0, 0));
            for (int row = 0; row < image.height; ++row) {
                // Copied row by row because QImage pads its scan lines to a multiple of four
                // bytes: a 50-byte row takes 52 there.
                std::memcpy(picture.scanLine(row), image.bits.data() + std::size_t(row * image.bytesPerRow()),
                            std::size_t(image.bytesPerRow()));
            }
            p.drawImage(kMargin, y, picture);
        } else {
            const bool cut = std::holds_alternative<escpos::PaperCut>(event);
            QFont small = font();
            small.setPixelSize(11);
            p.setFont(small);
            p.setPen(QPen(theme::kPaperRule, 1, cut ? Qt::DashLine : Qt::DotLine));
            p.drawLine(kMargin, y + h / 2, kMargin + m_lineDots, y + h / 2);
            const QString label = cut ? QStringLiteral(" paper cut ") : QStringLiteral(" cash drawer opens ");
            const QRect box(kMargin, y, m_lineDots, h);
            // Blanks the middle 120 pixels of the rule so that the label drawn next is not struck
            // through.
            p.fillRect(QRect(box.center().x() - 60, y + 2, 120, h - 4), Qt::white);
            p.drawText(box, Qt::AlignCenter, label);
        }
        y += h;
    }
}

ReceiptPreview::ReceiptPreview(const QString& title, const QByteArray& bytes, int lineDots,
                               const Dimensions& dimensions, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("receiptPreview"));
    setWindowTitle(QStringLiteral("Receipt preview - ") + title);
    setAccessibleName(QStringLiteral("Receipt preview"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Receipt preview - ") + title, this);
    heading->setObjectName(QStringLiteral("receiptPreviewTitle"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(int(qMax(16.0, dimensions.font16())));
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("receiptPreviewScroll"));
    scroll->setAccessibleName(QStringLiteral("Receipt"));
    scroll->setFocusPolicy(Qt::StrongFocus); // arrows and Page keys scroll the paper
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setStyleSheet(theme::sheet(QStringLiteral("QScrollArea { background: @previewBackdrop; border: none; }")));
    auto* paper = new ReceiptPaper(readOrExplain(bytes, lineDots), lineDots, scroll);
    scroll->setWidget(paper);
    layout->addWidget(scroll, 1);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("receiptPreviewClose"));
    close->setAccessibleName(close->text());
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);

    const QSize paperSize = paper->sizeHint();
    // Nearly as tall as the parent's window, or 700 without a parent, but at least 300: a window
    // 320 high would give 280 and gets 300.
    const int height = parent ? parent->window()->height() - 40 : 700;
    resize(paperSize.width() + 60, qMax(300, height));
    scroll->setFocus();
}

// The dialog deletes itself when closed, so the returned pointer is good only until then.
// QDialog::show() is spelled out because this static show() hides the inherited one, and modality
// is set first since it takes effect when the window is shown.
ReceiptPreview* ReceiptPreview::show(QWidget* parent, const Dimensions& dimensions, const QString& title,
                                     const QByteArray& bytes, int lineDots) {
    auto* preview = new ReceiptPreview(title, bytes, lineDots, dimensions, parent);
    preview->setModal(true);
    preview->QDialog::show();
    preview->raise();
    preview->activateWindow();
    return preview;
}

} // namespace kalvory
