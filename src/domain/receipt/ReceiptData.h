#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvory {

// What a receipt prints, and nothing more. The stored company and sale records are mapped onto
// these in one function each, so the layout never depends on how the records are read or kept.

struct ReceiptCompany {
    std::string name;
    std::string address;
    std::string phone;
};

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
};

struct ReceiptDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};

struct ReceiptSale {
    std::string documentType; // "invoice" or "order"
    std::optional<std::int64_t> orderNumber;
    std::optional<std::string> invoiceNumber;
    ReceiptDate createdAt;
    std::optional<std::string> customerName;
    std::optional<std::string> creditPartyName;
    double billDiscountAmount = 0;
    double roundOff = 0;
    double grandTotal = 0;
    std::vector<ReceiptItem> items;
};

} // namespace kalvory
