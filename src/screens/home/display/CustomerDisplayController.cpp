/*
 * Turns the state of the sale into what the customer sees and decides which screen shows it.
 * Amounts are read from the counter on request, while the cart lines are cached until the cart
 * changes. The screen is worked out anew from the setting, the connected screens and the counter's
 * visibility; each setter compares the answer before and after, and signals only a difference.
 */
#include "screens/home/display/CustomerDisplayController.h"

#include "domain/receipt/PrintGenerator.h"
#include "framework/Logging.h"
#include "framework/TextField.h"
#include "screens/home/counter/HomeController.h"
#include "storage/LocalStorageService.h"

namespace kalvory {

namespace {
// Blank, non-numeric and infinite text gives no amount, while " 12.5 " gives 12.5. Negative
// numbers pass, so callers check the sign themselves.
std::optional<double> amountIn(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}
} // namespace

CustomerDisplayController::CustomerDisplayController(HomeController& home, LocalStorageService& storage,
                                                     QObject* parent)
    : QObject(parent), m_home(&home), m_storage(storage) {
    const auto changed = [this] { Q_EMIT contentChanged(); };
    connect(&home, &HomeController::cartChanged, this, [this] {
        // Marked before the signal, so that a receiver calling lines() at once gets the new cart.
        m_linesStale = true;
        Q_EMIT contentChanged();
    });
    connect(&home, &HomeController::billDiscountChanged, this, changed);
    connect(&home, &HomeController::roundOffChanged, this, changed);
    SalePayment* payment = home.payment();
    connect(payment->collectedAmountController, &TextField::textChanged, this, changed);
    connect(payment->balanceAmountController, &TextField::textChanged, this, changed);
    connect(home.upi(), &CounterUpi::requestChanged, this, changed);
    reloadSettings();
}

QString CustomerDisplayController::rupees(double amount) {
    return QStringLiteral("\u20B9") + QString::fromStdString(PrintGenerator::formatAmount(amount));
}

QString CustomerDisplayController::total() const { return rupees(m_home ? m_home->grandTotal() : 0.0); }

// There is a tender only when the collected amount is above 0 and the balance field holds a
// number. Collected "500" with balance "120" gives a change of 120; an empty balance gives none.
// The change stays a number and keeps its sign.
std::optional<CustomerDisplayController::Tender> CustomerDisplayController::tender() const {
    if (!m_home) {
        return std::nullopt;
    }
    const SalePayment* payment = m_home->payment();
    const std::optional<double> paid = amountIn(payment->collectedAmountController->text());
    // The balance field is what the cashier reads out; the customer sees the same figure.
    const std::optional<double> change = amountIn(payment->balanceAmountController->text());
    if (!paid || *paid <= 0 || !change) {
        return std::nullopt;
    }
    return Tender{rupees(*paid), *change};
}

const std::optional<UpiPaymentRequest>& CustomerDisplayController::upi() const {
    // Static because a reference is returned, which must stay valid when there is no counter to
    // ask.
    static const std::optional<UpiPaymentRequest> none;
    return m_home ? m_home->upi()->request() : none;
}

// The reference is to the cache itself, which is refilled in place by the first call after a cart
// change.
const QList<CustomerDisplayController::Line>& CustomerDisplayController::lines() const {
    if (m_linesStale) {
        _readLines();
    }
    return m_lines;
}

void CustomerDisplayController::_readLines() const {
    m_linesStale = false;
    m_lines.clear();
    if (!m_home) {
        return;
    }
    for (const CartProduct& line : m_home->cartItems()) {
        // A line without an item, or whose name is missing or empty, still gets its row, named
        // "-".
        const std::string name = line.item && line.item->name ? *line.item->name : std::string();
        m_lines.append({name.empty() ? QStringLiteral("-") : QString::fromStdString(name),
                        QString::fromStdString(PrintGenerator::formatQty(line.quantity)),
                        QString::fromStdString(PrintGenerator::formatAmount(line.total))});
    }
}

void CustomerDisplayController::setScreens(const QStringList& screens, const QString& counterScreen) {
    // The old answer must be taken before either field changes. Both are then set before
    // comparing, so no placement from a new list and an old counter screen is announced.
    const std::optional<QString> before = screen();
    m_screens = screens;
    m_counterScreen = counterScreen;
    _placementMayHaveChanged(before);
}

void CustomerDisplayController::setCounterShown(bool shown) {
    const std::optional<QString> before = screen();
    m_counterShown = shown;
    _placementMayHaveChanged(before);
}

void CustomerDisplayController::reloadSettings() {
    const std::optional<QString> before = screen();
    try {
        m_choice = CustomerDisplaySettings(m_storage).choice();
        const std::optional<Company> company = m_storage.offlineCompanyDetails();
        m_shopName = company ? QString::fromStdString(company->name).trimmed() : QString();
    } catch (const std::exception& e) {
        qCWarning(lcUi).noquote() << "Customer display settings unreadable:" << QString::fromUtf8(e.what());
        // A failure in either read resets the choice, even one just read; the shop name keeps its
        // earlier value.
        m_choice = {};
    }
    _placementMayHaveChanged(before);
    if (m_home) {
        m_home->upi()->refresh(); // the UPI ID may have changed too (it tells the screen if so)
    }
    Q_EMIT contentChanged();
}

std::optional<QString> CustomerDisplayController::screen() const {
    return m_counterShown ? placement(m_choice, m_screens, m_counterScreen) : std::nullopt;
}

// With screens A and B and the counter on A, no named choice gives B, and so does choosing B.
// Choosing A, or a screen that is not connected, gives none: a named choice is never replaced by
// another screen.
std::optional<QString> CustomerDisplayController::placement(const CustomerDisplayChoice& choice,
                                                            const QStringList& screens, const QString& counterScreen) {
    if (!choice.on || screens.size() < 2) {
        return std::nullopt;
    }
    if (!choice.screen.isEmpty()) {
        if (screens.contains(choice.screen) && choice.screen != counterScreen) {
            return choice.screen;
        }
        return std::nullopt; // unplugged, or the counter itself went there
    }
    // The first other screen in list order wins. Screens are told apart by name alone, so two
    // sharing the counter's name give none.
    for (const QString& name : screens) {
        if (name != counterScreen) {
            return name;
        }
    }
    return std::nullopt;
}

void CustomerDisplayController::_placementMayHaveChanged(const std::optional<QString>& before) {
    // Appearing, disappearing and moving to another name all count as a change; none before and
    // after stays silent.
    if (screen() != before) {
        Q_EMIT screenChanged();
    }
}

} // namespace kalvory
