// The UPI QR code on receipts, read back from the printed raster by a real QR reader (ZXing).

// moc only needs the test class; the C++20 library headers behind these trip its parser.
#ifndef Q_MOC_RUN
#include "domain/escpos/EscPosReader.h"
#include "domain/receipt/PrintGenerator.h"
#include "domain/records/Ledger.h"
#include "domain/records/OfflineSaleRecord.h"
#include "printing/FakePrinterFacility.h"
#include "printing/ReceiptLineRenderer.h"
#include "printing/ReceiptQrCode.h"
#include "printing/ReceiptSettings.h"
#include "printing/SalePrinter.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QTemporaryDir>
#include <QtTest>

#include "support/FakeNotifier.h"
#include "support/FakePrinterDialogs.h"
#include "support/RunTask.h"
#endif

using namespace kalvory;
using namespace Qt::StringLiterals;

namespace {

// Every QR code a reader finds in the receipt's pictures, as text.
QStringList decodedQrCodes(const escpos::PrintedDocument& doc) {
    // A picture adds at most one entry, since the reader call below returns a single result for
    // each image. Entries keep the order of the pictures on the paper.
    QStringList out;
    for (const escpos::RasterImage& image : doc.rasters()) {
        // One byte per dot, row after row with no padding, which is the layout the reader is told
        // to expect. A picture 576 dots wide and 200 high takes 115200 bytes.
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.widthDots * image.height));
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.widthDots; ++x) {
                // Ink becomes black (0) and bare paper white (255). At 576 dots wide, the dot at x
                // 3, y 2 lands at index 2 * 576 + 3 = 1155.
                grey[static_cast<std::size_t>(y * image.widthDots + x)] = image.dot(x, y) ? 0 : 255;
            }
        }
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        const ZXing::Result result =
            ZXing::ReadBarcode({grey.data(), image.widthDots, image.height, ZXing::ImageFormat::Lum}, hints);
        // A picture without a code, such as the drawn caption line, gives an invalid result and is
        // passed over. Callers can therefore compare the whole list with the codes they expect.
        if (result.isValid()) {
            out << QString::fromStdString(result.text());
        }
    }
    return out;
}

// A bill with one item whose price, values and total are all the same figure, so no tax is split
// out. Payments stay empty: each test adds its own, because they decide whether a QR is printed
// and for how much.
ReceiptSale billOf(double total) {
    ReceiptSale s;
    s.documentType = "invoice";
    s.invoiceNumber = "INV-0042";
    s.createdAt = LocalDateTime::parseIso("2026-03-07T18:45:10");
    ReceiptItem item;
    item.itemName = "Rice";
    item.quantity = 1;
    item.priceInc = item.total = item.grossValue = item.taxableValue = total;
    s.items = {item};
    s.grandTotal = total;
    return s;
}

// The GSTIN starts with state code 32. settingsReachThePaper pairs it with a buyer from state 29,
// which makes that sale an interstate one.
Company shop() {
    Company c;
    c.name = "KALVORY STORES";
    c.gst = "32ABCDE1234F1Z5";
    return c;
}

} // namespace

class TestReceiptQr : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The QR holds the payment link with the amount to two decimals and every value
    // percent-encoded; it is a picture of the paper's width and says what it is for.
    void qrRoundTrip_data() {
        QTest::addColumn<int>("dots");
        QTest::addColumn<QString>("payee");
        QTest::addColumn<QString>("billNo");
        // Each list needs both entries, cash first and UPI second, because qrRoundTrip reads
        // indexes 0 and 1 without checking the size.
        QTest::addColumn<QList<double>>("payments"); // mode 1 is cash, mode 7 is UPI
        QTest::addColumn<bool>("everyReceipt");
        QTest::addColumn<QString>("uri");

        QTest::newRow("80 mm, paid by UPI")
            << 576 << u"Kalvory Stores"_s << u"INV-0042"_s << QList<double>{0, 1278} << false
            << u"upi://pay?pa=kalvorystores@okaxis&pn=Kalvory%20Stores&am=1278.00&cu=INR&tn=INV-0042"_s;
        // Of the 1278 due, 500 is paid in cash, so the link must ask for the remaining 778 and not
        // for the bill's total.
        QTest::newRow("58 mm, part by UPI")
            << 384 << u"Kalvory Stores"_s << u"INV-0042"_s << QList<double>{500, 778} << false
            << u"upi://pay?pa=kalvorystores@okaxis&pn=Kalvory%20Stores&am=778.00&cu=INR&tn=INV-0042"_s;
        // An unencoded & would end the payee name early and # would cut off the rest of the link.
        // The amount 99.5 must gain its second decimal, and since the bill still totals 1278, it
        // also shows that the UPI payment sets the amount.
        QTest::newRow("512 dots, names that need encoding")
            << 512 << u"A&B Traders=1 #2"_s << u"2026/17?x"_s << QList<double>{0, 99.5} << false
            << u"upi://pay?pa=kalvorystores@okaxis&pn=A%26B%20Traders%3D1%20%232&am=99.50&cu=INR&tn=2026%2F17%3Fx"_s;
        // The UPI part is 0 here, yet the link asks for the full 1278: with a QR on every receipt,
        // a bill without a UPI payment still gets a code for its whole amount.
        QTest::newRow("every receipt, paid in cash")
            << 576 << u"Kalvory Stores"_s << u"INV-0042"_s << QList<double>{1278, 0} << true
            << u"upi://pay?pa=kalvorystores@okaxis&pn=Kalvory%20Stores&am=1278.00&cu=INR&tn=INV-0042"_s;
    }
    void qrRoundTrip() {
        QFETCH(int, dots);
        QFETCH(QString, payee);
        QFETCH(QString, billNo);
        QFETCH(QList<double>, payments);
        QFETCH(bool, everyReceipt);
        QFETCH(QString, uri);
        ReceiptSale s = billOf(1278);
        s.invoiceNumber = billNo.toStdString();
        s.payments = {{1, payments[0]}, {7, payments[1]}};
        ReceiptOptions options;
        options.paper = escpos::Paper{dots};
        // The 7 must equal the mode of the second payment above, as that is how the UPI part of
        // the bill is found.
        options.upi = {"kalvorystores@okaxis", payee.toStdString(), 7, everyReceipt};
        options.qr = receiptQrPainter();
        options.renderer = receiptLineRenderer();
        // The reader gets the same paper as the generator, so both work with the same width in
        // dots.
        const auto doc = escpos::EscPosReader(options.paper).read(PrintGenerator::generate(shop(), s, options));

        QCOMPARE(decodedQrCodes(doc), QStringList{uri});
        for (const auto& image : doc.rasters()) {
            QCOMPARE(image.widthDots, dots);
        }
        // The caption under the code is a drawn line too (the rupee sign).
        QVERIFY(options.renderer);
        // One picture is the code and the other its caption. The remaining lines are plain Latin
        // text, so a third picture would mean that one of them was drawn as well.
        QCOMPARE(doc.rasters().size(), std::size_t(2));
    }

    // No UPI ID, no UPI amount (and no QR on every receipt), or a cancelled bill: no QR at all.
    void noQr_data() {
        QTest::addColumn<QString>("vpa");
        QTest::addColumn<double>("upiPaid");
        QTest::addColumn<bool>("everyReceipt");
        QTest::addColumn<bool>("cancelled");
        // This row and the cancelled one have a full UPI payment and ask for a QR on every
        // receipt, so only the missing ID or the cancellation can be what suppresses it.
        QTest::newRow("no UPI ID") << u""_s << 1278.0 << true << false;
        QTest::newRow("paid in cash") << u"shop@okaxis"_s << 0.0 << false << false;
        QTest::newRow("cancelled") << u"shop@okaxis"_s << 1278.0 << true << true;
    }
    void noQr() {
        QFETCH(QString, vpa);
        QFETCH(double, upiPaid);
        QFETCH(bool, everyReceipt);
        QFETCH(bool, cancelled);
        ReceiptSale s = billOf(1278);
        s.payments = {{7, upiPaid}};
        s.cancelled = cancelled;
        ReceiptOptions options;
        options.upi = {vpa.toStdString(), "Shop", 7, everyReceipt};
        options.qr = receiptQrPainter();
        const auto bytes = PrintGenerator::generate(shop(), s, options);
        QVERIFY(escpos::EscPosReader().read(bytes).rasters().empty());
        // Generating again without a painter must give identical bytes. This catches leftovers
        // that the raster check can't see, such as a caption or extra feed printed for a code that
        // isn't there.
        options.qr = nullptr;
        QCOMPARE(bytes, PrintGenerator::generate(shop(), s, options));
    }

    void upiIds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << u"kalvorystores@okaxis"_s << true;
        QTest::newRow("dots, digits, dash") << u"ravi.k-99_x@ybl"_s << true;
        QTest::newRow("phone number") << u"9847012345@paytm"_s << true;
        QTest::newRow("no handle") << u"kalvorystores@"_s << false;
        QTest::newRow("no name") << u"@okaxis"_s << false;
        QTest::newRow("no at") << u"kalvorystores"_s << false;
        QTest::newRow("two ats") << u"a@b@okaxis"_s << false;
        QTest::newRow("space") << u"kalvory stores@okaxis"_s << false;
        // The two sides of the @ follow different rules: dots and a leading digit are accepted in
        // the name, as in the valid rows above, but not in the handle.
        QTest::newRow("handle with a dot") << u"shop@ok.axis"_s << false;
        QTest::newRow("handle starts with a digit") << u"shop@1bank"_s << false;
        QTest::newRow("link characters") << u"shop@okaxis&am=1"_s << false;
    }
    void upiIds() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(ReceiptSettings::isUpiId(text.toStdString()), valid);
    }

    // The whole way a cashier meets it: the settings in the store, a stored sale paid by UPI to a
    // credit party of another state, printed through the screen's printer logic.
    void settingsReachThePaper() {
        // Declared before the storage, so the folder is removed only after the storage using it
        // has been destroyed.
        QTemporaryDir dir;
        LocalStorageService storage(std::make_unique<KeyValueStore>(dir.path()), std::make_unique<MemoryTokenVault>());
        storage.open();
        storage.setOfflineCompanyDetails(shop());
        Ledger party = Ledger::withIdAndName(17, "Bangalore Traders");
        party.gst = "29AABCB5678D1Z2";
        storage.setOfflineShops({party});
        ReceiptSettings settings(storage);
        settings.setGst({.details = true, .composition = false, .hsn = true});
        // An ID that isUpiId would refuse must throw here instead of being stored.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, settings.setUpi({"shop@okaxis&am=1", "", std::nullopt, false}));
        // The spaces around the ID must be trimmed. The payee name is left empty, so the link
        // below has to fall back to the company's name.
        settings.setUpi({" kalvorystores@okaxis ", "", 7, false});
        QCOMPARE(settings.upi().vpa, std::string("kalvorystores@okaxis"));

        OfflineSaleRecord record;
        record.id = 1;
        record.invoice_number = "1042";
        record.created_at = LocalDateTime::parseIso("2026-12-15T10:00:00");
        // The record carries only the party's id and name. The buyer's GSTIN on the paper must
        // therefore come from the stored ledger with the same id, 17.
        record.credit_party_id = 17;
        record.credit_party_name = "Bangalore Traders";
        record.grand_total = 118;
        OfflineSaleItemRecord line;
        line.cart_line_id = "l1";
        line.item_name = "Pressure cooker";
        line.quantity = 1;
        // The figures agree with each other: 18 percent of 100 is 18, and 100 + 18 gives the total
        // of 118 that is paid by UPI.
        line.gross_value = line.taxable_value = 100;
        line.tax_amount = 18;
        line.total = line.price_inc = 118;
        line.gst_percent = 18;
        line.cess_percent = 0;
        line.hsn_code = "7323";
        record.items = {line};
        record.payments = {{7, 118}};

        FakePrinterFacility facility;
        const Printer counter{u"Counter"_s, u"Counter"_s, PrinterConnection::Usb};
        facility.setPrinters({counter});
        testing::FakePrinterDialogs dialogs;
        testing::FakeNotifier notifier;
        SalePrinter printer(facility, storage, dialogs, notifier);
        // The printer is handed over directly, so none has to be saved or connected beforehand.
        testing::runTask(printer.printBill(counter, record));
        QCOMPARE(facility.jobs().size(), 1);
        const QByteArray& bytes = facility.jobs().first().bytes;
        const auto doc = escpos::EscPosReader().read(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        QCOMPARE(decodedQrCodes(doc),
                 QStringList{u"upi://pay?pa=kalvorystores@okaxis&pn=KALVORY%20STORES&am=118.00&cu=INR&tn=1042"_s});
        // The text lines are joined so that a failing check below prints the whole receipt.
        QString all;
        for (const std::string& text : doc.texts()) {
            all += QString::fromStdString(text) + u'\n';
        }
        QVERIFY2(all.contains(u"TAX INVOICE"_s), qPrintable(all));
        QVERIFY2(all.contains(u"Buyer GSTIN"_s) && all.contains(u"29AABCB5678D1Z2"_s), qPrintable(all));
        QVERIFY2(all.contains(u" HSN: 7323"_s), qPrintable(all));
        // Seller state 32 and buyer state 29 differ, so the tax is one IGST amount. CGST belongs
        // to a sale within one state and must not appear.
        QVERIFY2(all.contains(u"IGST"_s) && !all.contains(u"CGST"_s), qPrintable(all));
    }
};

// The caption is drawn with fonts, which need a QGuiApplication; the guiless main would create
// only a QCoreApplication.
QTEST_MAIN(TestReceiptQr)
#include "tst_receiptqr.moc"
