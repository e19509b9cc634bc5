#pragma once

#include "screens/home/dialogs/CounterDialogs.h"

class QWidget;

namespace kalvory {

class Dimensions;

// The sale counter's real dialogs, shown over the main window (or over the modal dialog on show).
class WidgetCounterDialogs final : public CounterDialogs {
public:
    WidgetCounterDialogs(QWidget& window, const Dimensions& dimensions) : m_window(window), m_dimensions(dimensions) {}

    QCoro::Task<std::optional<double>> askQuantity(QuantityDialogController& form, QString itemLine) override;
    QCoro::Task<std::optional<BatchChoice>> chooseBatch(QString itemLine, std::vector<BatchRow> rows) override;
    void showBatchList(QString itemLine, std::vector<BatchRow> rows) override;
    QCoro::Task<std::optional<int>> chooseHeldBill(std::vector<HeldBillListRow> rows) override;

private:
    QWidget& m_window;
    const Dimensions& m_dimensions;
};

} // namespace kalvory
