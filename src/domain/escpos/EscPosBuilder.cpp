/*
 * Turns UTF-8 receipt text, pictures and printer actions into ESC/POS bytes. A row first goes
 * through _spans, which works out the grid units each column gets; row then regroups the columns
 * if a number overflowed, and _placedRow wraps them and writes the bytes. Both text and _placedRow
 * try a strict Latin-1 conversion first, offer the line to _rasterLine if that fails, and fall
 * back to lossy text if no picture comes back. The builder holds only the paper and the renderer,
 * both set at construction, so calls do not affect each other. The bytes of initialize must reach
 * the printer before any text, because they select the code page the text relies on.
 */
#include "domain/escpos/EscPosBuilder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <numeric>

namespace kalvory::escpos {

namespace {

using namespace cmd;

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

// Expects text that is already Latin-1, one byte per printed cell; UTF-8 passed here would print
// each byte of a character separately.
void appendText(Bytes& out, std::string_view latin1) {
    for (char c : latin1) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
}

// Keeps both multipliers within what sizeByte can pack. A height of 0 would become -1 there and
// set bits that belong to the width.
void checkStyle(const TextStyle& style) {
    if (style.height < 1 || style.height > 8 || style.width < 1 || style.width > 8) {
        throw LayoutError("Character size must be between 1 and 8");
    }
}

// Width goes in the high half and height in the low half, each stored less one: double width at
// normal height gives 0x10, double both ways gives 0x11.
std::uint8_t sizeByte(const TextStyle& style) {
    return static_cast<std::uint8_t>(((style.width - 1) << 4) | (style.height - 1));
}

// Character attributes (not alignment): only what differs from the default is sent.
void appendCharacterStyle(Bytes& out, const TextStyle& style) {
    if (style.bold) {
        append(out, {ESC, 'E', 1});
    }
    if (style.height != 1 || style.width != 1) {
        append(out, {GS, '!', sizeByte(style)});
    }
    if (style.font == Font::B) {
        append(out, {ESC, 'M', 1});
    }
}

// Undoes appendCharacterStyle in reverse order under the same conditions. An attribute added to
// one must be added to the other, or it leaks into the next piece.
void appendCharacterReset(Bytes& out, const TextStyle& style) {
    if (style.font == Font::B) {
        append(out, {ESC, 'M', 0});
    }
    if (style.height != 1 || style.width != 1) {
        append(out, {GS, '!', 0});
    }
    if (style.bold) {
        append(out, {ESC, 'E', 0});
    }
}

[[noreturn]] void failEncoding(char32_t cp) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Cannot print character U+%04X: the printer takes Latin-1 text only",
                  static_cast<unsigned>(cp));
    throw EncodingError(buf);
}

} // namespace

namespace {

// Decodes UTF-8 into Latin-1. Strict: throws EncodingError at the first character that has no
// Latin-1 form or byte that is not UTF-8. Lossy: puts "Rs." for the rupee sign and "?" for the rest.
std::string convertToLatin1(std::string_view utf8, bool lossy) {
    std::string out;
    // Enough for any result: no input sequence grows, since even "Rs." takes three bytes, as many
    // as the rupee sign has in UTF-8.
    out.reserve(utf8.size());
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    const auto invalid = [&]() {
        if (!lossy) {
            throw EncodingError("Cannot print text that is not valid UTF-8");
        }
        out.push_back('?');
        ++i;
    };
    while (i < utf8.size()) {
        const unsigned char lead = byteAt(i);
        char32_t cp = 0;
        std::size_t len = 0;
        if (lead < 0x80) {
            cp = lead;
            len = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            len = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            len = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            len = 4;
        } else {
            invalid();
            continue;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is not read past it.
        if (i + len > utf8.size()) {
            invalid();
            continue;
        }
        bool broken = false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char b = byteAt(i + k);
            if ((b & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms and surrogates are not characters.
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length and holds the smallest code point that needs
        // that length. The bytes C0 AF decode to 0x2F, below the 0x80 a two-byte form must reach,
        // so they are refused.
        if (broken || cp < minimum[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            invalid();
            continue;
        }
        i += len;

        // Must run before the range check below: U+2019 and U+2022 lie above 0xFF and would
        // otherwise throw in strict mode, turning a line with a curly apostrophe into a picture.
        switch (cp) {
        case 0x2019: // right single quotation mark
        case 0x00B4: // acute accent
            cp = '\'';
            break;
        case 0x00BB: // right-pointing double angle quotation mark
            cp = '"';
            break;
        case 0x2022: // bullet
            cp = '.';
            break;
        default:
            break;
        }
        // The range 0x80 to 0x9F is where Latin-1 and WPC1252 disagree, so blanking it keeps the
        // two equal for the bytes sent. A line feed inside a text also becomes a space, so it
        // cannot break the line behind the layout's back.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
            cp = ' ';
        }
        if (cp > 0xFF) {
            if (!lossy) {
                failEncoding(cp);
            }
            out += cp == 0x20B9 ? "Rs." : "?";
            continue;
        }
        out.push_back(static_cast<char>(static_cast<unsigned char>(cp)));
    }
    return out;
}

// Runs the strict conversion and drops its result. Invalid UTF-8 counts as not fitting, just like
// a character outside Latin-1.
bool fitsLatin1(std::string_view utf8) {
    try {
        (void)convertToLatin1(utf8, false);
        return true;
    } catch (const EncodingError&) {
        return false;
    }
}

} // namespace

// Counts whole bytes, so unused low bits at the end of a row must be 0 for the result to match the
// visible dots. At 12 dots wide, that means the last four bits of each row's second byte.
int RasterImage::blackDots() const {
    int n = 0;
    for (std::uint8_t b : bits) {
        n += std::popcount(b);
    }
    return n;
}

// An invalid width, such as 580, which is not a multiple of 8, silently gives the default paper.
// The renderer is borrowed and must outlive the builder; null means no pictures.
EscPosBuilder::EscPosBuilder(Paper paper, const LineRenderer* renderer)
    : m_paper(Paper::isValid(paper.lineDots) ? paper : Paper{}), m_renderer(renderer) {}

std::string EscPosBuilder::toLatin1(std::string_view utf8) { return convertToLatin1(utf8, false); }

std::string EscPosBuilder::toLatin1Lossy(std::string_view utf8) { return convertToLatin1(utf8, true); }

// The reset comes first because it would undo a code page chosen before it.
Bytes EscPosBuilder::initialize() const { return {ESC, '@', ESC, 't', 16}; }

// Gives no bytes at all unless the data is exactly as long as the header announces; with fewer
// bytes, the printer would swallow the commands that follow as picture data. Sizes go low byte
// first: 576 dots make 72 bytes a row, sent as 72, 0, and a height of 300 is sent as 44, 1.
Bytes EscPosBuilder::raster(const RasterImage& image) {
    Bytes out;
    const int xBytes = image.bytesPerRow();
    const int rows = image.height;
    if (xBytes <= 0 || rows <= 0 ||
        image.bits.size() != static_cast<std::size_t>(xBytes) * static_cast<std::size_t>(rows)) {
        return out;
    }
    append(out, {GS, 'v', '0', 0, static_cast<std::uint8_t>(xBytes & 0xFF), static_cast<std::uint8_t>(xBytes >> 8),
                 static_cast<std::uint8_t>(rows & 0xFF), static_cast<std::uint8_t>(rows >> 8)});
    out.insert(out.end(), image.bits.begin(), image.bits.end());
    return out;
}

// No result means the caller must print lossy text instead: there is no renderer, it declined, or
// its picture is empty, too large or inconsistent with its own size. The width and height limits
// are tested before the multiplication, which keeps the product small.
std::optional<Bytes> EscPosBuilder::_rasterLine(const std::vector<RasterPiece>& pieces) const {
    if (!m_renderer) {
        return std::nullopt;
    }
    const std::optional<RasterImage> image = m_renderer->render(pieces, m_paper.lineDots);
    if (!image || image->widthDots <= 0 || image->widthDots > m_paper.lineDots || image->height <= 0 ||
        image->height > 2400 || image->bits.size() != static_cast<std::size_t>(image->bytesPerRow() * image->height)) {
        return std::nullopt;
    }
    return raster(*image);
}

int EscPosBuilder::columnCapacity(int fromUnit, int toUnit, Font font, int widthMultiplier) {
    return columnCapacity(Paper{}, fromUnit, toUnit, font, widthMultiplier);
}

// On 576-dot paper, units 0 to 6 span dots 0 to 287; less the 5-dot gap that leaves 282, or 23
// font-A characters and 11 at double width. The full grid holds 47, one fewer than a line without
// the gap. An empty or reversed span gives 0, and widthMultiplier must be at least 1 because it
// divides.
int EscPosBuilder::columnCapacity(const Paper& paper, int fromUnit, int toUnit, Font font, int widthMultiplier) {
    const int usable = paper.boundaryDot(toUnit) - Geometry::columnGapDots - paper.boundaryDot(fromUnit);
    return std::max(0, usable / Geometry::charWidth(font, widthMultiplier));
}

// Does no wrapping of its own, unlike row. A picture replaces the whole sequence, including the
// line feed, since printing it already moves the paper on.
Bytes EscPosBuilder::text(std::string_view text, const TextStyle& style) const {
    checkStyle(style);
    if (!fitsLatin1(text)) {
        if (auto picture = _rasterLine({RasterPiece{std::string(text), 0, m_paper.lineDots, style}})) {
            return std::move(*picture);
        }
    }
    const std::string latin1 = toLatin1Lossy(text);
    Bytes out;
    if (style.align != Align::Left) {
        append(out, {ESC, 'a', static_cast<std::uint8_t>(style.align)});
    }
    appendCharacterStyle(out, style);
    appendText(out, latin1);
    out.push_back(LF);
    appendCharacterReset(out, style);
    // Sent after the line feed because justification takes effect only at the start of a line.
    if (style.align != Align::Left) {
        append(out, {ESC, 'a', 0});
    }
    return out;
}

namespace {

// Length in printed cells after lossy conversion, not in UTF-8 bytes: a rupee sign followed by "5"
// counts as 4, for "Rs.5". Layout uses this measure even for a line that later goes out as a
// picture.
int textLength(std::string_view utf8) { return static_cast<int>(EscPosBuilder::toLatin1Lossy(utf8).size()); }

} // namespace

// Only a non-empty `whole` column can cause overflow; a long ordinary text just wraps. Without
// overflow, `from` and `to` stay empty, and when `oneLine` is false they are only partly filled,
// so callers must test both flags before using them.
EscPosBuilder::Spans EscPosBuilder::_spans(const std::vector<Column>& columns) const {
    const int total =
        std::accumulate(columns.begin(), columns.end(), 0, [](int sum, const Column& c) { return sum + c.width; });
    if (total != Geometry::gridUnits) {
        throw LayoutError("Total columns width must be equal to 12");
    }
    const auto fits = [this](const Column& c, int from, int to) {
        return to > from && columnCapacity(m_paper, from, to, c.style.font, c.style.width) >= textLength(c.text);
    };
    Spans spans;
    spans.starts.reserve(columns.size());
    int unit = 0;
    for (const Column& c : columns) {
        spans.starts.push_back(unit);
        spans.overflow = spans.overflow || (c.whole && !c.text.empty() && !fits(c, unit, unit + c.width));
        unit += c.width;
    }
    if (!spans.overflow) {
        return spans;
    }

    // Right to left: a number grows leftwards as far as its text needs; every column ends where the
    // one to its right begins, or at its own edge when that was left alone.
    const int n = static_cast<int>(columns.size());
    spans.from.resize(columns.size());
    spans.to.resize(columns.size());
    int limit = Geometry::gridUnits;
    // With widths 6, 3, 3 in font A on 576 dots, the last column holds 11 characters. A
    // 14-character number there moves its start from unit 9 to 8, where 15 fit, and the middle
    // column then ends at 8. A column whose own start lies beyond the limit collapses to an empty
    // span. The spans stay adjacent and together still cover the grid.
    for (int i = n - 1; i >= 0; --i) {
        const Column& c = columns[static_cast<std::size_t>(i)];
        const int end = std::min(spans.starts[static_cast<std::size_t>(i)] + c.width, limit);
        int start = std::min(spans.starts[static_cast<std::size_t>(i)], end);
        if (c.whole && !c.text.empty()) {
            while (start > 0 && !fits(c, start, end)) {
                --start;
            }
            if (!fits(c, start, end)) {
                spans.oneLine = false;
                break;
            }
        }
        spans.from[static_cast<std::size_t>(i)] = start;
        spans.to[static_cast<std::size_t>(i)] = end;
        limit = start;
    }
    return spans;
}

// Uses the same spans as row, so the two must change together. Like row, it throws LayoutError
// when the widths do not add up to 12.
bool EscPosBuilder::fitsOneLine(const std::vector<Column>& columns) const {
    const Spans spans = _spans(columns);
    if (!spans.oneLine) {
        return false;
    }
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const Column& c = columns[k];
        const int from = spans.overflow ? spans.from[k] : spans.starts[k];
        const int to = spans.overflow ? spans.to[k] : spans.starts[k] + c.width;
        if (!c.text.empty() &&
            (to <= from || columnCapacity(m_paper, from, to, c.style.font, c.style.width) < textLength(c.text))) {
            return false;
        }
    }
    return true;
}

Bytes EscPosBuilder::row(const std::vector<Column>& columns) const {
    const Spans spans = _spans(columns);
    if (!spans.overflow) {
        return _placedRow(columns);
    }
    const std::vector<int>& starts = spans.starts;
    const std::vector<int>& from = spans.from;
    const std::vector<int>& to = spans.to;
    const bool oneLine = spans.oneLine;
    const int n = static_cast<int>(columns.size());
    const auto fits = [this](const Column& c, int from, int to) {
        return to > from && columnCapacity(m_paper, from, to, c.style.font, c.style.width) >= textLength(c.text);
    };

    Bytes out;
    const auto appendBytes = [&out](const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); };
    if (!oneLine) {
        // Not even a line each for the columns: the texts first, then every number on a line of
        // its own at the right edge.
        std::vector<Column> texts;
        for (const Column& c : columns) {
            // The number is blanked but its width stays, so the texts keep their places and the
            // widths still add up.
            texts.push_back(c.whole ? Column{"", c.width, c.style} : c);
        }
        appendBytes(_placedRow(texts));
        for (const Column& c : columns) {
            if (c.whole && !c.text.empty()) {
                TextStyle right = c.style;
                right.align = Align::Right;
                // Wider than the paper even alone: narrower characters rather than a cut number.
                if (right.width > 1 && !fits(Column{c.text, Geometry::gridUnits, right}, 0, Geometry::gridUnits)) {
                    right.width = 1;
                }
                // Tested again after the width was reduced, so font B is used only if single width
                // is still too wide: the full 576-dot line holds 47 characters in font A and 63 in
                // font B.
                if (!fits(Column{c.text, Geometry::gridUnits, right}, 0, Geometry::gridUnits)) {
                    right.font = Font::B;
                }
                appendBytes(_placedRow({Column{c.text, Geometry::gridUnits, right}}));
            }
        }
        return out;
    }
    std::vector<Column> fitted;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Column& c = columns[k];
        // A text squeezed to a sliver would come out a few letters a line: below half its own room
        // (unless it fits whole) it takes a line of its own instead.
        const int capacity = to[k] > from[k] ? columnCapacity(m_paper, from[k], to[k], c.style.font, c.style.width) : 0;
        const int own = columnCapacity(m_paper, starts[k], starts[k] + c.width, c.style.font, c.style.width);
        // A 6-unit text column at the left edge has room for 23 characters of its own, so half is
        // 12. Squeezed to 3 units it holds 11: a 30-character text moves to its own line, while an
        // 11-character one stays because it fits whole.
        const bool room = capacity >= 1 && (c.whole || capacity >= std::min(textLength(c.text), (own + 1) / 2));
        if (!room) {
            if (!c.text.empty()) {
                appendBytes(_placedRow({Column{c.text, Geometry::gridUnits, c.style}})); // pushed out: a line above
            }
            // The blank column keeps the units taken, since _placedRow finds each position by
            // adding up the widths before it. An empty span is left out because a width below 1
            // would throw.
            if (to[k] > from[k]) {
                fitted.push_back(Column{"", to[k] - from[k], {}});
            }
            continue;
        }
        fitted.push_back(Column{c.text, to[k] - from[k], c.style, c.whole});
    }
    appendBytes(_placedRow(fitted));
    return out;
}

// Sets the columns at exactly the widths given and wraps each within its own dots. All columns are
// checked before any byte is written, so a bad one throws without leaving half a row.
Bytes EscPosBuilder::_placedRow(const std::vector<Column>& columns) const {

    struct Placed {
        std::string rest; // Latin-1 text still to print
        int start = 0;    // first dot of the column
        int end = 0;      // last usable dot + 1 (the gap is already taken off)
        int capacity = 0;
        // Points into the caller's columns, which outlive this call.
        const TextStyle* style = nullptr;
    };
    std::vector<Placed> placed;
    placed.reserve(columns.size());
    std::vector<RasterPiece> pieces;
    bool latin1 = true;
    int unit = 0;
    for (const Column& c : columns) {
        if (c.width < 1) {
            throw LayoutError("Column width must be at least 1");
        }
        checkStyle(c.style);
        Placed p;
        // One column outside Latin-1 is enough to send the whole row as a single picture, which is
        // why pieces are collected for all columns.
        latin1 = latin1 && fitsLatin1(c.text);
        p.rest = toLatin1Lossy(c.text);
        p.start = m_paper.boundaryDot(unit);
        p.end = m_paper.boundaryDot(unit + c.width) - Geometry::columnGapDots;
        p.capacity = columnCapacity(m_paper, unit, unit + c.width, c.style.font, c.style.width);
        pieces.push_back(RasterPiece{c.text, p.start, p.end, c.style});
        // With no capacity, the loop below could take no characters and might not end.
        if (p.capacity < 1) {
            throw LayoutError("Column is too narrow for its character size");
        }
        p.style = &c.style;
        placed.push_back(std::move(p));
        unit += c.width;
    }
    if (!latin1) {
        if (auto picture = _rasterLine(pieces)) {
            return std::move(*picture);
        }
    }

    Bytes out;
    bool first = true;
    // Each pass prints one line, with the next part of every column that still has text. The first
    // pass runs regardless, so a row of empty columns still feeds one line.
    while (first || std::any_of(placed.begin(), placed.end(), [](const Placed& p) { return !p.rest.empty(); })) {
        first = false;
        for (Placed& p : placed) {
            if (p.rest.empty()) {
                continue;
            }
            std::size_t take = std::min<std::size_t>(p.rest.size(), static_cast<std::size_t>(p.capacity));
            std::size_t skip = 0;
            if (take < p.rest.size()) {
                // A name goes on at a word: break at the last space that fits (the space is not
                // printed); a word longer than the column is cut.
                if (p.rest[take] == ' ') {
                    skip = 1;
                } else if (const std::size_t space = p.rest.rfind(' ', take - 1);
                           space != std::string::npos && space > 0) {
                    take = space;
                    skip = 1;
                }
            }
            const std::string piece = p.rest.substr(0, take);
            p.rest.erase(0, take + skip);

            const int textDots = static_cast<int>(piece.size()) * Geometry::charWidth(p.style->font, p.style->width);
            int x = p.start;
            // Alignment is turned into a dot position because the printer's justification applies
            // to a whole line, not to one column. Five font-A characters take 60 dots, so
            // right-aligned in a column ending at dot 570 they start at 510, sent as 254, 1.
            if (p.style->align == Align::Right) {
                x = p.end - textDots;
            } else if (p.style->align == Align::Center) {
                x = p.start + (p.end - p.start - textDots) / 2;
            }
            append(out, {ESC, '$', static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8)});
            appendCharacterStyle(out, *p.style);
            appendText(out, piece);
            appendCharacterReset(out, *p.style);
        }
        out.push_back(LF);
    }
    return out;
}

// Fills the line without the column gap: 48 dashes on 576 dots, 32 on 384.
Bytes EscPosBuilder::rule() const {
    return text(std::string(static_cast<std::size_t>(m_paper.charsPerLine(Font::A)), '-'));
}

// The round brackets matter: braces would make a two-byte list of n and LF. A negative n gives no
// bytes.
Bytes EscPosBuilder::emptyLines(int n) const { return Bytes(static_cast<std::size_t>(std::max(0, n)), LF); }

// The parameters are the characters '0', '3', '0', that is bytes 0x30, 0x33, 0x30, not the values
// 0, 3, 0.
Bytes EscPosBuilder::openCashDrawer() const { return {ESC, 'p', '0', '3', '0'}; }

Bytes EscPosBuilder::cut() const {
    Bytes out = emptyLines(5);
    append(out, {GS, 'V', '0'});
    return out;
}

} // namespace kalvory::escpos
