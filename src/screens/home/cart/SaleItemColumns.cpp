/*
 * Defines the order, titles, widths and alignment of the cart table's columns, in one list with
 * the batch column and one without. SaleItemRow walks the chosen list to create its cells, so a
 * change here moves or resizes the cells of its rows.
 */
#include "screens/home/cart/SaleItemColumns.h"

#include "widgets/Theme.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace kalvory::itemstable {

namespace {

// A width covers the whole cell, padding included: the 68 of BATCH leaves 68 - 2 * 6 = 56 for its
// box. ACTION goes without that padding and centres its 38 pixel button in 64, with 13 on each
// side.
std::vector<ColumnSpec> build(bool withBatch) {
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    constexpr Qt::Alignment centre = Qt::AlignCenter;
    // The widths add up to 1180 with the batch column, 1112 without: at 1280 px, the narrowest
    // window the counter is laid out for, the table gets about 1200 and shows every column;
    // wider windows give the rest to ITEM.
    std::vector<ColumnSpec> list{
        {Column::Number, QStringLiteral("SN"), 44, left},
        {Column::Item, QStringLiteral("ITEM"), 140, left},
    };
    // The batch column has to be added at this point, between ITEM and QUANTITY, because the
    // position in the list is the display position.
    if (withBatch) {
        list.push_back({Column::Batch, QStringLiteral("BATCH"), 68, centre});
    }
    list.insert(list.end(), {
                                {Column::Quantity, QStringLiteral("QUANTITY"), 86, right},
                                {Column::Unit, QStringLiteral("UNIT"), 78, centre},
                                {Column::Price, QStringLiteral("PRICE"), 90, right},
                                {Column::PriceInc, QStringLiteral("PRICE (INC GST)"), 96, right},
                                {Column::Gross, QStringLiteral("GROSS\nVALUE"), 92, right},
                                {Column::DiscountPercent, QStringLiteral("DISC %"), 68, right},
                                {Column::DiscountAmount, QStringLiteral("DISC AMT"), 86, right},
                                {Column::Taxable, QStringLiteral("TAXABLE\nVALUE"), 92, right},
                                {Column::Tax, QStringLiteral("TAX"), 80, right},
                                {Column::Total, QStringLiteral("TOTAL"), 96, right},
                                {Column::Action, QStringLiteral("ACTION"), 64, centre},
                            });
    return list;
}

} // namespace

const std::vector<ColumnSpec>& columns(bool showBatchColumn) {
    // Both lists are built once, on the first call, and live until the program ends, so callers
    // may keep the returned reference.
    static const std::vector<ColumnSpec> withBatch = build(true);
    static const std::vector<ColumnSpec> withoutBatch = build(false);
    return showBatchColumn ? withBatch : withoutBatch;
}

QString accessibleTitle(const ColumnSpec& spec) {
    // Works on a copy, so the line break stays in the spec for the header.
    QString title = spec.title;
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return title;
}

} // namespace kalvory::itemstable
