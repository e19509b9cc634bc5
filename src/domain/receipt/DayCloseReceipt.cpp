#include "domain/receipt/DayCloseReceipt.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kalvory {

namespace {

using escpos::Align;
using escpos::Bytes;
using escpos::Column;
using escpos::Font;
using escpos::TextStyle;

void append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

// Grid shares of a section's columns: the label takes what the numbers leave.
std::vector<int> shares(std::size_t columns) {
    switch (columns) {
    case 1:
        return {12};
    case 2:
        return {7, 5};
    case 3:
        return {6, 2, 4};
    case 4:
        return {3, 3, 3, 3};
    case 5:
        return {2, 3, 2, 2, 3};
    default: // the tax table with IGST: a number that outgrows its share takes room on its left
        return {2, 2, 2, 2, 2, 2};
    }
}

} // namespace

Bytes dayCloseReceipt(const Company& company, const DayCloseReport& report, const escpos::Paper& paper,
                      const escpos::LineRenderer* renderer) {
    const escpos::EscPosBuilder b(paper, renderer);
    // The tax table needs five columns (six with IGST): the small font on a narrow roll, as the bill's table does.
    const Font font = paper.charsPerLine(Font::A) >= 40 ? Font::A : Font::B;
    Bytes out = b.initialize();
    append(out, b.text(company.name, {true, Align::Center, 2, 1, Font::A}));
    append(out, b.text(report.closed ? "DAY CLOSE" : "SHIFT REPORT (OPEN)", {true, Align::Center, 1, 1, Font::A}));
    append(out, b.rule());
    for (const ReportSection& section : dayCloseSections(report)) {
        append(out, b.text(section.title, {true, Align::Left, 1, 1, Font::A}));
        const std::size_t width = section.heading.empty() ? 2 : section.heading.size();
        const std::vector<int> grid = shares(width);
        const auto columnsOf = [&](const std::vector<std::string>& cells, bool bold) {
            std::vector<Column> columns;
            for (std::size_t i = 0; i < width; ++i) {
                const std::string text = i < cells.size() ? cells[i] : std::string();
                const bool label = i == 0;
                // An amount is never cut across lines; a list of numbers may wrap at its commas.
                const bool amount = !label && text.find(' ') == std::string::npos;
                // An amount keeps a space from its left neighbour: a heading that fills its share
                // exactly ("Difference" on a 58 mm roll) would otherwise run into the one before.
                const std::string shown = amount && !text.empty() ? " " + text : text;
                columns.push_back(
                    {shown, grid[i], TextStyle{bold, label ? Align::Left : Align::Right, 1, 1, font}, amount});
            }
            return columns;
        };
        const auto row = [&](const std::vector<std::string>& cells, bool bold) {
            return b.row(columnsOf(cells, bold));
        };
        const auto oneLineEach = [&] {
            const auto fits = [&](const std::vector<std::string>& cells, bool bold) {
                return b.fitsOneLine(columnsOf(cells, bold));
            };
            return fits(section.heading, true) && std::all_of(section.rows.begin(), section.rows.end(),
                                                              [&](const auto& cells) { return fits(cells, false); });
        };
        if (!section.heading.empty() && !oneLineEach()) {
            // Too wide for the roll (the tax table with IGST and large amounts on 58 mm): each row
            // becomes its label, then one line per figure under its heading's name, so that no
            // figure is printed without saying what it is.
            for (const std::vector<std::string>& cells : section.rows) {
                append(out, b.text(cells.empty() ? std::string() : cells[0], {true, Align::Left, 1, 1, font}));
                for (std::size_t i = 1; i < cells.size() && i < section.heading.size(); ++i) {
                    append(out, b.row({{"  " + section.heading[i], 6, TextStyle{false, Align::Left, 1, 1, font}},
                                       {cells[i], 6, TextStyle{false, Align::Right, 1, 1, font}, true}}));
                }
            }
            append(out, b.rule());
            continue;
        }
        if (!section.heading.empty()) {
            append(out, row(section.heading, true));
        }
        for (const std::vector<std::string>& cells : section.rows) {
            append(out, row(cells, false));
        }
        append(out, b.rule());
    }
    append(out, b.emptyLines(2));
    append(out, b.cut());
    return out;
}

} // namespace kalvory
