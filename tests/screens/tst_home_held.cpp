// Held bills at the counter, over a real offline database: holding parks everything typed for the
// bill and empties the counter; resuming brings it back as it was (its prices too), holding the
// counter's bill first; the sale that settles it removes it; a bill the program cannot read is
// refused and stays; a counter that ends with a resumed bill lists it again at the next start.

#include "HomeFixture.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

namespace {

// What the counter shows of a bill, to compare before holding and after resuming.
struct Shown {
    sale::Cart cart;
    QString customer, phone, discountAmount, discountPercent;
    PaymentAmounts payments;
    std::optional<std::int64_t> partyId;
    std::optional<PdcCollection> cheque;
    bool operator==(const Shown&) const = default;
};

Shown shown(const HomeController& home) {
    return Shown{home.cart(),
                 home.customerNameController->text(),
                 home.customerPhoneController->text(),
                 home.billDiscountAmountController->text(),
                 home.billDiscountPercentController->text(),
                 home.payment()->paymentAmounts(),
                 home.payment()->creditParty() ? home.payment()->creditParty()->id : std::nullopt,
                 home.payment()->pdcCollection()};
}

// The counter of the next start on the same files.
void restartCounter(HomeFixture& f) {
    f.home.reset();
    f.home = std::make_unique<HomeController>(HomeController::Services{*f.permissions, *f.storage, *f.db, f.dialogs,
                                                                       f.dialogs, f.dialogs, f.notifier, *f.router,
                                                                       f.clock, &f.registry, nullptr});
    f.home->setPrintSale([](OfflineSaleRecord) -> QCoro::Task<> { co_return; });
    f.home->onInit();
}

long long heldRows(HomeFixture& f) { return f.db->database().execAndGet("SELECT COUNT(*) FROM held_bills").getInt64(); }

} // namespace

class TestHomeHeld : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void holdAndResumeBringBackTheBill_data() {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<bool>("creditParty"); // with a cheque
        QTest::addColumn<QString>("label");
        QTest::newRow("named customer") << QStringLiteral("Meera") << false << QStringLiteral("Meera");
        QTest::newRow("walk-in") << QString() << false << QStringLiteral("Bill 1");
        QTest::newRow("credit party") << QString() << true << QStringLiteral("Sharma Stores");
    }
    void holdAndResumeBringBackTheBill() {
        QFETCH(QString, customer);
        QFETCH(bool, creditParty);
        QFETCH(QString, label);
        HomeFixture f;
        f.home->addItem(f.product(1), std::nullopt);
        f.home->addItem(f.product(5), std::nullopt);
        f.home->updateQuantity(f.lineId(0), QStringLiteral("3"));
        f.home->updateLineDiscount(f.lineId(1), QStringLiteral("12.5"));
        f.home->billDiscountPercentController->userEdited(QStringLiteral("3.3"));
        if (creditParty) {
            f.home->setPaymentCreditParty(makeLedger(501, "Sharma Stores"));
            f.home->payment()->pdcAmountController->userEdited(QStringLiteral("40"));
            f.home->payment()->pdcBankNameController->userEdited(QStringLiteral("Canara"));
        } else {
            f.home->customerNameController->setText(customer);
            f.home->customerPhoneController->setText(QStringLiteral("98450 12345"));
        }
        f.home->payment()->setPaymentAmount(1, 300);
        f.home->payment()->setPaymentAmount(5, 0.1 + 0.2);
        const Shown before = shown(*f.home);
        QVERIFY(before.cart.billDiscount() > 0);
        QCOMPARE(before.cheque.has_value(), creditParty);

        QVERIFY(f.home->holdBill());
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Bill held"));
        QCOMPARE(f.notifier.last()->message, label + QStringLiteral(" is held. Resume it with Held (F9)."));
        QVERIFY(f.home->cartItems().empty());
        QVERIFY(f.home->customerNameController->text().isEmpty());
        QVERIFY(f.home->payment()->paymentAmounts().empty());
        QVERIFY(!f.home->payment()->creditParty());
        QCOMPARE(f.home->heldBillCount(), 1);

        // The next customer's bill is on the counter when the first comes back: it is held.
        f.home->addItem(f.product(2), std::nullopt);
        f.dialogs.heldBillAnswers = {0};
        runTask(f.home->showHeldBills());
        QCOMPARE(f.dialogs.heldBillLists.size(), std::size_t(1));
        const auto& listed = f.dialogs.heldBillLists.front();
        QCOMPARE(listed.size(), std::size_t(1));
        QCOMPARE(listed[0].label, label);
        QCOMPARE(listed[0].heldAt, QStringLiteral("10:00"));
        QCOMPARE(listed[0].lines, 2);
        QCOMPARE(listed[0].total, before.cart.grandTotal());

        // Everything as it was; the typed percent shows as the percent in use, as on leaving the field.
        Shown expected = before;
        expected.discountPercent = QStringLiteral("3.30");
        QVERIFY(shown(*f.home) == expected);
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Bill resumed"));
        QCOMPARE(f.notifier.last()->message,
                 label + QStringLiteral(" is back on the counter. The bill that was there is held."));
        const auto waiting = f.db->heldBills();
        QCOMPARE(waiting.size(), std::size_t(1));
        QCOMPARE(waiting.front().label, label == u"Bill 1" ? std::string("Bill 2") : std::string("Bill 1"));
        QCOMPARE(f.home->heldBillCount(), 1);
    }

    // Saving the resumed bill removes it with the sale; neither held nor the counter keeps it.
    void theSaleSettlesTheResumedBill() {
        HomeFixture f;
        f.db->setInvoiceSequence(1042);
        f.home->addItem(f.product(2), std::nullopt);
        f.home->customerNameController->setText(QStringLiteral("Meera"));
        QVERIFY(f.home->holdBill());
        f.dialogs.heldBillAnswers = {0};
        runTask(f.home->showHeldBills());
        QVERIFY(f.home->heldBillOnCounter());
        f.home->payment()->setPaymentAmount(1, 200);
        runTask(f.home->savePayment());
        QCOMPARE(f.notifier.last()->message, QStringLiteral("Invoice 1042 saved successfully."));
        QCOMPARE(heldRows(f), 0LL);
        QCOMPARE(f.home->heldBillCount(), 0);
        QVERIFY(!f.home->heldBillOnCounter());
        const auto sale = f.db->getSaleByInvoiceNumber(QStringLiteral("1042"));
        QVERIFY(sale);
        QCOMPARE(sale->customer_name, std::optional<std::string>("Meera"));
        QCOMPARE(sale->grand_total, 200.0);
    }

    // How the counter lets go of a resumed bill decides where it goes: cleared, it is gone; a
    // stored sale opened for editing, it waits again; the counter ended, it is listed again at
    // the next start.
    void aResumedBillLetGoUnsaved_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<long long>("waiting");
        QTest::newRow("cleared") << QStringLiteral("clear") << 0LL;
        QTest::newRow("a stored sale edited") << QStringLiteral("edit") << 1LL;
        QTest::newRow("the counter ended") << QStringLiteral("restart") << 1LL;
    }
    void aResumedBillLetGoUnsaved() {
        QFETCH(QString, how);
        QFETCH(long long, waiting);
        HomeFixture f;
        f.home->addItem(f.product(2), std::nullopt);
        QVERIFY(f.home->holdBill());
        f.dialogs.heldBillAnswers = {0};
        runTask(f.home->showHeldBills());
        QVERIFY(f.db->heldBills().empty());
        if (how == u"clear") {
            f.dialogs.confirmAnswers = {true};
            runTask(f.home->clearSale());
        } else if (how == u"edit") {
            OfflineSaleRecord sale;
            sale.id = f.db->saveSale(QStringLiteral("7"), {.grandTotal = 200});
            runTask(f.home->startEditingOfflineSale(sale));
        } else {
            restartCounter(f);
        }
        QCOMPARE(static_cast<long long>(f.db->heldBills().size()), waiting);
        QCOMPARE(heldRows(f), waiting);
        QCOMPARE(f.home->heldBillCount(), static_cast<int>(waiting));
    }

    // The bill comes back at the prices it was held with, as the customer was told them, even
    // after a sync changed the catalogue; a product the catalogue lost keeps its line.
    void aResumedBillKeepsItsPrices() {
        HomeFixture f;
        f.home->addItem(f.product(1), std::nullopt);
        f.home->addItem(f.product(2), std::nullopt);
        const double total = f.home->grandTotal();
        QVERIFY(f.home->holdBill());
        auto products = sampleProducts();
        products[0].item_units = std::vector{makeUnit(1, "1", "150", 1)};
        products.erase(products.begin() + 1); // rice gone
        f.storage->setOfflineProducts(products);
        runTask(f.home->getProducts());
        f.dialogs.heldBillAnswers = {0};
        runTask(f.home->showHeldBills());
        QCOMPARE(f.home->cartItems().size(), std::size_t(2));
        QCOMPARE(f.line(0).price, 100.0);
        QCOMPARE(f.line(0).item, f.product(1)); // the catalogue's entry: edits price it as today's
        QCOMPARE(f.line(1).item->name, std::optional<std::string>("Rice Bag"));
        QCOMPARE(f.home->grandTotal(), total);
        // Another one of the same product merges into the held line at the held price.
        f.home->addItem(f.product(1), std::nullopt);
        QCOMPARE(f.line(0).quantity, 2.0);
        QCOMPARE(f.line(0).price, 100.0);
    }

    // A row this program cannot read (written by a later version, or damaged) is refused by name;
    // it stays held and the others can still be resumed.
    void anUnreadableBillIsRefusedAndStays() {
        HomeFixture f;
        f.db->holdBill({.label = "Later", .format = 2, .bill = "{\"format\":2}", .grandTotal = 10, .lineCount = 1});
        f.home->addItem(f.product(2), std::nullopt);
        QVERIFY(f.home->holdBill());
        f.home->addItem(f.product(5), std::nullopt);
        const Shown before = shown(*f.home);

        f.dialogs.heldBillAnswers = {0};
        runTask(f.home->showHeldBills());
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Cannot resume"));
        QCOMPARE(f.notifier.last()->message,
                 QStringLiteral("The held bill \"Later\" cannot be read: it was held in format 2, and this version "
                                "reads format 1 only. It stays held; the other held bills can be resumed."));
        QCOMPARE(shown(*f.home), before);
        QCOMPARE(f.db->heldBills().size(), std::size_t(2));

        f.dialogs.heldBillAnswers = {1};
        runTask(f.home->showHeldBills());
        QCOMPARE(f.home->cartItems().size(), std::size_t(1));
        QCOMPARE(f.line(0).item, f.product(2));
        QCOMPARE(f.db->heldBills().size(), std::size_t(2)); // "Later" and the pen's bill
    }

    void refusals_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("hold"); // else resume
        QTest::addColumn<QString>("notice");
        QTest::newRow("empty cart") << QStringLiteral("empty") << true
                                    << QStringLiteral("E|Nothing to hold|Add an item before holding the bill.");
        QTest::newRow("nothing held") << QStringLiteral("item") << false
                                      << QStringLiteral("E|Held bills|No bill is held.");
        QTest::newRow("holding an edit") << QStringLiteral("editing") << true
                                         << QStringLiteral(
                                                "E|Cannot hold|Finish or cancel the edit of the stored sale first.");
        QTest::newRow("resuming over an edit")
            << QStringLiteral("editing") << false
            << QStringLiteral("E|Cannot resume|Finish or cancel the edit of the stored sale first.");
    }
    void refusals() {
        QFETCH(QString, state);
        QFETCH(bool, hold);
        QFETCH(QString, notice);
        HomeFixture f;
        if (state == u"editing") {
            f.db->holdBill({.label = "Meera", .format = 1, .bill = "{}", .grandTotal = 0, .lineCount = 0});
            OfflineSaleRecord sale;
            sale.id = f.db->saveSale(QStringLiteral("7"), {.grandTotal = 200});
            runTask(f.home->startEditingOfflineSale(sale));
            f.home->addItem(f.product(2), std::nullopt);
        } else if (state == u"item") {
            f.home->addItem(f.product(2), std::nullopt);
        }
        const long long rows = heldRows(f);
        if (hold) {
            QVERIFY(!f.home->holdBill());
        } else {
            f.dialogs.heldBillAnswers = {0};
            runTask(f.home->showHeldBills());
        }
        QCOMPARE(f.notifier.texts(), QStringList{notice});
        QCOMPARE(heldRows(f), rows);
        QVERIFY(f.dialogs.heldBillLists.empty());
        QCOMPARE(f.home->cartItems().empty(), state == u"empty");
    }
};

QTEST_MAIN(TestHomeHeld)
#include "tst_home_held.moc"
