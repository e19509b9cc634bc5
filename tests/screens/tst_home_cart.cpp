// The sale counter's cart, batches and item look-up, over a real settings store and database.

#include "HomeFixture.h"
#include "framework/Spawn.h"

#include <QKeyEvent>
#include <cmath>
#include <QLineEdit>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

// Drives the sale counter's controller the way a cashier would and checks the cart, the totals,
// the discount fields and the stored sale afterwards. Each test builds its own HomeFixture, so no
// cart, dialog answer or clock setting carries over to the next. Typed values go in as text,
// because parsing, limiting and ignoring them is part of what is checked. Answers for the fake
// dialogs must be queued before the call that opens them; runTask then runs that call to its end.
// Tests with a matching _data function run once for each of its rows.
class TestHomeCart : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test, and moves the QStandardPaths locations to test
    // directories, so that nothing here reads or writes the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void linePricingAndEdits();
    void roundOffFollowsTheCart();
    void taxRowTakesEffectAtTheNextEdit();
    void billDiscountAnchorsOnTheAmount();
    void billDiscountFollowsEveryLineChange_data();
    void billDiscountFollowsEveryLineChange();
    void leftDiscountFieldsShowTheDiscountInUse();
    void badTypedInput_data();
    void badTypedInput();
    void quantityEditsAcceptOnlyPositiveNumbers();
    void removeAndClear();
    void batchesWithoutNewBatchMethodAreUnpriced();
    void batchPricingFromMrpAndUnitChange();
    void repeatedScanIncrementsWithoutDialog();
    void scanOfAnotherBatchMakesANewLine();
    void itemCodeAlwaysAsksForQuantity();
    void barcodeIsCaseInsensitiveButWhole();
    void quantityDialogMessages();
    void searchAndHighlight();
    void shortcuts();
    void saveShortcutsWaitForAPendingAdd_data();
    void saveShortcutsWaitForAPendingAdd();
};

void TestHomeCart::linePricingAndEdits() {
    // Product 1 costs 100 with 18 % tax, which gives 118 with tax for a quantity of 1.
    HomeFixture f;
    f.home->addItem(f.product(1), std::nullopt);
    QCOMPARE(f.line(0).price, 100.0);
    QCOMPARE(f.line(0).priceInc, 118.0);
    QCOMPARE(f.line(0).total, 118.0);
    // Lines are edited by id and not by position, so an id must be a real, randomly made UUID. Two
    // lines can then not be mixed up when one is removed.
    QVERIFY(!QUuid::fromString(f.lineId(0)).isNull());
    QCOMPARE(QUuid::fromString(f.lineId(0)).version(), QUuid::Random);

    // Price with tax typed back to the price before tax.
    f.home->updatePriceInc(f.lineId(0), QStringLiteral("118"));
    // The price before tax is worked back from the typed one: 118 / 1.18 = 100.
    QCOMPARE(f.line(0).price, 100.0);
    QCOMPARE(f.line(0).priceInc, 118.0);

    // A stored standard discount of 150 prices as 100 % and stays stored as 150.
    f.home->addItem(f.product(4), std::nullopt);
    // The line keeps the raw 150 while its value is worked out with 100 %, so the taxable value
    // stops at 0 and does not turn negative.
    QCOMPARE(f.line(1).discountPercent, 150.0);
    QCOMPARE(f.line(1).taxableValue, 0.0);
    // Typing 150 stores 100.
    f.home->updateLineDiscount(f.lineId(0), QStringLiteral("150"));
    QCOMPARE(f.line(0).discountPercent, 100.0);
    // A negative percent is ignored, so the 100 from the edit before stays. Empty text is
    // different: it counts as clearing the field and gives 0.
    f.home->updateLineDiscount(f.lineId(0), QStringLiteral("-3"));
    QCOMPARE(f.line(0).discountPercent, 100.0);
    f.home->updateLineDiscount(f.lineId(0), QString());
    QCOMPARE(f.line(0).discountPercent, 0.0);

    // A discount amount beyond the gross value stores the gross value and 100 %.
    f.home->updateDiscountAmount(f.lineId(0), QStringLiteral("250"));
    // The gross value is 100 x 1, so the typed 250 is cut to 100 and the percent is derived from
    // the cut amount.
    QCOMPARE(f.line(0).discountAmount, 100.0);
    QCOMPARE(f.line(0).discountPercent, 100.0);
    // Text that is not a number leaves the price as it was.
    f.home->updatePrice(f.lineId(0), QStringLiteral("abc"));
    QCOMPARE(f.line(0).price, 100.0);
}

// A tax row counts from its start date, and the date is looked at when a line is priced, not when
// the totals are read.
void TestHomeCart::taxRowTakesEffectAtTheNextEdit() {
    auto products = sampleProducts();
    // Index 1 is the item that f.product(2) returns. Both rows start on the same day, which makes
    // their order in the list decide between 12 % and 28 %.
    products[1].item_gsts = std::vector{makeGst("2025-06-16", 12), makeGst("2025-06-16", 28)};
    HomeFixture f({}, products);
    f.home->addItem(f.product(2), std::nullopt);
    QCOMPARE(f.line(0).priceInc, 200.0); // the row starts tomorrow
    // One day in milliseconds, enough to reach the start date of the two rows.
    f.clock.advance(24LL * 3600 * 1000);
    QCOMPARE(f.line(0).total, 200.0); // priced lines keep their rate until edited
    // The quantity was 1 already: typing the same value is still an edit and prices the line
    // again.
    f.home->updateQuantity(f.lineId(0), QStringLiteral("1"));
    // 200 x 1.12 = 224; the second row would have given 256.
    QCOMPARE(f.line(0).priceInc, 224.0); // same start date: the first row wins
    QCOMPARE(f.line(0).total, 224.0);
}

// The round-off is the difference between the payable amount and the nearest whole number, so it
// can be positive or negative.
void TestHomeCart::roundOffFollowsTheCart() {
    HomeFixture f;
    f.home->addItem(f.product(5), std::nullopt);                           // 84.75 + 18 % = 100.005
    f.home->updatePrice(f.lineId(0), QStringLiteral("84.32203389830508")); // 99.50 with tax
    // Compared with a tolerance, since 84.32203389830508 x 1.18 need not come out as exactly 99.5
    // in binary floating point.
    QVERIFY(qAbs(f.home->amountBeforeRoundOff() - 99.5) < 1e-9);
    // A half goes up: 99.50 becomes 100, a round-off of +0.50.
    QVERIFY(qAbs(f.home->roundOff() - 0.5) < 1e-9);
    QCOMPARE(f.home->grandTotal(), 100.0);
    f.home->updatePriceInc(f.lineId(0), QStringLiteral("99.49"));
    // Just under the half it goes down: 99.49 becomes 99, a round-off of -0.49.
    QVERIFY(qAbs(f.home->roundOff() + 0.49) < 1e-9);
    QVERIFY(qAbs(f.home->grandTotal() - 99.0) < 1e-9);
    // Discounted below zero: no round-off.
    f.home->updateDiscountFromAmount(QStringLiteral("99.49"));
    QCOMPARE(f.home->roundOff(), 0.0);
}

// The bill discount has two linked fields. The amount typed last is the fixed point: when the item
// total changes, the percent is worked out again and the amount stays.
void TestHomeCart::billDiscountAnchorsOnTheAmount() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt); // 200, no tax
    f.home->billDiscountAmountController->userEdited(QStringLiteral("50"));
    // 50 of 200 is 25 %, written with two decimals into the field that was not typed in.
    QCOMPARE(f.home->billDiscountPercentController->text(), QStringLiteral("25.00"));
    QCOMPARE(f.home->billDiscountAmount(), 50.0);
    f.home->updateQuantity(f.lineId(0), QStringLiteral("2"));
    QCOMPARE(f.home->billDiscountAmount(), 50.0);
    // The item total is now 400, so the same 50 is only 12.5 %.
    QCOMPARE(f.home->billDiscountPercentController->text(), QStringLiteral("12.50"));
    QCOMPARE(f.home->billDiscountAmountController->text(), QStringLiteral("50.00"));
    f.home->removeLine(f.lineId(0));
    // Removing the last line leaves nothing to discount: the amount is dropped and both fields go
    // back to zero, so it cannot reappear on the next item.
    QCOMPARE(f.home->billDiscountAmount(), 0.0);
    QCOMPARE(f.home->billDiscountAmountController->text(), QStringLiteral("0.00"));
    QCOMPARE(f.home->billDiscountPercentController->text(), QStringLiteral("0.00"));

    // An amount beyond the item total stays typed, is applied up to the total, and the next
    // re-derivation reads the typed amount again.
    f.home->addItem(f.product(2), std::nullopt);
    f.home->billDiscountAmountController->userEdited(QStringLiteral("300"));
    // The field being typed in is not rewritten while the cashier edits it; only the applied
    // discount is limited, here to 200.
    QCOMPARE(f.home->billDiscountAmountController->text(), QStringLiteral("300"));
    QCOMPARE(f.home->billDiscountAmount(), 200.0);
    QCOMPARE(f.home->billDiscountPercentController->text(), QStringLiteral("100.00"));
    f.home->addItem(f.product(2), std::nullopt); // merged: item total 400
    // The typed 300 now fits into 400 and is applied in full: 300 / 400 = 75 %. Had the limited
    // 200 replaced the typed amount, this would be 200 and 50 %.
    QCOMPARE(f.home->billDiscountAmount(), 300.0);
    QCOMPARE(f.home->billDiscountPercentController->text(), QStringLiteral("75.00"));

    // Percent typed: amount written with two decimals, clamped at 100 %.
    f.home->billDiscountPercentController->userEdited(QStringLiteral("150"));
    QCOMPARE(f.home->billDiscountAmountController->text(), QStringLiteral("400.00"));
    f.home->billDiscountPercentController->userEdited(QString());
    QCOMPARE(f.home->billDiscountAmount(), 0.0);
    // Clearing one field empties the other as well, so it shows no text here, not "0.00".
    QCOMPARE(f.home->billDiscountAmountController->text(), QString());
}

// Quantity 2 at 56 (112) with a bill discount of 100: whatever line change takes the item total
// below the discount, the discount follows it down and the bill never goes below zero.
void TestHomeCart::billDiscountFollowsEveryLineChange_data() {
    // "edit" selects the controller method, "text" is what is typed into it, and "itemTotal" is
    // the total expected after that edit, before the bill discount.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("itemTotal");
    QTest::newRow("price") << "price"
                           << "10" << 20.0;
    QTest::newRow("price with tax") << "priceInc"
                                    << "10" << 20.0;
    // 90 % off 112 leaves 11.2.
    QTest::newRow("line discount percent") << "discountPercent"
                                           << "90" << 11.2;
    // The amount is taken off the whole line, not off each piece: 112 - 100 = 12.
    QTest::newRow("line discount amount") << "discountAmount"
                                          << "100" << 12.0;
    // An empty quantity counts as 0, so the line stays in the cart but is worth nothing.
    QTest::newRow("quantity cleared") << "quantity"
                                      << "" << 0.0;
}

void TestHomeCart::billDiscountFollowsEveryLineChange() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(double, itemTotal);
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt); // no GST
    f.home->updatePrice(f.lineId(0), QStringLiteral("56"));
    f.home->updateQuantity(f.lineId(0), QStringLiteral("2"));
    f.home->billDiscountAmountController->userEdited(QStringLiteral("100"));
    // The starting point for each row: 112 - 100 = 12, with the discount still fully applied.
    QCOMPARE(f.home->grandTotal(), 12.0);
    const QString id = f.lineId(0);
    if (edit == u"price") {
        f.home->updatePrice(id, text);
    } else if (edit == u"priceInc") {
        f.home->updatePriceInc(id, text);
    } else if (edit == u"discountPercent") {
        f.home->updateLineDiscount(id, text);
    } else if (edit == u"discountAmount") {
        f.home->updateDiscountAmount(id, text);
    } else {
        f.home->updateQuantity(id, text);
    }
    // A tolerance, because values such as 11.2 have no exact binary form.
    QVERIFY(qAbs(f.home->itemTotal() - itemTotal) < 1e-9);
    // With the price at 10, for example, the item total is 20, so only 20 of the typed 100 is
    // applied.
    QCOMPARE(f.home->billDiscountAmount(), f.home->itemTotal());
    QCOMPARE(f.home->billDiscountAmountController->text(), QString::number(itemTotal, 'f', 2));
    // A total of 0 has no meaningful percentage, so 0.00 is shown there; otherwise the limited
    // discount is the whole bill, 100 %.
    QCOMPARE(f.home->billDiscountPercentController->text(),
             itemTotal > 0 ? QStringLiteral("100.00") : QStringLiteral("0.00"));
    QCOMPARE(f.home->grandTotal(), 0.0);

    // And so it is stored: a zero bill, never a negative one.
    if (itemTotal > 0) {
        // The number set here is the one the next sale gets, which lets the test look the sale up
        // as "61".
        f.db->setInvoiceSequence(61);
        QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("61")));
        const auto stored = f.db->getSaleByInvoiceNumber(QStringLiteral("61")).value();
        QCOMPARE(stored.grand_total, 0.0);
        QVERIFY(qAbs(stored.bill_discount_amount - itemTotal) < 1e-9);
        QCOMPARE(stored.bill_discount_percent, 100.0);
    }
}

// What is stored is what was applied, and a field the cashier leaves shows it.
void TestHomeCart::leftDiscountFieldsShowTheDiscountInUse() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    f.home->updatePrice(f.lineId(0), QStringLiteral("56"));
    f.home->updateQuantity(f.lineId(0), QStringLiteral("2")); // 112
    f.home->billDiscountPercentController->userEdited(QStringLiteral("150"));
    // 150 % of 112 would be 168; the applied discount stops at the item total.
    QCOMPARE(f.home->billDiscountAmount(), 112.0);
    QCOMPARE(f.home->billDiscountPercent(), 100.0);
    // Rewrites both fields from the applied discount. Until this call the percent field may still
    // hold the typed 150.
    f.home->showAppliedBillDiscount();
    QCOMPARE(f.home->billDiscountPercentController->text(), QStringLiteral("100.00"));
    QCOMPARE(f.home->billDiscountAmountController->text(), QStringLiteral("112.00"));
    f.db->setInvoiceSequence(3);
    QVERIFY(runTask(f.home->saveOfflineSale()));
    // Read back from the database, to show that the limited values were stored and not the text
    // that was typed.
    const auto stored = f.db->getSaleByInvoiceNumber(QStringLiteral("3")).value();
    QCOMPARE(stored.bill_discount_amount, 112.0);
    QCOMPARE(stored.bill_discount_percent, 100.0);

    // A negative amount is ignored: leaving the field shows the discount still in use.
    f.home->clearSaleWithoutConfirmation();
    f.home->addItem(f.product(2), std::nullopt); // 200
    f.home->billDiscountAmountController->userEdited(QStringLiteral("30"));
    // The edit before, 30, stays in force although the field now reads -50, so text and discount
    // differ until the field is left.
    f.home->billDiscountAmountController->userEdited(QStringLiteral("-50"));
    QCOMPARE(f.home->billDiscountAmount(), 30.0);
    f.home->showAppliedBillDiscount();
    QCOMPARE(f.home->billDiscountAmountController->text(), QStringLiteral("30.00"));
    // 30 of 200 is 15 %.
    QCOMPARE(f.home->billDiscountPercentController->text(), QStringLiteral("15.00"));
}

// Unusable text typed at the counter is ignored or limited silently, as its rules say: no total
// ever becomes infinite or not a number, and the bill stays one that can be saved.
void TestHomeCart::badTypedInput_data() {
    // "field" selects what is typed into, and "itemTotal" is before the bill discount, so it stays
    // 400 in the rows that edit a bill field.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value"); // of that field afterwards (bill fields: the bill discount)
    QTest::addColumn<double>("itemTotal");
    // Rice at 200 without GST, quantity 2: item total 400.
    QTest::newRow("quantity 1e309") << "quantity"
                                    << "1e309" << 2.0 << 400.0;
    QTest::newRow("quantity -0") << "quantity"
                                 << "-0" << 2.0 << 400.0;
    QTest::newRow("quantity NaN") << "quantity"
                                  << "NaN" << 2.0 << 400.0;
    QTest::newRow("quantity inf") << "quantity"
                                  << "inf" << 2.0 << 400.0;
    // Only blanks are not unusable text: they clear the quantity to 0, whereas the other refused
    // texts keep the 2.
    QTest::newRow("quantity blanks clear it") << "quantity"
                                              << "   " << 0.0 << 0.0;
    QTest::newRow("quantity 99999999999") << "quantity"
                                          << "99999999999" << 2.0 << 400.0;
    // The limit is 1000000 inclusive; this row and the next one stand on either side of it.
    QTest::newRow("quantity just above the limit") << "quantity"
                                                   << "1000000.5" << 2.0 << 400.0;
    // 1000000 x 200 = 2e8.
    QTest::newRow("quantity at the limit") << "quantity"
                                           << "1000000" << 1e6 << 2e8;
    // Digits of other scripts are refused, and so is hexadecimal in the next row, so a quantity is
    // read from plain decimal text only.
    QTest::newRow("quantity in Devanagari digits") << "quantity"
                                                   << "१२" << 2.0 << 400.0;
    QTest::newRow("quantity 0x10") << "quantity"
                                   << "0x10" << 2.0 << 400.0;
    // Unlike a quantity, a price may be 0: the item is then given away.
    QTest::newRow("price 0") << "price"
                             << "0" << 0.0 << 0.0;
    QTest::newRow("price -0 reads as 0") << "price"
                                         << "-0" << 0.0 << 0.0;
    QTest::newRow("price negative") << "price"
                                    << "-10" << 200.0 << 400.0;
    // One above the highest price allowed, 1e9, which the next row accepts: 1e9 x 2 = 2e9.
    QTest::newRow("price above the limit") << "price"
                                           << "1000000001" << 200.0 << 400.0;
    QTest::newRow("price at the limit") << "price"
                                        << "1e9" << 1e9 << 2e9;
    QTest::newRow("price 1e309") << "price"
                                 << "1e309" << 200.0 << 400.0;
    // "value" is the line's price before tax here too; without GST it equals the price with tax.
    QTest::newRow("price with tax negative") << "priceInc"
                                             << "-1" << 200.0 << 400.0;
    QTest::newRow("price with tax above the limit") << "priceInc"
                                                    << "5e9" << 200.0 << 400.0;
    QTest::newRow("line discount 150") << "discountPercent"
                                       << "150" << 100.0 << 0.0;
    QTest::newRow("line discount negative") << "discountPercent"
                                            << "-5" << 0.0 << 400.0;
    QTest::newRow("line discount huge") << "discountPercent"
                                        << "1e300" << 100.0 << 0.0;
    // Too large, but still a finite number, so it is limited to the gross value 200 x 2 = 400 and
    // not ignored.
    QTest::newRow("line discount amount huge") << "discountAmount"
                                               << "1e300" << 400.0 << 0.0;
    // "value" is the applied amount in the bill rows: 150 % is limited to 100 % of 400.
    QTest::newRow("bill discount 150 %") << "billPercent"
                                         << "150" << 400.0 << 400.0;
    QTest::newRow("bill discount -5 %") << "billPercent"
                                        << "-5" << 0.0 << 400.0;
    QTest::newRow("bill discount huge %") << "billPercent"
                                          << "1e300" << 400.0 << 400.0;
    QTest::newRow("bill discount amount negative") << "billAmount"
                                                   << "-50" << 0.0 << 400.0;
    QTest::newRow("bill discount amount huge") << "billAmount"
                                               << "1e300" << 400.0 << 400.0;
    // Beyond the range of a double, so it is no usable number and is ignored. The 1e300 in the row
    // before is finite and gets limited to 400.
    QTest::newRow("bill discount amount 1e309") << "billAmount"
                                                << "1e309" << 0.0 << 400.0;
}

void TestHomeCart::badTypedInput() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(double, itemTotal);
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    f.home->updateQuantity(f.lineId(0), QStringLiteral("2"));
    const QString id = f.lineId(0);
    double after = 0.0;
    if (field == u"quantity") {
        f.home->updateQuantity(id, text);
        after = f.line(0).quantity;
    } else if (field == u"price") {
        f.home->updatePrice(id, text);
        after = f.line(0).price;
    } else if (field == u"priceInc") {
        f.home->updatePriceInc(id, text);
        // Reads the price before tax, since that is what the rows give for this field.
        after = f.line(0).price;
    } else if (field == u"discountPercent") {
        f.home->updateLineDiscount(id, text);
        after = f.line(0).discountPercent;
    } else if (field == u"discountAmount") {
        f.home->updateDiscountAmount(id, text);
        after = f.line(0).discountAmount;
    } else if (field == u"billPercent") {
        f.home->billDiscountPercentController->userEdited(text);
        after = f.home->billDiscountAmount();
    } else {
        f.home->billDiscountAmountController->userEdited(text);
        after = f.home->billDiscountAmount();
    }
    QCOMPARE(after, value);
    // Needed on top of the comparison above, because -0.0 and 0.0 compare as equal.
    QVERIFY(!std::signbit(after)); // never "-0.00" on screen
    QCOMPARE(f.home->itemTotal(), itemTotal);
    for (double total : {f.home->itemTotal(), f.home->amountBeforeRoundOff(), f.home->roundOff(), f.home->grandTotal(),
                         f.home->taxTotal(), f.home->grossTotal()}) {
        // A single infinite or NaN value on a line would spread into the sums, so the totals are
        // looked at one by one.
        QVERIFY(std::isfinite(total));
    }
    QVERIFY(f.home->grandTotal() >= 0.0);
    QVERIFY(f.home->validateTotalBeforeSave());
    // Limiting and ignoring happen without a message; a notice here would interrupt the cashier in
    // the middle of typing.
    QVERIFY(f.notifier.notices.empty());
}

// Zero and negative text keep the last good quantity. Only an emptied field sets 0, so that the
// cashier can delete the digits and type new ones.
void TestHomeCart::quantityEditsAcceptOnlyPositiveNumbers() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    f.home->updateQuantity(f.lineId(0), QStringLiteral("0"));
    QCOMPARE(f.line(0).quantity, 1.0);
    f.home->updateQuantity(f.lineId(0), QStringLiteral("-2"));
    QCOMPARE(f.line(0).quantity, 1.0);
    // Blanks around the number are dropped and fractions are allowed: 2.5 x 200 = 500.
    f.home->updateQuantity(f.lineId(0), QStringLiteral(" 2.5 "));
    QCOMPARE(f.line(0).quantity, 2.5);
    QCOMPARE(f.line(0).total, 500.0);
    f.home->updateQuantity(f.lineId(0), QStringLiteral(""));
    QCOMPARE(f.line(0).quantity, 0.0);
    QCOMPARE(f.line(0).total, 0.0);
}

void TestHomeCart::removeAndClear() {
    HomeFixture f;
    // With nothing to lose, the question is skipped and the call returns at once.
    runTask(f.home->clearSale()); // empty cart: no dialog
    QVERIFY(f.dialogs.confirmations.empty());
    f.home->addItem(f.product(1), std::nullopt);
    const QString id = f.lineId(0);
    // Created after the first item is in, so it counts only what follows.
    QSignalSpy focus(f.home->barcodeFocus(), &FocusHandle::focusRequested);
    // An unknown id changes nothing and must not move the focus either.
    f.home->removeLine(QStringLiteral("not-a-line"));
    QCOMPARE(focus.count(), 0);
    f.home->addItem(f.product(2), std::nullopt);
    f.home->removeLine(id);
    QCOMPARE(f.home->cartItems().size(), std::size_t{1});
    // Exactly one request for an add and a removal together: removing a line sends the cashier
    // back to the barcode field.
    QCOMPARE(focus.count(), 1);

    // The answer is No first, which must leave the cart as it is, and then Yes.
    f.dialogs.confirmAnswers = {false};
    runTask(f.home->clearSale());
    QCOMPARE(f.home->cartItems().size(), std::size_t{1});
    QCOMPARE(f.dialogs.confirmations.back().title, QStringLiteral("Clear Sale"));
    f.dialogs.confirmAnswers = {true};
    runTask(f.home->clearSale());
    QVERIFY(f.home->cartItems().empty());
    QCOMPARE(f.home->billDiscountAmountController->text(), QStringLiteral("0.00"));
}

void TestHomeCart::batchesWithoutNewBatchMethodAreUnpriced() {
    HomeFixture f({"Batch"});
    // Closed with the close button: added without a batch at the selling unit's price; the
    // default unit names no listed unit, so the base unit (95) sells.
    f.dialogs.batchAnswers = {BatchChoice{std::nullopt, true}};
    // Closing the batch dialog this way does not end the add: the quantity is still asked for, so
    // an answer has to be queued.
    f.dialogs.quantityTexts = {QStringLiteral("1")};
    runTask(f.home->addItemWithQuantity(f.product(3)));
    QCOMPARE(f.dialogs.batchDialogs.size(), std::size_t{1});
    for (const BatchRow& row : f.dialogs.batchDialogs[0].rows) {
        // Without the "Use New Batch" setting the batches are listed, but with price 0.
        QCOMPARE(row.price, 0.0);
    }
    QCOMPARE(f.dialogs.batchDialogs[0].itemLine, QStringLiteral("C3 • Syrup"));
    QCOMPARE(f.line(0).batchId, std::nullopt);
    QCOMPARE(f.line(0).price, 95.0);
    QCOMPARE(f.line(0).unitId, 1);

    // A row without a price cannot be chosen: the add is cancelled.
    f.dialogs.batchAnswers = {BatchChoice{0, false}};
    runTask(f.home->addItemWithQuantity(f.product(3)));
    QCOMPARE(f.home->cartItems().size(), std::size_t{1});
    // Escape cancels.
    runTask(f.home->addItemWithQuantity(f.product(3)));
    QCOMPARE(f.home->cartItems().size(), std::size_t{1});
}

void TestHomeCart::batchPricingFromMrpAndUnitChange() {
    HomeFixture f({"Use New Batch", "Use Margin From MRP"});
    // The index counts the rows of the dialog from 0, so this is the second batch, the one with id
    // 11 and a price of 200.
    f.dialogs.batchAnswers = {BatchChoice{1, false}};
    f.dialogs.quantityTexts = {QStringLiteral("3")};
    runTask(f.home->addItemWithQuantity(f.product(3)));
    QCOMPARE(f.dialogs.batchDialogs[0].rows[0].price, 100.0);
    QCOMPARE(f.line(0).batchId, 11);
    QCOMPARE(f.line(0).batchName, std::optional<std::string>("Lot 11"));
    QCOMPARE(f.line(0).price, 200.0);
    QCOMPARE(f.line(0).quantity, 3.0);

    f.home->showBatchList(f.lineId(0));
    QCOMPARE(f.dialogs.batchLists.size(), std::size_t{1});
    // The list marks the batch that the line was sold from, and only that one.
    QVERIFY(!f.dialogs.batchLists[0].rows[0].selected);
    QVERIFY(f.dialogs.batchLists[0].rows[1].selected);

    // Changing the unit of a line without a batch resets its discount to the standard one.
    f.home->addItem(f.product(4), std::nullopt);
    f.home->updateLineDiscount(f.lineId(1), QStringLiteral("5"));
    f.home->updateUnit(f.lineId(1), f.product(4)->item_units->front());
    // The typed 5 is gone and the stored 150 is back in its raw form, as when the item was first
    // added.
    QCOMPARE(f.line(1).discountPercent, 150.0);
}

// A scan asks for the quantity once. Scanning an item that is already in the cart adds 1 to its
// line.
void TestHomeCart::repeatedScanIncrementsWithoutDialog() {
    HomeFixture f;
    f.dialogs.quantityTexts = {QStringLiteral("2")};
    runTask(f.home->submitBarcode(QStringLiteral("ABC123")));
    // This heading has two blanks on each side of the dot; the batch dialog's item line has one.
    QCOMPARE(f.dialogs.quantityDialogs, QStringList{QStringLiteral("A1  •  Soap")});
    QCOMPARE(f.line(0).quantity, 2.0);
    QCOMPARE(f.home->barcodeController->text(), QString());
    // Other letter case, same item: 2 + 1 = 3 on the same line.
    runTask(f.home->submitBarcode(QStringLiteral("abc123")));
    QCOMPARE(f.dialogs.quantityDialogs.size(), 1);
    QCOMPARE(f.home->cartItems().size(), std::size_t{1});
    QCOMPARE(f.line(0).quantity, 3.0);
    // The focus goes back to the barcode field 100 ms later.
    QSignalSpy focus(f.home->barcodeFocus(), &FocusHandle::focusRequested);
    // The request comes from a timer after the scan's task has ended, so the event loop must run
    // for it to arrive.
    QVERIFY(focus.wait(1000));
}

void TestHomeCart::scanOfAnotherBatchMakesANewLine() {
    HomeFixture f({"Use New Batch", "Use Margin From MRP"});
    // Three batch answers but only two quantities: the second scan must use no quantity. If it
    // did, the third would not get its 4.
    f.dialogs.batchAnswers = {BatchChoice{0, false}, BatchChoice{0, false}, BatchChoice{1, false}};
    f.dialogs.quantityTexts = {QStringLiteral("1"), QStringLiteral("4")};
    runTask(f.home->submitBarcode(QStringLiteral("SYR")));
    runTask(f.home->submitBarcode(QStringLiteral("SYR"))); // same batch: incremented, no dialog
    QCOMPARE(f.dialogs.quantityDialogs.size(), 1);
    QCOMPARE(f.line(0).quantity, 2.0);
    runTask(f.home->submitBarcode(QStringLiteral("SYR"))); // another batch: asks, new line
    // The batch is asked for on every scan, as only the answer tells whether the line already
    // exists; the quantity is asked for only when a new line is made.
    QCOMPARE(f.dialogs.batchDialogs.size(), std::size_t{3});
    QCOMPARE(f.dialogs.quantityDialogs.size(), 2);
    QCOMPARE(f.home->cartItems().size(), std::size_t{2});
    QCOMPARE(f.line(1).batchId, 11);
    QCOMPARE(f.line(1).quantity, 4.0);
}

// In contrast to a scan, an entered code asks for the quantity each time, and the answer becomes
// the line's new quantity.
void TestHomeCart::itemCodeAlwaysAsksForQuantity() {
    HomeFixture f;
    f.dialogs.quantityTexts = {QStringLiteral("2"), QStringLiteral("5")};
    f.home->itemCodeController->setText(QStringLiteral(" b2 "));
    // Blanks and letter case do not matter: " b2 " finds the item with code B2.
    runTask(f.home->submitItemCode(QStringLiteral(" b2 ")));
    QCOMPARE(f.home->itemCodeController->text(), QString());
    runTask(f.home->submitItemCode(QStringLiteral("B2")));
    QCOMPARE(f.dialogs.quantityDialogs.size(), 2);
    QCOMPARE(f.home->cartItems().size(), std::size_t{1});
    QCOMPARE(f.line(0).quantity, 5.0); // replaced, not added

    f.home->itemCodeController->setText(QStringLiteral("ZZ"));
    runTask(f.home->submitItemCode(QStringLiteral("ZZ")));
    QCOMPARE(f.notifier.last()->message, QStringLiteral("No item found with code \"ZZ\"."));
    QCOMPARE(f.notifier.last()->title, QStringLiteral("Item not found"));
    // The unknown code stays in the field so that it can be corrected; after a successful look-up
    // the field is emptied.
    QCOMPARE(f.home->itemCodeController->text(), QStringLiteral("ZZ"));
}

void TestHomeCart::barcodeIsCaseInsensitiveButWhole() {
    HomeFixture f;
    QCOMPARE(f.home->findProductByBarcode(QStringLiteral(" abc123 ")), f.product(1));
    QCOMPARE(f.home->findProductByBarcode(QStringLiteral("int-2")), f.product(2));
    // The start of a code is not enough: "ABC12" must not sell the item with "ABC123".
    QVERIFY(!f.home->findProductByBarcode(QStringLiteral("ABC12")));
    f.home->barcodeController->setText(QStringLiteral("ABC12"));
    runTask(f.home->submitBarcode(QStringLiteral("ABC12")));
    QCOMPARE(f.notifier.last()->message, QStringLiteral("No offline item matches \"ABC12\"."));
    // Emptied even though nothing was found, unlike the item code field, so the next scan does not
    // get appended to the failed one.
    QCOMPARE(f.home->barcodeController->text(), QString());
    QVERIFY(f.home->cartItems().empty());
}

void TestHomeCart::quantityDialogMessages() {
    HomeFixture f;
    // A refused text keeps the dialog open and takes the next answer. The final nullopt cancels
    // it, so eight answers give seven messages.
    f.dialogs.quantityTexts = {
        QStringLiteral("  "),    QStringLiteral("0"),           QStringLiteral("-1"),          QStringLiteral("two"),
        QStringLiteral("1e309"), QStringLiteral("99999999999"), QStringLiteral("1000000.001"), std::nullopt};
    runTask(f.home->submitItemCode(QStringLiteral("A1")));
    const QString invalid = QStringLiteral("Please enter a valid quantity.");
    // Blank text has a message of its own; the other six are invalid as zero, negative, not a
    // number, out of range or above the quantity limit.
    QCOMPARE(f.dialogs.quantityErrors, (QStringList{QStringLiteral("Please enter quantity."), invalid, invalid, invalid,
                                                    invalid, invalid, invalid}));
    QVERIFY(f.home->cartItems().empty());
}

namespace {
// Sends the key straight away, so a check can follow on the next line. The target is a plain
// widget that the controller is never given: the shortcuts have to work wherever the key press
// lands. autoRepeat marks a key being held down.
void press(QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&target, &event);
}
} // namespace

void TestHomeCart::searchAndHighlight() {
    HomeFixture f;
    QLineEdit field;
    f.home->prepareItemSearch();
    // Before anything is typed, all five sample items are listed.
    QCOMPARE(f.home->itemSearchResults().size(), std::size_t{5});
    f.home->itemSearchController->userEdited(QStringLiteral("  P "));
    // The text is trimmed and matched anywhere in the name, in either letter case.
    QCOMPARE(f.home->itemSearchResults().size(), std::size_t{3}); // Soap, Syrup, Pen
    QCOMPARE(f.home->itemSearchResults()[2], f.product(5));
    // Set by hand, because the plain field has no link to the controller's focus object.
    f.home->itemSearchFocusNode()->setHasFocus(true);
    press(field, Qt::Key_Down);
    press(field, Qt::Key_Down);
    // The highlight starts at 0, so two presses reach 2, the last of the three results.
    QCOMPARE(f.home->highlightedIndex(), 2);
    press(field, Qt::Key_Down);
    QCOMPARE(f.home->highlightedIndex(), 2);          // the last stays highlighted
    press(field, Qt::Key_Down, Qt::NoModifier, true); // repeats are not used
    press(field, Qt::Key_Up);
    press(field, Qt::Key_Up);
    QCOMPARE(f.home->highlightedIndex(), 0);
    f.home->itemSearchController->userEdited(QStringLiteral("nothing like it"));
    QVERIFY(f.home->itemSearchResults().empty());
    press(field, Qt::Key_Return); // swallowed, nothing happens
    QVERIFY(f.dialogs.quantityDialogs.isEmpty());
}

// Ctrl+S opens the payment dialog, and once it is open Ctrl+Shift+S stores the sale; the steps
// below depend on that order.
void TestHomeCart::shortcuts() {
    HomeFixture f;
    QLineEdit field;
    QSignalSpy opened(f.home.get(), &HomeController::paymentDialogRequested);
    press(field, Qt::Key_P, Qt::ControlModifier); // nothing while the dialog is closed
    QVERIFY(!f.home->isPaymentDialogOpen());
    f.home->addItem(f.product(2), std::nullopt);
    f.db->setInvoiceSequence(1042);
    press(field, Qt::Key_S, Qt::ControlModifier);
    // Waits, because the request may come only after the event loop has run.
    QTRY_COMPARE(opened.count(), 1);
    QVERIFY(f.home->isPaymentDialogOpen());
    press(field, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The sale is stored before the key press returns; only the emptying of the cart comes later.
    QCOMPARE(f.salesStored(), 1LL);
    // While the save still runs (the pause before the counter empties), no shortcut does anything.
    press(field, Qt::Key_S, Qt::ControlModifier);
    press(field, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(opened.count(), 1);
    // The cart empties after the pause, so this has to wait as well.
    QTRY_VERIFY(f.home->cartItems().empty());
    // Still one sale: the keys pressed during the save did not store the bill a second time.
    QCOMPARE(f.salesStored(), 1LL);
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Invoice 1042 saved successfully."));

    // Away from "/home" the keys are not used.
    f.home->addItem(f.product(2), std::nullopt);
    // The counter stays alive below the pushed route, so its shortcuts have to check which route
    // is on top.
    auto pushed = f.router->push(route::history);
    press(field, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(opened.count(), 1);
    QVERIFY(!f.home->isPaymentDialogOpen());
}

void TestHomeCart::saveShortcutsWaitForAPendingAdd_data() {
    // "batchDialog" tells which dialog the code opens first: B2 goes directly to the quantity,
    // while C3 asks for a batch before it.
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("batchDialog");

    QTest::newRow("quantity dialog open") << "B2" << false;
    QTest::newRow("batch dialog open") << "C3" << true;
}

// A bill in the cart, an item code entered, its dialog still open: Ctrl+S and Ctrl+P must not
// store the bill without the pending item and empty the counter, or the quantity typed next would
// go into the next customer's bill.
void TestHomeCart::saveShortcutsWaitForAPendingAdd() {
    QFETCH(QString, code);
    QFETCH(bool, batchDialog);
    // Batches need these two settings to have a price; a row without a price could not be chosen.
    HomeFixture f(batchDialog ? std::vector<std::string>{"Use New Batch", "Use Margin From MRP"}
                              : std::vector<std::string>{});
    QLineEdit field;
    QSignalSpy opened(f.home.get(), &HomeController::paymentDialogRequested);
    f.db->setInvoiceSequence(1042);
    f.home->addItem(f.product(1), std::nullopt);
    // Keeps each dialog open until closeHeld() is called; the answers queued below are handed over
    // at that moment.
    f.dialogs.holdOpen = true;
    f.dialogs.quantityTexts = {QStringLiteral("3")};
    f.dialogs.batchAnswers = {BatchChoice{.row = 0}};
    // Started without waiting for its end: the task cannot finish while its dialog is held, so
    // runTask would not return.
    spawn(f.home->submitItemCode(code));
    QCOMPARE(f.dialogs.batchDialogs.size(), std::size_t(batchDialog ? 1 : 0));
    QCOMPARE(f.dialogs.quantityDialogs.size(), qsizetype(batchDialog ? 0 : 1));

    press(field, Qt::Key_S, Qt::ControlModifier);
    press(field, Qt::Key_P, Qt::ControlModifier);
    // Gives a wrongly started save or payment dialog time to show up; without it the checks below
    // could pass too early.
    QTest::qWait(50);
    QCOMPARE(opened.count(), 0);
    QVERIFY(!f.home->isPaymentDialogOpen());
    QCOMPARE(f.salesStored(), 0LL);

    f.dialogs.closeHeld();
    if (batchDialog) {
        // Closing the batch dialog leads on to the quantity dialog, which is held too and needs a
        // closing of its own.
        QTRY_COMPARE(f.dialogs.quantityDialogs.size(), qsizetype(1));
        f.dialogs.closeHeld();
    }
    QTRY_COMPARE(f.home->cartItems().size(), std::size_t{2});
    // The pending item joined the same bill as its second line, with the quantity 3 typed in the
    // dialog.
    QCOMPARE(f.home->cartItems()[1].quantity, 3.0);
    // With the add done, the keys work again.
    press(field, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(opened.count(), 1);
}

// Provides main() with an application object, which the widgets and key events in these tests
// need.
QTEST_MAIN(TestHomeCart)
#include "tst_home_cart.moc"
