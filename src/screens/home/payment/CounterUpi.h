#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace kalvory {

class HomeController;
class LocalStorageService;
class OfflineDatabaseService;

// What the customer is asked to pay by UPI for the bill on the counter.
struct UpiPaymentRequest {
    // The payment link the QR code holds: the very text the receipt's QR code will hold.
    std::string payload;
    QString payee;
    double amount = 0;

    friend bool operator==(const UpiPaymentRequest&, const UpiPaymentRequest&) = default;
};

// The bill's UPI request while it is being paid: there is one when the shop has a UPI ID and the
// UPI payment mode holds an amount, and it is built by the receipt's own rules (payee, amount,
// the bill's number as the note) so that the code on screen and the code on paper are one.
// Orders carry no payments, so an order has none. The payment dialog and the customer display
// show it; it follows every change of the amounts.
class CounterUpi final : public QObject {
    Q_OBJECT
public:
    struct Services {
        LocalStorageService& storage;
        OfflineDatabaseService& offlineDb;
    };

    CounterUpi(Services services, HomeController& home);

    const std::optional<UpiPaymentRequest>& request() const { return m_request; }
    // Works the request out again (the settings may have changed); tells when it did change.
    void refresh();

Q_SIGNALS:
    void requestChanged();

private:
    std::optional<UpiPaymentRequest> _build() const;
    // The number the receipt will carry: an edited invoice's own, else the one the invoice
    // sequence offers now (what the save takes); none for an order that stays an order.
    std::optional<std::string> _billNumber() const;

    LocalStorageService& m_storage;
    OfflineDatabaseService& m_offlineDb;
    HomeController& m_home;
    std::optional<UpiPaymentRequest> m_request;
};

} // namespace kalvory
