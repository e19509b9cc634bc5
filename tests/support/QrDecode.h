#pragma once

// Reads a QR code out of a picture with a real reader (ZXing): what a customer's phone would see.

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QImage>
#include <QString>

namespace kalvory::testing {

// The text of the QR code in `picture`; empty when no code can be read there.
inline QString decodeQr(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(
        {grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, int(grey.bytesPerLine())}, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

} // namespace kalvory::testing
