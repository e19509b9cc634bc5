// The sale's payment as the counter's child: everything a cashier entered for one sale (amounts,
// full payment, credit party, cheque and its fields, collected and balance) goes when the counter
// empties, and opening a stored sale replaces it whole, over a real settings store and database.

#include "HomeFixture.h"

#include "screens/home/payment/SalePayment.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {

// A 200 bill paid in full in cash, owed by a credit party, with a cheque and a tendered amount.
void enterFullPayment(HomeFixture& f) {
    // The item goes in first because grandTotal() is read further down: this one line makes the
    // bill 200, which the full payment then takes.
    f.home->addItem(f.product(2), std::nullopt);
    SalePayment& payment = *f.home->payment();
    payment.initializePaymentControllers({makeLedger(1, "Cash"), makeLedger(5, "UPI")});
    f.home->customerNameController->setText(QStringLiteral("Walk-in"));
    f.home->setPaymentCreditParty(makeLedger(501, "Sharma Stores"));
    // Ledger 1 takes the whole bill, so paymentAmounts() becomes {1: 200.0}.
    payment.setFullPaymentMode(0, 1, payment.grandTotal());
    payment.togglePdcForm();
    payment.pdcDateController->setText(QStringLiteral("07-11-2025"));
    payment.pdcAmountController->setText(QStringLiteral("50"));
    payment.pdcBankNameController->setText(QStringLiteral("SBI"));
    payment.pdcChequeNoController->setText(QStringLiteral("000123"));
    // Runs after the last cheque text is set, so that the pdcCollection() checked below is built
    // from all four of them.
    payment.updatePdcCollection();
    payment.collectedAmountController->setText(QStringLiteral("500"));
    // The balance is the collected amount less the bill: 500 - 200 shows as 300.000, with three
    // decimals.
    payment.updateCollectedAmount(QStringLiteral("500"));
    QCOMPARE(payment.grandTotal(), 200.0);
    QCOMPARE(payment.paymentAmounts(), (PaymentAmounts{{1, 200.0}}));
    QVERIFY(payment.pdcCollection());
    QCOMPARE(payment.balanceAmountController->text(), QStringLiteral("300.000"));
}

// The order is date, amount, bank, cheque number. The tests compare the result with a list of four
// empty texts, so a field added here changes that 4 as well.
QStringList chequeFieldTexts(const SalePayment& payment) {
    return {payment.pdcDateController->text(), payment.pdcAmountController->text(),
            payment.pdcBankNameController->text(), payment.pdcChequeNoController->text()};
}

} // namespace

class TestSalePayment : public QObject {
    Q_OBJECT

private slots:
    // Test mode moves the standard paths to separate test folders, away from the user's own
    // settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void goesWithTheSale_data();
    void goesWithTheSale();
    void editingReplacesTheWholePayment();
    void balanceFollowsTheBill();
};

// Qt Test finds this table by its _data suffix and runs goesWithTheSale once per row.
void TestSalePayment::goesWithTheSale_data() {
    QTest::addColumn<bool>("store"); // false: the sale is cleared instead
    QTest::newRow("cleared") << false;
    QTest::newRow("stored") << true;
}

void TestSalePayment::goesWithTheSale() {
    QFETCH(bool, store);
    HomeFixture f;
    f.db->setInvoiceSequence(7);
    enterFullPayment(f);
    const SalePayment& payment = *f.home->payment();
    // The screens listen to the payment itself.
    using Changed = void (SalePayment::*)();
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (Changed changed :
         {&SalePayment::creditPartyChanged, &SalePayment::paymentAmountsChanged, &SalePayment::pdcCollectionChanged,
          &SalePayment::fullPaymentModeIdChanged, &SalePayment::paymentControllersChanged}) {
        spies.push_back(std::make_unique<QSignalSpy>(&payment, changed));
    }
    QSignalSpy form(&payment, &SalePayment::showPdcFormChanged);

    if (store) {
        runTask(f.home->savePayment());
        QCOMPARE(f.salesStored(), 1LL);
        const auto stored = f.db->getSaleByInvoiceNumber(QStringLiteral("7"));
        QVERIFY(stored);
        QCOMPARE(stored->credit_party_id, std::optional<std::int64_t>(501));
        QCOMPARE(stored->pdc_bank_name, std::optional<std::string>("SBI"));
        QCOMPARE(stored->pdc_amount, std::optional<double>(50.0));
        QCOMPARE(stored->payments.size(), std::size_t{1});
        QCOMPARE(stored->payments[0].amount, 200.0);
    } else {
        f.dialogs.confirmAnswers = {true};
        runTask(f.home->clearSale());
    }

    QVERIFY(f.home->cartItems().empty());
    QVERIFY(payment.paymentAmounts().empty());
    QVERIFY(!payment.fullPaymentModeId());
    QVERIFY(!payment.creditParty());
    QVERIFY(!payment.pdcCollection());
    QVERIFY(!payment.showPdcForm());
    QCOMPARE(chequeFieldTexts(payment), QStringList(4, QString()));
    QCOMPARE(payment.collectedAmountController->text(), QString());
    QCOMPARE(payment.balanceAmountController->text(), QString());
    QVERIFY(payment.paymentAmountControllers().empty());
    QCOMPARE(f.home->customerNameController->text(), QString());
    for (const auto& spy : spies) {
        QVERIFY2(!spy->isEmpty(), spy->signal().constData());
    }
    QCOMPARE(form.count(), 1);
    QCOMPARE(form.first().first().toBool(), false);
}

// A stored sale paid by UPI alone: nothing of the payment entered before survives the edit.
void TestSalePayment::editingReplacesTheWholePayment() {
    HomeFixture f;
    enterFullPayment(f);
    CartProduct line;
    line.cartLineId = "line-1";
    line.item = f.product(2);
    line.quantity = 1;
    line.price = 200;
    line.grossValue = line.taxableValue = line.total = 200;
    // Written straight to the database, past the counter, so the payment entered above is still
    // there when editing begins. The returned id, not the invoice number "31", is the key used to
    // load the sale.
    const std::int64_t id = f.db->saveSale(
        QStringLiteral("31"), {.grandTotal = 200, .lines = {line}, .payments = PaymentAmounts{{5, 200.0}}});
    runTask(f.home->startEditingOfflineSale(f.db->getOfflineSaleById(id).value()));

    SalePayment& payment = *f.home->payment();
    QCOMPARE(payment.paymentAmounts(), (PaymentAmounts{{5, 200.0}}));
    // Ledger 5 covers the whole 200, yet loading the amounts does not switch full payment mode on.
    QVERIFY(!payment.fullPaymentModeId());
    QVERIFY(!payment.creditParty());
    QVERIFY(!payment.pdcCollection());
    QVERIFY(!payment.showPdcForm());
    QCOMPARE(chequeFieldTexts(payment), QStringList(4, QString()));
    QCOMPARE(payment.paymentAmountControllers().size(), 2);
    // The fields follow the order Cash, UPI: the 200 entered for Cash must be gone and the stored
    // 200 must stand under UPI.
    QCOMPARE(payment.paymentAmountControllers()[0]->text(), QString());
    QCOMPARE(payment.paymentAmountControllers()[1]->text(), QStringLiteral("200.000"));
    QVERIFY(payment.validatePaymentBeforeSave());
}

// The change to hand back is the tendered amount less the bill as it is now: when the dialog
// opens again after the bill grew, and at once when the total changes; a stored sale opened for
// editing starts without a tendered amount.
void TestSalePayment::balanceFollowsTheBill() {
    HomeFixture f;
    f.home->addItem(f.product(1), std::nullopt); // 118
    runTask(f.home->openPaymentDialog());
    SalePayment& payment = *f.home->payment();
    payment.collectedAmountController->userEdited(QStringLiteral("200"));
    QCOMPARE(payment.balanceAmountController->text(), QStringLiteral("82.000"));
    f.home->onPaymentDialogClosed();

    f.home->addItem(f.product(2), std::nullopt); // 318
    QCOMPARE(payment.balanceAmountController->text(), QStringLiteral("-118.000"));
    runTask(f.home->openPaymentDialog());
    QCOMPARE(payment.balanceAmountController->text(), QStringLiteral("-118.000"));
    f.home->billDiscountAmountController->userEdited(QStringLiteral("18"));
    QCOMPARE(payment.balanceAmountController->text(), QStringLiteral("-100.000"));
    f.home->onPaymentDialogClosed();

    // Without a tendered amount there is no change to show.
    HomeFixture g;
    g.home->addItem(g.product(1), std::nullopt);
    runTask(g.home->openPaymentDialog());
    QCOMPARE(g.home->payment()->balanceAmountController->text(), QString());

    CartProduct line;
    line.cartLineId = "line-1";
    line.item = f.product(2);
    line.price = 200;
    line.grossValue = line.taxableValue = line.total = 200;
    const std::int64_t id = f.db->saveSale(QStringLiteral("31"), {.grandTotal = 200, .lines = {line}});
    runTask(f.home->startEditingOfflineSale(f.db->getOfflineSaleById(id).value()));
    QCOMPARE(payment.collectedAmountController->text(), QString());
    QCOMPARE(payment.balanceAmountController->text(), QString());
}

// The macro supplies main() and runs the slots. The moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestSalePayment)
#include "tst_sale_payment.moc"
