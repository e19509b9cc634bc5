#include "printing/ReceiptQrCode.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace kalvory {

namespace {

constexpr int kQuietModules = 4;
// About two thirds of the paper: large enough for a phone at arm's length, small enough to leave
// the receipt short.
constexpr int kShareNumerator = 2;
constexpr int kShareDenominator = 3;
// Below three dots a module blurs on a 203 dpi head; above eight the symbol only grows.
constexpr int kMinModuleDots = 3;
constexpr int kMaxModuleDots = 8;

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

std::optional<escpos::RasterImage> ReceiptQrCode::paint(const std::string& text, int lineDots) const {
    if (text.empty() || lineDots <= 0 || lineDots % 8 != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0) {
        return std::nullopt;
    }
    const int modules = code->width + 2 * kQuietModules;
    const int scale =
        std::clamp(lineDots * kShareNumerator / kShareDenominator / modules, kMinModuleDots, kMaxModuleDots);
    const int side = modules * scale;
    if (side > lineDots) {
        return std::nullopt;
    }
    escpos::RasterImage image;
    image.widthDots = lineDots;
    image.height = side;
    image.bits.assign(static_cast<std::size_t>(image.bytesPerRow() * side), 0);
    const int left = (lineDots - side) / 2 + kQuietModules * scale;
    const int top = kQuietModules * scale;
    for (int my = 0; my < code->width; ++my) {
        for (int mx = 0; mx < code->width; ++mx) {
            // The lowest bit of each byte tells a dark module.
            if ((code->data[my * code->width + mx] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                const int y = top + my * scale + dy;
                for (int dx = 0; dx < scale; ++dx) {
                    const int x = left + mx * scale + dx;
                    image.bits[static_cast<std::size_t>(y * image.bytesPerRow() + x / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
        }
    }
    return image;
}

const escpos::QrPainter* receiptQrPainter() {
    static const ReceiptQrCode painter;
    return &painter;
}

} // namespace kalvory
