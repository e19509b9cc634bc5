#pragma once

#include "domain/escpos/EscPosTypes.h"

namespace kalvory {

// QR codes for receipts, encoded by libqrencode: error correction level M (a thermal print that
// is a little worn or creased still scans), the symbol centred on a picture of the full line
// width with the four-module quiet zone the standard asks for, each module a square of whole dots
// so that the printer draws it without rounding.
class ReceiptQrCode final : public escpos::QrPainter {
public:
    [[nodiscard]] std::optional<escpos::RasterImage> paint(const std::string& text, int lineDots) const override;
};

// The painter the application prints with.
const escpos::QrPainter* receiptQrPainter();

} // namespace kalvory
