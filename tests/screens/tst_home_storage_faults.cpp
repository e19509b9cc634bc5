// The counter over stored data that the disk refuses or damaged: the cashier is told what is
// wrong and where instead of a plain "save failed" or "not found".

#include "HomeFixture.h"
#include "support/DamagedCatalogue.h"
#include "support/ReadOnlyPath.h"

#include <QDir>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

class TestHomeStorageFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A product whose stored record is damaged is there by its keys: the counter says the
    // catalogue is damaged and must be synced, not that no such item exists. An item that really
    // is not there is still "not found".
    void aDamagedRecordIsADamagedCatalogue_data() {
        QTest::addColumn<bool>("byBarcode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row");
        QTest::newRow("scanned barcode") << true << QStringLiteral("ABC123") << 0;
        QTest::newRow("typed item code") << false << QStringLiteral("B2") << 1;
    }
    void aDamagedRecordIsADamagedCatalogue() {
        QFETCH(bool, byBarcode);
        QFETCH(QString, typed);
        QFETCH(int, row);
        HomeFixture f;
        QVERIFY(damageCatalogueRecord(f.storage->offlineProductsPath(), std::size_t(row)));
        const auto lookUp = [&](const QString& text) {
            runTask(byBarcode ? f.home->submitBarcode(text) : f.home->submitItemCode(text));
        };

        lookUp(typed);
        QVERIFY(f.home->cartItems().empty());
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Catalogue damaged"));
        const QString message = f.notifier.last()->message;
        QVERIFY2(message.startsWith(QStringLiteral("The product catalogue stored on this computer is damaged: "
                                                   "product %1 of ")
                                        .arg(row + 1)),
                 qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("Sync Products again on the Sync Offline Data screen.")),
                 qPrintable(message));

        lookUp(QStringLiteral("NOT-THERE"));
        QCOMPARE(f.notifier.last()->title, QStringLiteral("Item not found"));
    }

    void aSaleTheDiskRefusesSaysWhy() {
        HomeFixture f;
        f.db->setInvoiceSequence(1042);
        f.home->addItem(f.product(2), std::nullopt);
        f.home->payment()->setPaymentAmount(1, 200);
        {
            // The share went read-only while the counter was open.
            ReadOnlyPath readOnly(f.dir.path());
            if (!readOnly.holds()) {
                QSKIP("writes go through here (root without an immutable flag, or a Windows folder)");
            }
            QCOMPARE(runTask(f.home->saveOfflineSale()), std::nullopt);
        }
        const QString message = f.notifier.last()->message;
        QVERIFY2(message.startsWith(QStringLiteral("Unable to save the offline sale.\n\nThe folder of the offline "
                                                   "database is read-only:\n") +
                                    QDir::toNativeSeparators(f.dir.path()) + u'\n'),
                 qPrintable(message));
        QCOMPARE(f.salesStored(), 0LL);

        QCOMPARE(runTask(f.home->saveOfflineSale()), std::optional<QString>(QStringLiteral("1042")));
        QCOMPARE(f.salesStored(), 1LL);
    }
};

QTEST_MAIN(TestHomeStorageFaults)
#include "tst_home_storage_faults.moc"
