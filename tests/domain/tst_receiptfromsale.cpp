/*
 * Checks the path from a stored sale to printed paper: a hand-built sale record goes through
 * toReceiptSale, the result through PrintGenerator::generate, and printedTexts turns that output
 * into lines of text to compare. Three tests share one fixture, storedSale, whose numbers are
 * chosen so the expected totals can be worked out by hand. One test varies the document kind, one
 * follows the stored fields onto the paper, and one fills in tax rates and looks at the tax
 * summary. No state passes between tests, since each builds its own records.
 */
#include "domain/receipt/PrintGenerator.h"
#include "domain/receipt/ReceiptFromSale.h"
#include "support/PrintedLines.h"

#include <QtTest>

using namespace kalvory;
using kalvory::testing::printedTexts;
using namespace Qt::StringLiterals;

namespace {

Company shop() {
    Company c;
    c.name = "KALVORY STORES";
    return c;
}

OfflineSaleItemRecord line(std::string name, double qty, double rate, double discount, double tax, double total) {
    OfflineSaleItemRecord l;
    // Copied before the next line moves the string out; swapped, the id would be taken from a
    // moved-from name.
    l.cart_line_id = name;
    l.item_name = std::move(name);
    l.quantity = qty;
    l.price = rate;
    l.price_inc = rate;
    l.discount_amount = discount;
    l.gross_value = qty * rate;
    // Tax is treated as included in the total: for the rice line, 115 - 10.5 gives a taxable value
    // of 104.5.
    l.taxable_value = total - tax;
    l.tax_amount = tax;
    l.total = total;
    return l;
}

// A stored sale as the database hands it back, with the fields a receipt never prints filled in
// too (phone, cheque, payments), so a mapping that leaks them would show.
OfflineSaleRecord storedSale(std::string documentType, std::optional<std::int64_t> orderNumber,
                             std::optional<std::string> invoiceNumber) {
    OfflineSaleRecord s;
    s.id = 7;
    s.document_type = std::move(documentType);
    s.order_number = orderNumber;
    s.invoice_number = std::move(invoiceNumber);
    s.created_at = LocalDateTime::parseIso("2026-03-04T18:45:00");
    // Blank rather than empty, so the receipt has to look past it to the credit party name, which
    // is itself padded to show that it gets trimmed.
    s.customer_name = "  ";
    s.customer_phone = "9876543210";
    s.credit_party_name = " Ravi Traders ";
    s.bill_discount_amount = 12.5;
    s.bill_discount_percent = 5;
    s.round_off = -0.4;
    s.grand_total = 202.1;
    s.pdc_bank_name = "SBI";
    // Pairs of payment mode and amount. The two amounts differ, so picking the wrong mode shows,
    // and they add up to the grand total of 202.1.
    s.payments = {{1, 100.0}, {2, 102.1}};
    s.items = {line("Rice 5kg", 2, 60, 5, 10.5, 115), line("Dal", 1.5, 70, 0, 0, 105)};
    s.items[0].rack_name = "A1";
    return s;
}

} // namespace

// Lets QTest carry the record as a column value through addColumn and QFETCH. The macro has to
// stand outside any namespace, hence the qualified type name.
Q_DECLARE_METATYPE(kalvory::OfflineSaleRecord)

class TestReceiptFromSale : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest finds this table by its _data suffix and runs documentKinds once per row. A converted
    // order has both numbers, keeps the invoice title and lists the order number first.
    void documentKinds_data() {
        QTest::addColumn<OfflineSaleRecord>("sale");
        QTest::addColumn<QStringList>("numberLines");
        QTest::addColumn<QString>("title");

        QTest::newRow("invoice") << storedSale("invoice", std::nullopt, "INV-0042") << QStringList{u"Bill No"_s}
                                 << u"INVOICE"_s;
        QTest::newRow("order") << storedSale("order", 17, std::nullopt) << QStringList{u"Order No"_s} << u"ORDER"_s;
        QTest::newRow("converted order") << storedSale("invoice", 17, "INV-0043")
                                         << QStringList{u"Order No"_s, u"Bill No"_s} << u"INVOICE"_s;
    }

    void documentKinds() {
        QFETCH(OfflineSaleRecord, sale);
        QFETCH(QStringList, numberLines);
        QFETCH(QString, title);

        const QStringList texts = printedTexts(PrintGenerator::generate(shop(), toReceiptSale(sale)));
        QVERIFY(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.trimmed() == title; }));

        // Labels are collected in printed order, so the comparison below catches a missing,
        // repeated or swapped number line as well as an unexpected one.
        QStringList found;
        for (const QString& text : texts) {
            if (text.startsWith(u"Order No"_s)) {
                found << u"Order No"_s;
            }
            if (text.startsWith(u"Bill No"_s)) {
                found << u"Bill No"_s;
            }
        }
        QCOMPARE(found, numberLines);
        if (sale.order_number) {
            // Rows are 47 characters wide with the value flush right: 45 for the padded label plus
            // 2 for "17". The 8 taken off below is the length of "INV-0042" or "INV-0043", so a
            // longer number in the table needs a different padding.
            QVERIFY(texts.contains(u"Order No"_s.leftJustified(45, u' ') + u"17"_s));
        }
        if (sale.invoice_number) {
            QVERIFY(texts.contains(u"Bill No"_s.leftJustified(47 - 8, u' ') +
                                   QString::fromStdString(*sale.invoice_number)));
        }
    }

    // Every printed field comes from its own stored field: lines in stored order with their rack,
    // totals recomputed from the lines, the sale's own discount, round-off and net total.
    void fieldsReachTheReceipt() {
        const OfflineSaleRecord sale = storedSale("invoice", std::nullopt, "INV-0042");
        const ReceiptSale receipt = toReceiptSale(sale);
        QCOMPARE(receipt.createdAt, sale.created_at);
        QCOMPARE(receipt.items.size(), sale.items.size());

        const QString all = printedTexts(PrintGenerator::generate(shop(), receipt)).join(u'\n');
        // Pads the label so that the value ends at column 47, then looks for that exact row; on a
        // miss it logs the whole receipt to make the failure readable.
        const auto has = [&](const QString& label, const QString& value) {
            const QString row = label.leftJustified(47 - int(value.size()), u' ') + value;
            if (!all.contains(row)) {
                qWarning().noquote() << "missing row:" << row << "\nin:\n" << all;
            }
            return all.contains(row);
        };
        QVERIFY(has(u"Date"_s, u"04-03-2026"_s));
        QVERIFY(has(u"Customer"_s, u"Ravi Traders"_s));
        QVERIFY(has(u"Total Qty"_s, u"3.5"_s));
        // From the two lines: 2 x 60 + 1.5 x 70 = 225 gross, and 104.5 + 105 = 209.5 taxable.
        QVERIFY(has(u"Gross Total"_s, u"225.00"_s));
        QVERIFY(has(u"Item Discount"_s, u"- 5.00"_s));
        QVERIFY(has(u"Taxable Total"_s, u"209.50"_s));
        QVERIFY(has(u"Tax"_s, u"10.50"_s));
        QVERIFY(has(u"Bill Discount"_s, u"- 12.50"_s));
        QVERIFY(has(u"Round Off"_s, u"-0.40"_s));
        QVERIFY(all.contains(u"202.10"_s));
        QVERIFY(all.indexOf(u"Rice 5kg"_s) < all.indexOf(u" Rack: A1"_s));
        QVERIFY(all.indexOf(u" Rack: A1"_s) < all.indexOf(u"Dal"_s));
        QVERIFY(all.contains(u"115.00"_s));
        QVERIFY(!all.contains(u"9876543210"_s));
        QVERIFY(!all.contains(u"SBI"_s));
    }

    // The stored HSN, rates and payments reach the receipt: a line stored with its rates and one
    // stored before them print a summary row each, the latter marked; the UPI amount is the
    // stored payment in the UPI mode.
    void gstFieldsReachTheReceipt() {
        // Left non-const so the first line can be given rates, while the second keeps none and
        // stands for a line stored before rates were. The new tax agrees with its rate: 5% of 110
        // is 5.5.
        OfflineSaleRecord sale = storedSale("invoice", std::nullopt, "INV-0042");
        sale.items[0].hsn_code = "1006";
        sale.items[0].gst_percent = 5;
        sale.items[0].cess_percent = 0;
        sale.items[0].tax_amount = 5.5;
        sale.items[0].taxable_value = 110;
        const ReceiptSale receipt = toReceiptSale(sale);
        QCOMPARE(receipt.items[0].hsnCode, std::optional<std::string>("1006"));
        // An absent rate must stay absent and not become zero, or the line could not be told apart
        // from one really stored at 0%.
        QCOMPARE(receipt.items[1].gstPercent, std::nullopt);
        ReceiptOptions::Upi upi;
        upi.vpa = "shop@okaxis";
        // Matches the second stored payment, so 102.1 is expected and not the 100 paid in mode 1.
        upi.modeId = 2;
        QCOMPARE(PrintGenerator::upiAmount(receipt, upi), std::optional<double>(102.1));

        ReceiptOptions options;
        options.gst.details = true;
        const QStringList texts = printedTexts(PrintGenerator::generate(shop(), receipt, options));
        QVERIFY(texts.contains(u" HSN: 1006"_s));
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
            // 2.75 is half of the 5.5 tax, as the summary row shows the tax in two equal parts.
            return t.startsWith(u"5% "_s) && t.contains(u"110.00"_s) && t.contains(u"2.75"_s);
        }));
        QVERIFY(std::any_of(texts.begin(), texts.end(),
                            [](const QString& t) { return t.startsWith(u"0%*"_s) && t.contains(u"105.00"_s); }));
        QVERIFY(texts.contains(u"* GST and cess combined"_s));
    }
};

// Runs the tests without creating an application object. The moc include has to follow because the
// Q_OBJECT class is declared in a source file, not a header.
QTEST_APPLESS_MAIN(TestReceiptFromSale)
#include "tst_receiptfromsale.moc"
