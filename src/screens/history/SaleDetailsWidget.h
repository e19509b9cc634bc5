#pragma once

#include <QFrame>

namespace kalvory {

class HistoryController;
class SalesListModel;

// The lower part of an expanded sale card: items, payments, totals and the actions the sale
// allows. Real widgets, so that the action buttons take focus and reach screen readers.
class SaleDetailsWidget final : public QFrame {
public:
    SaleDetailsWidget(HistoryController& controller, const SalesListModel& model, int row, int fontPx,
                      QWidget* parent = nullptr);
};

} // namespace kalvory
