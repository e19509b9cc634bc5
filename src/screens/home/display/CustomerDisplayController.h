#pragma once

#include "screens/common/CustomerDisplaySettings.h"
#include "screens/home/payment/CounterUpi.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace kalvory {

class HomeController;
class LocalStorageService;

// What the customer display shows, and where: the cart's lines, the total, the change once the
// tendered amount is typed and the UPI code while the UPI mode holds an amount, all following the
// counter as it changes; and the screen the window belongs on (none: the window hides). The window
// only draws what this holds, so tests drive this with screen names and a real counter.
class CustomerDisplayController final : public QObject {
    Q_OBJECT
public:
    struct Line {
        QString name;
        QString quantity;
        QString amount;

        friend bool operator==(const Line&, const Line&) = default;
    };
    // What the customer handed over and what comes back (negative: still to pay).
    struct Tender {
        QString paid;
        double change = 0;
    };

    CustomerDisplayController(HomeController& home, LocalStorageService& storage, QObject* parent = nullptr);

    const QList<Line>& lines() const;
    // The bill total with the rupee sign, two decimals.
    QString total() const;
    // None until a tendered amount is typed in the payment dialog.
    std::optional<Tender> tender() const;
    // "₹50.00".
    static QString rupees(double amount);
    const std::optional<UpiPaymentRequest>& upi() const;
    QString shopName() const { return m_shopName; }

    // The screens there are now (by name) and the one the counter's window is on.
    void setScreens(const QStringList& screens, const QString& counterScreen);
    // The counter is on view (its screen is the current route) or not.
    void setCounterShown(bool shown);
    // Reads the settings (the display's, the shop's name, the UPI details) again.
    void reloadSettings();
    const CustomerDisplayChoice& choice() const { return m_choice; }
    // The screen the window belongs on; none while it must not show.
    std::optional<QString> screen() const;

    // The placement rule: on, at least two screens, and the chosen one (or, with none chosen, the
    // first that is not the counter's) is there and is not the counter's own.
    static std::optional<QString> placement(const CustomerDisplayChoice& choice, const QStringList& screens,
                                            const QString& counterScreen);

Q_SIGNALS:
    void contentChanged();
    void screenChanged();

private:
    void _readLines() const;
    void _placementMayHaveChanged(const std::optional<QString>& before);

    QPointer<HomeController> m_home;
    LocalStorageService& m_storage;
    // Read from the cart when asked for after a change (a hidden display reads nothing).
    mutable QList<Line> m_lines;
    mutable bool m_linesStale = true;
    QString m_shopName;
    CustomerDisplayChoice m_choice;
    QStringList m_screens;
    QString m_counterScreen;
    bool m_counterShown = false;
};

} // namespace kalvory
