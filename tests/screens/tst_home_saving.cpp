// Payment collection and saving at the counter: the checks, invoice and order numbering, editing,
// conversion, one save at a time and printing after a save, over a real offline database.

#include "HomeFixture.h"

#include "printing/Printer.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <stdexcept>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {
// A sequence that was not synced has no value; -1 stands for it here, so a comparison with a real
// number fails with both values shown instead of throwing on an empty optional.
long long sequenceOf(HomeFixture& f) { return f.db->getInvoiceSequence().value_or(-1); }

// A shop with a name and its receipt printer remembered and found again: receipts go to it unasked.
bool connectShopPrinter(HomeFixture& f) {
    Company company;
    company.name = "Shop";
    f.storage->setOfflineCompanyDetails(company);
    // The result is whether the printer was connected again. Callers wrap it in QVERIFY, because
    // without a connection the printing tests would go down the path that asks for a printer.
    return f.connectRememberedPrinter({QStringLiteral("TM-T82"), QStringLiteral("TM-T82"), PrinterConnection::Usb});
}

// Every stored sale row written from now on by `statement` ("INSERT" or "UPDATE") is left with a
// date that does not read, as another tool might leave it: the row is there, reading it fails.
void garbleStoredRows(HomeFixture& f, const char* statement) {
    // The trigger runs after the row is written, so the save itself succeeds and the later read
    // meets the bad date. Its own UPDATE touches the same table; the WHEN condition keeps a row
    // that is already garbled from being handled again. The statement word is pasted straight into
    // the SQL, and the fixed trigger name allows one call per database.
    f.db->database().exec(std::string("CREATE TRIGGER garble AFTER ") + statement +
                          " ON offline_sales WHEN NEW.created_at <> 'garbled' BEGIN "
                          "UPDATE offline_sales SET created_at = 'garbled' WHERE id = NEW.id; END");
}

// Sets just the identity of a line and its product; everything else keeps the CartProduct defaults
// until the caller fills it in. The product is shared, not copied, so a test can later compare
// lines by the very catalogue entry they point to.
CartProduct storedLine(std::string id, std::shared_ptr<const Product> item) {
    CartProduct line;
    line.cartLineId = std::move(id);
    line.item = std::move(item);
    return line;
}
} // namespace

// Each test builds its own HomeFixture, so cart, notices, numbering and database start fresh and
// the tests do not depend on their order. Two levels of saving are exercised: saveOfflineSale
// gives back the number it stored under, or nullopt when it refused, while savePayment,
// saveAndPrintSale and saveOrderAndPrint are checked for what the cashier sees afterwards, such as
// the notice, the closed dialog and the emptied cart.
class TestHomeSaving : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test and points QStandardPaths at separate test locations, so
    // that a run leaves the settings and data of the user's own account alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test pairs a slot with the one of the same name plus "_data" and runs the body once for
    // each row. Renaming one of the two without the other breaks the pair, and QFETCH then finds
    // no columns.
    void paymentCheck_data();
    void paymentCheck();
    void creditPartyAndCheque();
    void chequeCheckOrder();
    void fullPaymentAndFocus();
    void newInvoiceTakesTheSequence();
    void ordersAreNumberedPerDayWithoutPayments();
    void editKeepsTheNumberAndDropsMissingProducts();
    void aFullyStoredSaleOpensFieldByField();
    void roundOffIsStoredAsAPersonTotals();
    void unpayableTotalsAreRefused_data();
    void unpayableTotalsAreRefused();
    void readBackFailureStillEmptiesTheCounter_data();
    void readBackFailureStillEmptiesTheCounter();
    void conversionTakesANewNumber();
    void doubleSaveStoresOneSale();
    void printFailureStillEmptiesTheCounter();
    void printerDiscoveryFailureAfterSave();
    void printsOnTheRestoredPrinter();
    void noPrinterChosenSaysNotPrinted();
    void aFailedRestoredPrinterIsNotASuccess();
    void editedOrderOfAnEarlierDayPrints();
    void paymentMethodsWithoutIdsAskForASync();
};

// Stored payment methods without ids give nothing to pay by: the cashier is told to sync them
// again instead of getting a payment dialog without a mode.
void TestHomeSaving::paymentMethodsWithoutIdsAskForASync() {
    HomeFixture f;
    Ledger cash;
    cash.name = "Cash";
    // The ledger has a name but its id stays unset, and it replaces the payment methods the
    // counter would otherwise offer.
    f.storage->setOfflinePaymentMethods({cash});
    f.home->addItem(f.product(2), std::nullopt);
    // A spy counts only what is emitted after it is made, so it has to exist before the dialog is
    // asked for; otherwise a count of 0 would prove nothing.
    QSignalSpy opened(f.home.get(), &HomeController::paymentDialogRequested);
    runTask(f.home->openPaymentDialog());
    QCOMPARE(opened.count(), 0);
    QCOMPARE(f.notifier.texts(),
             QStringList{QStringLiteral("E|Payment Methods|The stored payment methods have no usable ids. Payment "
                                        "methods must be synced again: open Sync and sync Payment Methods.")});
    QVERIFY(!f.home->isPaymentDialogOpen()); // asked again after the sync, it opens
}

// The rows are measured against a bill of 450.50. 200 + 250.495 is 450.495, which is 0.005 off and
// passes; 200 + 250.48 is 450.48, which is 0.02 off and is refused. Two zeros pass as well: a bill
// with nothing entered is not a mismatch, while 400 alone is 50.50 short and is.
void TestHomeSaving::paymentCheck_data() {
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<QString>("error"); // empty: passes
    QTest::newRow("within 0.01") << 200.0 << 250.495 << QString();
    QTest::newRow("0.02 short") << 200.0 << 250.48
                                << QStringLiteral("Payment amount ₹450.48 must match total ₹450.50.");
    QTest::newRow("no payment") << 0.0 << 0.0 << QString();
    QTest::newRow("short") << 400.0 << 0.0 << QStringLiteral("Payment amount ₹400.00 must match total ₹450.50.");
}

void TestHomeSaving::paymentCheck() {
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(QString, error);
    HomeFixture f;
    // A loaded sale keeps its stored round-off, so its bill can hold paise.
    OfflineSaleRecord sale;
    // The record is built in memory and not stored, which is enough because this test stops at the
    // check and saves nothing. The product id must exist in the sample catalogue, since loading a
    // sale for editing drops lines whose product is missing and the total would then not be
    // 450.50.
    sale.id = 99;
    OfflineSaleItemRecord item;
    item.cart_line_id = "line-1";
    item.product_id = 2;
    item.price = 450.5;
    item.quantity = 1;
    item.total = 450.5;
    sale.items = {item};
    runTask(f.home->startEditingOfflineSale(sale));
    QCOMPARE(f.home->grandTotal(), 450.5);
    f.home->payment()->setPaymentAmount(1, first);
    f.home->payment()->setPaymentAmount(5, second);
    QCOMPARE(f.home->payment()->validatePaymentBeforeSave(), error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Payment mismatch"));
        QCOMPARE(f.notifier.last()->message, error);
    } else {
        // Neither loading the sale nor a passing check may say anything, so the whole list of
        // notices has to be empty, not just free of a mismatch.
        QVERIFY(f.notifier.notices.empty());
    }
}

void TestHomeSaving::creditPartyAndCheque() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    // Brings the bill to a round 1000, the figure the balances below are worked out from.
    f.home->updatePrice(f.lineId(0), QStringLiteral("1000"));
    f.home->customerNameController->setText(QStringLiteral("Walk-in"));
    f.home->payment()->setPaymentAmount(1, 3000);
    f.home->setPaymentCreditParty(makeLedger(501, "Sharma Stores"));
    // Choosing a credit party empties the customer name that was typed before it.
    QCOMPARE(f.home->customerNameController->text(), QString());
    QVERIFY(f.home->payment()->validatePaymentBeforeSave()); // any amount with a credit party
    f.home->payment()->setPaymentAmount(1, 300);
    f.home->payment()->togglePdcForm();
    f.home->payment()->pdcAmountController->setText(QStringLiteral("200"));
    // February 2025 has 28 days, so day 31 runs three days past its end. The date is carried over
    // to 3 March 2025 rather than refused.
    f.home->payment()->pdcDateController->setText(QStringLiteral("31-02-2025"));
    f.home->payment()->updatePdcCollection();
    QCOMPARE(f.home->payment()->pdcCollection()->pdcDate, LocalDateTime::date(2025, 3, 3));
    // 300 paid by method 1 and the cheque of 200 make 500 collected, which leaves 500 of the 1000
    // on the credit party's account.
    QCOMPARE(f.home->payment()->totalCollectedAmount(), 500.0);
    QCOMPARE(f.home->payment()->creditPartyBalance(), 500.0);
    QVERIFY(f.home->payment()->hasCreditPartyBalance());
    // The cheque belongs to the credit party: taking the party away drops the collected cheque,
    // closes its form and empties its fields, so nothing of it can slip into a bill without a
    // party.
    f.home->setPaymentCreditParty(std::nullopt);
    QVERIFY(!f.home->payment()->pdcCollection());
    QVERIFY(!f.home->payment()->showPdcForm());
    QCOMPARE(f.home->payment()->pdcAmountController->text(), QString());

    // An empty collected amount counts as nothing received, so the balance is 0 - 1000, shown with
    // three decimals.
    f.home->payment()->updateCollectedAmount(QString());
    QCOMPARE(f.home->payment()->balanceAmountController->text(), QStringLiteral("-1000.000"));
}

void TestHomeSaving::chequeCheckOrder() {
    HomeFixture f;
    // With the cheque form closed there is nothing to check, and the validation passes although
    // every cheque field is empty.
    QVERIFY(f.home->payment()->validatePdcBeforeSave()); // form closed
    f.home->payment()->togglePdcForm();
    const QString title = QStringLiteral("Cheque details required");
    // The lambda has to return void, because the QVERIFY and QCOMPARE macros leave the enclosing
    // function with a plain return when they fail.
    const auto expect = [&](const QString& message) {
        QVERIFY(!f.home->payment()->validatePdcBeforeSave());
        QCOMPARE(f.notifier.last()->title, title);
        QCOMPARE(f.notifier.last()->message, message);
    };
    // The check stops at the first field that is wrong, in the order date, amount, bank, cheque
    // number. Filling in one field at a time therefore brings up the next message, and changing
    // the order of the checks breaks this test.
    expect(QStringLiteral("Please enter the PDC date."));
    f.home->payment()->pdcDateController->setText(QStringLiteral("07-11-2025"));
    f.home->payment()->pdcAmountController->setText(QStringLiteral("abc"));
    expect(QStringLiteral("Please enter a valid PDC amount."));
    // Zero is a readable number, unlike "abc" before it, but a cheque over nothing gets the same
    // refusal.
    f.home->payment()->pdcAmountController->setText(QStringLiteral("0"));
    expect(QStringLiteral("Please enter a valid PDC amount."));
    f.home->payment()->pdcAmountController->setText(QStringLiteral("10"));
    expect(QStringLiteral("Please enter the bank name."));
    f.home->payment()->pdcBankNameController->setText(QStringLiteral("SBI"));
    expect(QStringLiteral("Please enter the cheque number."));
    f.home->payment()->pdcChequeNoController->setText(QStringLiteral("000123"));
    QVERIFY(f.home->payment()->validatePdcBeforeSave());
}

void TestHomeSaving::fullPaymentAndFocus() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    // The amount is set before the dialog opens, to show that opening fills the fields from the
    // amounts already entered, with three decimals.
    f.home->payment()->setPaymentAmount(1, 1250);
    runTask(f.home->openPaymentDialog());
    QCOMPARE(f.home->payment()->paymentAmountControllers().size(), 2);
    QCOMPARE(f.home->payment()->paymentAmountControllers()[0]->text(), QStringLiteral("1250.000"));
    // The arguments are the row in the dialog, the id of that row's payment method and the amount
    // to pay. Row 1 is method 5, so the 1250 entered on method 1 goes and the whole bill of 200
    // moves to method 5.
    f.home->payment()->setFullPaymentMode(1, 5, f.home->grandTotal());
    QCOMPARE(f.home->payment()->paymentAmountControllers()[0]->text(), QString());
    QCOMPARE(f.home->payment()->paymentAmountControllers()[1]->text(), QStringLiteral("200.000"));
    QCOMPARE(f.home->payment()->paymentAmounts(), (PaymentAmounts{{5, 200.0}}));
    // The same call a second time switches full payment off again and takes its amount away, so
    // the amounts end up empty rather than at 200.
    f.home->payment()->setFullPaymentMode(1, 5, f.home->grandTotal());
    QVERIFY(f.home->payment()->paymentAmounts().empty());
    QVERIFY(!f.home->payment()->fullPaymentModeId());
    // A negative entry is not kept as an amount; the map stays empty instead of holding -20.
    f.home->payment()->onPaymentAmountEdited(makeLedger(5, "UPI"), QStringLiteral("-20"));
    QVERIFY(f.home->payment()->paymentAmounts().empty());

    QSignalSpy first(f.home->payment()->paymentAmountFocuses()[0], &FocusHandle::focusRequested);
    QSignalSpy second(f.home->payment()->paymentAmountFocuses()[1], &FocusHandle::focusRequested);
    // Going back from the first row and forward from the last one must stay put: neither field
    // asks for the focus, and there is no wrap-around. The step from row 0 to row 1 below shows
    // that the spies do work.
    f.home->payment()->focusPreviousPaymentAmount(0);
    f.home->payment()->focusNextPaymentAmount(1);
    QCOMPARE(first.count() + second.count(), 0);
    f.home->payment()->focusNextPaymentAmount(0);
    QCOMPARE(second.count(), 1);
}

void TestHomeSaving::newInvoiceTakesTheSequence() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    // Never synced: refused before any payment check.
    f.home->payment()->setPaymentAmount(1, 5);
    // The 5 entered does not match the bill of 200, yet the notice is about the invoice number.
    // That pins the order of the checks: the missing sequence is reported before the payment is
    // looked at.
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::nullopt);
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Please sync invoice number first."));

    f.db->setInvoiceSequence(1042);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::nullopt); // payment mismatch
    // A refused save must not use up a number, or the invoices would have gaps. The sequence moves
    // from 1042 to 1043 only with the save below that really stores the sale.
    QCOMPARE(sequenceOf(f), 1042LL);
    QCOMPARE(f.salesStored(), 0LL);

    f.home->payment()->setPaymentAmount(1, 200);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("1042")));
    QCOMPARE(sequenceOf(f), 1043LL);
    const auto stored = f.db->getSaleByInvoiceNumber(QStringLiteral("1042"));
    QVERIFY(stored);
    QCOMPARE(stored->payments.size(), std::size_t{1});
    QCOMPARE(stored->grand_total, 200.0);

    f.home->clearSaleWithoutConfirmation();
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::nullopt);
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Please add at least one item."));
}

void TestHomeSaving::ordersAreNumberedPerDayWithoutPayments() {
    // With "Offline Order" the counter saves orders instead of invoices. No invoice sequence is
    // set in this test, so the saves also show that orders do without one.
    HomeFixture f({"Offline Order"});
    QVERIFY(f.home->hasOfflineData()); // orders need no invoice sequence
    // The second pass depends on the first having emptied the counter, and shows the order number
    // moving from 1 to 2.
    for (const char* expected : {"1", "2"}) {
        f.home->addItem(f.product(2), std::nullopt);
        f.home->payment()->setPaymentAmount(1, 7); // a mismatch does not block an order, and is not stored
        runTask(f.home->savePayment());
        QCOMPARE(f.notifier.last()->message,
                 QStringLiteral("Order %1 saved successfully.").arg(QLatin1String(expected)));
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Order saved"));
        QVERIFY(f.home->cartItems().empty());
    }
    const auto second = f.db->getSaleByOrderNumber(2);
    QVERIFY(second);
    // The 7 entered at the counter was left out of the stored order.
    QVERIFY(second->payments.empty());
}

void TestHomeSaving::editKeepsTheNumberAndDropsMissingProducts() {
    HomeFixture f;
    f.db->setInvoiceSequence(7);
    f.home->addItem(f.product(1), std::nullopt);
    f.home->addItem(f.product(2), std::nullopt);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("7")));
    // This copy is taken while both lines are stored. It is what the edit is opened from, and its
    // first line gives the id that the remaining cart line must still carry.
    auto stored = f.db->getSaleByInvoiceNumber(QStringLiteral("7")).value();

    // Rice leaves the catalogue; editing drops its line.
    auto products = sampleProducts();
    products.erase(products.begin() + 1);
    f.storage->setOfflineProducts(products);
    // Writing the catalogue to storage does not change the products the counter has already
    // loaded. Without this reload Rice Bag would still be found and no line would be dropped.
    runTask(f.home->getProducts());
    runTask(f.home->startEditingOfflineSale(stored));
    QVERIFY(f.home->isEditing());
    QCOMPARE(f.home->cartItems().size(), std::size_t{1});
    QCOMPARE(f.line(0).cartLineId, stored.items[0].cart_line_id);
    // The cashier is told which line is missing while the edit can still be cancelled.
    QCOMPARE(f.notifier.notices.size(), std::size_t{1});
    QCOMPARE(f.notifier.last()->title, QStringLiteral("1 line not loaded"));
    QVERIFY2(f.notifier.last()->message.contains(QStringLiteral("B2 Rice Bag")),
             qPrintable(f.notifier.last()->message));
    QVERIFY(f.notifier.last()->message.contains(QStringLiteral("cancel the edit")));

    // The edit is started from a route above the one to return to, so the stack has something to
    // go back from once the save is done.
    auto pushed = f.router->push(route::home);
    runTask(f.home->savePayment());
    QCOMPARE(f.notifier.last()->title, QStringLiteral("Invoice updated"));
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Invoice 7 updated successfully."));
    // The first save moved the sequence from 7 to 8. Saving the edit keeps invoice 7 and leaves
    // the sequence at 8.
    QCOMPARE(sequenceOf(f), 8LL);
    QVERIFY(!f.home->isEditing());
    QCOMPARE(f.router->stack(), QStringList{route::home}); // back where the edit came from
    stored = f.db->getOfflineSaleById(stored.id).value();
    // The update replaced the stored lines with those in the cart, so the line that could not be
    // loaded is now gone from the database too. This is why the notice has to come while the edit
    // can still be cancelled.
    QCOMPARE(stored.items.size(), std::size_t{1});
    QCOMPARE(stored.invoice_number, std::optional<std::string>("7"));
}

// A stored sale with every part filled in comes back into the counter as it was stored: nothing
// recomputed (not the lines, not the round-off), nothing lost.
void TestHomeSaving::aFullyStoredSaleOpensFieldByField() {
    HomeFixture f;
    // The line amounts are deliberately not what pricing would give: they must come back as stored.
    CartProduct batchLine = storedLine("line-batch", f.product(3));
    batchLine.batchId = 11;
    batchLine.batchName = "Lot 11";
    batchLine.unitId = 1;
    batchLine.priceSlabId = 4;
    batchLine.quantity = 2.5;
    batchLine.price = 84.746;
    batchLine.priceInc = 100.001;
    batchLine.discountPercent = 7.5;
    // 2.5 × 84.746 is 211.865, and 7.5 percent of that is 15.890 to three decimals, one thousandth
    // less than stored here. The later figures follow the stored value: 211.865 - 15.891 =
    // 195.974, and with 35.275 tax 231.249. Pricing the line again would show up as a difference.
    batchLine.discountAmount = 15.891;
    batchLine.grossValue = 211.865;
    batchLine.taxableValue = 195.974;
    batchLine.taxAmount = 35.275;
    batchLine.total = 231.249;
    CartProduct unitLine = storedLine("line-unit", f.product(3));
    unitLine.unitId = 7; // the syrup's second unit
    unitLine.quantity = 3;
    unitLine.price = 90.125;
    unitLine.priceInc = 106.348;
    unitLine.grossValue = 270.375;
    unitLine.taxableValue = 270.375;
    unitLine.taxAmount = 48.668;
    unitLine.total = 319.043;
    PdcCollection cheque;
    cheque.pdcDate = LocalDateTime::date(2025, 7, 1);
    cheque.amount = 250.75;
    cheque.bankName = "SBI";
    cheque.chequeNo = "000981";
    // The lines come to 550.292. Less the bill discount of 12.346 and plus the round-off of 0.355,
    // the stored bill is 538.301, not a whole rupee. The discount percent does not match the
    // amount either, as 2.469 percent of 550.292 would be 13.587, so deriving one from the other
    // would be noticed.
    const double itemTotal = 231.249 + 319.043;
    const std::int64_t id =
        f.db->saveSale(QStringLiteral("4711"), {.creditPartyId = 501,
                                                .creditPartyName = "Sharma Stores",
                                                .customerName = "Meera",
                                                .customerPhone = "98450 12345",
                                                .billDiscountAmount = 12.346,
                                                .billDiscountPercent = 2.469,
                                                .grandTotal = itemTotal - 12.346 + 0.355,
                                                .roundOff = 0.355,
                                                .lines = {batchLine, unitLine},
                                                .payments = PaymentAmounts{{1, 100.125}, {5, 187.071}},
                                                .cheque = cheque});
    const OfflineSaleRecord stored = f.db->getOfflineSaleById(id).value();

    f.home->addItem(f.product(1), std::nullopt); // whatever was in the cart goes
    runTask(f.home->startEditingOfflineSale(stored));
    QVERIFY(f.home->isEditing());
    QVERIFY(!f.home->isConvertingOrderToInvoice());
    QCOMPARE(f.home->editingSaleId(), std::optional<std::int64_t>(id));
    // No line was dropped on loading, so the cashier gets no notice, unlike when a product has
    // left the catalogue.
    QVERIFY(f.notifier.notices.empty());
    QVERIFY(!f.home->selectedProduct());
    QVERIFY(!f.home->payment()->fullPaymentModeId());

    QCOMPARE(f.home->customerNameController->text(), QStringLiteral("Meera"));
    QCOMPARE(f.home->customerPhoneController->text(), QStringLiteral("98450 12345"));
    QCOMPARE(f.home->payment()->creditParty().value().id, std::optional<std::int64_t>(501));
    QCOMPARE(f.home->payment()->creditParty().value().name, std::optional<std::string>("Sharma Stores"));

    // The values in use keep all their decimals; only the texts of the two fields are rounded to
    // two places, 12.346 to 12.35 and 2.469 to 2.47. Reading the discount back from the text would
    // change the bill.
    QCOMPARE(f.home->billDiscountAmount(), 12.346);
    QCOMPARE(f.home->billDiscountPercent(), 2.469);
    QCOMPARE(f.home->billDiscountAmountController->text(), QStringLiteral("12.35"));
    QCOMPARE(f.home->billDiscountPercentController->text(), QStringLiteral("2.47"));
    QCOMPARE(f.home->roundOff(), 0.355); // as stored; recomputed it would be 0.054
    QCOMPARE(f.home->grandTotal(), itemTotal - 12.346 + 0.355);

    QCOMPARE(f.home->payment()->paymentAmounts(), (PaymentAmounts{{1, 100.125}, {5, 187.071}}));
    QCOMPARE(f.home->payment()->paymentAmountControllers().size(), 2);
    QCOMPARE(f.home->payment()->paymentAmountControllers()[0]->text(), QStringLiteral("100.125"));
    QCOMPARE(f.home->payment()->paymentAmountControllers()[1]->text(), QStringLiteral("187.071"));

    QVERIFY(f.home->payment()->showPdcForm());
    QCOMPARE(f.home->payment()->pdcCollection(), std::optional<PdcCollection>(cheque));
    QCOMPARE(f.home->payment()->pdcDateController->text(), QStringLiteral("01-07-2025"));
    QCOMPARE(f.home->payment()->pdcAmountController->text(), QStringLiteral("250.75"));
    QCOMPARE(f.home->payment()->pdcBankNameController->text(), QStringLiteral("SBI"));
    QCOMPARE(f.home->payment()->pdcChequeNoController->text(), QStringLiteral("000981"));

    QCOMPARE(f.home->cartItems().size(), std::size_t{2});
    QCOMPARE(f.line(0), batchLine); // every field, the catalogue item by identity
    QCOMPARE(f.line(1), unitLine);
}

// The bill: 50.40 × 7 and 104.57 × 10 without GST total 1398.50 exactly; the bill is 1399.
void TestHomeSaving::roundOffIsStoredAsAPersonTotals() {
    HomeFixture f;
    f.db->setInvoiceSequence(12);
    f.home->addItem(f.product(2), std::nullopt);
    f.home->updatePrice(f.lineId(0), QStringLiteral("50.40"));
    f.home->updateQuantity(f.lineId(0), QStringLiteral("7"));
    f.home->addItem(f.product(4), std::nullopt);
    // An empty discount leaves the second line at its full 1045.70, which the sum of 352.80 +
    // 1045.70 = 1398.50 relies on.
    f.home->updateLineDiscount(f.lineId(1), QString());
    f.home->updatePrice(f.lineId(1), QStringLiteral("104.57"));
    f.home->updateQuantity(f.lineId(1), QStringLiteral("10"));
    // Neither 50.40 nor 104.57 has an exact binary form, so a sum in doubles can land a hair under
    // the half and round down to 1398. The total must be exactly 1399; the round-off, being a
    // difference of such values, is compared with a small tolerance.
    QVERIFY(f.home->grandTotal() == 1399.0);
    QVERIFY(qAbs(f.home->roundOff() - 0.5) < 1e-9);
    f.home->payment()->setPaymentAmount(1, 1399);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("12")));
    const auto stored = f.db->getSaleByInvoiceNumber(QStringLiteral("12")).value();
    QCOMPARE(stored.grand_total, 1399.0);
    QVERIFY(qAbs(stored.round_off - 0.5) < 1e-9);
    QCOMPARE(stored.items[0].total, 50.40 * 7); // the lines themselves stay unrounded
}

// A stored sale opened for editing whose bill no longer adds up cannot be saved as it is.
void TestHomeSaving::unpayableTotalsAreRefused_data() {
    QTest::addColumn<bool>("order");
    QTest::addColumn<double>("lineTotal"); // each of the two lines
    QTest::addColumn<double>("billDiscount");
    // Two lines of 25 less a discount of 100 give -50. In the last row each line still fits a
    // double, but two of 1.7e308 exceed its largest value of about 1.8e308, and the total becomes
    // infinite.
    QTest::newRow("bill discount beyond the lines") << false << 25.0 << 100.0;
    QTest::newRow("bill discount beyond the lines, order") << true << 25.0 << 100.0;
    QTest::newRow("lines beyond any amount") << false << 1.7e308 << 0.0;
}

void TestHomeSaving::unpayableTotalsAreRefused() {
    QFETCH(bool, order);
    QFETCH(double, lineTotal);
    QFETCH(double, billDiscount);
    HomeFixture f(order ? std::vector<std::string>{"Offline Order"} : std::vector<std::string>{});
    CartProduct first = storedLine("one", f.product(2));
    // Gross, taxable and total are set alike, so the line carries neither discount nor tax and the
    // bill total depends on the test's two figures alone.
    first.total = first.taxableValue = first.grossValue = lineTotal;
    CartProduct second = storedLine("two", f.product(2));
    second.total = second.taxableValue = second.grossValue = lineTotal;
    const std::int64_t id =
        order ? f.db->saveOrder(1, {.billDiscountAmount = billDiscount, .lines = {first, second}})
              : f.db->saveSale(QStringLiteral("5"), {.billDiscountAmount = billDiscount, .lines = {first, second}});
    const OfflineSaleRecord before = f.db->getOfflineSaleById(id).value();
    runTask(f.home->startEditingOfflineSale(before));
    // Confirms that the setup really gives an impossible total, be it negative or infinite.
    // Writing the first test as "not at least zero" lets it catch a NaN as well, for which every
    // ordered comparison is false.
    QVERIFY(!(f.home->grandTotal() >= 0.0) || !std::isfinite(f.home->grandTotal()));
    // Paying exactly the total keeps the payment check from being the one that refuses, so the
    // "Cannot save" notice must come from the check of the total itself.
    f.home->payment()->setPaymentAmount(1, f.home->grandTotal()); // a "full payment" of the impossible amount
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::nullopt);
    QCOMPARE(f.notifier.last()->title, QStringLiteral("Cannot save"));
    QCOMPARE(f.notifier.last()->message,
             QStringLiteral("The bill total is not a valid amount. Check the quantities, prices and discounts."));
    // The refusal comes before anything is written: the stored record is equal in every compared
    // field to the one read before the edit.
    QCOMPARE(f.db->getOfflineSaleById(id).value(), before);
    QCOMPARE(f.salesStored(), 1LL);
    QVERIFY(f.home->isEditing()); // the cashier corrects the bill and saves again
    QCOMPARE(f.home->cartItems().size(), std::size_t{2});
}

// The sale is stored but reading it back for the receipt fails: it must not stay in the counter,
// where a second save would store it again (a new invoice, or the edit as a new sale).
void TestHomeSaving::readBackFailureStillEmptiesTheCounter_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("new invoice") << "invoice";
    QTest::newRow("edited invoice") << "edit";
    QTest::newRow("converted order") << "convert";
    QTest::newRow("new order") << "order";
}

void TestHomeSaving::readBackFailureStillEmptiesTheCounter() {
    QFETCH(QString, kind);
    // A conversion starts from a stored order, so the counter has to be in order mode for that row
    // too.
    const bool orderMode = kind == u"order" || kind == u"convert";
    HomeFixture f(orderMode ? std::vector<std::string>{"Offline Order"} : std::vector<std::string>{});
    f.db->setInvoiceSequence(90);
    f.home->addItem(f.product(2), std::nullopt);
    if (kind == u"edit" || kind == u"convert") {
        QVERIFY(runTask(f.home->saveOfflineSale()));
        // The sale just saved is the first row of a new database, hence id 1.
        runTask(f.home->startEditingOfflineSale(f.db->getOfflineSaleById(1).value()));
        if (kind == u"convert") {
            f.home->convertEditingOrderToInvoice();
        }
        f.home->updateQuantity(f.lineId(0), QStringLiteral("2"));
        auto pushed = f.router->push(route::home);
        // The trigger is set up after the sale has been stored and loaded; set up earlier, the
        // first save would be garbled and there would be no sale to open for editing. From here on
        // the save is an UPDATE of that row, whereas the new sales in the other branch are
        // INSERTs.
        garbleStoredRows(f, "UPDATE");
    } else {
        garbleStoredRows(f, "INSERT");
    }
    // Read after the setup, because the first save of the "edit" row has already moved the
    // sequence from 90 to 91. New invoices and conversions take one more number from here; edits
    // and orders take none.
    const long long sequence = sequenceOf(f);
    runTask(f.home->openPaymentDialog());
    QSignalSpy closeRequested(f.home.get(), &HomeController::paymentDialogCloseRequested);
    if (kind == u"order") {
        runTask(f.home->saveOrderAndPrint());
    } else {
        runTask(f.home->saveAndPrintSale());
    }

    QCOMPARE(f.salesStored(), 1LL);
    // Without the record read back there is nothing to hand to the printer, so no receipt may be
    // attempted.
    QVERIFY(f.printed.empty());
    QCOMPARE(sequenceOf(f), kind == u"invoice" || kind == u"convert" ? sequence + 1 : sequence);
    QVERIFY(f.notifier.last()->kind == testing::FakeNotifier::Notice::Kind::Error);
    // The sale exists although the notice is an error, so the message has to send the cashier to
    // History rather than invite another save.
    QVERIFY2(f.notifier.last()->message.contains(QStringLiteral("Reprint it from History.")),
             qPrintable(f.notifier.last()->message));
    QCOMPARE(closeRequested.count(), 1);
    QVERIFY(!f.home->isPaymentDialogOpen());
    QVERIFY(f.home->cartItems().empty());
    QVERIFY(!f.home->isEditing());
    QCOMPARE(f.router->stack(), QStringList{route::home});

    // Saving again has nothing to store twice.
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.salesStored(), 1LL);
}

void TestHomeSaving::conversionTakesANewNumber() {
    HomeFixture f({"Offline Order"});
    f.home->addItem(f.product(2), std::nullopt);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("1")));
    const auto order = f.db->getSaleByOrderNumber(1).value();
    // The sequence is set after the order was stored, which needed none; the conversion is what
    // takes invoice number 300.
    f.db->setInvoiceSequence(300);
    runTask(f.home->startEditingOfflineSale(order));
    f.home->convertEditingOrderToInvoice();
    f.home->payment()->setPaymentAmount(1, 200);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("300")));
    QCOMPARE(sequenceOf(f), 301LL);
    // Looked up by the order's own row id: the conversion turns the stored order into an invoice
    // in place instead of adding a second sale beside it.
    const auto invoice = f.db->getOfflineSaleById(order.id).value();
    QVERIFY(!invoice.isOrder());
    QCOMPARE(invoice.payments.size(), std::size_t{1});
    QVERIFY(!f.home->isConvertingOrderToInvoice());
}

void TestHomeSaving::doubleSaveStoresOneSale() {
    HomeFixture f;
    f.db->setInvoiceSequence(50);
    f.home->addItem(f.product(2), std::nullopt);
    runTask(f.home->openPaymentDialog());
    // The second press arrives while the first waits for the dialog to close.
    auto first = f.home->savePayment();
    // Both tasks are started before either is waited for, so the second save begins while the
    // first is still under way. It has to end without storing anything: one sale, and the sequence
    // one further at 51.
    auto second = f.home->savePayment();
    runTask(std::move(first));
    runTask(std::move(second));
    QCOMPARE(f.salesStored(), 1LL);
    QCOMPARE(sequenceOf(f), 51LL);
    QVERIFY(f.home->cartItems().empty());
}

void TestHomeSaving::printFailureStillEmptiesTheCounter() {
    HomeFixture f;
    f.db->setInvoiceSequence(90);
    // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
    // exception is therefore kept in the task and surfaces where the controller awaits it, as a
    // failure during printing would, not at the call itself.
    f.home->setPrintSale([](OfflineSaleRecord) -> QCoro::Task<> {
        throw std::runtime_error("Bluetooth is switched off");
        co_return;
    });
    f.home->addItem(f.product(2), std::nullopt);
    runTask(f.home->openPaymentDialog());
    QSignalSpy closeRequested(f.home.get(), &HomeController::paymentDialogCloseRequested);
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.salesStored(), 1LL);
    QCOMPARE(f.notifier.last()->title, QStringLiteral("Printing failed"));
    // The notice has to name the invoice as saved, since a bare printing error could lead the
    // cashier to enter the sale again.
    QVERIFY(f.notifier.last()->message.contains(QStringLiteral("Invoice 90 was saved")));
    QVERIFY(f.notifier.last()->message.contains(QStringLiteral("History")));
    QCOMPARE(closeRequested.count(), 1);
    QVERIFY(f.home->cartItems().empty());
    // Pressing save again has nothing to store twice.
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.salesStored(), 1LL);
}

void TestHomeSaving::printerDiscoveryFailureAfterSave() {
    // The last argument makes the receipt go through the printer code to the fake facility,
    // instead of being collected in f.printed as in the tests without it.
    HomeFixture f({}, sampleProducts(), true);
    f.facility.setDiscoveryError(QStringLiteral("Bluetooth is switched off"));
    f.db->setInvoiceSequence(90);
    f.home->addItem(f.product(2), std::nullopt);
    runTask(f.home->openPaymentDialog());
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.salesStored(), 1LL);
    QCOMPARE(f.notifier.last()->title, QStringLiteral("Printing failed"));
    QVERIFY(f.notifier.last()->message.startsWith(QStringLiteral("Invoice 90 was saved but could not be printed")));
    QVERIFY(!f.home->isPaymentDialogOpen());
    QVERIFY(f.home->cartItems().empty());
    // The number stays used although nothing was printed, because the invoice itself is stored.
    QCOMPARE(sequenceOf(f), 91LL);
}

void TestHomeSaving::printsOnTheRestoredPrinter() {
    HomeFixture f({}, sampleProducts(), true);
    QVERIFY(connectShopPrinter(f));
    f.db->setInvoiceSequence(5);
    f.home->addItem(f.product(2), std::nullopt);
    runTask(f.home->saveAndPrintSale());
    // Exactly one job for one sale: the receipt went out, and it did not go out twice.
    QCOMPARE(f.facility.jobs().size(), 1);
    QVERIFY(f.dialogs.printerSheets.empty()); // no question: the saved printer was found again
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Invoice 5 saved successfully."));
}

// The remembered printer refuses the receipt: the sale is stored, the printer's notice says what
// failed and the counter's that the sale is safe; no "saved successfully" follows and buries them.
void TestHomeSaving::aFailedRestoredPrinterIsNotASuccess() {
    HomeFixture f({}, sampleProducts(), true);
    QVERIFY(connectShopPrinter(f));
    f.facility.setPrintError(QStringLiteral("Paper out"));
    f.db->setInvoiceSequence(5);
    f.home->addItem(f.product(2), std::nullopt);
    runTask(f.home->openPaymentDialog());
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.salesStored(), 1LL);
    QVERIFY(f.home->cartItems().empty());
    const QStringList told = f.notifier.texts();
    // The exact count matters: a third notice, such as one about a successful save, would cover
    // the two that tell the cashier what happened.
    QCOMPARE(told.size(), 2);
    QVERIFY2(told.first().startsWith(QStringLiteral("E|")) && told.first().contains(QStringLiteral("TM-T82")),
             qPrintable(told.first()));
    QCOMPARE(told.last(),
             QStringLiteral("E|Not printed|Invoice 5 saved, not printed: the printer failed. Print it from History."));
}

// Save & Print whose printer sheet closes without a choice stored the sale but printed nothing:
// the cashier is told so, not "saved successfully".
void TestHomeSaving::noPrinterChosenSaysNotPrinted() {
    HomeFixture f({}, sampleProducts(), true);
    // A printer can be found, but none was remembered and the test queues no answer for the
    // printer sheet, so the sheet opens once and closes without a choice.
    f.facility.setPrinters({Printer{QStringLiteral("TM-T82"), QStringLiteral("TM-T82"), PrinterConnection::Usb}});
    f.db->setInvoiceSequence(90);
    f.home->addItem(f.product(2), std::nullopt);
    runTask(f.home->openPaymentDialog());
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.dialogs.printerSheets.size(), std::size_t{1});
    QCOMPARE(f.salesStored(), 1LL);
    QVERIFY(f.facility.jobs().isEmpty());
    QVERIFY(f.home->cartItems().empty());
    QCOMPARE(f.notifier.texts(),
             QStringList{QStringLiteral("E|Not printed|Invoice 90 saved, not printed: no printer was chosen. Print it "
                                        "from History.")});
    // The notice must stay up rather than fade, as the receipt is still missing when the counter
    // is already empty for the next customer.
    QVERIFY(f.notifier.last()->lasting);
}

void TestHomeSaving::editedOrderOfAnEarlierDayPrints() {
    HomeFixture f({"Offline Order"});
    f.home->addItem(f.product(2), std::nullopt);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("1")));
    const auto order = f.db->getSaleByOrderNumber(1).value();
    // 24 × 3600 × 1000 is one day in milliseconds. The order is fetched before the clock moves,
    // and the receipt is then checked by the order's row id and its new quantity of 3, so printing
    // any other sale would fail.
    f.clock.advance(24LL * 3600 * 1000); // the next day
    runTask(f.home->startEditingOfflineSale(order));
    f.home->updateQuantity(f.lineId(0), QStringLiteral("3"));
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.printed.size(), std::size_t{1});
    QCOMPARE(f.printed[0].id, order.id);
    QCOMPARE(f.printed[0].items[0].quantity, 3.0);
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Order 1 updated successfully."));
}

// Supplies the main function that runs the slots of the class. The .moc include after it is needed
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestHomeSaving)
#include "tst_home_saving.moc"
