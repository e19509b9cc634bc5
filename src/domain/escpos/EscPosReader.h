#pragma once

#include "domain/escpos/EscPosTypes.h"

#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kalvory::escpos {

// A run of characters printed in one style, starting at dot `x` of the line.
struct PrintedSpan {
    int x = 0;
    std::string text; // UTF-8
    bool bold = false;
    bool underline = false;
    int width = 1;  // width multiplier
    int height = 1; // height multiplier
    Font font = Font::A;

    [[nodiscard]] int charWidth() const { return Geometry::charWidth(font, width); }
    // Number of characters (the text is decoded from single bytes, so not text.size()).
    [[nodiscard]] int length() const;
    [[nodiscard]] int endX() const { return x + length() * charWidth(); }

    friend bool operator==(const PrintedSpan&, const PrintedSpan&) = default;
};

// One line as it comes out of the printer: its spans in the order they were received, with final
// positions (alignment already applied).
struct PrintedLine {
    std::vector<PrintedSpan> spans;
    Align align = Align::Left;

    [[nodiscard]] bool isBlank() const { return spans.empty(); }
    // Height of the line in multiples of the normal line (the tallest span wins).
    [[nodiscard]] int height() const;
    // The line as plain text on the 48-cell grid of font A: each span starts at the cell under its
    // first dot, a wide character takes as many cells as its multiplier (but is written once), and
    // trailing spaces are dropped. Good for previews in logs and for readable assertions.
    [[nodiscard]] std::string text() const;
    // The span whose text contains `needle`, or nullptr.
    [[nodiscard]] const PrintedSpan* findSpan(std::string_view needle) const;

    friend bool operator==(const PrintedLine&, const PrintedLine&) = default;
};

struct DrawerPulse {
    int pin = 2;
    int onMs = 0;
    int offMs = 0;
    friend bool operator==(const DrawerPulse&, const DrawerPulse&) = default;
};

struct PaperCut {
    bool partial = false;
    friend bool operator==(const PaperCut&, const PaperCut&) = default;
};

// A picture printed with GS v 0, at the left edge of the paper.
struct PrintedRaster {
    RasterImage image;
    friend bool operator==(const PrintedRaster&, const PrintedRaster&) = default;
};

using PrintEvent = std::variant<PrintedLine, DrawerPulse, PaperCut, PrintedRaster>;

// Everything a byte stream made the printer do, in order.
struct PrintedDocument {
    std::vector<PrintEvent> events;

    [[nodiscard]] std::vector<PrintedLine> lines() const;
    // text() of every line, blank lines included, in order.
    [[nodiscard]] std::vector<std::string> texts() const;
    [[nodiscard]] int drawerPulses() const;
    [[nodiscard]] int cuts() const;
    [[nodiscard]] std::vector<RasterImage> rasters() const;
};

// A byte stream the reader does not understand (truncated command, unknown command).
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Interprets an ESC/POS byte stream the way a printer in standard mode does (an 80 mm, 576-dot head
// unless told otherwise): print position, character style and size, justification, line feeds,
// automatic wrapping at the right edge, raster pictures (GS v 0), the cash drawer and the cutter.
// Text bytes are read as Latin-1. Commands that only change how the paper moves or looks (line
// spacing, code table, rotation, ...) are accepted and ignored; anything else is a ReadError, so a
// stream with a stray command never passes unnoticed.
class EscPosReader final {
public:
    explicit EscPosReader(Paper paper = {}) : m_paper(paper) {}
    [[nodiscard]] PrintedDocument read(std::span<const std::uint8_t> bytes) const;

private:
    Paper m_paper;
};

} // namespace kalvory::escpos
