#pragma once

#include "domain/LocalDateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvory {

// What a receipt prints of a stored sale, and nothing more. The stored sale record is mapped onto
// it in one function, so the layout never depends on how sales are read or kept.

struct ReceiptItem {
    std::optional<std::string> itemName;
    std::optional<std::string> rackName;
    double quantity = 0;
    double priceInc = 0; // unit price including tax
    double discountAmount = 0;
    double grossValue = 0;
    double taxableValue = 0;
    double taxAmount = 0;
    double total = 0;
    std::optional<std::string> hsnCode;
    // The rates the line was taxed at; none for lines stored before they were kept.
    std::optional<double> gstPercent;
    std::optional<double> cessPercent;
};

// The amount paid in one payment mode.
struct ReceiptPayment {
    std::int64_t modeId = 0;
    double amount = 0;
};

struct ReceiptSale {
    std::string documentType; // "invoice" or "order"
    std::optional<std::int64_t> orderNumber;
    std::optional<std::string> invoiceNumber;
    LocalDateTime createdAt;
    std::optional<std::string> customerName;
    std::optional<std::string> creditPartyName;
    bool cancelled = false;
    double billDiscountAmount = 0;
    double roundOff = 0;
    double grandTotal = 0;
    std::vector<ReceiptItem> items;
    std::vector<ReceiptPayment> payments;
    // The GSTIN of the credit party the sale was charged to, when it has one.
    std::optional<std::string> buyerGstin;
};

} // namespace kalvory
