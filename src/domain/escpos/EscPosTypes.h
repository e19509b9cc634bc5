#pragma once

#include <cstdint>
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

// Fixed geometry of an 80 mm head: 576 dots, 12x24 dots per font-A character, 9x17 for font B.
struct Geometry {
    static constexpr int lineDots = 576;
    static constexpr int gridUnits = 12;
    static constexpr int columnGapDots = 5;
    static constexpr int fontAWidth = 12;
    static constexpr int fontBWidth = 9;
    static constexpr int fontAHeight = 24;
    static constexpr int fontBHeight = 17;

    static constexpr int charWidth(Font font, int widthMultiplier)
    {
        return (font == Font::A ? fontAWidth : fontBWidth) * widthMultiplier;
    }
    static constexpr int charsPerLine(Font font) { return lineDots / charWidth(font, 1); }
    // Dot at which grid boundary k (0..12) lies: 0 for the first, k x 48 - 1 for the others.
    static constexpr int boundaryDot(int k) { return k == 0 ? 0 : k * (lineDots / gridUnits) - 1; }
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
