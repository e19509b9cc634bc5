// The receipt preview: drawn from the exact bytes a printer would get, reachable and closable by
// keyboard. KALVORY_SCREENSHOTS=dir saves what it looks like.

#include "domain/escpos/EscPosBuilder.h"
#include "domain/receipt/PrintGenerator.h"
#include "printing/ReceiptLineRenderer.h"
#include "printing/ReceiptQrCode.h"
#include "widgets/Dimensions.h"
#include "widgets/ReceiptPreview.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QtTest>

#include "support/Screenshots.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using namespace kalvory;
using namespace Qt::StringLiterals;

namespace {

// A small bill without GST details, as the bytes for a printer of the given dot width. The figures
// agree with each other: 2 x 450 = 900 and 1.5 x 120 = 180 make the total of 1080. The Hindi
// customer and item names are there so that the line renderer has something to draw. Only an
// unmarked first print asks for the drawer to open.
QByteArray receipt(int dots, ReceiptOptions::Mark mark) {
    Company shop;
    shop.name = "KALVORY STORES";
    shop.address = "12 MG Road, Kochi";
    shop.phone = "0484 2345678";
    ReceiptSale sale;
    sale.documentType = "invoice";
    sale.invoiceNumber = "INV-0042";
    sale.customerName = "रमेश कुमार";
    ReceiptItem rice;
    rice.itemName = "Basmati Rice 5kg";
    rice.quantity = 2;
    rice.priceInc = 450;
    rice.total = rice.grossValue = rice.taxableValue = 900;
    ReceiptItem tea;
    tea.itemName = "चाय पत्ती 250g";
    tea.quantity = 1.5;
    tea.priceInc = 120;
    tea.total = tea.grossValue = tea.taxableValue = 180;
    sale.items = {rice, tea};
    sale.grandTotal = 1080;
    ReceiptOptions options;
    options.paper = escpos::Paper{dots};
    options.mark = mark;
    options.openDrawer = mark == ReceiptOptions::Mark::None;
    options.renderer = receiptLineRenderer();
    const auto bytes = PrintGenerator::generate(shop, sale, options);
    // QByteArray copies the data here, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A shop's bill with GST details: several rates, a cess, an HSN, a credit party of the same state.
QByteArray gstBill(int dots, bool composition, bool upi) {
    // The totals are worked out from the lines rather than written down, so a changed line also
    // changes the amount that the QR check expects. Both GSTINs start with 32, the state code,
    // which makes this a sale within one state and brings CGST onto the bill.
    Company shop;
    shop.name = "KALVORY STORES";
    shop.address = "12 MG Road, Kochi";
    shop.phone = "0484 2345678";
    shop.gst = "32ABCDE1234F1Z5";
    ReceiptSale sale;
    sale.documentType = "invoice";
    sale.invoiceNumber = "INV-0042";
    sale.createdAt = LocalDateTime::parseIso("2026-03-07T18:45:10");
    sale.creditPartyName = "Sharma Traders";
    sale.buyerGstin = "32AAACS4321K1Z9";
    // Builds a line from its rate before tax, with GST and cess both taken on the taxable value.
    // Cola: 6 x 71.43 = 428.58, 28 + 12 = 40 % tax is 171.432, total 600.012, so 100.002 each with
    // tax. The quantity must not be zero, as the price divides by it.
    const auto line = [](std::string name, std::string hsn, double qty, double rate, double gst, double cess) {
        ReceiptItem i;
        i.itemName = std::move(name);
        i.hsnCode = std::move(hsn);
        i.quantity = qty;
        i.taxableValue = i.grossValue = qty * rate;
        i.gstPercent = gst;
        i.cessPercent = cess;
        i.taxAmount = i.taxableValue * (gst + cess) / 100.0;
        i.total = i.taxableValue + i.taxAmount;
        i.priceInc = i.total / qty;
        return i;
    };
    sale.items = {line("Basmati Rice 5kg", "1006", 2, 428.57, 5, 0),
                  line("Pressure Cooker 5L", "7323", 1, 1525.42, 18, 0), line("Cola 2L", "2202", 6, 71.43, 28, 12),
                  line("Fresh Spinach", "0709", 1, 40, 0, 0)};
    // Has to run before the totals are summed. Clearing the percentages alone would leave the old
    // tax inside each total and price, so those are set again from the taxable value.
    if (composition) {
        // A composition dealer's catalogue carries no GST.
        for (auto& i : sale.items) {
            i.gstPercent = i.cessPercent = 0.0;
            i.taxAmount = 0;
            i.total = i.taxableValue;
            i.priceInc = i.total / i.quantity;
        }
    }
    double total = 0;
    for (const auto& i : sale.items) {
        total += i.total;
    }
    // The taxed lines add up to about 3340.005, so the bill says 3340 and the round-off is about
    // -0.005. Without tax they make 2851.14, giving 2851 and -0.14.
    sale.roundOff = std::round(total) - total;
    sale.grandTotal = std::round(total);
    // Split payment: 1000 under id 1 and the rest under id 7, which is 2340 on the taxed bill.
    sale.payments = {{1, 1000}, {7, sale.grandTotal - 1000}};
    ReceiptOptions options;
    options.paper = escpos::Paper{dots};
    options.renderer = receiptLineRenderer();
    options.gst.details = true;
    options.gst.composition = composition;
    if (upi) {
        // The 7 matches the id of the second payment, and the code asks for that part alone, not
        // for the grand total.
        options.upi = {"kalvorystores@okaxis", "Kalvory Stores", 7, false};
        options.qr = receiptQrPainter();
    }
    const auto bytes = PrintGenerator::generate(shop, sale, options);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

// Each test feeds bytes to a preview and checks the paper widget inside it, through its accessible
// description for the words and through a grabbed picture for what is drawn. The child widgets are
// found by object name, so renaming one in the preview breaks the lookups here.
class TestReceiptPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsWhatWouldPrint_data() {
        QTest::addColumn<int>("dots");
        QTest::addColumn<int>("mark");
        QTest::newRow("80 mm first print") << 576 << int(ReceiptOptions::Mark::None);
        QTest::newRow("58 mm duplicate") << 384 << int(ReceiptOptions::Mark::Duplicate);
    }
    void showsWhatWouldPrint() {
        QFETCH(int, dots);
        QFETCH(int, mark);
        QWidget window;
        window.resize(1366, 768);
        window.show();
        // The sizes come from a callback that captures the window by reference, so the window must
        // outlive this object.
        Dimensions dimensions([&window] { return window.size(); });
        auto* preview = ReceiptPreview::show(&window, dimensions, u"Invoice INV-0042"_s,
                                             receipt(dots, ReceiptOptions::Mark(mark)), dots);
        QVERIFY(QTest::qWaitForWindowExposed(preview));

        auto* paper = preview->findChild<ReceiptPaper*>(u"receiptPaper"_s);
        QVERIFY(paper);
        // The paper is drawn at one pixel per printer dot plus 32 in all for margins: 608 wide for
        // 576 dots, 416 for 384.
        QCOMPARE(paper->width(), dots + 32);
        const QString text = paper->accessibleDescription();
        QVERIFY(text.contains(u"KALVORY STORES"_s));
        QVERIFY(text.contains(u"Basmati Rice"_s));
        // Compared both ways: the word must be on the duplicate and must be missing from the first
        // print.
        QCOMPARE(text.contains(u"DUPLICATE"_s), mark != int(ReceiptOptions::Mark::None));
        QVERIFY(!text.contains(u"Cannot show"_s));

        // The raster lines are drawn as pictures: the paper has dark pixels in the Devanagari row.
        const QImage shot = paper->grab().toImage();
        // Counts over the whole paper; each comparison adds 0 or 1.
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                dark += qGray(shot.pixel(x, y)) < 100;
            }
        }
        QVERIFY(dark > 2000);
        kalvory::testing::saveScreenshot(*preview, u"receipt-preview-%1"_s.arg(dots));

        // The paper scrolls by keyboard and Escape closes the preview.
        auto* scroll = preview->findChild<QScrollArea*>(u"receiptPreviewScroll"_s);
        QVERIFY(scroll->hasFocus() || QApplication::focusWidget() == scroll);
        QTest::keyClick(scroll, Qt::Key_PageDown);
        // The guard turns null if closing deletes the preview, so the check below holds whether
        // Escape hides or deletes it, and it is retried because deletion may wait for the event
        // loop.
        QPointer<ReceiptPreview> guard(preview);
        QTest::keyClick(preview, Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
    }

    // GST bills and the UPI code as the preview draws them: what the paper says, and the QR
    // code read back from the drawn paper by a real reader.
    void gstAndUpiBills_data() {
        // Composition decides the title and whether CGST appears; upi decides whether a QR code
        // must be found. Both paper widths are tried because a code has less room on 384 dots.
        QTest::addColumn<int>("dots");
        QTest::addColumn<bool>("composition");
        QTest::addColumn<bool>("upi");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shot");
        QTest::newRow("GST bill, 80 mm") << 576 << false << false << u"TAX INVOICE"_s << u"27-gst-bill-80mm"_s;
        QTest::newRow("GST bill, 58 mm") << 384 << false << false << u"TAX INVOICE"_s << u"27-gst-bill-58mm"_s;
        QTest::newRow("bill of supply") << 576 << true << false << u"BILL OF SUPPLY"_s << u"27-bill-of-supply"_s;
        QTest::newRow("UPI, 80 mm") << 576 << false << true << u"TAX INVOICE"_s << u"27-upi-receipt-80mm"_s;
        QTest::newRow("UPI, 58 mm") << 384 << false << true << u"TAX INVOICE"_s << u"27-upi-receipt-58mm"_s;
    }
    void gstAndUpiBills() {
        QFETCH(int, dots);
        QFETCH(bool, composition);
        QFETCH(bool, upi);
        QFETCH(QString, title);
        QFETCH(QString, shot);
        QWidget window;
        window.resize(1366, 768);
        Dimensions dimensions([&window] { return window.size(); });
        // Neither widget is shown: grab() renders a hidden widget too. Declared after the window,
        // the preview is destroyed before it.
        ReceiptPreview preview(u"Invoice INV-0042"_s, gstBill(dots, composition, upi), dots, dimensions, &window);
        auto* paper = preview.findChild<ReceiptPaper*>(u"receiptPaper"_s);
        const QString text = paper->accessibleDescription();
        QVERIFY2(text.contains(title), qPrintable(text));
        QVERIFY(text.contains(u"GSTIN: 32ABCDE1234F1Z5"_s));
        QCOMPARE(text.contains(u"CGST"_s), !composition);
        QVERIFY(!text.contains(u"Cannot show"_s));

        // One byte per pixel, as the reader's Lum format expects. The reader gets a bare pointer
        // into this picture, so it must stay alive during the call, and the line length is passed
        // because QImage pads its lines.
        const QImage drawn = paper->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        const ZXing::Result read = ZXing::ReadBarcode(
            {drawn.constBits(), drawn.width(), drawn.height(), ZXing::ImageFormat::Lum, int(drawn.bytesPerLine())},
            hints);
        // Also checks that a bill without UPI yields no code at all.
        QCOMPARE(read.isValid(), upi);
        if (upi) {
            // The amount is 3340 less the 1000 paid otherwise.
            QCOMPARE(QString::fromStdString(read.text()),
                     u"upi://pay?pa=kalvorystores@okaxis&pn=Kalvory%20Stores&am=2340.00&cu=INR&tn=INV-0042"_s);
        }
        kalvory::testing::saveScreenshot(*paper, shot);
    }

    // Bytes the reader cannot understand say so on the paper instead of showing half a receipt.
    void unreadableBytesSaySo() {
        QWidget window;
        window.resize(1366, 768);
        Dimensions dimensions([&window] { return window.size(); });
        // Readable text comes before the escape sequence on purpose: the description must start
        // with the message, not with "abc".
        ReceiptPreview preview(u"broken"_s, QByteArray("abc\x1b\x7e", 5), 576, dimensions, &window);
        auto* paper = preview.findChild<ReceiptPaper*>(u"receiptPaper"_s);
        QVERIFY(paper->accessibleDescription().startsWith(u"Cannot show this receipt"_s));
    }
};

// Creates the QApplication that the widgets need before the tests run.
QTEST_MAIN(TestReceiptPreview)
#include "tst_receiptpreview.moc"
