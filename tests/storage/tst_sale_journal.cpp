// The sale journal: every invoice and order written with the sale, in one transaction, and kept
// once the upload has deleted the sale, in a real database file.

#include "OfflineDatabaseFixture.h"

#include "domain/records/CartProduct.h"
#include "domain/records/ItemGsts.h"
#include "domain/records/Product.h"
#include "domain/sale/DayClose.h"
#include "domain/sale/SaleJournal.h"
#include "storage/OfflineDatabaseSchema.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using namespace kalvory;
using kalvory::test::OfflineDatabaseFixture;

namespace {

std::shared_ptr<const Product> taxedProduct(std::int64_t id, const std::string& name, std::int64_t gst,
                                            std::int64_t cess = 0) {
    auto p = std::make_shared<Product>();
    p->id = id;
    p->item_code = "I" + std::to_string(id);
    p->name = name;
    ItemGsts row;
    row.gst = gst;
    row.cess = cess;
    row.starting_from = "2025-04-01";
    p->item_gsts = std::vector<ItemGsts>{row};
    return p;
}

// A line of `taxable` rupees taxed at the product's rate.
CartProduct taxedLine(const std::string& id, std::shared_ptr<const Product> item, double taxable, double percent) {
    const double tax = taxable * percent / 100.0;
    return CartProduct(id, std::move(item), std::nullopt, std::nullopt, 3, std::nullopt, 1, taxable, taxable + tax, 0.0,
                       0.0, taxable, taxable, tax, taxable + tax);
}

// Bread at 5 % on 100.00 and soap at 18 % on 50.00: 105.00 + 59.00 = 164.00.
SaleValues twoRateBill() {
    return {.customerName = "Asha",
            .grandTotal = 164,
            .lines = {taxedLine("b", taxedProduct(1, "Bread", 5), 100, 5),
                      taxedLine("s", taxedProduct(2, "Soap", 18), 50, 18)},
            .payments = {{1, 100.0}, {2, 64.0}}};
}

const LocalDateTime kLongAgo = LocalDateTime::date(2000, 1, 1);

} // namespace

class TestSaleJournal : public QObject {
    Q_OBJECT

    static std::vector<JournalEntry> journal(OfflineDatabaseFixture& f) {
        return f.service->getJournalEntries(kLongAgo);
    }

private Q_SLOTS:
    // Each store, rewrite, cancellation and conversion leaves one entry per sale that holds the
    // sale as it now stands: its figures, and the record that rebuilds it.
    void theEntryFollowsTheSale() {
        OfflineDatabaseFixture f;
        const auto invoice = f.service->saveSaleAndAdvanceSequence(u"1001"_s, twoRateBill());
        {
            const auto entries = journal(f);
            QCOMPARE(entries.size(), std::size_t(1));
            const JournalEntry& e = entries[0];
            QCOMPARE(e.kind, JournalEntry::kInvoice);
            QCOMPARE(e.number, std::optional<std::string>("1001"));
            QCOMPARE(e.customerName, std::optional<std::string>("Asha"));
            QCOMPARE(e.grandTotal, 164.0);
            QCOMPARE(e.payments, (std::vector<JournalPayment>{{1, 100.0}, {2, 64.0}}));
            // 5 %: 100.00 taxable, 5.00 GST = 2.50 + 2.50; 18 %: 50.00 taxable, 9.00 GST = 4.50 + 4.50.
            // The whole GST (a bill to another state prints it as IGST) is kept beside the halves.
            QCOMPARE(e.taxes,
                     (std::vector<JournalTax>{{5, false, 100, 2.5, 2.5, 0, 5}, {18, false, 50, 4.5, 4.5, 0, 9}}));
            QCOMPARE(saleRecordFromJson(e.record), *f.service->getOfflineSaleById(invoice));
        }

        SaleValues edited = twoRateBill();
        edited.lines.pop_back();
        edited.grandTotal = 105;
        edited.billDiscountAmount = 0;
        edited.payments = {{1, 105.0}};
        edited.creditPartyId = 77;
        edited.creditPartyName = "Ravi Stores";
        f.service->updateSale(invoice, edited);
        f.service->cancelSale(invoice);
        {
            const auto entries = journal(f);
            QCOMPARE(entries.size(), std::size_t(1));
            QCOMPARE(entries[0].grandTotal, 105.0);
            QCOMPARE(entries[0].creditPartyName, std::optional<std::string>("Ravi Stores"));
            QVERIFY(entries[0].cancelled);
            QCOMPARE(entries[0].taxes.size(), std::size_t(1));
            QCOMPARE(saleRecordFromJson(entries[0].record), *f.service->getOfflineSaleById(invoice));
        }

        f.clock.advance(60'000);
        const auto order = f.service->saveOrder(f.service->getNextOrderNumber(), twoRateBill());
        QCOMPARE(journal(f).at(1).kind, JournalEntry::kOrder);
        QCOMPARE(journal(f).at(1).number, std::optional<std::string>("1"));
        QVERIFY(journal(f).at(1).payments.empty());
        f.clock.advance(60'000);
        f.service->convertOrderToInvoiceAndAdvanceSequence(order, u"1002"_s, twoRateBill());
        const auto entries = journal(f);
        QCOMPARE(entries.size(), std::size_t(2));
        QCOMPARE(entries[1].kind, JournalEntry::kInvoice);
        QCOMPARE(entries[1].number, std::optional<std::string>("1002"));
        QCOMPARE(entries[1].payments.size(), std::size_t(2));
        QCOMPARE(entries[1].createdAt, f.service->getOfflineSaleById(order)->created_at);
    }

    // The upload deletes the sale the server accepted and keeps its entry, marked uploaded, whole
    // enough to print the bill again. A sale the cashier deletes was never a sale: its entry is
    // marked deleted, so the day's close can still show its number was used.
    void uploadKeepsTheEntryAndDeletionMarksIt() {
        OfflineDatabaseFixture f;
        const auto first = f.service->saveSale(u"1"_s, twoRateBill());
        const auto second = f.service->saveSale(u"2"_s, twoRateBill());
        const auto third = f.service->saveSale(u"3"_s, twoRateBill());
        const auto stored = f.service->getOfflineSaleById(first);
        f.service->markUploadSent(std::vector<std::int64_t>{first, second});
        f.service->deleteAcceptedSale(first);
        f.service->deleteAcceptedSale(second);
        f.service->deleteSale(third);

        QCOMPARE(f.count("SELECT COUNT(*) FROM offline_sales"), 0LL);
        const auto entries = journal(f);
        QCOMPARE(entries.size(), std::size_t(3));
        QVERIFY(entries[0].uploadedAt && entries[1].uploadedAt && !entries[2].uploadedAt);
        QVERIFY(!entries[0].deletedAt && !entries[1].deletedAt && entries[2].deletedAt);
        OfflineSaleRecord rebuilt = saleRecordFromJson(entries[0].record);
        // The entry was written as the sale was stored, before the upload marked it.
        QVERIFY(!rebuilt.upload_sent_at);
        rebuilt.upload_sent_at = stored->upload_sent_at;
        QCOMPARE(rebuilt, *stored);
    }

    // The journal is written in the sale's own transaction: when its write is refused, the sale
    // is not stored, rewritten, cancelled, converted or deleted, and the sequence stays.
    void aRefusedJournalWriteUndoesTheSale_data() {
        QTest::addColumn<QString>("operation");
        for (const char* name : {"store", "rewrite", "cancel", "convert", "accepted"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void aRefusedJournalWriteUndoesTheSale() {
        QFETCH(QString, operation);
        OfflineDatabaseFixture f;
        f.service->setInvoiceSequence(500);
        const auto invoice = f.service->saveSale(u"400"_s, twoRateBill());
        const auto order = f.service->saveOrder(f.service->getNextOrderNumber(), twoRateBill());
        f.service->markUploadSent(invoice);
        const auto before = f.service->getOfflineSales(u"id ASC"_s);
        for (const char* event : {"INSERT", "UPDATE"}) {
            f.service->database().exec(std::string("CREATE TEMP TRIGGER refuse_journal_") + event + " BEFORE " + event +
                                       " ON sale_journal BEGIN SELECT RAISE(ABORT, 'the disk refused'); END");
        }

        const auto run = [&] {
            if (operation == u"store") {
                f.service->saveSaleAndAdvanceSequence(u"500"_s, twoRateBill());
            } else if (operation == u"rewrite") {
                f.service->updateSale(invoice, {.grandTotal = 1});
            } else if (operation == u"cancel") {
                f.service->cancelSale(invoice);
            } else if (operation == u"convert") {
                f.service->convertOrderToInvoiceAndAdvanceSequence(order, u"500"_s, twoRateBill());
            } else {
                f.service->deleteAcceptedSale(invoice);
            }
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run());
        QCOMPARE(f.service->getOfflineSales(u"id ASC"_s), before);
        QCOMPARE(f.service->getInvoiceSequence(), std::optional<std::int64_t>(500));
    }

    // At open, entries older than the kept days go once their sale has left the stored sales;
    // what is still stored, and anything younger, stays.
    void oldEntriesGoAtOpen() {
        OfflineDatabaseFixture f;
        f.clock.set(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
        const auto uploadedOld = f.service->saveSale(u"1"_s, twoRateBill());
        f.service->saveSale(u"2"_s, twoRateBill()); // still stored
        f.service->deleteAcceptedSale(uploadedOld);
        f.clock.set(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        const auto uploadedYoung = f.service->saveSale(u"3"_s, twoRateBill());
        f.service->deleteAcceptedSale(uploadedYoung);
        f.service->close();

        // 1 January is 89 days before 31 March: kept.
        f.clock.set(QDateTime(QDate(2026, 3, 31), QTime(9, 0)));
        QCOMPARE(journal(f).size(), std::size_t(3));
        f.service->close();
        // 2 April: 1 January is 91 days back, 1 March 32.
        f.clock.set(QDateTime(QDate(2026, 4, 2), QTime(9, 0)));
        const auto entries = journal(f);
        QCOMPARE(entries.size(), std::size_t(2));
        QCOMPARE(entries[0].number, std::optional<std::string>("2"));
        QCOMPARE(entries[1].number, std::optional<std::string>("3"));
    }

    // One shift open at a time; moves go to an open shift only; the close keeps the report as it
    // stood, so a bill of the shift cancelled afterwards does not change it.
    void shiftsOpenMoveAndClose() {
        OfflineDatabaseFixture f;
        const std::vector<PaymentModeName> modes{{1, "Cash"}, {2, "UPI"}};
        const ShiftRecord shift = f.service->openShift(1000);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->openShift(0));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->openShift(-1));
        f.clock.advance(1000);
        const auto sale = f.service->saveSale(u"1"_s, twoRateBill()); // cash 100, UPI 64
        f.service->addCashMove(shift.id, CashMove::Direction::Out, 40.5, "Tea");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->addCashMove(shift.id, CashMove::Direction::In, 0, "x"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->addCashMove(shift.id, CashMove::Direction::In, 5, " "));
        QCOMPARE(f.service->shiftReport(shift.id, modes).modes[0].expected, 1059.5);

        f.clock.advance(1000);
        const DayCloseReport closed = f.service->closeShift(shift.id, {{1, 1060.0}}, modes);
        QCOMPARE(closed.modes[0].difference, std::optional<double>(0.5));
        QVERIFY(!f.service->getOpenShift());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->closeShift(shift.id, {}, modes));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.service->addCashMove(shift.id, CashMove::Direction::In, 5, "x"));

        f.service->cancelSale(sale);
        const DayCloseReport kept = f.service->shiftReport(shift.id, modes);
        QCOMPARE(kept.salesTotal, 164.0);
        QVERIFY(kept.cancelledNumbers.empty());
        QCOMPARE(f.service->getClosedShifts().size(), std::size_t(1));
        QCOMPARE(f.service->getClosedShifts()[0].counted, (std::vector<CountedAmount>{{1, 1060.0}}));
        QVERIFY(f.service->openShift(0).id > shift.id);
    }

    // Closed shifts go after the kept days; an open shift keeps every bill since it opened, however
    // long ago that was.
    void oldShiftsGoAndAnOpenOneKeepsItsBills() {
        OfflineDatabaseFixture f;
        f.clock.set(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
        const ShiftRecord old = f.service->openShift(0);
        f.clock.set(QDateTime(QDate(2026, 1, 1), QTime(18, 0)));
        f.service->closeShift(old.id, {}, {});
        f.clock.set(QDateTime(QDate(2026, 1, 2), QTime(9, 0)));
        const ShiftRecord open = f.service->openShift(0);
        f.clock.set(QDateTime(QDate(2026, 1, 2), QTime(10, 0)));
        f.service->deleteAcceptedSale(f.service->saveSale(u"1"_s, twoRateBill()));
        f.service->close();

        f.clock.set(QDateTime(QDate(2026, 4, 15), QTime(9, 0)));
        QVERIFY(f.service->getClosedShifts().empty());
        QCOMPARE(f.service->getOpenShift()->id, open.id);
        QCOMPARE(journal(f).size(), std::size_t(1));
        QCOMPARE(f.service->shiftReport(open.id, {}).billCount, 1);
    }

    // A file from before the journal gets an empty one: the sales stored in it are not made up
    // into entries (their first change writes one).
    void anOlderFileStartsWithAnEmptyJournal() {
        OfflineDatabaseFixture f;
        const auto old = f.service->saveSale(u"1"_s, twoRateBill());
        f.service->close();
        {
            auto raw = f.rawConnection();
            raw->exec("DROP TABLE sale_journal");
            raw->exec("DROP TABLE shift_cash_moves");
            raw->exec("DROP TABLE shifts");
            raw->exec("PRAGMA user_version = " + std::to_string(OfflineDatabaseSchema::kSaleJournalVersion - 1));
        }
        QVERIFY(journal(f).empty());
        QCOMPARE(f.count("PRAGMA user_version"), OfflineDatabaseSchema::kVersion);
        f.service->cancelSale(old);
        QCOMPARE(journal(f).size(), std::size_t(1));
        QVERIFY(journal(f)[0].cancelled);
    }
};

QTEST_GUILESS_MAIN(TestSaleJournal)
#include "tst_sale_journal.moc"
