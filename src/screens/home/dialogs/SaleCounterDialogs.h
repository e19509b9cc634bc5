#pragma once

#include "screens/home/dialogs/CounterDialogs.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace kalvory {

class Dimensions;
class QuantityDialogController;

// The sale counter's dialogs: quantity entry, batch choice and the read-only batch list.
namespace saledialogs {

QCoro::Task<std::optional<double>> askQuantity(QWidget* parent, const Dimensions& dimensions,
                                               QuantityDialogController& form, QString itemLine);
QCoro::Task<std::optional<BatchChoice>> chooseBatch(QWidget* parent, const Dimensions& dimensions, QString itemLine,
                                                    std::vector<BatchRow> rows);
void showBatchList(QWidget* parent, const Dimensions& dimensions, const QString& itemLine,
                   const std::vector<BatchRow>& rows);

} // namespace saledialogs
} // namespace kalvory
