// Printing through a real CUPS scheduler. scripts/services.d/cups.sh starts cupsd and sets up the
// raw queue "kalvory-test", whose backend appends every job to /tmp/kalvory-capture.bin.

#include "domain/escpos/EscPosBuilder.h"
#include "domain/records/OfflineSaleRecord.h"
#include "printing/Printer.h"
#include "printing/SalePrinter.h"
#include "printing/SpoolerPrinterBackend.h"
#include "printing/SystemPrinterFacility.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"
#include "support/FakeNotifier.h"
#include "support/FakePrinterDialogs.h"
#include "support/RunTask.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cups/cups.h>

#include <memory>

using namespace kalvory;
using kalvory::testing::runTask;
using namespace Qt::StringLiterals;

namespace {

const QString testQueue = u"kalvory-test"_s;
const QString capturePath = u"/tmp/kalvory-capture.bin"_s;
// A queue of this test's own, so holding it never disturbs the shared test queue.
const QString heldQueue = u"kalvory-test-held-i17"_s;
const QString heldCapture = u"/tmp/kalvory-held-i17.bin"_s;
// A queue that keeps every job until it is released, as a busy printer keeps it while printing.
const QString slowQueue = u"kalvory-test-slow-27b"_s;
const QString slowCapture = u"/tmp/kalvory-slow-27b.bin"_s;

// The CUPS admin tools (lpadmin, cupsenable, ...) are in /usr/sbin, which a normal user's PATH
// lacks: without the second look the tests would skip as if the user were no administrator.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(program, {u"/usr/sbin"_s, u"/sbin"_s});
    }
    QProcess p;
    p.start(path.isEmpty() ? program : path, args);
    if (!p.waitForFinished(30000)) {
        if (exitCode) {
            *exitCode = -1;
        }
        return {};
    }
    if (exitCode) {
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A missing or unreadable file gives an empty array, the same as an empty capture.
QByteArray capture() {
    QFile f(capturePath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The newest job of the test queue, as the scheduler reports it.
struct JobInfo {
    // Zero stands for no job, because CUPS numbers its jobs from 1.
    int id = 0;
    QString title;
    ipp_jstate_t state = IPP_JSTATE_PENDING;
};
JobInfo newestJob(const QString& queue = testQueue) {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    JobInfo newest;
    for (int i = 0; i < n; ++i) {
        if (jobs[i].id > newest.id) {
            newest = {jobs[i].id, QString::fromUtf8(jobs[i].title), jobs[i].state};
        }
    }
    cupsFreeJobs(n, jobs);
    return newest;
}

// A queue is recognised by the printer's address, not by its display name.
bool hasQueue(const PrinterList& printers, const QString& queue) {
    return std::any_of(printers.cbegin(), printers.cend(), [&](const Printer& p) { return p.address == queue; });
}

} // namespace

class TestCupsPrinting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qRegisterMetaType<PrinterList>();
        // A missing lpstat gives empty output and so skips too. Skipping here skips all tests of
        // the class.
        if (!run(u"lpstat"_s, {u"-r"_s}).contains(u"scheduler is running"_s)) {
            QSKIP("No CUPS scheduler is reachable; scripts/services.d/cups.sh starts one");
        }
    }

    void cleanup() {
        QFile::remove(capturePath);
        for (int id : std::as_const(m_jobs)) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, testQueue.toUtf8().constData(), id, 1); // purge from history
        }
        m_jobs.clear();
        if (m_extraQueueAdded) {
            run(u"lpadmin"_s, {u"-x"_s, u"kalvory-test-extra"_s});
        }
        m_extraQueueAdded = false;
        if (m_heldQueueAdded) {
            run(u"lpadmin"_s, {u"-x"_s, heldQueue});
        }
        m_heldQueueAdded = false;
        QFile::remove(heldCapture);
        if (m_slowQueueAdded) {
            run(u"lpadmin"_s, {u"-x"_s, slowQueue});
        }
        m_slowQueueAdded = false;
        QFile::remove(slowCapture);
    }

    // A job the printer never printed (its backend failed) is a failed print, not a sent one.
    void jobThePrinterFailedIsReported_data() {
        QTest::addColumn<QString>("device");
        QTest::newRow("backend fails: job aborted") << u"capture:/dev/full"_s;
        QTest::newRow("backend wants a password: job held") << u"capture:/nonexistent-27b/receipt.bin"_s;
    }
    void jobThePrinterFailedIsReported() {
        QFETCH(QString, device);
        int code = 0;
        run(u"lpadmin"_s,
            {u"-p"_s, slowQueue, u"-E"_s, u"-v"_s, device, u"-m"_s, u"raw"_s, u"-o"_s,
             u"printer-error-policy=abort-job"_s},
            &code);
        if (code != 0) {
            QSKIP("lpadmin may not add queues here (not an administrator)");
        }
        m_slowQueueAdded = true;
        SpoolerPrinterBackend spooler(nullptr, std::chrono::seconds(5), std::chrono::seconds(20));
        try {
            runTask(spooler.print(Printer{slowQueue, slowQueue, PrinterConnection::Usb}, QByteArray("\x1b@lost\n")));
            QFAIL("a job the backend could not deliver was reported as printed");
        } catch (const PrinterError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"did not print"_s), e.what());
        }
    }

    // A print is under way until the spooler has finished the job, not only until it took it: a
    // second press (a double click on History's Print) while the printer still works on the first
    // receipt prints no second copy.
    void secondPressWhileTheSpoolerHasTheJob() {
        int code = 0;
        run(u"lpadmin"_s,
            {u"-p"_s, slowQueue, u"-E"_s, u"-v"_s, u"capture:"_s + slowCapture, u"-m"_s, u"raw"_s, u"-o"_s,
             u"job-hold-until-default=indefinite"_s},
            &code);
        if (code != 0) {
            QSKIP("lpadmin may not add queues here (not an administrator)");
        }
        m_slowQueueAdded = true;

        QTemporaryDir dir;
        LocalStorageService storage(std::make_unique<KeyValueStore>(dir.path()), std::make_unique<MemoryTokenVault>());
        storage.open();
        Company company;
        company.name = "KALVORY STORES";
        storage.setOfflineCompanyDetails(company);
        storage.savePrinter(slowQueue, slowQueue);
        SystemPrinterFacility facility;
        facility.addBackend(new SpoolerPrinterBackend(nullptr, std::chrono::seconds(5), std::chrono::seconds(30)));
        kalvory::testing::FakePrinterDialogs dialogs;
        kalvory::testing::FakeNotifier notifier;
        SalePrinter printer(facility, storage, dialogs, notifier);
        runTask(printer.restoreConnectedPrinter());
        QVERIFY(printer.isPrinterConnected());

        OfflineSaleRecord sale;
        sale.id = 1;
        sale.document_type = "invoice";
        sale.invoice_number = "1042";
        sale.created_at = LocalDateTime::parseIso("2026-12-15T10:00:00");
        auto first = printer.printSale(sale, PrintKind::Reprint);
        QTRY_VERIFY_WITH_TIMEOUT(newestJob(slowQueue).id > 0, 10000);
        const JobInfo job = newestJob(slowQueue);
        QCOMPARE(job.state, IPP_JSTATE_HELD);
        QTest::qWait(300); // the second click of a double click
        QVERIFY(printer.isPrinting());
        QCOMPARE(runTask(printer.printSale(sale, PrintKind::Reprint)), PrintResult::Ignored);

        run(u"lp"_s, {u"-i"_s, QString::number(job.id), u"-H"_s, u"resume"_s}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(runTask(std::move(first)), PrintResult::Sent);
        QCOMPARE(newestJob(slowQueue).id, job.id); // one job, one receipt
        QVERIFY(QFile(slowCapture).size() > 0);
        QVERIFY(!printer.isPrinting());
        QVERIFY(notifier.notices.empty());
    }

    // A stopped queue, or one that refuses jobs, is reported before anything is sent: no job waits
    // in the queue to come out (drawer kick and all) when the printer is back.
    void heldQueueIsReportedOffline_data() {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<QString>("undo");
        QTest::newRow("queue stopped") << u"cupsdisable"_s << u"cupsenable"_s;
        QTest::newRow("queue refusing jobs") << u"cupsreject"_s << u"cupsaccept"_s;
    }
    void heldQueueIsReportedOffline() {
        QFETCH(QString, hold);
        QFETCH(QString, undo);
        int code = 0;
        // After -p, the -E option enables the queue and lets it accept jobs, so the hold command
        // below is the one thing that stops it.
        run(u"lpadmin"_s, {u"-p"_s, heldQueue, u"-E"_s, u"-v"_s, u"capture:"_s + heldCapture, u"-m"_s, u"raw"_s},
            &code);
        if (code != 0) {
            QSKIP("lpadmin may not add queues here (not an administrator)");
        }
        // Set as soon as the queue exists, so a failure in any later check still has it removed.
        m_heldQueueAdded = true;
        run(hold, {heldQueue}, &code);
        QCOMPARE(code, 0);

        SpoolerPrinterBackend spooler;
        const Printer printer{heldQueue, heldQueue, PrinterConnection::Usb};
        try {
            runTask(spooler.print(printer, QByteArray("\x1b@held\n")));
            // Reached only if print() returns normally. An exception of a type other than
            // PrinterOfflineError is not caught here and fails the test as well.
            QFAIL("a held queue took the job");
        } catch (const PrinterOfflineError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(u"not ready"_s), e.what());
        }
        cups_job_t* jobs = nullptr;
        // Finished and cancelled jobs are listed too, so a job that was sent and then withdrawn
        // would also be noticed.
        const int queued =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, heldQueue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        cupsFreeJobs(queued, jobs);
        QCOMPARE(queued, 0);

        // Back in service: the same print goes through and arrives unchanged.
        run(undo, {heldQueue}, &code);
        QCOMPARE(code, 0);
        runTask(spooler.print(printer, QByteArray("\x1b@held\n")));
        // ESC, @, the four letters of "held" and the newline make 7 bytes. The scheduler runs the
        // backend on its own, so the file is polled for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QFile(heldCapture).size(), qint64(7), 20000);
    }

    void receiptReachesTheQueueByteForByte() {
        std::unique_ptr<SystemPrinterFacility> facility(SystemPrinterFacility::createDefault());
        // The list read below is filled by discovery, so this has to finish first.
        runTask(facility->startDiscovery());

        const PrinterList printers = facility->printers();
        const auto it =
            std::find_if(printers.cbegin(), printers.cend(), [](const Printer& p) { return p.address == testQueue; });
        QVERIFY2(it != printers.cend(), "queue kalvory-test not discovered; run scripts/services.d/cups.sh");
        QCOMPARE(it->name, std::optional<QString>(testQueue));
        QCOMPARE(it->connection, PrinterConnection::Usb);

        // A receipt's bytes plus every byte value, so nothing in between may filter or translate.
        escpos::EscPosBuilder b;
        QByteArray bytes;
        for (const auto& part : {b.text("KALVORY STORES", {true, escpos::Align::Center, 2, 1, escpos::Font::A}),
                                 b.rule(), b.openCashDrawer(), b.cut()}) {
            bytes.append(toByteArray(part));
        }
        // Includes NUL, line ends and control characters, which text handling on the way would cut
        // off or change.
        for (int v = 0; v < 256; ++v) {
            bytes.append(static_cast<char>(v));
        }

        // An older capture would precede the new bytes and break the comparison. If the file
        // exists and cannot be removed, the test stops here.
        QVERIFY(!QFile::exists(capturePath) || QFile::remove(capturePath));
        // Job ids grow, so a higher newest id after printing shows that this call created a job.
        const int before = newestJob().id;
        runTask(facility->print(*it, bytes));

        const JobInfo job = newestJob();
        QVERIFY(job.id > before);
        // Recorded before the checks that follow, so the job is purged even if one of them fails.
        m_jobs.append(job.id);
        QCOMPARE(job.title, u"ESC/POS Print Job"_s);
        // The capture is read after the job completes; earlier it could hold just part of the
        // bytes.
        QTRY_COMPARE_WITH_TIMEOUT(newestJob().state, IPP_JSTATE_COMPLETED, 20000);
        QCOMPARE(capture(), bytes);
    }

    void unknownQueueFails() {
        SpoolerPrinterBackend spooler;
        // The address names the missing queue; "nope" is just the display name.
        QVERIFY_THROWS_EXCEPTION(
            PrinterError,
            runTask(spooler.print(Printer{u"nope"_s, u"kalvory-no-such-queue"_s, PrinterConnection::Usb}, "x")));
    }

    // The spooler is read again on its own: a printer added later shows up without a new discovery.
    void queuesAddedLaterAreFound() {
        const QString extra = u"kalvory-test-extra"_s;
        // The short interval makes the spooler be read again every 100 ms, well within the 10
        // second waits below.
        SpoolerPrinterBackend spooler(nullptr, std::chrono::milliseconds(100));
        runTask(spooler.start());
        QVERIFY(hasQueue(spooler.printers(), testQueue));
        // Without this check, a queue left over from an earlier run would make the later wait pass
        // at once.
        QVERIFY(!hasQueue(spooler.printers(), extra));

        int code = 0;
        run(u"lpadmin"_s, {u"-p"_s, extra, u"-E"_s, u"-v"_s, u"capture:/tmp/kalvory-extra.bin"_s, u"-m"_s, u"raw"_s},
            &code);
        if (code != 0) {
            QSKIP("lpadmin may not add queues here (not an administrator)");
        }
        m_extraQueueAdded = true;
        QTRY_VERIFY_WITH_TIMEOUT(hasQueue(spooler.printers(), extra), 10000);

        run(u"lpadmin"_s, {u"-x"_s, extra}, &code);
        QCOMPARE(code, 0);
        // Cleared after the removal has succeeded; if it failed, cleanup() tries again.
        m_extraQueueAdded = false;
        QTRY_VERIFY_WITH_TIMEOUT(!hasQueue(spooler.printers(), extra), 10000);
    }

private:
    QList<int> m_jobs;
    bool m_extraQueueAdded = false;
    bool m_heldQueueAdded = false;
    bool m_slowQueueAdded = false;
};

QTEST_GUILESS_MAIN(TestCupsPrinting)
#include "tst_cupsprinting.moc"
