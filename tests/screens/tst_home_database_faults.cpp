// Saving at the counter when the disk under the offline database refuses: the cashier is told
// what is wrong and where, the counter keeps the sale, and the save after it was put right works.

#include "HomeFixture.h"
#include "support/ReadOnlyPath.h"

#include <QDir>
#include <QtTest>

using namespace kalvory;
using namespace kalvory::test;
using kalvory::testing::runTask;

class TestHomeDatabaseFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void aSaleTheDiskRefusesSaysWhy() {
        HomeFixture f;
        f.db->setInvoiceSequence(1042);
        f.home->addItem(f.product(2), std::nullopt);
        f.home->setPaymentAmount(1, 200);
        {
            // The share went read-only while the counter was open.
            ReadOnlyPath readOnly(f.dir.path());
            if (!readOnly.holds()) {
                QSKIP("this file system cannot make a folder read-only for root");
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

QTEST_MAIN(TestHomeDatabaseFaults)
#include "tst_home_database_faults.moc"
