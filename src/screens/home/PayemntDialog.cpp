#include "screens/home/PayemntDialog.h"

#include "screens/home/HomeController.h"

#include <QtGlobal>

namespace kalvory {

// Stand-in until the payment dialog lands: an empty dialog of the dialog's size.
PayemntDialog::PayemntDialog(HomeController& controller, std::vector<Ledger> modes, QWidget* parent) : QDialog(parent) {
    Q_UNUSED(controller);
    Q_UNUSED(modes);
    setObjectName(QStringLiteral("payemntDialog"));
    setWindowTitle(QStringLiteral("Payment"));
    resize(dialogSize(parent ? parent->window()->size() : QSize(1366, 768)));
}

QSize PayemntDialog::dialogSize(QSize windowSize) {
    if (windowSize.width() >= 1180 && windowSize.height() >= 870)
        return {1140, 820};
    return {qBound(400, windowSize.width() - 40, 1140), qBound(500, windowSize.height() - 50, 820)};
}

} // namespace kalvory
