/*
 * Checks the ESC/POS bytes that EscPosBuilder produces, mostly by feeding them back through
 * EscPosReader and comparing the lines, spans and events it finds. Expected positions are in dots,
 * on a 576-dot line unless a test names another Paper; font A characters are 12 dots wide and font
 * B characters 9. A few tests compare raw bytes instead, where the exact command sequence matters.
 * The last tests turn to the reader itself, with hand-written bytes, because the round trips prove
 * little if it misreads commands.
 */
#include "domain/escpos/EscPosBuilder.h"
#include "domain/escpos/EscPosReader.h"
#include "support/PrintedLines.h"

#include <QtTest>

using namespace kalvory::escpos;
using kalvory::testing::q;
using kalvory::testing::readPrinted;
using namespace Qt::StringLiterals;

using Placements = QList<QPair<int, QString>>;

// Lets QTest's data tables hold these types as columns. The macro specialises a Qt template, so it
// has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(TextStyle)
Q_DECLARE_METATYPE(std::vector<Column>)

namespace {

// One line's spans as (x, text) pairs, in the order received.
Placements placements(const PrintedLine& line) {
    // Comparing the whole list checks the number of spans too: an empty column must leave no pair,
    // and a stray span makes the comparison fail.
    Placements out;
    for (const PrintedSpan& s : line.spans) {
        out.append({s.x, q(s.text)});
    }
    return out;
}

// Joins several commands into one stream, so that a single reader sees them in sequence and any
// style left switched on by one part shows up in the next.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

} // namespace

// Each private slot is a test. A slot whose name ends in _data runs first and fills a table, and
// its namesake then runs once per row, so the names in QFETCH must match those in addColumn.
class TestEscPos : public QObject {
    Q_OBJECT

private slots:
    // The aggregate's fields are bold, alignment, height, width and font, in that order. Height
    // does not move the text, but width does: four characters at double width take 4 * 24 = 96
    // dots, so right-aligned text starts at 576 - 96 = 480.
    void textLineIsPrintedInItsStyle_data() {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("x");

        QTest::newRow("default") << TextStyle{} << 0;
        QTest::newRow("bold centred tall") << TextStyle{true, Align::Center, 2, 1, Font::A} << (576 - 4 * 12) / 2;
        // A plain text line aligns to the full 576 dots. The 5-dot gap seen in row() columns does
        // not apply here.
        QTest::newRow("wide right") << TextStyle{false, Align::Right, 1, 2, Font::A} << 576 - 4 * 24;
        QTest::newRow("font B centred") << TextStyle{false, Align::Center, 1, 1, Font::B} << (576 - 4 * 9) / 2;
    }
    void textLineIsPrintedInItsStyle() {
        QFETCH(TextStyle, style);
        QFETCH(int, x);
        EscPosBuilder b;
        // The plain line after it shows that every style is put back.
        const PrintedDocument doc = readPrinted(concat({b.text("ACME", style), b.text("next")}));
        const auto lines = doc.lines();
        QCOMPARE(lines.size(), std::size_t(2));

        QCOMPARE(lines[0].spans.size(), std::size_t(1));
        const PrintedSpan& s = lines[0].spans[0];
        QCOMPARE(q(s.text), QStringLiteral("ACME"));
        QCOMPARE(s.x, x);
        QCOMPARE(s.bold, style.bold);
        QCOMPARE(s.height, style.height);
        QCOMPARE(s.width, style.width);
        QCOMPARE(s.font, style.font);

        // Position, weight, size and font are each checked, since each is set by the styled line
        // in at least one row of the table and would leak into this one if not reset.
        const PrintedSpan& plain = lines[1].spans.at(0);
        QCOMPARE(plain.x, 0);
        QVERIFY(!plain.bold);
        QCOMPARE(plain.height, 1);
        QCOMPARE(plain.width, 1);
        QCOMPARE(plain.font, Font::A);
    }

    // A row is a grid of 12 units. The boundary after u units lies at 576 * u / 12 - 1, so 5 units
    // end at 239 and 7 at 335, while the first column starts at 0. Right-aligned text then starts
    // at its boundary less 5, less its own width: "Qty" at 335 - 5 - 36 = 294.
    void rowPlacesColumnsByPosition_data() {
        QTest::addColumn<std::vector<Column>>("columns");
        QTest::addColumn<Placements>("expected");

        const TextStyle right{false, Align::Right, 1, 1, Font::A};
        // Boundaries lie at 0, 239, 335, 431 and 575; right-aligned text ends 5 dots early.
        QTest::newRow("item heads")
            << std::vector<Column>{{"Product", 5, {}}, {"Qty", 2, right}, {"Rate", 2, right}, {"Amount", 3, right}}
            << Placements{{0, u"Product"_s}, {330 - 36, u"Qty"_s}, {426 - 48, u"Rate"_s}, {570 - 72, u"Amount"_s}};
        // The empty first column prints no span but still takes its 6 units, so "x" starts at 576
        // * 6 / 12 - 1 = 287.
        QTest::newRow("left column not first")
            << std::vector<Column>{{"", 6, {}}, {"x", 6, {}}} << Placements{{287, u"x"_s}};
        // The amount's characters are 24 dots wide, so seven of them start at 570 - 168 = 402. The
        // label is double height only and keeps 12-dot characters.
        QTest::newRow("double width amount")
            << std::vector<Column>{{"NET TOTAL", 7, {true, Align::Left, 2, 1, Font::A}},
                                   {"1234.50", 5, {true, Align::Right, 2, 2, Font::A}}}
            << Placements{{0, u"NET TOTAL"_s}, {570 - 7 * 24, u"1234.50"_s}};
        // Centring uses the width without the 5-dot gap: the column ends at 287, its usable part
        // at 282, and two characters of 24 dots in all start at (282 - 24) / 2 = 129.
        QTest::newRow("centred between start and gap")
            << std::vector<Column>{{"ab", 6, {false, Align::Center, 1, 1, Font::A}}, {"", 6, {}}}
            << Placements{{(282 - 24) / 2, u"ab"_s}};
    }
    void rowPlacesColumnsByPosition() {
        QFETCH(std::vector<Column>, columns);
        QFETCH(Placements, expected);
        const auto lines = readPrinted(EscPosBuilder().row(columns)).lines();
        QCOMPARE(lines.size(), std::size_t(1));
        QCOMPARE(placements(lines[0]), expected);
    }

    // Two columns on one line differ in width, so the style has to be switched between them rather
    // than set once for the row.
    void rowKeepsEachColumnsStyle() {
        const Bytes bytes = EscPosBuilder().row(
            {{"NET TOTAL", 7, {true, Align::Left, 2, 1, Font::A}}, {"9.00", 5, {true, Align::Right, 2, 2, Font::A}}});
        // Copied, not bound as a reference: the document is a temporary that ends with this
        // statement, and the span pointers below point into this copy.
        const PrintedLine line = readPrinted(bytes).lines().at(0);
        const PrintedSpan* label = line.findSpan("NET TOTAL");
        const PrintedSpan* amount = line.findSpan("9.00");
        QVERIFY(label && amount);
        QVERIFY(label->bold && amount->bold);
        QCOMPARE(label->height, 2);
        QCOMPARE(label->width, 1);
        QCOMPARE(amount->height, 2);
        QCOMPARE(amount->width, 2);
        QCOMPARE(line.height(), 2);
    }

    // Each column wraps on its own, and the row is as tall as its longest column. The 45 letters
    // split into 19 + 19 + 7 and the 15 digits into 11 + 4, giving three lines.
    void longTextWrapsIntoItsOwnColumn() {
        const TextStyle right{false, Align::Right, 1, 1, Font::A};
        const std::string name(45, 'N');
        const std::string amount = "123456789012345"; // 15 characters, 11 fit
        const Bytes bytes =
            EscPosBuilder().row({{name, 5, {}}, {"2", 2, right}, {"10.00", 2, right}, {amount, 3, right}});
        const auto lines = readPrinted(bytes).lines();
        QCOMPARE(lines.size(), std::size_t(3));
        QCOMPARE(placements(lines[0]), (Placements{{0, q(std::string(19, 'N'))},
                                                   {330 - 12, u"2"_s},
                                                   {426 - 60, u"10.00"_s},
                                                   {570 - 11 * 12, u"12345678901"_s}}));
        // Columns that are already finished leave no span on continuation lines, and the rest of
        // the amount is right-aligned again, ending at 570.
        QCOMPARE(placements(lines[1]), (Placements{{0, q(std::string(19, 'N'))}, {570 - 4 * 12, u"2345"_s}}));
        QCOMPARE(placements(lines[2]), (Placements{{0, q(std::string(7, 'N'))}}));
    }

    // A whole column is never cut: it takes units from the columns to its left, a text column
    // left without room gets a line above, and numbers that cannot share a line get one each.
    void wholeColumnsGetRoom_data() {
        QTest::addColumn<std::vector<Column>>("columns");
        QTest::addColumn<QList<Placements>>("lines");
        // The fourth field of a Column marks it as whole. Left out, as for the text columns, it
        // lets the text wrap.
        const TextStyle right{false, Align::Right, 1, 1, Font::A};
        QTest::newRow("fits: placed as ever")
            << std::vector<Column>{{"Rice", 5, {}},
                                   {"2", 2, right, true},
                                   {"10.00", 2, right, true},
                                   {"20.00", 3, right, true}}
            << QList<Placements>{{{0, u"Rice"_s}, {330 - 12, u"2"_s}, {426 - 60, u"10.00"_s}, {570 - 60, u"20.00"_s}}};
        // The rate needs 3 units: Qty gives one and keeps its edge at unit 6 (dot 282).
        QTest::newRow("rate takes a unit from qty")
            << std::vector<Column>{{"Rice", 5, {}},
                                   {"2", 2, right, true},
                                   {"12345678.00", 2, right, true},
                                   {"20.00", 3, right, true}}
            << QList<Placements>{
                   {{0, u"Rice"_s}, {282 - 12, u"2"_s}, {426 - 132, u"12345678.00"_s}, {570 - 60, u"20.00"_s}}};
        // The 45 digits need 540 dots. Eleven units offer only 570 - 47 = 523, so the number takes
        // all twelve and the label moves to its own line above.
        QTest::newRow("label pushed out")
            << std::vector<Column>{{"NET TOTAL", 2, {}}, {std::string(45, '9'), 10, right, true}}
            << QList<Placements>{{{0, u"NET TOTAL"_s}}, {{570 - 45 * 12, q(std::string(45, '9'))}}};
        // Thirty digits need 360 dots, which takes 8 units (570 - 191 = 379; 7 units give 331).
        // Two such numbers would need 16 of 12 units, so each gets a line and both end at 570.
        QTest::newRow("numbers too long to share a line")
            << std::vector<Column>{{"A", 6, {}},
                                   {std::string(30, '1'), 3, right, true},
                                   {std::string(30, '2'), 3, right, true}}
            << QList<Placements>{{{0, u"A"_s}},
                                 {{570 - 30 * 12, q(std::string(30, '1'))}},
                                 {{570 - 30 * 12, q(std::string(30, '2'))}}};
    }
    void wholeColumnsGetRoom() {
        QFETCH(std::vector<Column>, columns);
        QFETCH(QList<Placements>, lines);
        const auto printed = readPrinted(EscPosBuilder().row(columns)).lines();
        QList<Placements> got;
        for (const auto& line : printed) {
            got << placements(line);
        }
        // QList equality also compares the number of lines, so an extra or missing line fails
        // here.
        QCOMPARE(got, lines);
        // Marking numbers whole changes nothing while they fit.
        if (QByteArray(QTest::currentDataTag()) == "fits: placed as ever") {
            // The comparison is of bytes, not of positions read back, so a whole column that fits
            // must produce the very same commands as an ordinary one.
            std::vector<Column> plain = columns;
            for (Column& c : plain) {
                c.whole = false;
            }
            QCOMPARE(EscPosBuilder().row(columns), EscPosBuilder().row(plain));
        }
    }

    // Units that add up to less than 12, more than 12, or nothing at all are refused with a
    // LayoutError.
    void columnWidthsMustFillTheGrid_data() {
        QTest::addColumn<std::vector<Column>>("columns");
        QTest::newRow("11") << std::vector<Column>{{"a", 5, {}}, {"b", 6, {}}};
        QTest::newRow("13") << std::vector<Column>{{"a", 7, {}}, {"b", 6, {}}};
        QTest::newRow("none") << std::vector<Column>{};
    }
    void columnWidthsMustFillTheGrid() {
        QFETCH(std::vector<Column>, columns);
        try {
            (void)EscPosBuilder().row(columns);
            // Reached only when row() did not throw. QFAIL returns from the test, so the catch
            // block below is the only way to pass.
            QFAIL("row() accepted widths that do not add up to 12");
        } catch (const LayoutError& e) {
            // The message text is compared in full, so rewording it in the builder means changing
            // it here as well.
            QCOMPARE(QString::fromUtf8(e.what()), u"Total columns width must be equal to 12"_s);
        }
    }

    // Capacity is the column's dots less the 5-dot gap, divided by the character width and rounded
    // down. For units 0 to 5 that is (239 - 5) / 12 = 19; for units 7 to 12 at double width it is
    // (575 - 335 - 5) / 24 = 9.
    void columnCapacity_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("widthMultiplier");
        QTest::addColumn<int>("capacity");
        QTest::newRow("product") << 0 << 5 << 1 << 19;
        QTest::newRow("qty") << 5 << 7 << 1 << 7;
        QTest::newRow("rate") << 7 << 9 << 1 << 7;
        QTest::newRow("amount") << 9 << 12 << 1 << 11;
        QTest::newRow("label") << 0 << 6 << 1 << 23;
        QTest::newRow("value") << 6 << 12 << 1 << 23;
        QTest::newRow("net label") << 0 << 7 << 1 << 27;
        QTest::newRow("net amount") << 7 << 12 << 2 << 9;
    }
    void columnCapacity() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, widthMultiplier);
        QFETCH(int, capacity);
        QCOMPARE(EscPosBuilder::columnCapacity(from, to, Font::A, widthMultiplier), capacity);
        // And the row really cuts there.
        std::vector<Column> cols;
        // Empty filler columns bring the row to the 12 units that row() demands. They print no
        // span, so the tested column is span 0 wherever it stands.
        if (from > 0) {
            cols.push_back({"", from, {}});
        }
        // Forty characters exceed the largest capacity in the table, 27, so the first line is cut
        // in each case.
        cols.push_back({std::string(40, 'x'), to - from, {false, Align::Left, 1, widthMultiplier, Font::A}});
        if (to < 12) {
            cols.push_back({"", 12 - to, {}});
        }
        const auto lines = readPrinted(EscPosBuilder().row(cols)).lines();
        // The length counts characters, not dots, so a double-width span of 9 characters counts as
        // 9.
        QCOMPARE(lines.at(0).spans.at(0).length(), capacity);
    }

    void fixedSequences() {
        EscPosBuilder b;
        // ESC p with '0' (0x30) selects pin 2. The two times count in steps of 2 ms: 0x33 is 51,
        // or 102 ms on, and 0x30 is 48, or 96 ms off, which is what the DrawerPulse below expects.
        QCOMPARE(b.openCashDrawer(), (Bytes{0x1B, 0x70, 0x30, 0x33, 0x30}));
        // Five line feeds come before the cut, moving the last printed line on before GS V '0'
        // cuts the paper fully.
        QCOMPARE(b.cut(), (Bytes{0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30}));
        QCOMPARE(b.emptyLines(3), (Bytes{0x0A, 0x0A, 0x0A}));
        QCOMPARE(b.rule(), concat({Bytes(48, '-'), Bytes{0x0A}}));
        QCOMPARE(EscPosBuilder(Paper{384}).rule(), concat({Bytes(32, '-'), Bytes{0x0A}}));

        const PrintedDocument doc = readPrinted(concat({b.emptyLines(2), b.openCashDrawer(), b.cut()}));
        // Each line feed on an empty line is an event of its own: 2 blank lines, the pulse, the
        // cut's 5 feeds and the cut itself make 9. The pulse therefore sits at index 2.
        QCOMPARE(doc.events.size(), std::size_t(2 + 1 + 5 + 1));
        QCOMPARE(std::get<DrawerPulse>(doc.events[2]), (DrawerPulse{2, 102, 96}));
        QCOMPARE(std::get<PaperCut>(doc.events.back()), PaperCut{false});
    }

    // The acute accent and the angle quote have Latin-1 codes of their own but are still replaced
    // by plain ASCII quotes.
    void latin1Encoding_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QByteArray>("latin1");
        QTest::newRow("ascii") << QByteArray("Tea 250g") << QByteArray("Tea 250g");
        QTest::newRow("accented") << QByteArray("Caf\xc3\xa9") << QByteArray("Caf\xe9");
        QTest::newRow("right quote") << QByteArray("Ram\xe2\x80\x99s") << QByteArray("Ram's");
        QTest::newRow("acute accent") << QByteArray("Ram\xc2\xb4s") << QByteArray("Ram's");
        QTest::newRow("angle quote") << QByteArray("a\xc2\xbb") << QByteArray("a\"");
        QTest::newRow("bullet") << QByteArray("\xe2\x80\xa2 Ltd") << QByteArray(". Ltd");
        // ESC, GS and line feed inside a text each become a space, so a product name cannot start
        // a printer command or break the line. The letters after them stay as ordinary text.
        QTest::newRow("commands blanked") << QByteArray("a\x1b"
                                                        "p0\x1dV0\nb")
                                          << QByteArray("a p0 V0 b");
    }
    void latin1Encoding() {
        QFETCH(QByteArray, utf8);
        QFETCH(QByteArray, latin1);
        QCOMPARE(QByteArray::fromStdString(EscPosBuilder::toLatin1(utf8.toStdString())), latin1);
    }

    // Characters outside Latin-1 never stop a line: the strict encoder refuses them, the builder
    // puts a readable stand-in there and prints the rest.
    void textOutsideLatin1NeverStopsALine_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("printed");
        QTest::newRow("rupee") << QByteArray("\xe2\x82\xb9 10") << u"Rs. 10"_s;
        // One question mark stands for each code point, not each byte: nine bytes encode three
        // characters here and print as three marks.
        QTest::newRow("devanagari") << QByteArray("\xe0\xa4\x9a\xe0\xa4\xbe\xe0\xa4\xaf Tea") << u"??? Tea"_s;
        QTest::newRow("truncated utf-8") << QByteArray("abc\xc3") << u"abc?"_s;
        QTest::newRow("stray continuation") << QByteArray("\x80") << u"?"_s;
        // Malformed input is replaced byte by byte. 0xC0 0xAF is not accepted as a long spelling
        // of "/", and each of the two bytes gets its own mark.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << u"??"_s;
    }
    void textOutsideLatin1NeverStopsALine() {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, printed);
        QVERIFY_THROWS_EXCEPTION(EncodingError, (void)EscPosBuilder::toLatin1(utf8.toStdString()));
        EscPosBuilder b;
        QCOMPARE(q(readPrinted(b.text(utf8.toStdString())).texts().at(0)), printed);
        const auto row = readPrinted(b.row({{"ok", 6, {}}, {utf8.toStdString(), 6, {}}})).lines().at(0);
        QCOMPARE(q(row.spans.at(1).text), printed);
        QCOMPARE(row.spans.at(1).x, 287);
    }

    // The printer starts from its power-on state on code page WPC1252 (which agrees with the
    // Latin-1 bytes we send), so accented letters do not come out as PC437 glyphs.
    void initializeSelectsTheCodePage() { QCOMPARE(EscPosBuilder().initialize(), (Bytes{0x1B, '@', 0x1B, 't', 16})); }

    // Columns, rules and wrapping follow the paper: 58 mm rolls have 384 dots, some 80 mm heads 512.
    void paperWidths_data() {
        QTest::addColumn<int>("dots");
        QTest::addColumn<int>("ruleLength");
        QTest::addColumn<int>("productCapacity");
        QTest::addColumn<int>("amountEnd");
        QTest::newRow("80 mm, 576 dots") << 576 << 48 << 19 << 570;
        QTest::newRow("80 mm, 512 dots") << 512 << 42 << 17 << 506;
        QTest::newRow("58 mm, 384 dots") << 384 << 32 << 12 << 378;
    }
    void paperWidths() {
        QFETCH(int, dots);
        QFETCH(int, ruleLength);
        QFETCH(int, productCapacity);
        QFETCH(int, amountEnd);
        const Paper paper{dots};
        const EscPosBuilder b(paper);
        // The reader must be given the same paper as the builder, since it wraps by its own line
        // width.
        const EscPosReader reader(paper);
        QCOMPARE(reader.read(b.rule()).texts().at(0), std::string(std::size_t(ruleLength), '-'));
        const TextStyle right{false, Align::Right, 1, 1, Font::A};
        const auto lines =
            reader
                .read(
                    b.row({{std::string(40, 'x'), 5, {}}, {"2", 2, right}, {"10.00", 2, right}, {"100.00", 3, right}}))
                .lines();
        QCOMPARE(lines.at(0).spans.at(0).length(), productCapacity);
        QCOMPARE(EscPosBuilder::columnCapacity(paper, 0, 5, Font::A, 1), productCapacity);
        QCOMPARE(lines.at(0).findSpan("100.00")->endX(), amountEnd);
        // Continuation lines are checked as well, because the 40 letters wrap on each of these
        // papers.
        for (const auto& line : lines) {
            for (const auto& span : line.spans) {
                QVERIFY(span.endX() <= dots);
            }
        }
        // The reader wraps where that paper ends.
        QCOMPARE(reader.read(Bytes(std::size_t(ruleLength + 1), 'y')).lines().size(), std::size_t(2));
    }

    // A line the renderer draws goes out as GS v 0 and reads back as the same picture.
    void rasterLinesRoundTrip() {
        // Records the pieces it is handed and returns a fixed picture of three rows. The member is
        // mutable because render() is const.
        struct Stripes final : LineRenderer {
            mutable std::vector<RasterPiece> seen;
            std::optional<RasterImage> render(const std::vector<RasterPiece>& pieces, int lineDots) const override {
                seen = pieces;
                RasterImage image{lineDots, 3, std::vector<std::uint8_t>(std::size_t(lineDots / 8 * 3), 0)};
                // The highest bit is the leftmost dot, so 0xF0 blackens dots 0 to 3 of the first
                // row. At 48 bytes a row, the next assignment sets byte 1 of row 2, whose lowest
                // bit is dot 15. That makes the 5 black dots counted below.
                image.bits[0] = 0xF0;
                image.bits[std::size_t(image.bytesPerRow() * 2 + 1)] = 0x01;
                return image;
            }
        } stripes;
        // The builder calls the renderer through this pointer, so the renderer has to outlive its
        // use by the builder.
        const EscPosBuilder b(Paper{384}, &stripes);
        const Bytes latin = b.text("Tea");
        QCOMPARE(readPrinted(latin).rasters().size(), std::size_t(0)); // Latin-1 stays text
        QVERIFY(stripes.seen.empty());

        const Bytes bytes =
            b.row({{"\xe0\xa4\x9a\xe0\xa4\xbe\xe0\xa4\xaf", 5, {}}, {"1", 7, {false, Align::Right, 1, 1, Font::A}}});
        // One column outside Latin-1 sends the whole row to the renderer, so the plain "1" arrives
        // as a piece too. Its column runs from 384 * 5 / 12 - 1 = 159 to 383 - 5 = 378.
        QCOMPARE(stripes.seen.size(), std::size_t(2));
        QCOMPARE(stripes.seen.at(1).x, 159);
        QCOMPARE(stripes.seen.at(1).endX, 378);
        // After GS v 0 and the mode come the width in bytes and the height in rows, each with the
        // low byte first: 384 / 8 = 48, and 3.
        QCOMPARE(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0x1D, 'v', '0', 0, 48, 0, 3, 0}));
        const PrintedDocument doc = EscPosReader(Paper{384}).read(concat({latin, bytes, b.text("after")}));
        const auto rasters = doc.rasters();
        QCOMPARE(rasters.size(), std::size_t(1));
        QCOMPARE(rasters[0].widthDots, 384);
        QCOMPARE(rasters[0].height, 3);
        QCOMPARE(rasters[0].blackDots(), 5);
        QVERIFY(rasters[0].dot(0, 0) && !rasters[0].dot(4, 0) && rasters[0].dot(15, 2));
        // Text before and after the picture still reads normally, which shows that the reader
        // consumed exactly the announced 144 bytes of picture data.
        QCOMPARE(doc.texts(), (std::vector<std::string>{"Tea", "after"}));

        // A renderer that cannot draw the script leaves the line to the plain-text stand-in.
        struct Nothing final : LineRenderer {
            std::optional<RasterImage> render(const std::vector<RasterPiece>&, int) const override {
                return std::nullopt;
            }
        } nothing;
        // Returning nullopt is no error for the builder: the line goes out as text, with "Rs." in
        // place of the rupee sign.
        QCOMPARE(readPrinted(EscPosBuilder({}, &nothing).text("\xe2\x82\xb9")).texts().at(0), std::string("Rs."));
    }

    // Fifty letters on a 48-character line leave two for the next one. The byte 0xE9 is then read
    // as the Latin-1 letter é, and the line feed ends that line without adding a blank one.
    void readerDecodesLatin1AndWrapsAtTheEdge() {
        Bytes bytes(50, 'x');
        bytes.push_back(0xE9);
        bytes.push_back(0x0A);
        const auto lines = readPrinted(bytes).lines();
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0].text(), std::string(48, 'x'));
        QCOMPARE(q(lines[1].text()), u"xx\u00e9"_s);
    }

    // The style byte 0x19 is 0x01 for font B, 0x08 for bold and 0x10 for double height. ESC d 3
    // ends the line "hi" and feeds on, so it yields that line and two blank ones; with the pulse
    // and the cut that makes five events.
    void readerUnderstandsCommonCommands() {
        // ESC @, ESC ! (font B + bold + double height), ESC d 3, GS V 1, ESC p 1 ...
        const Bytes bytes{0x1B, '@', 0x1B, '!', 0x19, 'h', 'i', 0x1B, 'd', 3, 0x1B, 'p', 1, 10, 20, 0x1D, 'V', 1};
        const PrintedDocument doc = readPrinted(bytes);
        QCOMPARE(doc.events.size(), std::size_t(5));
        const auto& first = std::get<PrintedLine>(doc.events[0]);
        QCOMPARE(first.spans.at(0).font, Font::B);
        QVERIFY(first.spans.at(0).bold);
        QCOMPARE(first.spans.at(0).height, 2);
        QVERIFY(std::get<PrintedLine>(doc.events[1]).isBlank());
        QVERIFY(std::get<PrintedLine>(doc.events[2]).isBlank());
        // Here pin 5 is selected by the binary value 1, where the builder sends the digit '0' for
        // pin 2. Times of 10 and 20 steps become 20 and 40 ms.
        QCOMPARE(std::get<DrawerPulse>(doc.events[3]), (DrawerPulse{5, 20, 40}));
        QCOMPARE(std::get<PaperCut>(doc.events[4]), PaperCut{true});
    }

    // Input the reader cannot interpret must raise ReadError rather than be skipped, or a wrong
    // command from the builder could go unnoticed in the tests above. In the "cut short" row, ESC
    // $ has only the first of its two position bytes.
    void readerRejectsWhatItCannotRead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unknown ESC") << QByteArray("a\x1b\x7e");
        QTest::newRow("unknown GS") << QByteArray("\x1d\x28");
        QTest::newRow("cut short") << QByteArray("\x1b\x24\x10");
        QTest::newRow("control byte") << QByteArray("\x05");
        QTest::newRow("raster cut short") << QByteArray("\x1d\x76\x30\x00\x02\x00\x02\x00\xff\xff\xff");
        QTest::newRow("raster bad mode") << QByteArray("\x1d\x76\x30\x09\x01\x00\x01\x00\xff");
    }
    void readerRejectsWhatItCannotRead() {
        QFETCH(QByteArray, bytes);
        const Bytes raw(bytes.begin(), bytes.end());
        QVERIFY_THROWS_EXCEPTION(ReadError, (void)readPrinted(raw));
    }
};

// No application object is created, as the tests work on byte vectors alone. The moc file is
// included below because a class with Q_OBJECT defined in a .cpp file needs its generated code in
// the same translation unit.
QTEST_APPLESS_MAIN(TestEscPos)
#include "tst_escpos.moc"
