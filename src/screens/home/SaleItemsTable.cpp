#include "screens/home/SaleItemsTable.h"

#include "screens/home/HomeController.h"

namespace kalvory {

// Stand-in until the cart table lands: an empty area of the table's size.
SaleItemsTable::SaleItemsTable(HomeController& controller, bool showBatchColumn, QWidget* parent) : QWidget(parent) {
    Q_UNUSED(controller);
    setObjectName(QStringLiteral("saleItemsTable"));
    setMinimumWidth(200);
    Q_UNUSED(showBatchColumn);
}

int SaleItemsTable::tableWidth(bool showBatchColumn) { return showBatchColumn ? 1462 : 1450; }

} // namespace kalvory
