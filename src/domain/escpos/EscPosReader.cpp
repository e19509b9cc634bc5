/*
 * Replays an ESC/POS byte stream into an ordered list of print events. The loop in run() takes one
 * byte or one whole command at a time, and the read position only moves forward. Printable bytes
 * gather as spans in a pending line, which flushLine() aligns and moves into the document. Style
 * and alignment outlive the line and last until a command changes them or ESC @ resets them. The
 * query methods at the end work only from the stored events.
 */
#include "domain/escpos/EscPosReader.h"

#include <algorithm>
#include <cstdio>

namespace kalvory::escpos {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts once.
int utf8Length(const std::string& s) {
    return static_cast<int>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Latin-1 codes equal the Unicode code points, so two bytes are enough for the upper half: 0xE9
// becomes C3 A9.
void appendLatin1AsUtf8(std::string& out, std::uint8_t b) {
    if (b < 0x80) {
        out.push_back(static_cast<char>(b));
    } else {
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
}

std::string hexByte(std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

class Machine {
public:
    Machine(std::span<const std::uint8_t> bytes, int lineDots) : m_bytes(bytes), m_lineDots(lineDots) {}

    PrintedDocument run() {
        while (m_pos < m_bytes.size()) {
            // Kept so that errors name the command's first byte, not the place where reading
            // stopped.
            const std::size_t at = m_pos;
            const std::uint8_t b = m_bytes[m_pos++];
            // Bytes from 0x80 up count as text. 0x7F does not, and ends in the ReadError below.
            if (b >= 0x20 && b != 0x7F) {
                printChar(b);
                continue;
            }
            switch (b) {
            case cmd::LF:
                flushLine();
                break;
            case 0x0D: // carriage return: ignored, as with auto line feed off
                break;
            case 0x09: { // horizontal tab: next multiple of 8 characters
                // The step ignores the width multiplier, so tab stops stay put for wide text. In
                // font A it is 96 dots: from 100 the position goes to 192, and from exactly 96
                // also to 192.
                const int step = 8 * Geometry::charWidth(m_style.font, 1);
                m_x = (m_x / step + 1) * step;
                break;
            }
            case cmd::ESC:
                escape(at);
                break;
            case cmd::GS:
                groupSeparator(at);
                break;
            default:
                throw ReadError("Unsupported control byte " + hexByte(b) + " at offset " + std::to_string(at));
            }
        }
        if (!m_line.spans.empty()) {
            flushLine(); // a printer keeps it in its buffer; a preview shows it anyway
        }
        return std::move(m_doc);
    }

private:
    // Operands are fetched through here, so a truncated command throws instead of reading past the
    // span.
    std::uint8_t next(std::size_t commandAt) {
        if (m_pos >= m_bytes.size()) {
            throw ReadError("Command at offset " + std::to_string(commandAt) + " is cut short");
        }
        return m_bytes[m_pos++];
    }

    static int flag(std::uint8_t n) { return n & 1; } // 0/1 and '0'/'1' alike

    void printChar(std::uint8_t b) {
        const int w = Geometry::charWidth(m_style.font, m_style.width);
        // A character may end exactly at the edge: 48 font-A characters fill 576 dots, and the
        // 49th would reach 588 and wraps. The style carries over to the new line.
        if (m_x + w > m_lineDots) {
            flushLine(); // the printer wraps onto the next line by itself
        }
        // The first character fixes the alignment of the whole line; a later ESC a on the same
        // line takes effect from the next one.
        if (m_line.spans.empty()) {
            m_line.align = m_align;
        }
        PrintedSpan* last = m_line.spans.empty() ? nullptr : &m_line.spans.back();
        if (!last || last->endX() != m_x || last->bold != m_style.bold || last->underline != m_style.underline ||
            last->width != m_style.width || last->height != m_style.height || last->font != m_style.font) {
            PrintedSpan span;
            span.x = m_x;
            span.bold = m_style.bold;
            span.underline = m_style.underline;
            span.width = m_style.width;
            span.height = m_style.height;
            span.font = m_style.font;
            m_line.spans.push_back(std::move(span));
            last = &m_line.spans.back();
        }
        appendLatin1AsUtf8(last->text, b);
        m_x += w;
    }

    // Ends the pending line, blank or not, and returns to dot 0. Callers that must not add a blank
    // line check for spans first.
    void flushLine() {
        if (!m_line.spans.empty() && m_line.align != Align::Left) {
            int extent = 0;
            for (const PrintedSpan& s : m_line.spans) {
                extent = std::max(extent, s.endX());
            }
            // All spans shift by the same amount, so the gaps between them survive. Ten font-A
            // characters from dot 0 take 120 of 576 dots, leaving 456: centred they move by 228,
            // right-aligned by 456.
            const int free = std::max(0, m_lineDots - extent);
            const int shift = m_line.align == Align::Center ? free / 2 : free;
            for (PrintedSpan& s : m_line.spans) {
                s.x += shift;
            }
        }
        // No character has set the alignment of a blank line, so it takes the current one.
        if (m_line.spans.empty()) {
            m_line.align = m_align;
        }
        m_doc.events.emplace_back(std::move(m_line));
        // The moved-from line has unspecified contents, so it needs a fresh value before the next
        // character.
        m_line = {};
        m_x = 0;
    }

    // Characters still waiting in the line are dropped without an event; events already recorded
    // stay.
    void reset() {
        m_style = {};
        m_align = Align::Left;
        m_line = {};
        m_x = 0;
    }

    // Each case must consume exactly the operands of its command, or the leftovers would be taken
    // for text or new commands.
    void escape(std::size_t at) {
        const std::uint8_t c = next(at);
        switch (c) {
        case '@':
            reset();
            break;
        case '!': {
            // One byte replaces font, weight, size and underline together: 0x30 gives double width
            // and height and switches the rest off.
            const std::uint8_t n = next(at);
            m_style.font = (n & 0x01) ? Font::B : Font::A;
            m_style.bold = (n & 0x08) != 0;
            m_style.height = (n & 0x10) ? 2 : 1;
            m_style.width = (n & 0x20) ? 2 : 1;
            m_style.underline = (n & 0x80) != 0;
            break;
        }
        case 'E':
            m_style.bold = flag(next(at)) != 0;
            break;
        case 'G': // double strike looks like bold on thermal heads
            m_style.bold = flag(next(at)) != 0;
            break;
        case '-':
            m_style.underline = next(at) % 48 != 0; // 0/'0' off, 1..2/'1'..'2' on
            break;
        case 'a': {
            const int n = next(at) % 48; // 0..2 and '0'..'2'
            // Other values leave the alignment as it was. The cast relies on Align being numbered
            // 0, 1, 2.
            if (n <= 2) {
                m_align = static_cast<Align>(n);
            }
            break;
        }
        case 'M': {
            const int n = next(at) % 48;
            m_style.font = n == 1 ? Font::B : Font::A;
            break;
        }
        case '$': {
            // Separate statements fix the order of the two reads, low byte first: 0x20 0x01 is 32
            // + 256 = dot 288.
            const int lo = next(at);
            const int hi = next(at);
            const int x = lo + hi * 256;
            if (x < m_lineDots) { // positions past the paper are ignored by the printer
                m_x = x;
            }
            break;
        }
        case '\\': {
            const int lo = next(at);
            const int hi = next(at);
            int dx = lo + hi * 256;
            // The offset is a signed 16-bit number: F4 FF reads as 65524 and becomes -12, one
            // font-A character back.
            if (dx >= 32768) {
                dx -= 65536;
            }
            const int x = m_x + dx;
            if (x >= 0 && x < m_lineDots) {
                m_x = x;
            }
            break;
        }
        case 'd': {
            const int n = next(at);
            // The first flush ends the current line and the loop adds n - 1 blank ones, so n = 3
            // after text gives the text and two blank lines. Zero acts like 1.
            flushLine();
            for (int i = 1; i < n; ++i) {
                flushLine();
            }
            break;
        }
        case 'J': // print and feed by dots: the printed line ends, no extra text line
            next(at);
            flushLine();
            break;
        case 'p': {
            DrawerPulse pulse;
            // The low bit picks the pin, so 0 and '0' both mean pin 2. Times arrive in units of 2
            // ms: 25 is 50 ms.
            pulse.pin = (next(at) & 1) ? 5 : 2;
            pulse.onMs = next(at) * 2;
            pulse.offMs = next(at) * 2;
            m_doc.events.emplace_back(pulse);
            break;
        }
        case 't':
        case '3':
        case 'R':
        case '{':
        case 'V':
        case ' ':
            next(at); // code table, line spacing, country, upside-down, rotation, right spacing
            break;
        // Takes no operand, unlike the group above, so nothing may be read here.
        case '2':
            break;
        default:
            throw ReadError("Unsupported command ESC " + hexByte(c) + " at offset " + std::to_string(at));
        }
    }

    void groupSeparator(std::size_t at) {
        const std::uint8_t c = next(at);
        switch (c) {
        case '!': {
            const std::uint8_t n = next(at);
            // The high half holds width - 1 and the low half height - 1: 0x10 is double width at
            // normal height. If either exceeds 8, both stay unchanged.
            const int w = (n >> 4) + 1;
            const int h = (n & 0x0F) + 1;
            if (w <= 8 && h <= 8) {
                m_style.width = w;
                m_style.height = h;
            }
            break;
        }
        case 'V': {
            const std::uint8_t m = next(at);
            // Pending text must come out before the cut event; after a line feed nothing is
            // pending and no blank line is added.
            if (!m_line.spans.empty()) {
                flushLine();
            }
            PaperCut cut;
            switch (m) {
            case 0:
            case '0':
                break;
            case 1:
            case '1':
                cut.partial = true;
                break;
            case 65:
            case 66: {
                const int feed = next(at); // feed in dots before cutting; no text lines
                (void)feed;
                cut.partial = m == 66;
                break;
            }
            default:
                throw ReadError("Unsupported cut mode " + hexByte(m) + " at offset " + std::to_string(at));
            }
            m_doc.events.emplace_back(cut);
            break;
        }
        case 'B':
            next(at); // reverse printing: not shown in previews
            break;
        case 'v':
            rasterImage(at);
            break;
        default:
            throw ReadError("Unsupported command GS " + hexByte(c) + " at offset " + std::to_string(at));
        }
    }

    // GS v 0 m xL xH yL yH d1..dk: k = x * y bytes of picture, x bytes per row.
    void rasterImage(std::size_t at) {
        if (next(at) != '0') {
            throw ReadError("Unsupported command GS v at offset " + std::to_string(at));
        }
        const std::uint8_t mode = next(at);
        if (mode > 3 && !(mode >= '0' && mode <= '3')) {
            throw ReadError("Unsupported raster mode " + hexByte(mode) + " at offset " + std::to_string(at));
        }
        const int xLo = next(at);
        const int xHi = next(at);
        const int yLo = next(at);
        const int yHi = next(at);
        const int xBytes = xLo + xHi * 256;
        const int rows = yLo + yHi * 256;
        // Widened before multiplying, since 65535 x 65535 does not fit in an int.
        const std::size_t size = static_cast<std::size_t>(xBytes) * static_cast<std::size_t>(rows);
        // Checked before the copy below forms its iterators. The position never passes the end, so
        // the subtraction cannot wrap.
        if (size > m_bytes.size() - m_pos) {
            throw ReadError("Raster picture at offset " + std::to_string(at) + " is cut short");
        }
        // Text waiting in the line becomes a line of its own above the picture.
        if (!m_line.spans.empty()) {
            flushLine();
        }
        PrintedRaster raster;
        raster.image.widthDots = xBytes * 8;
        raster.image.height = rows;
        raster.image.bits.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                 m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + size));
        // Picture bytes can have any value, so they must be skipped or run() would read them as
        // text and commands.
        m_pos += size;
        m_x = 0;
        m_doc.events.emplace_back(std::move(raster));
    }

    // The defaults are the style that ESC @ restores, because reset() assigns a fresh State.
    struct State {
        bool bold = false;
        bool underline = false;
        int width = 1;
        int height = 1;
        Font font = Font::A;
    };

    // Not owned: the caller's buffer must stay alive until run() returns.
    std::span<const std::uint8_t> m_bytes;
    int m_lineDots = Geometry::lineDots;
    std::size_t m_pos = 0;
    State m_style;
    Align m_align = Align::Left;
    // Dot where the next character starts, before any alignment shift.
    int m_x = 0;
    PrintedLine m_line;
    PrintedDocument m_doc;
};

} // namespace

int PrintedSpan::length() const { return utf8Length(text); }

int PrintedLine::height() const {
    int h = 1;
    for (const PrintedSpan& s : spans) {
        h = std::max(h, s.height);
    }
    return h;
}

// Spans may arrive in any order, so they are sorted by position first; the stable sort keeps spans
// at the same dot in the order received.
std::string PrintedLine::text() const {
    std::vector<const PrintedSpan*> ordered;
    for (const PrintedSpan& s : spans) {
        ordered.push_back(&s);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->x < b->x; });

    std::string out;
    int cell = 0;
    for (const PrintedSpan* s : ordered) {
        // Rounds down: a span at dot 287 starts in cell 23. One that starts before the current
        // cell is appended without a gap.
        const int start = s->x / Geometry::fontAWidth;
        if (start > cell) {
            out.append(static_cast<std::size_t>(start - cell), ' ');
            cell = start;
        }
        out += s->text;
        // Counts cells on paper, rounded up, not characters written: five font-B characters take
        // 45 dots and so 4 cells, three double-width font-A ones take 6.
        cell += (s->length() * s->charWidth() + Geometry::fontAWidth - 1) / Geometry::fontAWidth;
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// Text split over two spans is not found. The pointer refers into this line and is valid only
// while its spans are unchanged.
const PrintedSpan* PrintedLine::findSpan(std::string_view needle) const {
    for (const PrintedSpan& s : spans) {
        if (s.text.find(needle) != std::string::npos) {
            return &s;
        }
    }
    return nullptr;
}

std::vector<PrintedLine> PrintedDocument::lines() const {
    std::vector<PrintedLine> out;
    for (const PrintEvent& e : events) {
        if (const auto* line = std::get_if<PrintedLine>(&e)) {
            out.push_back(*line);
        }
    }
    return out;
}

std::vector<std::string> PrintedDocument::texts() const {
    std::vector<std::string> out;
    for (const PrintedLine& line : lines()) {
        out.push_back(line.text());
    }
    return out;
}

int PrintedDocument::drawerPulses() const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [](const PrintEvent& e) { return std::holds_alternative<DrawerPulse>(e); }));
}

std::vector<RasterImage> PrintedDocument::rasters() const {
    std::vector<RasterImage> out;
    for (const PrintEvent& e : events) {
        if (const auto* raster = std::get_if<PrintedRaster>(&e)) {
            out.push_back(raster->image);
        }
    }
    return out;
}

int PrintedDocument::cuts() const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [](const PrintEvent& e) { return std::holds_alternative<PaperCut>(e); }));
}

// A width that is not valid, such as 500 (no multiple of 8), falls back to 576 dots. Each call
// gets its own Machine, so no style or position leaks from one stream into the next.
PrintedDocument EscPosReader::read(std::span<const std::uint8_t> bytes) const {
    return Machine(bytes, Paper::isValid(m_paper.lineDots) ? m_paper.lineDots : Geometry::lineDots).run();
}

} // namespace kalvory::escpos
