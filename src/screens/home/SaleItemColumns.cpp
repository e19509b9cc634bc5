/*
 * Defines the columns of the items table as data: their order, headings, widths and alignment. One
 * builder makes both layouts, with and without the batch column, and columns() hands out the one
 * asked for. Headings may hold a line break for display, which accessibleTitle() turns into a
 * space.
 */
#include "screens/home/SaleItemColumns.h"

#include "widgets/Theme.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace kalvory::itemstable {

namespace {

// The position in the list is the column order, so the batch column is added between the two
// groups to land third. The widths add up to 1390 without it and 1462 with its 72.
std::vector<ColumnSpec> build(bool withBatch) {
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    constexpr Qt::Alignment centre = Qt::AlignCenter;
    std::vector<ColumnSpec> list{
        {Column::Number, QStringLiteral("SN"), 72, left},
        {Column::Item, QStringLiteral("ITEM"), 180, left},
    };
    if (withBatch) {
        list.push_back({Column::Batch, QStringLiteral("BATCH"), 72, centre});
    }
    list.insert(list.end(), {
                                {Column::Quantity, QStringLiteral("QUANTITY"), 105, right},
                                {Column::Unit, QStringLiteral("UNIT"), 82, centre},
                                {Column::Price, QStringLiteral("PRICE"), 105, right},
                                {Column::PriceInc, QStringLiteral("PRICE (INC GST)"), 118, right},
                                {Column::Gross, QStringLiteral("GROSS\nVALUE"), 118, right},
                                {Column::DiscountPercent, QStringLiteral("DISC %"), 82, right},
                                {Column::DiscountAmount, QStringLiteral("DISC AMT"), 105, right},
                                {Column::Taxable, QStringLiteral("TAXABLE\nVALUE"), 115, right},
                                {Column::Tax, QStringLiteral("TAX"), 100, right},
                                {Column::Total, QStringLiteral("TOTAL"), 108, right},
                                {Column::Action, QStringLiteral("ACTION"), 100, centre},
                            });
    return list;
}

} // namespace

// Both layouts are built on the first call and live until the program ends, so callers may keep
// the reference.
const std::vector<ColumnSpec>& columns(bool showBatchColumn) {
    static const std::vector<ColumnSpec> withBatch = build(true);
    static const std::vector<ColumnSpec> withoutBatch = build(false);
    return showBatchColumn ? withBatch : withoutBatch;
}

QString accessibleTitle(const ColumnSpec& spec) {
    // Works on a copy, leaving the shared spec untouched: "GROSS\nVALUE" gives "GROSS VALUE".
    QString title = spec.title;
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return title;
}

} // namespace kalvory::itemstable
