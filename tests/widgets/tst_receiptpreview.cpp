// The receipt preview: drawn from the exact bytes a printer would get, reachable and closable by
// keyboard. KALVORY_SCREENSHOTS=dir saves what it looks like.

#include "domain/escpos/EscPosBuilder.h"
#include "domain/receipt/PrintGenerator.h"
#include "printing/ReceiptLineRenderer.h"
#include "widgets/Dimensions.h"
#include "widgets/ReceiptPreview.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QtTest>

#include "support/Screenshots.h"

using namespace kalvory;
using namespace Qt::StringLiterals;

namespace {

// Builds a sample sale and returns the bytes that PrintGenerator makes of it for the given paper
// width and mark. The sums agree: 2 x 450 = 900 and 1.5 x 120 = 180, together 1080. The customer
// and one item are in Devanagari, so the receipt also holds text that is drawn as raster lines.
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
    // The drawer is requested just for the unmarked first print, so the two data rows also differ
    // in this.
    options.openDrawer = mark == ReceiptOptions::Mark::None;
    options.renderer = receiptLineRenderer();
    const auto bytes = PrintGenerator::generate(shop, sale, options);
    // This constructor copies the data, so the result stays valid after the local byte container
    // is gone.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

class TestReceiptPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsWhatWouldPrint_data() {
        QTest::addColumn<int>("dots");
        // The mark travels as a plain int and is cast back in the test, which avoids declaring the
        // enum as a metatype.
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
        // The callback holds a reference to the local window, which is declared first and
        // therefore outlives the dimensions.
        Dimensions dimensions([&window] { return window.size(); });
        auto* preview = ReceiptPreview::show(&window, dimensions, u"Invoice INV-0042"_s,
                                             receipt(dots, ReceiptOptions::Mark(mark)), dots);
        QVERIFY(QTest::qWaitForWindowExposed(preview));

        auto* paper = preview->findChild<ReceiptPaper*>(u"receiptPaper"_s);
        QVERIFY(paper);
        // The paper is 32 pixels wider than the dots: 576 gives 608 and 384 gives 416.
        QCOMPARE(paper->width(), dots + 32);
        const QString text = paper->accessibleDescription();
        QVERIFY(text.contains(u"KALVORY STORES"_s));
        QVERIFY(text.contains(u"Basmati Rice"_s));
        // Works both ways: the word must appear on the duplicate and must be absent from the first
        // print.
        QCOMPARE(text.contains(u"DUPLICATE"_s), mark != int(ReceiptOptions::Mark::None));
        QVERIFY(!text.contains(u"Cannot show"_s));

        // The raster lines are drawn as pictures: the paper has dark pixels in the Devanagari row.
        const QImage shot = paper->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // The comparison adds 1 for each pixel with a grey value below 100, counted over
                // the whole paper.
                dark += qGray(shot.pixel(x, y)) < 100;
            }
        }
        QVERIFY(dark > 2000);
        kalvory::testing::saveScreenshot(*preview, u"receipt-preview-%1"_s.arg(dots));

        // The paper scrolls by keyboard and Escape closes the preview.
        auto* scroll = preview->findChild<QScrollArea*>(u"receiptPreviewScroll"_s);
        QVERIFY(scroll->hasFocus() || QApplication::focusWidget() == scroll);
        QTest::keyClick(scroll, Qt::Key_PageDown);
        // Escape may delete the preview, and the guard then turns null. The wait below accepts
        // that as well as a preview that is merely hidden, without touching a dangling pointer.
        QPointer<ReceiptPreview> guard(preview);
        QTest::keyClick(preview, Qt::Key_Escape);
        QTRY_VERIFY(!guard || !guard->isVisible());
    }

    // Bytes the reader cannot understand say so on the paper instead of showing half a receipt.
    void unreadableBytesSaySo() {
        QWidget window;
        window.resize(1366, 768);
        Dimensions dimensions([&window] { return window.size(); });
        // The length is passed explicitly: three letters and two control sequence bytes. The
        // window is not shown here, so the message must already be set when the constructor
        // returns.
        ReceiptPreview preview(u"broken"_s, QByteArray("abc\x1b\x7e", 5), 576, dimensions, &window);
        auto* paper = preview.findChild<ReceiptPaper*>(u"receiptPaper"_s);
        QVERIFY(paper->accessibleDescription().startsWith(u"Cannot show this receipt"_s));
    }
};

QTEST_MAIN(TestReceiptPreview)
#include "tst_receiptpreview.moc"
