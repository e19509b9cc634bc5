#pragma once

#include "domain/receipt/PrintGenerator.h"

#include <QString>

#include <string_view>

namespace kalvory {

class LocalStorageService;

// What the shop's receipts carry beyond the sale, kept in the settings store: the GST details of
// a registered shop (off until switched on, so the receipt stays as it always was) and the UPI
// details for the payment QR code (none until a UPI ID is given).
class ReceiptSettings final {
public:
    static inline const QString kGstKey = QStringLiteral("RECEIPT_GST");
    static inline const QString kUpiKey = QStringLiteral("RECEIPT_UPI");

    explicit ReceiptSettings(LocalStorageService& storage) : m_storage(storage) {}

    [[nodiscard]] ReceiptOptions::Gst gst() const;
    void setGst(const ReceiptOptions::Gst& gst);

    [[nodiscard]] ReceiptOptions::Upi upi() const;
    // An empty UPI ID switches the QR off; any other must be a UPI ID (std::invalid_argument).
    void setUpi(const ReceiptOptions::Upi& upi);
    // The UPI details as a payment request carries them: without a payee name of its own, the
    // company's name is the payee the customer's app shows.
    [[nodiscard]] ReceiptOptions::Upi upiFor(const Company& company) const;

    // A UPI ID (virtual payment address): name@handle, the name of letters, digits, ".", "-" and
    // "_", the handle of letters and digits starting with a letter.
    [[nodiscard]] static bool isUpiId(std::string_view text);

private:
    LocalStorageService& m_storage;
};

} // namespace kalvory
