/*
 * Shows a scannable payment code with a caption under it. setRequest() has symbolImage() paint the
 * payload with the receipt's QR painter and keeps the cut-out square in m_symbol, which the nested
 * Symbol widget reads whenever it paints. A null m_symbol means there is nothing to show: clear()
 * sets it, and Symbol then draws nothing.
 */
#include "widgets/UpiQrCode.h"

#include "domain/receipt/PrintGenerator.h"
#include "printing/ReceiptQrCode.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kalvory {

namespace {

// The receipt's 80 mm line: the painter picks the module size it prints with.
constexpr int kLineDots = 576;

QString rupees(double amount) {
    return QStringLiteral("\u20B9") + QString::fromStdString(PrintGenerator::formatAmount(amount));
}

// The square symbol out of the painter's full-width line picture (it is centred there).
QImage symbolImage(const std::string& payload) {
    const std::optional<escpos::RasterImage> line = receiptQrPainter()->paint(payload, kLineDots);
    // No picture, or one without height, gives a null image, which setRequest() takes as a
    // failure.
    if (!line || line->height <= 0) {
        return {};
    }
    const int side = line->height;
    // The symbol is as wide as the line picture is high: with a height of 200 in a 576-dot line it
    // starts at (576 - 200) / 2 = 188.
    const int left = (line->widthDots - side) / 2;
    QImage image(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < side; ++x) {
            row[x] = line->dot(left + x, y) ? 0 : 255;
        }
    }
    return image;
}

} // namespace

// Draws the symbol as large as its room allows, each dot a whole number of pixels where it can
// be, so that a phone reads it from a distance.
class UpiQrCode::Symbol final : public QWidget {
public:
    explicit Symbol(UpiQrCode& owner) : QWidget(&owner), m_owner(owner) {
        setMinimumSize(160, 160);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {240, 240}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const QImage& image = m_owner.m_symbol;
        if (image.isNull()) {
            return;
        }
        const int room = qMin(width(), height());
        // In a room of 240 pixels a 100-dot symbol gets 2 pixels per dot, 200 in all, and is
        // centred with 20 left on each side. If the room is smaller than the symbol, whole is 0
        // and the picture is shrunk to fit.
        const int whole = room / image.width();
        const int side = whole >= 1 ? whole * image.width() : room;
        const QRect target((width() - side) / 2, (height() - side) / 2, side, side);
        QPainter painter(this);
        // Smoothing would blur the edges between dark and light dots.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, image);
    }

private:
    UpiQrCode& m_owner;
};

UpiQrCode::UpiQrCode(QWidget* parent, int captionPx) : QWidget(parent) {
    setObjectName(QStringLiteral("upiQrCode"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_picture = new Symbol(*this);
    m_picture->setObjectName(QStringLiteral("upiQrSymbol"));
    column->addWidget(m_picture, 1);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("upiQrCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    m_caption->setStyleSheet(QStringLiteral("color: black; font-size: %1px; font-weight: 700;").arg(captionPx));
    column->addWidget(m_caption);
    setAccessibleName(QStringLiteral("UPI QR code"));
    // Uses m_picture and m_caption, so it has to come after both are made.
    clear();
}

QString UpiQrCode::describe(const QString& payee, double amount) {
    return payee.trimmed().isEmpty()
               ? QStringLiteral("Scan to pay %1 by UPI").arg(rupees(amount))
               : QStringLiteral("Scan to pay %1 to %2 by UPI").arg(rupees(amount), payee.trimmed());
}

void UpiQrCode::setRequest(const QString& payload, const QString& payee, double amount) {
    // The same payload with its symbol still held is not painted again; after clear() the symbol
    // is null and the request goes through.
    if (payload == m_payload && !m_symbol.isNull()) {
        return;
    }
    // An empty payload skips the painter and ends in clear() like a failed one, so the code of an
    // earlier request does not stay on screen.
    m_symbol = payload.isEmpty() ? QImage() : symbolImage(payload.toStdString());
    if (m_symbol.isNull()) {
        clear();
        return;
    }
    m_payload = payload;
    m_caption->setText(QStringLiteral("Scan to pay %1 by UPI").arg(rupees(amount)));
    setAccessibleDescription(describe(payee, amount));
    m_picture->setAccessibleName(accessibleName());
    m_picture->setAccessibleDescription(accessibleDescription());
    m_picture->update();
}

void UpiQrCode::setCaptionShown(bool shown) {
    m_captionShown = shown;
    m_caption->setVisible(shown);
}

QString UpiQrCode::caption() const { return m_caption->text(); }

void UpiQrCode::clear() {
    m_symbol = QImage();
    m_payload.clear();
    m_caption->clear();
    setAccessibleDescription(QString());
    m_picture->update();
}

} // namespace kalvory
