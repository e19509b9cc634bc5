/*
 * Checks the typed quantity and emits it only when it is a finite number above zero.
 */
#include "framework/QuantityDialogController.h"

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
    if (!ok || !std::isfinite(quantity) || !(quantity > 0.0)) {
        setErrorMessage(kInvalid);
        quantityFocus->requestFocus();
        return;
    }
    setErrorMessage({});
    Q_EMIT submitted(quantity);
}

} // namespace kalvory
