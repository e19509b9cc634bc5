// Payment collection and saving at the counter: the checks, invoice and order numbering, editing,
// conversion, one save at a time and printing after a save, over a real offline database.

#include "HomeFixture.h"

#include "printing/Printer.h"

#include <QtTest>

#include <stdexcept>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {
long long sequenceOf(HomeFixture& f) { return f.db->getInvoiceSequence().value_or(-1); }
} // namespace

class TestHomeSaving : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void paymentCheck_data();
    void paymentCheck();
    void creditPartyAndCheque();
    void chequeCheckOrder();
    void fullPaymentAndFocus();
    void newInvoiceTakesTheSequence();
    void ordersAreNumberedPerDayWithoutPayments();
    void editKeepsTheNumberAndDropsMissingProducts();
    void conversionTakesANewNumber();
    void doubleSaveStoresOneSale();
    void printFailureStillEmptiesTheCounter();
    void printerDiscoveryFailureAfterSave();
    void printsOnTheRestoredPrinter();
    void editedOrderOfAnEarlierDayPrints();
};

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
    f.home->setPaymentAmount(1, first);
    f.home->setPaymentAmount(5, second);
    QCOMPARE(f.home->validatePaymentBeforeSave(), error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Payment mismatch"));
        QCOMPARE(f.notifier.last()->message, error);
    } else {
        QVERIFY(f.notifier.notices.empty());
    }
}

void TestHomeSaving::creditPartyAndCheque() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    f.home->updatePrice(f.lineId(0), QStringLiteral("1000"));
    f.home->customerNameController->setText(QStringLiteral("Walk-in"));
    f.home->setPaymentAmount(1, 3000);
    f.home->setPaymentCreditParty(makeLedger(501, "Sharma Stores"));
    QCOMPARE(f.home->customerNameController->text(), QString());
    QVERIFY(f.home->validatePaymentBeforeSave()); // any amount with a credit party
    f.home->setPaymentAmount(1, 300);
    f.home->togglePdcForm();
    f.home->pdcAmountController->setText(QStringLiteral("200"));
    f.home->pdcDateController->setText(QStringLiteral("31-02-2025"));
    f.home->updatePdcCollection();
    QCOMPARE(f.home->pdcCollection()->pdcDate, LocalDateTime::date(2025, 3, 3));
    QCOMPARE(f.home->totalCollectedAmount(), 500.0);
    QCOMPARE(f.home->creditPartyBalance(), 500.0);
    QVERIFY(f.home->hasCreditPartyBalance());
    f.home->setPaymentCreditParty(std::nullopt);
    QVERIFY(!f.home->pdcCollection());
    QVERIFY(!f.home->showPdcForm());
    QCOMPARE(f.home->pdcAmountController->text(), QString());

    f.home->updateCollectedAmount(QString());
    QCOMPARE(f.home->balanceAmountController->text(), QStringLiteral("-1000.000"));
}

void TestHomeSaving::chequeCheckOrder() {
    HomeFixture f;
    QVERIFY(f.home->validatePdcBeforeSave()); // form closed
    f.home->togglePdcForm();
    const QString title = QStringLiteral("Cheque details required");
    const auto expect = [&](const QString& message) {
        QVERIFY(!f.home->validatePdcBeforeSave());
        QCOMPARE(f.notifier.last()->title, title);
        QCOMPARE(f.notifier.last()->message, message);
    };
    expect(QStringLiteral("Please enter the PDC date."));
    f.home->pdcDateController->setText(QStringLiteral("07-11-2025"));
    f.home->pdcAmountController->setText(QStringLiteral("abc"));
    expect(QStringLiteral("Please enter a valid PDC amount."));
    f.home->pdcAmountController->setText(QStringLiteral("0"));
    expect(QStringLiteral("Please enter a valid PDC amount."));
    f.home->pdcAmountController->setText(QStringLiteral("10"));
    expect(QStringLiteral("Please enter the bank name."));
    f.home->pdcBankNameController->setText(QStringLiteral("SBI"));
    expect(QStringLiteral("Please enter the cheque number."));
    f.home->pdcChequeNoController->setText(QStringLiteral("000123"));
    QVERIFY(f.home->validatePdcBeforeSave());
}

void TestHomeSaving::fullPaymentAndFocus() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    f.home->setPaymentAmount(1, 1250);
    runTask(f.home->openPaymentDialog());
    QCOMPARE(f.home->paymentAmountControllers().size(), 2);
    QCOMPARE(f.home->paymentAmountControllers()[0]->text(), QStringLiteral("1250.000"));
    f.home->setFullPaymentMode(1, 5, f.home->grandTotal());
    QCOMPARE(f.home->paymentAmountControllers()[0]->text(), QString());
    QCOMPARE(f.home->paymentAmountControllers()[1]->text(), QStringLiteral("200.000"));
    QCOMPARE(f.home->paymentAmounts(), (PaymentAmounts{{5, 200.0}}));
    f.home->setFullPaymentMode(1, 5, f.home->grandTotal());
    QVERIFY(f.home->paymentAmounts().empty());
    QVERIFY(!f.home->fullPaymentModeId());
    f.home->onPaymentAmountEdited(makeLedger(5, "UPI"), QStringLiteral("-20"));
    QVERIFY(f.home->paymentAmounts().empty());

    QSignalSpy first(f.home->paymentAmountFocuses()[0], &FocusHandle::focusRequested);
    QSignalSpy second(f.home->paymentAmountFocuses()[1], &FocusHandle::focusRequested);
    f.home->focusPreviousPaymentAmount(0);
    f.home->focusNextPaymentAmount(1);
    QCOMPARE(first.count() + second.count(), 0);
    f.home->focusNextPaymentAmount(0);
    QCOMPARE(second.count(), 1);
}

void TestHomeSaving::newInvoiceTakesTheSequence() {
    HomeFixture f;
    f.home->addItem(f.product(2), std::nullopt);
    // Never synced: refused before any payment check.
    f.home->setPaymentAmount(1, 5);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::nullopt);
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Please sync invoice number first."));

    f.db->setInvoiceSequence(1042);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::nullopt); // payment mismatch
    QCOMPARE(sequenceOf(f), 1042LL);
    QCOMPARE(f.salesStored(), 0LL);

    f.home->setPaymentAmount(1, 200);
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
    HomeFixture f({"Offline Order"});
    QVERIFY(f.home->hasOfflineData()); // orders need no invoice sequence
    for (const char* expected : {"1", "2"}) {
        f.home->addItem(f.product(2), std::nullopt);
        f.home->setPaymentAmount(1, 7); // a mismatch does not block an order, and is not stored
        runTask(f.home->savePayment());
        QCOMPARE(f.notifier.last()->message, QStringLiteral("Order %1 saved successfully.").arg(QLatin1String(expected)));
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Order saved"));
        QVERIFY(f.home->cartItems().empty());
    }
    const auto second = f.db->getSaleByOrderNumber(2);
    QVERIFY(second);
    QVERIFY(second->payments.empty());
}

void TestHomeSaving::editKeepsTheNumberAndDropsMissingProducts() {
    HomeFixture f;
    f.db->setInvoiceSequence(7);
    f.home->addItem(f.product(1), std::nullopt);
    f.home->addItem(f.product(2), std::nullopt);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("7")));
    auto stored = f.db->getSaleByInvoiceNumber(QStringLiteral("7")).value();

    // Rice leaves the catalogue; editing drops its line.
    auto products = sampleProducts();
    products.erase(products.begin() + 1);
    f.storage->setOfflineProducts(products);
    runTask(f.home->getProducts());
    runTask(f.home->startEditingOfflineSale(stored));
    QVERIFY(f.home->isEditing());
    QCOMPARE(f.home->cartItems().size(), std::size_t{1});
    QCOMPARE(f.line(0).cartLineId, stored.items[0].cart_line_id);

    auto pushed = f.router->push(QStringLiteral("/home"));
    runTask(f.home->savePayment());
    QCOMPARE(f.notifier.last()->title, QStringLiteral("Invoice updated"));
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Invoice 7 updated successfully."));
    QCOMPARE(sequenceOf(f), 8LL);
    QVERIFY(!f.home->isEditing());
    QCOMPARE(f.router->stack(), QStringList{QStringLiteral("/home")}); // back where the edit came from
    stored = f.db->getOfflineSaleById(stored.id).value();
    QCOMPARE(stored.items.size(), std::size_t{1});
    QCOMPARE(stored.invoice_number, std::optional<std::string>("7"));
}

void TestHomeSaving::conversionTakesANewNumber() {
    HomeFixture f({"Offline Order"});
    f.home->addItem(f.product(2), std::nullopt);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("1")));
    const auto order = f.db->getSaleByOrderNumber(1).value();
    f.db->setInvoiceSequence(300);
    runTask(f.home->startEditingOfflineSale(order));
    f.home->convertEditingOrderToInvoice();
    f.home->setPaymentAmount(1, 200);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("300")));
    QCOMPARE(sequenceOf(f), 301LL);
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
    QVERIFY(f.notifier.last()->message.contains(QStringLiteral("Invoice 90 was saved")));
    QVERIFY(f.notifier.last()->message.contains(QStringLiteral("History")));
    QCOMPARE(closeRequested.count(), 1);
    QVERIFY(f.home->cartItems().empty());
    // Pressing save again has nothing to store twice.
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.salesStored(), 1LL);
}

void TestHomeSaving::printerDiscoveryFailureAfterSave() {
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
    QCOMPARE(sequenceOf(f), 91LL);
}

void TestHomeSaving::printsOnTheRestoredPrinter() {
    const Printer printer{QStringLiteral("TM-T82"), QStringLiteral("TM-T82"), PrinterConnection::Usb};
    HomeFixture f({}, sampleProducts(), true);
    f.facility.setPrinters({printer});
    f.storage->savePrinter(printer.name, printer.address);
    Company company;
    company.name = "Shop";
    f.storage->setOfflineCompanyDetails(company);
    runTask(f.home->restoreConnectedPrinter());
    QVERIFY(f.home->isPrinterConnected());
    f.db->setInvoiceSequence(5);
    f.home->addItem(f.product(2), std::nullopt);
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.facility.jobs().size(), 1);
    QVERIFY(f.dialogs.printerSheets.empty()); // no question: the saved printer was found again
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Invoice 5 saved successfully."));
}

void TestHomeSaving::editedOrderOfAnEarlierDayPrints() {
    HomeFixture f({"Offline Order"});
    f.home->addItem(f.product(2), std::nullopt);
    QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("1")));
    const auto order = f.db->getSaleByOrderNumber(1).value();
    f.clock.advance(24LL * 3600 * 1000); // the next day
    runTask(f.home->startEditingOfflineSale(order));
    f.home->updateQuantity(f.lineId(0), QStringLiteral("3"));
    runTask(f.home->saveAndPrintSale());
    QCOMPARE(f.printed.size(), std::size_t{1});
    QCOMPARE(f.printed[0].id, order.id);
    QCOMPARE(f.printed[0].items[0].quantity, 3.0);
    QCOMPARE(f.notifier.last()->message, QStringLiteral("Order 1 updated successfully."));
}

QTEST_MAIN(TestHomeSaving)
#include "tst_home_saving.moc"
