#pragma once

#include <QWidget>

namespace kalvory {

class HomeController;

// The cart as a table of editable lines.
class SaleItemsTable final : public QWidget {
    Q_OBJECT
public:
    SaleItemsTable(HomeController& controller, bool showBatchColumn, QWidget* parent = nullptr);
    // The table's drawn width: the sum of the column widths, at least 1450 (1450 / 1462).
    static int tableWidth(bool showBatchColumn);
};

} // namespace kalvory
