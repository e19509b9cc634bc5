#pragma once

#include "domain/records/Ledger.h"

#include <QDialog>
#include <QSize>

#include <vector>

namespace kalvory {

class HomeController;

// The payment dialog shown over the sale counter.
class PayemntDialog final : public QDialog {
    Q_OBJECT
public:
    // `modes` in the order of the settings store; the dialog sizes itself from parent->window()->size().
    PayemntDialog(HomeController& controller, std::vector<Ledger> modes, QWidget* parent);
    // 1140 × 820 for a large window, else (W − 40 in [400, 1140]) × (H − 50 in [500, 820]).
    static QSize dialogSize(QSize windowSize);
};

} // namespace kalvory
