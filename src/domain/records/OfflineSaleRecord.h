#pragma once

#include "domain/LocalDateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalvory {

// One sold line as it was stored with its sale. Field names are the column names.
struct OfflineSaleItemRecord {
    std::string cart_line_id;
    std::optional<std::int64_t> product_id;
    std::optional<std::string> item_code;
    std::optional<std::string> item_name;
    std::optional<std::string> rack_name;
    std::optional<std::int64_t> batch_id;
    std::optional<std::string> batch_name;
    std::optional<std::int64_t> unit_id;
    std::optional<std::int64_t> price_slab_id;
    double quantity = 0.0;
    double price = 0.0;
    double price_inc = 0.0;
    double discount_percent = 0.0;
    double discount_amount = 0.0;
    double gross_value = 0.0;
    double taxable_value = 0.0;
    double tax_amount = 0.0;
    double total = 0.0;
    std::optional<std::string> hsn_code;
    // The rates the line was taxed at; none on lines stored before they were kept.
    std::optional<double> gst_percent;
    std::optional<double> cess_percent;

    bool operator==(const OfflineSaleItemRecord&) const = default;
};

// The amount paid in one payment mode.
struct OfflineSalePaymentRecord {
    std::int64_t payment_mode_id = 0;
    double amount = 0.0;

    bool operator==(const OfflineSalePaymentRecord&) const = default;
};

// A stored invoice or order, read back whole: header, lines and payments. Built anew by every read;
// nothing keeps it in step with the file.
struct OfflineSaleRecord {
    static inline const std::string kInvoice = "invoice";
    static inline const std::string kOrder = "order";

    std::int64_t id = 0;
    std::optional<std::string> invoice_number;
    std::string document_type = kInvoice;
    std::optional<std::int64_t> order_number;
    std::optional<std::string> customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::int64_t> credit_party_id;
    std::optional<std::string> credit_party_name;
    double bill_discount_amount = 0.0;
    double bill_discount_percent = 0.0;
    double round_off = 0.0;
    double grand_total = 0.0;
    std::optional<LocalDateTime> pdc_date;
    std::optional<double> pdc_amount;
    std::optional<std::string> pdc_bank_name;
    std::optional<std::string> pdc_cheque_no;
    LocalDateTime created_at;
    std::int64_t sync_status = 0;
    std::int64_t sale_status = 0; // 1: cancelled
    // When an upload of this sale was started that the server has not confirmed: the server may
    // hold it already, so the next upload sends it first. None: never sent.
    std::optional<LocalDateTime> upload_sent_at;
    std::vector<OfflineSaleItemRecord> items;
    std::vector<OfflineSalePaymentRecord> payments;

    bool isOrder() const { return document_type == kOrder; }
    bool isCancelled() const { return sale_status == 1; }
    bool isAwaitingUploadConfirmation() const { return upload_sent_at.has_value(); }

    bool operator==(const OfflineSaleRecord&) const = default;
};

} // namespace kalvory
