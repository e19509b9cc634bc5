#pragma once

#include "domain/escpos/EscPosTypes.h"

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
};

// Builds the ESC/POS byte sequences of a receipt, one call per piece (text line, row, rule, ...).
// Every call is self-contained: it sets the style it needs and puts the printer back to the default
// style afterwards, so the pieces can be concatenated in any order. Text arrives as UTF-8 and is
// written in Latin-1; anything else fails with EncodingError before a single byte is produced.
class EscPosBuilder final {
public:
    // The text followed by one line feed.
    [[nodiscard]] Bytes text(std::string_view text, const TextStyle& style = {}) const;

    // Columns whose widths add up to 12. Each column's text is placed by absolute position; a text
    // longer than its column continues in that same column on the following row(s).
    [[nodiscard]] Bytes row(const std::vector<Column>& columns) const;

    // A full line of "-" in the default style.
    [[nodiscard]] Bytes rule() const;

    // n line feeds.
    [[nodiscard]] Bytes emptyLines(int n) const;

    // Drawer kick on connector pin 2 (ESC p 0 3 0).
    [[nodiscard]] Bytes openCashDrawer() const;

    // Five line feeds to bring the last line past the blade, then a full cut (GS V 0).
    [[nodiscard]] Bytes cut() const;

    // UTF-8 to the printer's Latin-1 bytes. A few typographic marks that shop data often carries are
    // first mapped to their plain forms; control characters become spaces so that a name can never
    // smuggle a command into the stream. Throws EncodingError for anything outside Latin-1.
    [[nodiscard]] static std::string toLatin1(std::string_view utf8);

    // How many characters fit in the column from grid boundary `fromUnit` to `toUnit`.
    [[nodiscard]] static int columnCapacity(int fromUnit, int toUnit, Font font, int widthMultiplier);
};

} // namespace kalvory::escpos
