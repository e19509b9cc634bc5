#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvory::escpos {

using Bytes = std::vector<std::uint8_t>;

enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2 };
enum class Font : std::uint8_t { A = 0, B = 1 };

// How one piece of text is printed. Multipliers are 1 or 2: the receipts never need more, and
// keeping to two sizes keeps the column capacities easy to reason about.
struct TextStyle {
    bool bold = false;
    Align align = Align::Left;
    int height = 1;
    int width = 1;
    Font font = Font::A;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Character cells of the print head: 12x24 dots per font-A character, 9x17 for font B. The default
// paper is an 80 mm roll on a 576-dot head; Paper describes others.
struct Geometry {
    static constexpr int lineDots = 576;
    static constexpr int gridUnits = 12;
    static constexpr int columnGapDots = 5;
    static constexpr int fontAWidth = 12;
    static constexpr int fontBWidth = 9;
    static constexpr int fontAHeight = 24;
    static constexpr int fontBHeight = 17;

    static constexpr int charWidth(Font font, int widthMultiplier) {
        return (font == Font::A ? fontAWidth : fontBWidth) * widthMultiplier;
    }
    static constexpr int charsPerLine(Font font) { return lineDots / charWidth(font, 1); }
    // Dot at which grid boundary k (0..12) lies: 0 for the first, k x 48 - 1 for the others.
    static constexpr int boundaryDot(int k) { return k == 0 ? 0 : k * (lineDots / gridUnits) - 1; }
};

// The printable width of a printer's paper, in dots: 576 for 80 mm rolls, 384 for 58 mm, 512 on
// some 80 mm heads. The 12-unit grid and the characters per line follow from it.
struct Paper {
    static constexpr int minDots = 192;
    static constexpr int maxDots = 832;

    int lineDots = Geometry::lineDots;

    [[nodiscard]] constexpr int charsPerLine(Font font) const { return lineDots / Geometry::charWidth(font, 1); }
    // Dot at which grid boundary k (0..12) lies: 0 for the first, k/12 of the line minus one after.
    [[nodiscard]] constexpr int boundaryDot(int k) const { return k == 0 ? 0 : k * lineDots / Geometry::gridUnits - 1; }
    // A width a receipt printer can have; anything else is taken as the default.
    [[nodiscard]] static constexpr bool isValid(int dots) {
        return dots >= minDots && dots <= maxDots && dots % 8 == 0;
    }

    friend bool operator==(const Paper&, const Paper&) = default;
};

// A black-and-white picture as the printer's raster command takes it: rows of (widthDots + 7) / 8
// bytes, the leftmost dot in the highest bit, 1 = black.
struct RasterImage {
    int widthDots = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;

    [[nodiscard]] int bytesPerRow() const { return (widthDots + 7) / 8; }
    [[nodiscard]] bool dot(int x, int y) const {
        return (bits[static_cast<std::size_t>(y * bytesPerRow() + x / 8)] >> (7 - x % 8)) & 1;
    }
    [[nodiscard]] int blackDots() const;

    friend bool operator==(const RasterImage&, const RasterImage&) = default;
};

// One column of a line that goes out as a picture: its text and the dots it may use.
struct RasterPiece {
    std::string text; // UTF-8
    int x = 0;        // first dot of the column
    int endX = 0;     // last usable dot + 1
    TextStyle style{};
};

// Draws text the printer's character set lacks (Indian scripts, the rupee sign) into a picture of
// the full line width. Implemented where fonts are at hand; the domain only lays the line out.
class LineRenderer {
public:
    virtual ~LineRenderer() = default;
    // std::nullopt when the text cannot be drawn (no font has its script).
    [[nodiscard]] virtual std::optional<RasterImage> render(const std::vector<RasterPiece>& pieces,
                                                            int lineDots) const = 0;
};

// Draws a QR code of a text as a picture of the full line width, the symbol centred. Implemented
// where an encoder is at hand; the domain only places the picture.
class QrPainter {
public:
    virtual ~QrPainter() = default;
    // std::nullopt when the text cannot be encoded (too long for a QR symbol).
    [[nodiscard]] virtual std::optional<RasterImage> paint(const std::string& text, int lineDots) const = 0;
};

// Text that cannot be written in the printer's single-byte character set.
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A row whose column widths do not fill the grid, or a style the printer cannot take.
class LayoutError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Command bytes used by the builder and understood by the reader.
namespace cmd {
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t ESC = 0x1B;
inline constexpr std::uint8_t GS = 0x1D;
} // namespace cmd

} // namespace kalvory::escpos
