#pragma once

#include "domain/escpos/EscPosTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory::escpos {

// One cell of a row: its share of the 12-unit grid and how its text is set. The style's alignment
// places the text inside the column.
struct Column {
    std::string text; // UTF-8
    int width = 1;
    TextStyle style{};
    // A number: never cut across lines. When it does not fit its column, the row gives it room
    // (see EscPosBuilder::row).
    bool whole = false;
};

// Builds the ESC/POS byte sequences of a receipt, one call per piece (text line, row, rule, ...).
// Every call is self-contained: it sets the style it needs and puts the printer back to the default
// style afterwards, so the pieces can be concatenated in any order. Text arrives as UTF-8 and is
// written in Latin-1 (the printer is put on code page WPC1252 by initialize(), which agrees with
// Latin-1 on every byte we send). A line holding characters outside Latin-1 goes out as a raster
// picture when a LineRenderer is given and can draw it; otherwise those characters are replaced
// (the rupee sign by "Rs.", anything else by "?"), so no text ever stops a receipt.
class EscPosBuilder final {
public:
    explicit EscPosBuilder(Paper paper = {}, const LineRenderer* renderer = nullptr);

    [[nodiscard]] const Paper& paper() const { return m_paper; }

    // ESC @ (printer back to its power-on state) and ESC t 16 (code page WPC1252).
    [[nodiscard]] Bytes initialize() const;

    // The text followed by one line feed.
    [[nodiscard]] Bytes text(std::string_view text, const TextStyle& style = {}) const;

    // Columns whose widths add up to 12. Each column's text is placed by absolute position; a text
    // longer than its column continues in that same column on the following row(s). A `whole`
    // column that its text does not fit takes grid units from the columns to its left: each
    // column keeps its right edge unless the one beside it needed that room, and a text column
    // left without room prints on a line of its own above the row. Numbers that do not fit one
    // line even so each get a line of their own.
    [[nodiscard]] Bytes row(const std::vector<Column>& columns) const;
    // Whether row(columns) comes out as one line: no text wraps or is pushed out, no number takes
    // a line of its own.
    [[nodiscard]] bool fitsOneLine(const std::vector<Column>& columns) const;

    // A full line of "-" in the default style.
    [[nodiscard]] Bytes rule() const;

    // n line feeds.
    [[nodiscard]] Bytes emptyLines(int n) const;

    // Drawer kick on connector pin 2 (ESC p 0 3 0).
    [[nodiscard]] Bytes openCashDrawer() const;

    // Five line feeds to bring the last line past the blade, then a full cut (GS V 0).
    [[nodiscard]] Bytes cut() const;

    // GS v 0: the picture at the left edge, in normal density. The paper moves on by its height.
    [[nodiscard]] static Bytes raster(const RasterImage& image);

    // UTF-8 to the printer's Latin-1 bytes. A few typographic marks that shop data often carries are
    // first mapped to their plain forms; control characters become spaces so that a name can never
    // smuggle a command into the stream. Throws EncodingError for anything outside Latin-1.
    [[nodiscard]] static std::string toLatin1(std::string_view utf8);
    // As toLatin1, but never throws: the rupee sign becomes "Rs.", other characters outside Latin-1
    // and bytes that are not UTF-8 become "?".
    [[nodiscard]] static std::string toLatin1Lossy(std::string_view utf8);

    // How many characters fit in the column from grid boundary `fromUnit` to `toUnit` of the default
    // (576-dot) paper, or of `paper`.
    [[nodiscard]] static int columnCapacity(int fromUnit, int toUnit, Font font, int widthMultiplier);
    [[nodiscard]] static int columnCapacity(const Paper& paper, int fromUnit, int toUnit, Font font,
                                            int widthMultiplier);

private:
    // Where row() sets each column: its own share (`starts` and the widths) unless a number
    // overflows it, then the grown spans `from`..`to`; `oneLine` false when even growing fails.
    struct Spans {
        std::vector<int> starts, from, to;
        bool overflow = false;
        bool oneLine = true;
    };
    [[nodiscard]] Spans _spans(const std::vector<Column>& columns) const;
    [[nodiscard]] Bytes _placedRow(const std::vector<Column>& columns) const;
    [[nodiscard]] std::optional<Bytes> _rasterLine(const std::vector<RasterPiece>& pieces) const;

    Paper m_paper;
    const LineRenderer* m_renderer = nullptr;
};

} // namespace kalvory::escpos
