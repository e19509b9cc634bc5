/*
 * Prints sales through PrintGenerator::generate() and reads the ESC/POS bytes back, so that the
 * checks run on the lines, styles and dot positions a printer would show. Small helpers build a
 * plain company, item and sale, which each test alters in the one respect it is about. Other
 * helpers build the expected lines on a 48-cell grid or pick a block out of the printed ones,
 * finding it by its rules or its head row. Further tests cover the number formats, the opening and
 * closing bytes, and the GST forms of the receipt on wide and narrow paper.
 */
#include "domain/escpos/EscPosBuilder.h"
#include "domain/receipt/PrintGenerator.h"
#include "support/PrintedLines.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::escpos;
using kalvory::testing::printedTexts;
using kalvory::testing::q;
using kalvory::testing::readPrinted;
using namespace Qt::StringLiterals;

namespace {

// Expected lines on the 48-cell grid. Right-aligned values end 5 dots before their column's end,
// which is cell 47 for the last column, 35 for Rate and 27 for Qty.
QString pad(QString s, int cell) { return s.leftJustified(cell, u' '); }
// The label is padded so that the value ends at cell 47. With "Date" and "07-03-2026", ten
// characters long, the label fills 37 cells. The string stops there, so the empty last cell of the
// paper is not part of an expected line.
QString twoCol(const QString& label, const QString& value) { return pad(label, 47 - int(value.size())) + value; }
QString itemRow(const QString& name, const QString& qty, const QString& rate, const QString& amount) {
    return pad(pad(pad(name, 27 - int(qty.size())) + qty, 35 - int(rate.size())) + rate, 47 - int(amount.size())) +
           amount;
}
// A character is 12 dots wide, or 24 at double width, and the left margin is counted in whole
// single cells. "INVOICE" at double width takes 168 dots, leaving 204 on each side, which is 17
// blanks. A half cell is dropped: 17 characters leave 186 dots, or 15 blanks. Nothing is added on
// the right.
QString centred(const QString& text, int widthMultiplier = 1) {
    const int dots = int(text.size()) * 12 * widthMultiplier;
    return QString((576 - dots) / 2 / 12, u' ') + text;
}
// 48 characters of 12 dots fill the 576 dots of the paper, so this matches the rules of the wide
// receipt only; 384 dots hold 32.
const QString rule = QString(48, u'-');

// The defaults let a test replace just the parts it is about. The GSTIN does reach the paper once
// a test turns GST details on, as gstHeading() does.
Company company(std::string name = "KALVORY STORES", std::string address = "12 MG Road, Kochi",
                std::string phone = "0484 2345678") {
    Company c;
    c.name = std::move(name);
    c.address = std::move(address);
    c.phone = std::move(phone);
    c.gst = "32ABCDE1234F1Z5"; // never printed
    return c;
}

// A line without tax or discount, whose gross and taxable values equal its total. The total is
// taken as given and not worked out from quantity and rate, and the HSN, rates and rack stay
// unset, so a test that needs any of these sets them itself.
ReceiptItem item(std::string name, double qty, double rate, double total) {
    ReceiptItem i;
    i.itemName = std::move(name);
    i.quantity = qty;
    i.priceInc = rate;
    i.total = total;
    i.grossValue = total;
    i.taxableValue = total;
    return i;
}

// A sale without items, order number or buyer GSTIN. The time of day is set as well, although it
// prints only when GST details are on.
ReceiptSale invoice() {
    ReceiptSale s;
    s.documentType = "invoice";
    s.invoiceNumber = "INV-0042";
    s.createdAt = LocalDateTime::parseIso("2026-03-07T18:45:10");
    s.customerName = "Ravi Kumar";
    return s;
}

// Index of the first line equal to `text`, or -1.
int lineOf(const QStringList& lines, const QString& text) { return int(lines.indexOf(text)); }

// The lines between the third rule (below the column heads) and the fourth (above the totals).
QStringList itemLines(const QStringList& lines) {
    // The first rule closes the company block and the second the bill's heading. Only the wide
    // rule is recognised, so the receipt passed in must be printed for 576 dots; on other paper no
    // rule would match and the list would stay empty.
    int seen = 0;
    QStringList out;
    for (const QString& l : lines) {
        if (l == rule) {
            // Stopping at the fourth rule keeps the totals out, since further rules follow around
            // NET TOTAL.
            if (++seen == 4) {
                break;
            }
            continue;
        }
        if (seen == 3) {
            out << l;
        }
    }
    return out;
}

// The tax summary as printed: from its head row ("Rate" ...) to the rule under it, each line's
// spans in order, joined by "|".
QStringList summaryCells(const escpos::PrintedDocument& doc) {
    // Cells are trimmed and joined without their positions, so one expected list serves both paper
    // widths. A receipt without a summary gives an empty list, which billOfSupply() relies on.
    QStringList out;
    bool inside = false;
    for (const auto& line : doc.lines()) {
        QStringList cells;
        for (const auto& span : line.spans) {
            cells << QString::fromStdString(span.text).trimmed();
        }
        // The item table has a "Rate" head too, but there it comes after "Product"; only in the
        // summary does it stand first.
        if (!inside) {
            inside = !cells.isEmpty() && cells.front() == u"Rate"_s;
        } else if (cells.size() == 1 && cells.front().startsWith(u"---"_s)) {
            // The closing rule is known by its first dashes, because its length changes with the
            // paper. A note under the table, such as the one for combined rates, comes before it
            // and so belongs to the result.
            break;
        }
        // The flag may have been set just above for this same line, so the head row is included.
        if (inside) {
            out << cells.join(u'|');
        }
    }
    return out;
}

} // namespace

// The tests run the generator as a caller would and look only at its bytes, never at its inner
// steps. Where dots on another paper matter, the bytes go through an EscPosReader made for the
// same width, because positions and centring depend on it.
class TestPrintGenerator : public QObject {
    Q_OBJECT

private slots:
    // The one test that pins the whole receipt, blank lines included. A change to the layout shows
    // up here first, and the style checks at the end use the same line numbers as the expected
    // list.
    void invoiceReceiptLineByLine() {
        ReceiptSale sale = invoice();
        // The blanks around the name must not be printed: they would shift the text in its column.
        ReceiptItem rice = item("  Basmati Rice 5kg ", 2, 450, 900);
        rice.grossValue = 857.14;
        rice.taxableValue = 857.14;
        rice.taxAmount = 42.86;
        rice.rackName = "A1";
        ReceiptItem tea = item("Tea Powder 250g", 1.5, 120, 171);
        // Gross, discount, taxable value and tax are set separately, so the totals can show that
        // each is the sum of its own field.
        tea.grossValue = 171.43;
        tea.discountAmount = 9;
        tea.taxableValue = 162.86;
        tea.taxAmount = 8.14;
        sale.items = {rice, tea};
        sale.billDiscountAmount = 20;
        sale.roundOff = -0.4;
        // The lines above it would lead elsewhere: 1020.00 + 51.00 - 20.00 - 0.40 is 1050.60, yet
        // 1031.00 must print.
        sale.grandTotal = 1031; // printed as stored, never recomputed from the lines

        const Bytes bytes = PrintGenerator::generate(company(), sale);
        // Gross Total is 857.14 + 171.43 and Taxable Total 857.14 + 162.86. The net amount is
        // printed at double width, so its 7 characters take 14 cells and the label is padded to
        // cell 33 for the amount to end at 47. The reader gives each wide character once.
        QStringList expected{
            centred(u"KALVORY STORES"_s),
            centred(u"12 MG Road, Kochi"_s),
            centred(u"Ph: 0484 2345678"_s),
            rule,
            centred(u"INVOICE"_s, 2),
            u""_s,
            twoCol(u"Bill No"_s, u"INV-0042"_s),
            twoCol(u"Date"_s, u"07-03-2026"_s),
            twoCol(u"Customer"_s, u"Ravi Kumar"_s),
            rule,
            itemRow(u"Product"_s, u"Qty"_s, u"Rate"_s, u"Amount"_s),
            rule,
            itemRow(u"Basmati Rice 5kg"_s, u"2"_s, u"450.00"_s, u"900.00"_s),
            u" Rack: A1"_s,
            itemRow(u"Tea Powder 250g"_s, u"1.5"_s, u"120.00"_s, u"171.00"_s),
            rule,
            twoCol(u"Total Qty"_s, u"3.5"_s),
            twoCol(u"Gross Total"_s, u"1028.57"_s),
            twoCol(u"Item Discount"_s, u"- 9.00"_s),
            twoCol(u"Taxable Total"_s, u"1020.00"_s),
            twoCol(u"Tax"_s, u"51.00"_s),
            twoCol(u"Bill Discount"_s, u"- 20.00"_s),
            twoCol(u"Round Off"_s, u"-0.40"_s),
            rule,
            pad(u"NET TOTAL"_s, 47 - 2 * 7) + u"1031.00"_s,
            u""_s,
            rule,
            centred(u"Thank You!"_s),
            centred(u"Please visit again"_s),
        };
        for (int i = 0; i < 2 + 5; ++i) {
            expected << u""_s; // two feeds, then the five of the cut
        }
        QCOMPARE(printedTexts(bytes), expected);

        // Styles the plain text cannot show.
        const auto lines = readPrinted(bytes).lines();
        // The indexes below follow the expected list: 0 is the shop's name, 4 the title, 10 the
        // column heads, 12 the first item and 24 the net total. A line added to the receipt shifts
        // all that follow it.
        const PrintedSpan& name = lines[0].spans.at(0);
        QVERIFY(name.bold);
        QCOMPARE(name.height, 2);
        QCOMPARE(name.width, 1);
        QVERIFY(!lines[1].spans.at(0).bold);
        const PrintedSpan& title = lines[4].spans.at(0);
        QVERIFY(title.bold);
        QCOMPARE(title.width, 2);
        QCOMPARE(title.height, 1);
        for (const PrintedSpan& head : lines[10].spans) {
            QVERIFY2(head.bold, head.text.c_str());
        }
        for (const PrintedSpan& cell : lines[12].spans) {
            QVERIFY2(!cell.bold, cell.text.c_str());
        }
        // The bill number's value, the second span of its line, is in normal weight.
        QVERIFY(!lines[6].spans.at(1).bold);
        // Label and amount are both bold and double in height, but only the amount is double in
        // width, which is why the expected line counts two cells for each of its characters.
        const PrintedLine& net = lines[24];
        QVERIFY(net.spans.at(0).bold && net.spans.at(1).bold);
        QCOMPARE(net.spans.at(0).height, 2);
        QCOMPARE(net.spans.at(0).width, 1);
        QCOMPARE(net.spans.at(1).height, 2);
        QCOMPARE(net.spans.at(1).width, 2);
        QVERIFY(lines[27].spans.at(0).bold);  // Thank You!
        QVERIFY(!lines[28].spans.at(0).bold); // Please visit again
    }

    // Order and invoice numbers print when the sale has them, the order's first. The document type
    // decides the title alone.
    void numberLines_data() {
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<bool>("hasOrderNumber");
        QTest::addColumn<bool>("hasInvoiceNumber");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("numberLines");

        QTest::newRow("order") << u"order"_s << true << false << u"ORDER"_s
                               << QStringList{twoCol(u"Order No"_s, u"17"_s)};
        QTest::newRow("invoice") << u"invoice"_s << false << true << u"INVOICE"_s
                                 << QStringList{twoCol(u"Bill No"_s, u"INV-0042"_s)};
        QTest::newRow("converted order") << u"invoice"_s << true << true << u"INVOICE"_s
                                         << QStringList{twoCol(u"Order No"_s, u"17"_s),
                                                        twoCol(u"Bill No"_s, u"INV-0042"_s)};
        // The type is compared with its case, so "Order" is not "order" and falls back to the
        // invoice title. Without either number no number line is printed.
        QTest::newRow("other type is an invoice") << u"Order"_s << false << false << u"INVOICE"_s << QStringList{};
    }
    void numberLines() {
        QFETCH(QString, documentType);
        QFETCH(bool, hasOrderNumber);
        QFETCH(bool, hasInvoiceNumber);
        QFETCH(QString, title);
        QFETCH(QStringList, numberLines);

        ReceiptSale sale = invoice();
        sale.documentType = documentType.toStdString();
        sale.orderNumber = hasOrderNumber ? std::optional<std::int64_t>(17) : std::nullopt;
        sale.invoiceNumber = hasInvoiceNumber ? std::optional<std::string>("INV-0042") : std::nullopt;
        const QStringList lines = printedTexts(PrintGenerator::generate(company(), sale));

        QCOMPARE(lines.at(4), centred(title, 2));
        QCOMPARE(lines.at(5), u""_s);
        QCOMPARE(lines.mid(6, int(numberLines.size())), numberLines);
        QCOMPARE(lines.at(6 + int(numberLines.size())), twoCol(u"Date"_s, u"07-03-2026"_s));
    }

    // With no items the rules below the heads and above the totals touch. Quantity, gross and
    // taxable totals still print as zeros, while the tax, discount and round-off lines are left
    // out, so a rule comes straight after the three.
    void emptySale() {
        ReceiptSale sale = invoice();
        const QStringList lines = printedTexts(PrintGenerator::generate(company(), sale));
        const int heads = lineOf(lines, itemRow(u"Product"_s, u"Qty"_s, u"Rate"_s, u"Amount"_s));
        // lineOf() gives -1 when the row is missing, and the offsets below would then point at the
        // top of the receipt.
        QVERIFY(heads > 0);
        QCOMPARE(lines.mid(heads + 1, 2), (QStringList{rule, rule}));
        QCOMPARE(lines.mid(heads + 3, 3),
                 (QStringList{twoCol(u"Total Qty"_s, u"0"_s), twoCol(u"Gross Total"_s, u"0.00"_s),
                              twoCol(u"Taxable Total"_s, u"0.00"_s)}));
        QCOMPARE(lines.at(heads + 6), rule);
    }

    // An address of blanks counts as none, just like an empty phone. Neither leaves an empty line
    // behind: the rule follows the name directly.
    void companyWithoutAddressOrPhone() {
        const QStringList lines = printedTexts(PrintGenerator::generate(company("SHOP", "  ", ""), invoice()));
        QCOMPARE(lines.mid(0, 3), (QStringList{centred(u"SHOP"_s), rule, centred(u"INVOICE"_s, 2)}));
    }

    void longTextsWrapInTheirColumn() {
        ReceiptSale sale = invoice();
        // 45 characters without a blank, so the name can only be cut. The pieces show that the
        // name column holds 19, and that the numbers stay on the first line while the rest of the
        // name goes on alone.
        const std::string name = "ABCDEFGHIJKLMNOPQRS"
                                 "TUVWXYZabcdefghijkl"
                                 "mnopqrs"; // 19 + 19 + 7
        QCOMPARE(name.size(), std::size_t(45));
        sale.items = {item(name, 1, 5, 5), item("Gold coin", 1, 12345678, 123456789012.5)};
        const QStringList rows = itemLines(printedTexts(PrintGenerator::generate(company(), sale)));
        // For the gold coin the columns are 16, 4, 12 and 16 cells wide. Quantity, rate and amount
        // end at cells 19, 31 and 47, one cell short of their column's end, so the rate starts at
        // 20 and the amount at 32.
        QCOMPARE(rows, (QStringList{
                           itemRow(u"ABCDEFGHIJKLMNOPQRS"_s, u"1"_s, u"5.00"_s, u"5.00"_s),
                           u"TUVWXYZabcdefghijkl"_s,
                           u"mnopqrs"_s,
                           // 12345678.00 has 11 characters and the Rate column holds 7, the
                           // amount 15 in a column of 11: the numbers take units from the name
                           // (widths 4+1+3+4), each keeping the right edge it can.
                           pad(pad(pad(u"Gold coin"_s, 18) + u"1"_s, 20) + u"12345678.00"_s, 32) + u"123456789012.50"_s,
                       }));
    }

    // A name goes on at a word where one fits the column; a longer word is cut.
    void namesBreakAtWords_data() {
        QTest::addColumn<int>("dots");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("pieces");
        // "Pressure Cooker Stainless" needs 25 characters and the column holds 19, so the line
        // ends after the second word; the remaining 18 fit on one line.
        QTest::newRow("80 mm") << 576 << u"Pressure Cooker Stainless Steel 5L"_s
                               << QStringList{u"Pressure Cooker"_s, u"Stainless Steel 5L"_s};
        // The narrow column holds 13 characters, fewer than the 15 of "Pressure Cooker", so the
        // break comes one word earlier.
        QTest::newRow("58 mm") << 384 << u"Pressure Cooker 5L"_s << QStringList{u"Pressure"_s, u"Cooker 5L"_s};
        // The first word fills all 19 characters. The blank after it is swallowed by the break and
        // must not open the next line.
        QTest::newRow("a space right at the edge")
            << 576 << u"ABCDEFGHIJKLMNOPQRS TUV"_s << QStringList{u"ABCDEFGHIJKLMNOPQRS"_s, u"TUV"_s};
        // 34 characters with no blank are cut after 19, leaving 15.
        QTest::newRow("one long word") << 576 << u"Supercalifragilisticexpialidocious"_s
                                       << QStringList{u"Supercalifragilisti"_s, u"cexpialidocious"_s};
    }
    void namesBreakAtWords() {
        QFETCH(int, dots);
        QFETCH(QString, name);
        QFETCH(QStringList, pieces);
        ReceiptSale sale = invoice();
        sale.items = {item(name.toStdString(), 1, 5, 5)};
        ReceiptOptions options;
        // The reader gets the same paper as the generator; fonts and positions would otherwise be
        // judged against the wrong width.
        options.paper = escpos::Paper{dots};
        const auto doc = escpos::EscPosReader(options.paper).read(PrintGenerator::generate(company(), sale, options));
        QStringList found;
        for (const auto& line : doc.lines()) {
            // Name pieces start at the left edge and use the item table's font, which is B on the
            // narrow paper. This passes over centred lines and, on 58 mm, over lines set in the
            // other font, such as the rule.
            if (!line.spans.empty() && line.spans.front().x == 0 && line.spans.front().font == Font(dots < 576)) {
                const QString text = QString::fromStdString(line.spans.front().text);
                // Text that merely happens to start at the left edge is dropped unless it occurs
                // in the name. The length test also drops the empty string, which every string
                // contains.
                if (name.contains(text) && text.size() > 2) {
                    found << text;
                }
            }
        }
        QCOMPARE(found, pieces);
    }

    // The rack is printed as stored, so a leading blank adds to the one after the colon. A rack
    // made up of blanks is treated like one that is not set. An invalid QVariant in the table
    // stands for "not set".
    void rackRows_data() {
        QTest::addColumn<QVariant>("rack");
        QTest::addColumn<QStringList>("rows");
        const QString row = itemRow(u"Salt"_s, u"1"_s, u"20.00"_s, u"20.00"_s);
        QTest::newRow("rack") << QVariant(u"A1"_s) << QStringList{row, u" Rack: A1"_s};
        QTest::newRow("kept as stored") << QVariant(u" B 2"_s) << QStringList{row, u" Rack:  B 2"_s};
        QTest::newRow("blank") << QVariant(u"   "_s) << QStringList{row};
        QTest::newRow("absent") << QVariant() << QStringList{row};
    }
    void rackRows() {
        QFETCH(QVariant, rack);
        QFETCH(QStringList, rows);
        ReceiptSale sale = invoice();
        ReceiptItem salt = item("Salt", 1, 20, 20);
        if (rack.isValid()) {
            salt.rackName = rack.toString().toStdString();
        }
        sale.items = {salt};
        QCOMPARE(itemLines(printedTexts(PrintGenerator::generate(company(), sale))), rows);
    }

    // Tax and the two discounts print only as positive amounts, a discount with "- " before it.
    // Round-off prints in both directions with its sign. In each case an amount that would show as
    // 0.00 leaves its line out.
    void adjustmentLines_data() {
        QTest::addColumn<double>("itemDiscount");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("billDiscount");
        QTest::addColumn<double>("roundOff");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("none") << 0.0 << 0.0 << 0.0 << 0.0 << QStringList{}
                              << QStringList{u"Item Discount"_s, u"Tax"_s, u"Bill Discount"_s, u"Round Off"_s};
        QTest::newRow("all") << 1.5 << 2.25 << 12.5 << 0.4
                             << QStringList{twoCol(u"Item Discount"_s, u"- 1.50"_s), twoCol(u"Tax"_s, u"2.25"_s),
                                            twoCol(u"Bill Discount"_s, u"- 12.50"_s),
                                            twoCol(u"Round Off"_s, u"+0.40"_s)}
                             << QStringList{};
        // A bill discount below zero gives no line at all, whereas a round-off below zero is
        // normal and prints.
        QTest::newRow("negative bill discount, round off down")
            << 0.0 << 0.0 << -3.0 << -0.4 << QStringList{twoCol(u"Round Off"_s, u"-0.40"_s)}
            << QStringList{u"Bill Discount"_s};
        // What the counter's round-off leaves on a bill whose lines add up to 3340.0046.
        QTest::newRow("less than half a paisa prints no line")
            << 0.004 << 0.0049 << 0.001 << -0.0046 << QStringList{}
            << QStringList{u"Item Discount"_s, u"Tax"_s, u"Bill Discount"_s, u"Round Off"_s};
    }
    void adjustmentLines() {
        QFETCH(double, itemDiscount);
        QFETCH(double, tax);
        QFETCH(double, billDiscount);
        QFETCH(double, roundOff);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        ReceiptSale sale = invoice();
        ReceiptItem line = item("Soap", 1, 40, 40);
        line.discountAmount = itemDiscount;
        line.taxAmount = tax;
        sale.items = {line};
        sale.billDiscountAmount = billDiscount;
        sale.roundOff = roundOff;
        const QStringList lines = printedTexts(PrintGenerator::generate(company(), sale));
        for (const QString& l : present) {
            QVERIFY2(lines.contains(l), qPrintable(l));
        }
        // The blank after the label matters for "Tax": without it "Taxable Total", which prints on
        // each of these receipts, would match and fail the check.
        for (const QString& label : absent) {
            for (const QString& l : lines) {
                QVERIFY2(!l.startsWith(label + u' '), qPrintable(l));
            }
        }
        // Order of the totals block is fixed whatever is left out.
        const QStringList order{u"Total Qty"_s, u"Gross Total"_s,   u"Item Discount"_s, u"Taxable Total"_s,
                                u"Tax "_s,      u"Bill Discount"_s, u"Round Off"_s,     u"NET TOTAL"_s};
        // Each label that is found must stand lower than the one found before it. Labels that were
        // left out are skipped, so the same list serves every row of the table.
        int last = -1;
        for (const QString& label : order) {
            const auto at =
                std::find_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(label); });
            if (at == lines.cend()) {
                continue;
            }
            const int index = int(at - lines.cbegin());
            QVERIFY2(index > last, qPrintable(label));
            last = index;
        }
    }

    // The customer's name comes first, then the credit party, then "Counter Sale". Blanks around a
    // name are trimmed, and a name made up of blanks counts as missing, so it passes its turn to
    // the next.
    void customerLine_data() {
        QTest::addColumn<QVariant>("customer");
        QTest::addColumn<QVariant>("creditParty");
        QTest::addColumn<QString>("printed");
        QTest::newRow("customer") << QVariant(u" Anu "_s) << QVariant(u"Shop A"_s) << u"Anu"_s;
        QTest::newRow("blank customer, party") << QVariant(u"   "_s) << QVariant(u"  Shop A  "_s) << u"Shop A"_s;
        QTest::newRow("no customer, party") << QVariant() << QVariant(u"Shop A"_s) << u"Shop A"_s;
        QTest::newRow("neither") << QVariant() << QVariant() << u"Counter Sale"_s;
        QTest::newRow("both blank") << QVariant(u""_s) << QVariant(u" "_s) << u"Counter Sale"_s;
    }
    void customerLine() {
        QFETCH(QVariant, customer);
        QFETCH(QVariant, creditParty);
        QFETCH(QString, printed);
        ReceiptSale sale = invoice();
        // The table tells a name that is not set (an invalid QVariant) from one that is empty, and
        // both kinds reach the generator here.
        sale.customerName = customer.isValid() ? std::optional(customer.toString().toStdString()) : std::nullopt;
        sale.creditPartyName =
            creditParty.isValid() ? std::optional(creditParty.toString().toStdString()) : std::nullopt;
        QVERIFY(printedTexts(PrintGenerator::generate(company(), sale)).contains(twoCol(u"Customer"_s, printed)));
    }

    // A quantity has at most three decimals and drops the zeros at the end: 0.333333 becomes
    // 0.333, while 3.0004 rounds to 3.000 and prints as 3.
    void quantities_data() {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("printed");
        QTest::newRow("whole") << 2.0 << u"2"_s;
        QTest::newRow("half") << 2.5 << u"2.5"_s;
        QTest::newRow("third") << 0.333333 << u"0.333"_s;
        QTest::newRow("eighth") << 0.125 << u"0.125"_s;
        QTest::newRow("almost whole") << 3.0004 << u"3"_s;
        QTest::newRow("negative") << -1.0 << u"-1"_s;
        QTest::newRow("zero") << 0.0 << u"0"_s;
    }
    void quantities() {
        QFETCH(double, quantity);
        QFETCH(QString, printed);
        ReceiptSale sale = invoice();
        sale.items = {item("Dal", quantity, 10, 10)};
        const QStringList lines = printedTexts(PrintGenerator::generate(company(), sale));
        // With a single item its quantity is also the total, so both places must write it in the
        // same way.
        QCOMPARE(itemLines(lines), QStringList{itemRow(u"Dal"_s, printed, u"10.00"_s, u"10.00"_s)});
        QVERIFY(lines.contains(twoCol(u"Total Qty"_s, printed)));
    }

    void amounts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("withSign");
        // The signed form differs by a plus before amounts above zero; negative amounts read the
        // same in both forms and zero has no sign.
        QTest::newRow("tens") << 123.4 << u"123.40"_s << u"+123.40"_s;
        QTest::newRow("negative") << -0.35 << u"-0.35"_s << u"-0.35"_s;
        QTest::newRow("zero") << 0.0 << u"0.00"_s << u"0.00"_s;
        // The sign is decided after rounding, so an amount that rounds to nothing does not print
        // as -0.00.
        QTest::newRow("tiny negative") << -0.001 << u"0.00"_s << u"0.00"_s;
        // 0.125 is exact in binary, a true half, and it goes up to 0.13; rounding halves to the
        // even digit would give 0.12.
        QTest::newRow("exact half") << 0.125 << u"0.13"_s << u"+0.13"_s;
        // 1.005 has no exact binary form and is stored slightly below, so it rounds down. Nudging
        // values before rounding would change this result.
        QTest::newRow("below half") << 1.005 << u"1.00"_s << u"+1.00"_s;
        QTest::newRow("carry") << 9.999 << u"10.00"_s << u"+10.00"_s;
    }
    void amounts() {
        QFETCH(double, value);
        QFETCH(QString, plain);
        QFETCH(QString, withSign);
        QCOMPARE(q(PrintGenerator::formatAmount(value)), plain);
        QCOMPARE(q(PrintGenerator::formatSignedAmount(value)), withSign);
    }

    void receiptStartsWithTheNameAndEndsWithDrawerAndCut() {
        ReceiptSale sale = invoice();
        sale.items = {item("Soap", 1, 40, 40)};
        const Bytes bytes = PrintGenerator::generate(company(), sale);
        // Two line feeds, the drawer pulse (ESC p and its three bytes), five line feeds, then the
        // cut (GS V and its byte). The pulse comes before the cut and after the last printed text.
        const Bytes ending{0x0A, 0x0A, 0x1B, 0x70, 0x30, 0x33, 0x30, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x1D, 0x56, 0x30};
        // Stepping back from the end is valid only when there are at least that many bytes.
        QVERIFY(bytes.size() > ending.size());
        QCOMPARE(Bytes(bytes.end() - long(ending.size()), bytes.end()), ending);
        // The printer is reset and put on the code page of the bytes we send before anything else.
        QCOMPARE(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes{0x1B, '@', 0x1B, 't', 16}));
        const PrintedDocument doc = readPrinted(bytes);
        QCOMPARE(doc.drawerPulses(), 1);
        QCOMPARE(doc.cuts(), 1);
        // The cut is the last event the reader sees, so no text or feed lands on the next
        // customer's paper.
        QVERIFY(std::holds_alternative<PaperCut>(doc.events.back()));
    }

    // A rupee sign or an Indian name anywhere never stops the receipt: every line still prints.
    void textOutsideLatin1NeverStopsTheReceipt_data() {
        // The number picks the field that gets the foreign text in the switch of the test below.
        QTest::addColumn<int>("where");
        QTest::addColumn<QString>("printed");
        QTest::newRow("product rupee") << 0 << u"Rs. offer"_s;
        QTest::newRow("customer devanagari") << 1 << u"???"_s;
        QTest::newRow("company name") << 2 << u"???"_s;
        QTest::newRow("rack") << 3 << u"Rack: Rs. offer"_s;
    }
    void textOutsideLatin1NeverStopsTheReceipt() {
        QFETCH(int, where);
        QFETCH(QString, printed);
        Company shop = company();
        ReceiptSale sale = invoice();
        sale.items = {item("Soap", 1, 40, 40)};
        // Written as UTF-8 bytes, so the strings do not depend on the encoding of the source. A
        // hex escape takes in every hex digit that follows, so text placed right after one must
        // not begin with 0-9 or a-f.
        const std::string rupee = "\xe2\x82\xb9 offer";
        const std::string hindi = "\xe0\xa4\xb0\xe0\xa4\xbe\xe0\xa4\xae";
        switch (where) {
        case 0:
            sale.items[0].itemName = rupee;
            break;
        case 1:
            sale.customerName = hindi;
            break;
        case 2:
            shop.name = hindi;
            break;
        case 3:
            sale.items[0].rackName = rupee;
            break;
        }
        const Bytes bytes = PrintGenerator::generate(shop, sale);
        const QString all = printedTexts(bytes).join(u'\n');
        // The receipt is searched as one text because the replaced field sits in a different line
        // for each row. Finding NET TOTAL and one cut then shows that printing went on to the end.
        QVERIFY2(all.contains(printed), qPrintable(all));
        QVERIFY(all.contains(u"NET TOTAL"_s));
        QCOMPARE(readPrinted(bytes).cuts(), 1);

        // Marks that have a plain Latin-1 form are kept as such.
        sale = invoice();
        sale.customerName = "Ravi\xe2\x80\x99s \xe2\x80\xa2 Co";
        QVERIFY(
            printedTexts(PrintGenerator::generate(company(), sale)).contains(twoCol(u"Customer"_s, u"Ravi's . Co"_s)));
    }

    // A reprint carries its mark under the title and leaves the drawer shut.
    void reprintMarks_data() {
        // The mark travels through the table as an int and is cast back to the enum in the test.
        QTest::addColumn<int>("mark");
        QTest::addColumn<QString>("line");
        QTest::newRow("duplicate") << int(ReceiptOptions::Mark::Duplicate) << centred(u"DUPLICATE"_s);
        QTest::newRow("cancelled") << int(ReceiptOptions::Mark::Cancelled) << centred(u"CANCELLED"_s);
    }
    void reprintMarks() {
        QFETCH(int, mark);
        QFETCH(QString, line);
        ReceiptOptions options;
        options.mark = ReceiptOptions::Mark(mark);
        // The drawer has an option of its own, set here beside the mark.
        options.openDrawer = false;
        const Bytes bytes = PrintGenerator::generate(company(), invoice(), options);
        const QStringList lines = printedTexts(bytes);
        // The mark stands directly below the title, on the line that is blank when a receipt has
        // no mark.
        QCOMPARE(lines.at(lines.indexOf(centred(u"INVOICE"_s, 2)) + 1), line);
        QCOMPARE(readPrinted(bytes).drawerPulses(), 0);
        QCOMPARE(readPrinted(bytes).cuts(), 1);

        ReceiptSale cancelled = invoice();
        // The generator picks the mark from the sale's state: a cancelled sale is marked as such
        // and any other reprint is a duplicate.
        QCOMPARE(PrintGenerator::reprintMark(cancelled), ReceiptOptions::Mark::Duplicate);
        cancelled.cancelled = true;
        QCOMPARE(PrintGenerator::reprintMark(cancelled), ReceiptOptions::Mark::Cancelled);
    }

    // Every amount comes out in one piece, inside the paper, clear of its neighbours; a number too
    // long for its column takes room from the columns to its left.
    void numbersNeverSplit_data() {
        // The rows run from everyday prices to 1e6 pieces at 1e9 each. There the three numbers
        // alone take 7, 13 and 19 characters. For such rows oneLine is false: the name may then
        // stand on another line than the numbers, but the checks on width, overlap and whole
        // numbers still apply.
        QTest::addColumn<int>("dots");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("net");
        QTest::addColumn<bool>("oneLine"); // name, qty, rate and amount on the same line

        QTest::newRow("58 mm, rate 105") << 384 << 1.0 << 105.0 << 105.0 << true;
        QTest::newRow("58 mm, net 1278") << 384 << 2.0 << 639.0 << 1278.0 << true;
        QTest::newRow("58 mm, rate 12 lakh") << 384 << 3.0 << 1234567.0 << 3703701.0 << true;
        QTest::newRow("58 mm, largest price and quantity") << 384 << 1e6 << 1e9 << 1e15 << false;
        QTest::newRow("80 mm, rate 10000") << 576 << 2.0 << 10000.0 << 20000.0 << true;
        QTest::newRow("80 mm, net 10 lakh") << 576 << 1.0 << 9999.0 << 1000000.0 << true;
        QTest::newRow("80 mm, net 10 crore") << 576 << 10.0 << 10000000.0 << 100000000.0 << true;
        QTest::newRow("80 mm, largest price and quantity") << 576 << 1e6 << 1e9 << 1e15 << false;
        QTest::newRow("512 dots, rate 10000") << 512 << 2.0 << 12345.5 << 24691.0 << true;
    }
    void numbersNeverSplit() {
        QFETCH(int, dots);
        QFETCH(double, qty);
        QFETCH(double, rate);
        QFETCH(double, net);
        QFETCH(bool, oneLine);
        ReceiptSale sale = invoice();
        sale.items = {item("Steel Almirah Godrej", qty, rate, net)};
        // The net total repeats the item's amount, so the same text must be found a second time
        // further down.
        sale.grandTotal = net;
        ReceiptOptions options;
        options.paper = escpos::Paper{dots};
        const Bytes bytes = PrintGenerator::generate(company(), sale, options);
        // Only the reader's spans tell where a text starts and ends in dots, which the joined
        // lines do not show.
        const auto lines = escpos::EscPosReader(options.paper).read(bytes).lines();

        const std::string qtyText = PrintGenerator::formatQty(qty);
        const std::string rateText = PrintGenerator::formatAmount(rate);
        const std::string netText = PrintGenerator::formatAmount(net);
        // The whole span has to equal the text, so a number printed in two parts is not found and
        // gives -1. The search can start at a later line to find a second copy.
        const auto lineWith = [&](const std::string& text, int from = 0) {
            for (int i = from; i < int(lines.size()); ++i) {
                for (const auto& span : lines[std::size_t(i)].spans) {
                    if (span.text == text) {
                        return i;
                    }
                }
            }
            return -1;
        };
        for (const auto& line : lines) {
            int end = 0;
            std::vector<escpos::PrintedSpan> spans = line.spans;
            // Overlap is judged against the neighbour on the left, so a copy of the spans is put
            // in order of position first.
            std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
            for (const auto& span : spans) {
                QVERIFY2(span.endX() <= dots, span.text.c_str());
                QVERIFY2(span.x >= end, span.text.c_str()); // no overlap
                end = span.endX();
                // No piece of a number sits on a line by itself.
                for (const std::string& number : {rateText, netText}) {
                    // A piece is a span that begins or ends like the number without being all of
                    // it. The quantity is exempt because it can look like one: 10 is also the
                    // start of 10000000.00. Single characters are exempt for the same reason.
                    const bool piece = span.text != number && span.text != qtyText && span.text.size() > 1 &&
                                       (number.starts_with(span.text) || number.ends_with(span.text));
                    QVERIFY2(!piece, (span.text + " is a piece of " + number).c_str());
                }
            }
        }
        int name = -1;
        for (int i = 0; i < int(lines.size()) && name < 0; ++i) {
            const auto& spans = lines[std::size_t(i)].spans;
            // The name may be wrapped, so its line is recognised by the first word.
            if (!spans.empty() && spans.front().text.starts_with("Steel")) {
                name = i;
            }
        }
        const int rateLine = lineWith(rateText);
        // The amount stands on the rate's line or below it, so the search starts there. When the
        // rate was not found it starts at the top instead, since -1 is no valid line.
        const int amountLine = lineWith(netText, rateLine < 0 ? 0 : rateLine);
        QVERIFY2(rateLine >= 0, rateText.c_str());
        QVERIFY2(amountLine >= 0, netText.c_str());
        QVERIFY2(lineWith(qtyText) >= 0, qtyText.c_str());
        // Starting one line lower skips the item's own amount, so what is found here is the net
        // total.
        QVERIFY2(lineWith(netText, amountLine + 1) > amountLine, "NET TOTAL in one piece");
        if (oneLine) {
            QCOMPARE(rateLine, name);
            QCOMPARE(amountLine, name);
        }
    }

    // GST bills worked out by hand: each line's taxable value, GST and cess percent, and the
    // summary the printer must show (texts of each row's cells as the reader reads them back, on
    // 80 and on 58 mm paper alike).
    void gstSummaryTables_data() {
        // Each row gives the sale lines and the cells expected in the summary. A Total row is
        // expected only when there are two or more rates; with a single one it would repeat the
        // row above.
        QTest::addColumn<QString>("buyerGstin");
        QTest::addColumn<QStringList>("lines"); // "taxable/gst/cess", gst "-" for a line stored without rates
        QTest::addColumn<QStringList>("summary");

        // The first two digits of a GSTIN give the state. 32 is also the start of the shop's own
        // number, so this buyer's tax is split into CGST and SGST, while 29 in the rows below
        // leads to IGST.
        const QString kerala = u"32AAACK1234C1Z5"_s;
        // 5 % of 1000 is 50, half of it in each column.
        QTest::newRow("intra-state, one rate")
            << u""_s << QStringList{u"1000/5/0"_s}
            << QStringList{u"Rate|Taxable|CGST|SGST|Cess"_s, u"5%|1000.00|25.00|25.00|0.00"_s};
        QTest::newRow("buyer in the same state")
            << kerala << QStringList{u"2000/18/0"_s}
            << QStringList{u"Rate|Taxable|CGST|SGST|Cess"_s, u"18%|2000.00|180.00|180.00|0.00"_s};
        // The rows are sorted by rate, not by the order of the sale: the 18 % line comes first in
        // the bill and last in the table. The tax is not halved: 60 + 360 makes the 420 of the
        // total.
        QTest::newRow("inter-state buyer pays IGST")
            << u"29AABCB5678D1Z2"_s << QStringList{u"2000/18/0"_s, u"500/12/0"_s}
            << QStringList{u"Rate|Taxable|IGST|Cess"_s, u"12%|500.00|60.00|0.00"_s, u"18%|2000.00|360.00|0.00"_s,
                           u"Total|2500.00|420.00|0.00"_s};
        // Cess is worked out on the same taxable value and has its own column, so it does not
        // raise the rate shown: 28 and 12 on 100, never 40 %.
        QTest::newRow("cess") << u""_s << QStringList{u"100/28/12"_s}
                              << QStringList{u"Rate|Taxable|CGST|SGST|Cess"_s, u"28%|100.00|14.00|14.00|12.00"_s};
        // 333.33 at 18 % is 59.9994 of GST: 29.9997 each half, printed 30.00.
        QTest::newRow("several rates, one merged")
            << u""_s << QStringList{u"200/5/0"_s, u"150/12/0"_s, u"333.33/18/0"_s, u"100/5/0"_s}
            << QStringList{u"Rate|Taxable|CGST|SGST|Cess"_s, u"5%|300.00|7.50|7.50|0.00"_s,
                           u"12%|150.00|9.00|9.00|0.00"_s, u"18%|333.33|30.00|30.00|0.00"_s,
                           u"Total|783.33|46.50|46.50|0.00"_s};
        // A rate of 0 % is a rate like any other: it has its own row and its 80 counts in the
        // taxable total of 200.
        QTest::newRow("0 % beside 5 %") << u""_s << QStringList{u"80/0/0"_s, u"120/5/0"_s}
                                        << QStringList{u"Rate|Taxable|CGST|SGST|Cess"_s, u"0%|80.00|0.00|0.00|0.00"_s,
                                                       u"5%|120.00|3.00|3.00|0.00"_s, u"Total|200.00|3.00|3.00|0.00"_s};
        // A 10 % line discount on 1000: the tax is on the 900 left.
        QTest::newRow("line discount") << u""_s << QStringList{u"900/18/0"_s}
                                       << QStringList{u"Rate|Taxable|CGST|SGST|Cess"_s,
                                                      u"18%|900.00|81.00|81.00|0.00"_s};
        // For a line without rates the third part is the tax amount itself. 54 on 300 gives 18 %,
        // which is marked with a star and halved into 27 and 27. The cess cannot be told apart, so
        // its cell is a dash and a note follows the table.
        QTest::newRow("stored without rates")
            << u""_s << QStringList{u"300/-/54"_s}
            << QStringList{u"Rate|Taxable|CGST|SGST|Cess"_s, u"18%*|300.00|27.00|27.00|-"_s,
                           u"* GST and cess combined"_s};
        // This text begins with no state number, so the buyer's state stays unknown and the tax is
        // split as for a local sale.
        QTest::newRow("unknown buyer state is intra-state")
            << u"URP"_s << QStringList{u"100/12/0"_s}
            << QStringList{u"Rate|Taxable|CGST|SGST|Cess"_s, u"12%|100.00|6.00|6.00|0.00"_s};
    }
    // Builds the sale from the table's short form and prints it on both papers. The same cells are
    // expected on each, because summaryCells() leaves out positions.
    void gstSummaryTables() {
        QFETCH(QString, buyerGstin);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, summary);
        ReceiptSale sale = invoice();
        double total = 0;
        for (const QString& l : lines) {
            const QStringList parts = l.split(u'/');
            const double taxable = parts[0].toDouble();
            ReceiptItem i = item("Item", 1, 0, 0);
            i.taxableValue = taxable;
            i.grossValue = taxable;
            if (parts[1] == u"-"_s) {
                // The rates stay unset here, so the generator has only the amount to go by.
                i.taxAmount = parts[2].toDouble();
            } else {
                i.gstPercent = parts[1].toDouble();
                i.cessPercent = parts[2].toDouble();
                // Both rates apply to the taxable value: 100 at 28 and 12 % gives 40 of tax, and a
                // total of 140.
                i.taxAmount = taxable * (*i.gstPercent + *i.cessPercent) / 100.0;
            }
            i.total = taxable + i.taxAmount;
            i.priceInc = i.total;
            total += i.total;
            sale.items.push_back(i);
        }
        sale.grandTotal = total;
        // Without a number the field stays unset and is not filled with an empty text.
        if (!buyerGstin.isEmpty()) {
            sale.buyerGstin = buyerGstin.toStdString();
        }
        for (const int dots : {576, 384}) {
            ReceiptOptions options;
            options.paper = escpos::Paper{dots};
            options.gst.details = true;
            const auto doc =
                escpos::EscPosReader(options.paper).read(PrintGenerator::generate(company(), sale, options));
            QCOMPARE(summaryCells(doc), summary);
            for (const auto& line : doc.lines()) {
                for (const auto& span : line.spans) {
                    QVERIFY2(span.endX() <= dots, span.text.c_str());
                }
            }
        }
    }

    // A shop with GST details on: the title, its GSTIN under the address, the time with the date,
    // the buyer's GSTIN and each item's HSN; orders keep their title.
    void gstHeading() {
        // The sale has one item with an HSN and one without, so the expected rows show that a
        // missing code adds no line.
        ReceiptSale sale = invoice();
        ReceiptItem rice = item("Basmati Rice", 1, 105, 105);
        rice.hsnCode = "1006";
        rice.gstPercent = 5;
        rice.cessPercent = 0;
        rice.taxableValue = 100;
        rice.taxAmount = 5;
        sale.items = {rice, item("Loose sugar", 1, 40, 40)};
        sale.buyerGstin = "32AAACK1234C1Z5";
        ReceiptOptions options;
        // The HSN switch keeps its default here, and with it the code prints; the test turns it
        // off further down.
        options.gst.details = true;
        const QStringList lines = printedTexts(PrintGenerator::generate(company(), sale, options));
        QCOMPARE(lines.mid(0, 6), (QStringList{centred(u"KALVORY STORES"_s), centred(u"12 MG Road, Kochi"_s),
                                               centred(u"GSTIN: 32ABCDE1234F1Z5"_s), centred(u"Ph: 0484 2345678"_s),
                                               rule, centred(u"TAX INVOICE"_s, 2)}));
        // With details on the date carries hours and minutes; the plain receipt shows the day
        // only.
        QVERIFY(lines.contains(twoCol(u"Date"_s, u"07-03-2026 18:45"_s)));
        QCOMPARE(lines.at(lines.indexOf(twoCol(u"Customer"_s, u"Ravi Kumar"_s)) + 1),
                 twoCol(u"Buyer GSTIN"_s, u"32AAACK1234C1Z5"_s));
        QCOMPARE(itemLines(lines),
                 (QStringList{itemRow(u"Basmati Rice"_s, u"1"_s, u"105.00"_s, u"105.00"_s), u" HSN: 1006"_s,
                              itemRow(u"Loose sugar"_s, u"1"_s, u"40.00"_s, u"40.00"_s)}));

        options.gst.hsn = false;
        QVERIFY(!printedTexts(PrintGenerator::generate(company(), sale, options)).contains(u" HSN: 1006"_s));
        // Details are still on at this point, so this shows that the tax title is for invoices and
        // an order remains an order.
        sale.documentType = "order";
        QVERIFY(printedTexts(PrintGenerator::generate(company(), sale, options)).contains(centred(u"ORDER"_s, 2)));
    }

    // GST details off: a sale that carries HSN, rates and a buyer GSTIN prints exactly the bytes
    // of the plain receipt.
    void gstOffKeepsTheReceipt() {
        // The tax amount is set before the copy and so is the same in both sales, because the
        // plain receipt prints a Tax line from it. Only the fields that the GST form alone uses
        // differ.
        ReceiptSale plain = invoice();
        plain.items = {item("Basmati Rice", 1, 105, 105)};
        plain.items[0].taxAmount = 5;
        ReceiptSale rich = plain;
        rich.items[0].hsnCode = "1006";
        rich.items[0].gstPercent = 5;
        rich.items[0].cessPercent = 0;
        rich.buyerGstin = "29AABCB5678D1Z2";
        ReceiptOptions options;
        options.gst.composition = true; // without details nothing of it shows
        // Comparing bytes covers styles, feeds and commands as well as the text. The plain sale is
        // printed with default options, so this also shows that the composition switch does
        // nothing by itself.
        QCOMPARE(PrintGenerator::generate(company(), rich, options), PrintGenerator::generate(company(), plain));
    }

    // A composition dealer's bill of supply: its own title and declaration, and no tax at all.
    void billOfSupply() {
        // The item carries rates and a tax amount, so the receipt has something to leave out. The
        // shop's GSTIN must still print.
        ReceiptSale sale = invoice();
        ReceiptItem rice = item("Basmati Rice", 1, 105, 105);
        rice.gstPercent = 5;
        rice.cessPercent = 0;
        rice.taxAmount = 5;
        sale.items = {rice};
        for (const int dots : {576, 384}) {
            ReceiptOptions options;
            options.paper = escpos::Paper{dots};
            options.gst.details = true;
            options.gst.composition = true;
            const auto doc =
                escpos::EscPosReader(options.paper).read(PrintGenerator::generate(company(), sale, options));
            QStringList texts;
            QString all;
            for (const auto& line : doc.lines()) {
                QString text;
                for (const auto& span : line.spans) {
                    text += QString::fromStdString(span.text);
                }
                texts << text.trimmed();
                // The declaration wraps at a different place on each paper. Joining the trimmed
                // lines with blanks gives back the sentence whatever the breaks.
                all += text.trimmed() + u' ';
            }
            QVERIFY(texts.contains(u"BILL OF SUPPLY"_s));
            QVERIFY2(all.contains(u"Composition taxable person, not eligible to collect tax on supplies"_s),
                     qPrintable(all));
            QVERIFY(texts.contains(u"GSTIN: 32ABCDE1234F1Z5"_s));
            QVERIFY(summaryCells(doc).isEmpty());
            QVERIFY(!all.contains(u"TAX INVOICE"_s));
            for (const QString& text : texts) {
                // "Taxable Total" begins with the same three letters and is allowed to stay; any
                // other line starting with "Tax" would show tax on the bill.
                QVERIFY2(!text.startsWith(u"Tax"_s) || text.startsWith(u"Taxable Total"_s), qPrintable(text));
            }
        }
    }

    // On 58 mm paper the same receipt keeps its columns inside 384 dots.
    void narrowPaper() {
        ReceiptSale sale = invoice();
        sale.items = {item("Basmati Rice Premium 5kg", 2, 450, 900)};
        ReceiptOptions options;
        options.paper = escpos::Paper{384};
        const Bytes bytes = PrintGenerator::generate(company(), sale, options);
        const auto doc = escpos::EscPosReader(options.paper).read(bytes);
        for (const auto& l : doc.lines()) {
            for (const auto& span : l.spans) {
                QVERIFY2(span.endX() <= 384, span.text.c_str());
            }
        }
        const QStringList lines = printedTexts(bytes);
        // The rule is printed in the normal font, 12 dots a character, so 384 dots take 32 dashes.
        QVERIFY(lines.contains(QString(32, u'-')));
        const auto items = doc.lines();
        const auto row =
            std::find_if(items.begin(), items.end(), [](const auto& l) { return l.findSpan("Basmati") != nullptr; });
        // The search gives the end position when nothing matches, and the lines below would then
        // dereference it.
        QVERIFY(row != items.end());
        // The item table is set in font B on 58 mm (13 characters of the name); it breaks at the word.
        QCOMPARE(row->findSpan("Basmati")->text, std::string("Basmati Rice"));
        QCOMPARE(row->findSpan("Basmati")->font, Font::B);
        // The amount ends 6 dots before the paper's edge.
        QCOMPARE(row->findSpan("900.00")->endX(), 378);
    }
};

// Runs the tests without creating an application object; they only turn data into bytes and read
// it back, so no event loop is needed.
QTEST_APPLESS_MAIN(TestPrintGenerator)
#include "tst_printgenerator.moc"
