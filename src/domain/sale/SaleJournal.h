#pragma once

#include "domain/LocalDateTime.h"
#include "domain/records/OfflineSaleRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// One GST rate of a bill's tax summary, each amount as the bill prints it (to the paisa), so
// that a day's figures are the sum of what its bills showed.
struct JournalTax {
    double rate = 0;
    bool combined = false; // GST and cess in one (lines stored before their rates were kept)
    double taxable = 0;
    double cgst = 0;
    double sgst = 0;
    double cess = 0;
    // The GST as one amount, as a bill to a buyer of another state prints it (rounded whole, not
    // as two halves). A journal entry keeps both forms, since the buyer's GSTIN decides which one
    // the bill showed; the day's report counts each bill in the one it printed.
    double igst = 0;

    bool operator==(const JournalTax&) const = default;
};

struct JournalPayment {
    std::int64_t modeId = 0;
    double amount = 0;

    bool operator==(const JournalPayment&) const = default;
};

// One invoice or order as the local journal keeps it: the figures the day's close adds up, and
// the whole stored record, which outlives the stored sale once the server has accepted it.
struct JournalEntry {
    static inline const std::string kInvoice = OfflineSaleRecord::kInvoice;
    static inline const std::string kOrder = OfflineSaleRecord::kOrder;

    // The stored sale's id (ids are never given out twice).
    std::int64_t saleId = 0;
    std::string kind = kInvoice;
    // The invoice number; for an order its order number.
    std::optional<std::string> number;
    LocalDateTime createdAt;
    std::optional<std::string> customerName;
    std::optional<std::int64_t> creditPartyId;
    std::optional<std::string> creditPartyName;
    bool cancelled = false;
    double grandTotal = 0;
    double billDiscount = 0;
    // The post-dated cheque collected with the bill, 0 without one.
    double cheque = 0;
    std::vector<JournalPayment> payments;
    std::vector<JournalTax> taxes;
    // The stored record as JSON (saleRecordToJson).
    std::string record;
    // When the server accepted it and it left the stored sales.
    std::optional<LocalDateTime> uploadedAt;
    // When the cashier deleted it before it was uploaded: it counts in no figure.
    std::optional<LocalDateTime> deletedAt;

    bool isOrder() const { return kind == kOrder; }
    // What the credit party owes on the bill: the total less what was paid and the cheque, never
    // below 0; 0 without a credit party.
    double creditAmount() const;

    bool operator==(const JournalEntry&) const = default;
};

// The entry of a sale as it was just stored (its id, lines and payments read back).
[[nodiscard]] JournalEntry journalEntryOf(const OfflineSaleRecord& sale);

// The whole stored record and back, every field kept: enough to print the receipt again.
[[nodiscard]] std::string saleRecordToJson(const OfflineSaleRecord& sale);
// Throws std::exception (std::runtime_error for a value of the wrong kind or a bad time, Boost.JSON's
// system_error for text that is not JSON) on text this did not write.
[[nodiscard]] OfflineSaleRecord saleRecordFromJson(std::string_view text);

[[nodiscard]] std::string journalPaymentsToJson(const std::vector<JournalPayment>& payments);
[[nodiscard]] std::vector<JournalPayment> journalPaymentsFromJson(std::string_view text);
[[nodiscard]] std::string journalTaxesToJson(const std::vector<JournalTax>& taxes);
[[nodiscard]] std::vector<JournalTax> journalTaxesFromJson(std::string_view text);

} // namespace kalvory
