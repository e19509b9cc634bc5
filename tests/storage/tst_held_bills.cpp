// Held bills in the offline database: their names, taking one onto the counter and holding the
// counter's bill in one transaction, and the sale that settles a bill removing it in its own.

#include "OfflineDatabaseFixture.h"

#include "storage/DatabaseError.h"

#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;

namespace {

NewHeldBill bill(std::optional<std::string> label = std::nullopt, std::string text = "{\"n\":1}") {
    return NewHeldBill{
        .label = std::move(label), .format = 1, .bill = std::move(text), .grandTotal = 118.0, .lineCount = 1};
}

using Labels = std::vector<std::string>;
Labels labels(OfflineDatabaseService& db) {
    Labels out;
    for (const HeldBillRow& row : db.heldBills()) {
        out.push_back(row.label);
    }
    return out;
}

} // namespace

class TestHeldBills : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A walk-in customer's bill is "Bill N", N the lowest number no waiting bill has; a named one
    // keeps its name. The row keeps what the list shows.
    void billsAreNamedByTheLowestFreeNumber() {
        OfflineDatabaseFixture f;
        auto& db = *f.service;
        const HeldBillRow first = db.holdBill(bill());
        QCOMPARE(first.label, std::string("Bill 1"));
        QCOMPARE(first.heldAt, std::string("2026-03-14T10:15:30.250"));
        db.holdBill(bill("Meera"));
        db.holdBill(bill());
        db.holdBill(bill("Bill 7b")); // a customer so named takes no number
        QCOMPARE(labels(db), (Labels{"Bill 1", "Meera", "Bill 2", "Bill 7b"}));
        db.dropHeldBill(first.id);
        QCOMPARE(db.holdBill(bill()).label, std::string("Bill 1"));
        const HeldBillRow row = db.heldBills().front();
        QCOMPARE(row.format, std::int64_t(1));
        QCOMPARE(row.grandTotal, 118.0);
        QCOMPARE(row.lineCount, std::int64_t(1));
        QCOMPARE(db.countHeldBills(), std::int64_t(4));
    }

    // Taking a bill marks it as on the counter (no longer listed, still counted); holding the
    // counter's bill at the same time replaces the one it was taken from. A bill no longer
    // waiting is not taken, and then nothing of the call is written.
    void takingIsOneTransaction() {
        OfflineDatabaseFixture f;
        auto& db = *f.service;
        const auto a = db.holdBill(bill("A"));
        const auto b = db.holdBill(bill("B"));
        const auto taken = db.takeHeldBill(a.id);
        QVERIFY(taken);
        QCOMPARE(taken->bill, a.bill);
        QCOMPARE(labels(db), Labels{"B"});
        QCOMPARE(db.countHeldBills(), std::int64_t(2));

        // A taken again with its changes while B comes onto the counter.
        const auto second = db.takeHeldBill(b.id, bill("A", "{\"n\":2}"), a.id);
        QVERIFY(second);
        const auto waiting = db.heldBills();
        QCOMPARE(waiting.size(), std::size_t(1));
        QCOMPARE(waiting.front().bill, std::string("{\"n\":2}"));
        QCOMPARE(db.countHeldBills(), std::int64_t(2));

        // B is on the counter: asking for it again finds it gone, and holds nothing.
        QCOMPARE(db.takeHeldBill(b.id, bill("C")), std::nullopt);
        QCOMPARE(db.countHeldBills(), std::int64_t(2));

        // A run that ended with B on the counter lists it again.
        db.putBackHeldBillsOnCounter();
        QCOMPARE(labels(db), (Labels{"B", "A"}));
    }

    // The sale that settles a held bill removes it in its own transaction: a failed store keeps
    // the bill, a stored one takes it away.
    void theSettlingSaleRemovesTheBill() {
        OfflineDatabaseFixture f;
        auto& db = *f.service;
        const auto held = db.holdBill(bill());
        QVERIFY(db.takeHeldBill(held.id));
        db.saveSale(QStringLiteral("1001"), {.grandTotal = 5});
        const SaleValues settling{.grandTotal = 118, .heldBillId = held.id};
        // The number is taken: the store fails and the bill stays.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.saveSale(QStringLiteral("1001"), settling));
        QCOMPARE(db.countHeldBills(), std::int64_t(1));
        db.saveSaleAndAdvanceSequence(QStringLiteral("1002"), settling);
        QCOMPARE(db.countHeldBills(), std::int64_t(0));
        // An order settles one the same way.
        const auto next = db.holdBill(bill());
        db.saveOrder(1, {.heldBillId = next.id});
        QCOMPARE(db.countHeldBills(), std::int64_t(0));
        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sales"), 3LL);
    }

    // Held bills are not sales: nothing waits for upload and no invoice number is used.
    void heldBillsAreNotSales() {
        OfflineDatabaseFixture f;
        auto& db = *f.service;
        db.setInvoiceSequence(41);
        db.holdBill(bill());
        QVERIFY(!db.hasUnsyncedSales());
        QCOMPARE(db.getInvoiceSequence(), std::optional<std::int64_t>(41));
        QCOMPARE(db.highestIssuedInvoiceNumber(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestHeldBills)
#include "tst_held_bills.moc"
