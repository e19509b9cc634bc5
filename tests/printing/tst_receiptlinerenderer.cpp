// Indian scripts and the rupee sign drawn into raster lines with the installed Noto fonts, read back
// through the ESC/POS reader as the printer (and the preview) would get them.

#include "domain/escpos/EscPosBuilder.h"
#include "domain/escpos/EscPosReader.h"
#include "domain/receipt/PrintGenerator.h"
#include "printing/ReceiptLineRenderer.h"

#include <QGuiApplication>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::escpos;
using namespace Qt::StringLiterals;

class TestReceiptLineRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (ReceiptLineRenderer().families().size() < 2) {
            QSKIP("No font for Indian scripts is installed (Debian: fonts-noto-core, in scripts/setup)");
        }
    }

    void linesInIndianScripts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dots");
        QTest::newRow("Devanagari company name, 80 mm") << u"राम किराना स्टोर"_s << 576;
        QTest::newRow("Tamil, 58 mm") << u"முருகன் ஸ்டோர்ஸ்"_s << 384;
        QTest::newRow("rupee sign") << u"₹ 120 off"_s << 576;
    }
    void linesInIndianScripts() {
        QFETCH(QString, text);
        QFETCH(int, dots);
        const ReceiptLineRenderer renderer;
        const EscPosBuilder b(Paper{dots}, &renderer);
        const Bytes bytes = b.text(text.toStdString(), {true, Align::Center, 2, 1, Font::A});
        const PrintedDocument doc = EscPosReader(Paper{dots}).read(bytes);
        QCOMPARE(doc.lines().size(), std::size_t(0)); // no stand-in text
        const auto rasters = doc.rasters();
        QCOMPARE(rasters.size(), std::size_t(1));
        const RasterImage& image = rasters.front();
        QCOMPARE(image.widthDots, dots);
        QVERIFY2(image.height >= 24 && image.height <= 120, qPrintable(QString::number(image.height)));
        QVERIFY(image.blackDots() > 100); // not blank
        // Centred: ink on both halves, and none in the outer margins.
        int left = dots, right = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < dots; ++x) {
                if (image.dot(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY(left > 8 && right < dots - 8);
        QVERIFY(std::abs((left + right) / 2 - dots / 2) < 24);
    }

    // A receipt with an Indian name keeps its layout: the item row becomes a picture with the
    // amount still in the Amount column; Latin lines stay text.
    // A column too narrow for the whole text breaks it between words, never inside one: a Tamil
    // or Devanagari word cut in two reads as two other words. Only a word longer than the whole
    // column is broken inside it.
    void rowsBreakBetweenWords_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("Tamil") << u"அரிசி"_s << u"பருப்பு"_s;
        QTest::newRow("Devanagari") << u"बासमती"_s << u"चावल"_s;
    }
    void rowsBreakBetweenWords() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const ReceiptLineRenderer renderer;
        const auto draw = [&](const QString& text, int width) {
            return renderer.render({RasterPiece{text.toStdString(), 0, width, {}}}, 576).value();
        };
        const auto inkRight = [](const RasterImage& image, int rows) {
            int right = -1;
            for (int y = 0; y < std::min(rows, image.height); ++y) {
                for (int x = 0; x < image.widthDots; ++x) {
                    if (image.dot(x, y)) {
                        right = std::max(right, x);
                    }
                }
            }
            return right;
        };
        const RasterImage alone = draw(first, 576);
        const int firstRight = inkRight(alone, alone.height);
        const int secondWidth = inkRight(draw(second, 576), 1000);
        // Room for the first word and half the second.
        const RasterImage both = draw(first + u' ' + second, firstRight + 12 + secondWidth / 2);
        QVERIFY2(both.height > alone.height + 10, "the second word did not go to a line of its own");
        const int lineRows = alone.height - 4; // the first line, without the air under it
        QVERIFY2(inkRight(both, lineRows) <= firstRight + 2,
                 qPrintable(u"part of \"%1\" printed beside \"%2\""_s.arg(second, first)));

        // One word wider than its column still prints whole, over more lines.
        const RasterImage squeezed = draw(second, std::max(8, secondWidth / 2));
        QVERIFY(squeezed.height > alone.height + 10);
        QVERIFY(squeezed.blackDots() > 50);
    }

    void receiptKeepsItsColumns() {
        const ReceiptLineRenderer renderer;
        Company shop;
        shop.name = "KALVORY STORES";
        ReceiptSale sale;
        sale.documentType = "invoice";
        sale.invoiceNumber = "7";
        ReceiptItem item;
        item.itemName = "चाय पत्ती";
        item.quantity = 1;
        item.priceInc = 120;
        item.total = 120;
        sale.items = {item};
        ReceiptOptions options;
        options.renderer = &renderer;
        const PrintedDocument doc = EscPosReader().read(PrintGenerator::generate(shop, sale, options));
        const auto rasters = doc.rasters();
        QCOMPARE(rasters.size(), std::size_t(1));
        const RasterImage& row = rasters.front();
        const auto inkBetween = [&](int from, int to) {
            int n = 0;
            for (int y = 0; y < row.height; ++y) {
                for (int x = from; x < to; ++x) {
                    n += row.dot(x, y);
                }
            }
            return n;
        };
        QVERIFY(inkBetween(0, 234) > 50);   // the name, in the Product column
        QVERIFY(inkBetween(431, 571) > 20); // "120.00" in the Amount column
        const auto texts = doc.texts();
        QVERIFY(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("NET TOTAL") != std::string::npos; }));
    }
};

QTEST_MAIN(TestReceiptLineRenderer)
#include "tst_receiptlinerenderer.moc"
