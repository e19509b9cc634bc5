#include "screens/home/dialogs/QuantityDialogController.h"

#include "domain/sale/CartPricing.h"

#include <cmath>

namespace kalvory {

void QuantityDialogController::validateAndSubmit() {
    const QString text = quantityController->text().trimmed();
    if (text.isEmpty()) {
        setErrorMessage(kEmpty);
        quantityFocus->requestFocus();
        return;
    }
    bool ok = false;
    const double quantity = text.toDouble(&ok);
    // Beyond the counter's largest quantity the line would not take it: refused here, where the
    // cashier can correct it, rather than ignored after the item is added.
    if (!ok || !std::isfinite(quantity) || !(quantity > 0.0) || quantity > sale::kMaxQuantity) {
        setErrorMessage(kInvalid);
        quantityFocus->requestFocus();
        return;
    }
    setErrorMessage({});
    Q_EMIT submitted(quantity);
}

} // namespace kalvory
