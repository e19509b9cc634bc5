// Printing through the real Windows spooler (winspool), built for Windows only. The queue and the
// file its jobs end up in come from the environment, as the machine running the test set them up:
//   KALVORY_WINSPOOL_QUEUE    the printer's name in the spooler
//   KALVORY_WINSPOOL_CAPTURE  the file its port writes each job to (appended)
// scripts/windows-build --test gives a CUPS raw queue of its own, which Wine's spooler prints to.

#include "domain/escpos/EscPosBuilder.h"
#include "printing/Printer.h"
#include "printing/PrinterBackend.h"
#include "printing/SpoolerPrinterBackend.h"
#include "printing/SystemPrinterFacility.h"
#include "support/RunTask.h"

#include <QFile>
#include <QtTest>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <memory>

using namespace kalvory;
using kalvory::testing::runTask;
using namespace Qt::StringLiterals;

namespace {

QString queue() { return qEnvironmentVariable("KALVORY_WINSPOOL_QUEUE"); }
QString capturePath() { return qEnvironmentVariable("KALVORY_WINSPOOL_CAPTURE"); }

QByteArray captured() {
    QFile f(capturePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Holds the queue the way an administrator would in the printer's window, and releases it again.
class QueueHold {
public:
    enum Kind { Pause, UseOffline };

    QueueHold(const QString& name, Kind kind) : m_kind(kind) {
        std::wstring wide = name.toStdWString();
        PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!OpenPrinterW(wide.data(), &m_handle, &access)) {
            m_handle = nullptr;
            return;
        }
        m_held = set(true);
    }
    ~QueueHold() {
        if (m_held) {
            set(false);
        }
        if (m_handle) {
            ClosePrinter(m_handle);
        }
    }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;

    bool held() const { return m_held; }

private:
    bool set(bool on) {
        if (m_kind == Pause) {
            return SetPrinterW(m_handle, 0, nullptr, on ? PRINTER_CONTROL_PAUSE : PRINTER_CONTROL_RESUME);
        }
        DWORD needed = 0;
        GetPrinterW(m_handle, 2, nullptr, 0, &needed);
        if (needed == 0) {
            return false;
        }
        std::vector<BYTE> buffer(needed);
        if (!GetPrinterW(m_handle, 2, buffer.data(), needed, &needed)) {
            return false;
        }
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        info->Attributes = on ? (info->Attributes | PRINTER_ATTRIBUTE_WORK_OFFLINE)
                              : (info->Attributes & ~DWORD(PRINTER_ATTRIBUTE_WORK_OFFLINE));
        info->pSecurityDescriptor = nullptr; // unchanged
        return SetPrinterW(m_handle, 2, buffer.data(), 0);
    }

    Kind m_kind;
    HANDLE m_handle = nullptr;
    bool m_held = false;
};

} // namespace

class TestSpoolerWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        qRegisterMetaType<PrinterList>();
        if (queue().isEmpty() || capturePath().isEmpty()) {
            QSKIP("KALVORY_WINSPOOL_QUEUE and KALVORY_WINSPOOL_CAPTURE name no queue to print to");
        }
    }

    void cleanup() { QFile::remove(capturePath()); }

    void receiptReachesTheQueueByteForByte() {
        std::unique_ptr<SystemPrinterFacility> facility(SystemPrinterFacility::createDefault());
        runTask(facility->startDiscovery());
        const PrinterList printers = facility->printers();
        const auto it =
            std::find_if(printers.cbegin(), printers.cend(), [](const Printer& p) { return p.address == queue(); });
        QVERIFY2(it != printers.cend(), qPrintable(u"queue "_s + queue() + u" not discovered"_s));
        QCOMPARE(it->name, std::optional<QString>(queue()));
        QCOMPARE(it->connection, PrinterConnection::Usb);

        // A receipt's bytes plus every byte value: nothing on the way may filter or translate.
        escpos::EscPosBuilder b;
        QByteArray bytes;
        for (const auto& part : {b.text("KALVORY STORES", {true, escpos::Align::Center, 2, 1, escpos::Font::A}),
                                 b.rule(), b.openCashDrawer(), b.cut()}) {
            bytes.append(toByteArray(part));
        }
        for (int v = 0; v < 256; ++v) {
            bytes.append(static_cast<char>(v));
        }
        QFile::remove(capturePath());
        runTask(facility->print(*it, bytes));
        QTRY_COMPARE_WITH_TIMEOUT(captured().size(), bytes.size(), 30000);
        QCOMPARE(captured(), bytes);
    }

    // A paused queue, or a printer set to be used offline, is refused before anything is sent; once
    // back in service the same print arrives.
    void heldQueueIsRefused_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("queue paused") << int(QueueHold::Pause);
        QTest::newRow("printer used offline") << int(QueueHold::UseOffline);
    }
    void heldQueueIsRefused() {
        QFETCH(int, kind);
        SpoolerPrinterBackend spooler;
        const Printer printer{queue(), queue(), PrinterConnection::Usb};
        const QByteArray bytes("\x1b@held\n");
        {
            QueueHold hold(queue(), QueueHold::Kind(kind));
            if (!hold.held()) {
                QSKIP("the spooler does not let this user hold the queue");
            }
            try {
                runTask(spooler.print(printer, bytes));
                QFAIL("a held queue took the job");
            } catch (const PrinterOfflineError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(u"not ready"_s), e.what());
            }
        }
        QTest::qWait(2000); // a job wrongly queued would come out now
        QCOMPARE(captured(), QByteArray());
        runTask(spooler.print(printer, bytes));
        QTRY_COMPARE_WITH_TIMEOUT(captured(), bytes, 30000);
    }

    void unknownQueueFails() {
        SpoolerPrinterBackend spooler;
        QVERIFY_THROWS_EXCEPTION(
            PrinterError,
            runTask(spooler.print(Printer{u"nope"_s, u"kalvory-no-such-queue"_s, PrinterConnection::Usb}, "x")));
    }
};

QTEST_GUILESS_MAIN(TestSpoolerWin)
#include "tst_spooler_win.moc"
