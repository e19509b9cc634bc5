/*
 * Copies a stored sale record field by field into the receipt's own data, keeping items and
 * payments in stored order and calculating nothing.
 */
#include "domain/receipt/ReceiptFromSale.h"

namespace kalvory {

ReceiptSale toReceiptSale(const OfflineSaleRecord& sale) {
    ReceiptSale receipt;
    receipt.documentType = sale.document_type;
    receipt.orderNumber = sale.order_number;
    receipt.invoiceNumber = sale.invoice_number;
    receipt.createdAt = sale.created_at;
    receipt.customerName = sale.customer_name;
    receipt.creditPartyName = sale.credit_party_name;
    // Only status 1 counts as cancelled; any other value prints as a valid sale.
    receipt.cancelled = sale.sale_status == 1;
    receipt.billDiscountAmount = sale.bill_discount_amount;
    receipt.roundOff = sale.round_off;
    receipt.grandTotal = sale.grand_total;
    receipt.items.reserve(sale.items.size());
    for (const auto& line : sale.items) {
        // Designated initialisers must follow the declaration order of ReceiptItem, and a field
        // left out silently keeps its default.
        receipt.items.push_back(ReceiptItem{
            .itemName = line.item_name,
            .rackName = line.rack_name,
            .quantity = line.quantity,
            .priceInc = line.price_inc,
            .discountAmount = line.discount_amount,
            .grossValue = line.gross_value,
            .taxableValue = line.taxable_value,
            .taxAmount = line.tax_amount,
            .total = line.total,
            .hsnCode = line.hsn_code,
            .gstPercent = line.gst_percent,
            .cessPercent = line.cess_percent,
        });
    }
    for (const auto& payment : sale.payments) {
        receipt.payments.push_back(ReceiptPayment{payment.payment_mode_id, payment.amount});
    }
    // buyerGstin is still empty here; a caller that knows it must set it before printing, since
    // the choice between IGST and CGST with SGST reads it.
    return receipt;
}

} // namespace kalvory
