#pragma once

// The items table's columns and the small pieces of look shared by its header and its rows.

#include "widgets/Theme.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <vector>

namespace kalvory::itemstable {

enum class Column {
    Number,
    Item,
    Batch,
    Quantity,
    Unit,
    Price,
    PriceInc,
    Gross,
    DiscountPercent,
    DiscountAmount,
    Taxable,
    Tax,
    Total,
    Action,
};

struct ColumnSpec {
    Column column;
    QString title; // may hold a line break: the header shows it on two lines
    int width;     // logical pixels
    Qt::Alignment alignment;
};

// In display order; the batch column only when batches are shown.
const std::vector<ColumnSpec>& columns(bool showBatchColumn);

// The title as one line ("GROSS VALUE"): the accessible name of the column's controls.
QString accessibleTitle(const ColumnSpec& spec);

inline constexpr int kHeaderHeight = 58;
inline constexpr int kRowHeight = 45;
inline constexpr int kFieldHeight = 38;
inline constexpr int kCellPadding = 6; // on each side of a cell's box
inline constexpr int kFontPx = 14;

inline const QColor& kLine = theme::kBorder;           // row separators and field borders
inline const QColor& kHeaderFill = theme::kAccentTint; // header strip and batch tint
inline const QColor& kReadOnlyFill = theme::kReadOnlyFill;

} // namespace kalvory::itemstable
