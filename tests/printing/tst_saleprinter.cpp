// moc only needs the test class; the C++20 library headers behind these trip its parser.
#ifndef Q_MOC_RUN
#include "domain/records/OfflineSaleRecord.h"
#include "printing/FakePrinterFacility.h"
#include "printing/PrinterSettings.h"
#include "printing/SalePrinter.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/TokenVault.h"

#include <QSignalSpy>
#include <QCoro/QCoroSignal>
#include <QTemporaryDir>
#include <QtTest>

#include "support/FakeNotifier.h"
#include "support/FakePrinterDialogs.h"
#include "support/PrintedLines.h"
#include "support/RunTask.h"
#endif

using namespace kalvory;
using kalvory::testing::FakeNotifier;
using kalvory::testing::FakePrinterDialogs;
using kalvory::testing::runTask;
using namespace Qt::StringLiterals;

namespace {

const Printer usbCounter{u"Counter TM-T82"_s, u"Counter TM-T82"_s, PrinterConnection::Usb};
const Printer usbBack{u"Back Office"_s, u"Back Office"_s, PrinterConnection::Usb};
const Printer bleNoName{std::nullopt, u"C4:7D:12:00:AA:01"_s, PrinterConnection::BluetoothLe};

OfflineSaleRecord storedSale(std::string documentType = "invoice", std::string itemName = "Rice 5kg",
                             std::optional<std::string> customer = std::nullopt) {
    OfflineSaleRecord s;
    s.id = 3;
    s.document_type = std::move(documentType);
    if (s.isOrder()) {
        s.order_number = 4;
    } else {
        s.invoice_number = "1042";
    }
    s.customer_name = std::move(customer);
    s.created_at = LocalDateTime::parseIso("2026-12-15T10:00:00");
    s.grand_total = 120;
    OfflineSaleItemRecord line;
    line.cart_line_id = "l1";
    line.item_name = std::move(itemName);
    line.quantity = 2;
    line.price_inc = 60;
    line.gross_value = line.taxable_value = line.total = 120;
    s.items = {line};
    return s;
}

// One screen's printer logic over a real settings store in a temporary folder, with the printer
// hardware, the sheet and the notices faked.
struct Screen {
    FakePrinterDialogs dialogs;
    FakeNotifier notifier;
    SalePrinter printer;

    Screen(PrinterFacility& facility, LocalStorageService& storage) : printer(facility, storage, dialogs, notifier) {
        printer.setRestoreWait(std::chrono::milliseconds(50));
    }
};

// A sheet that stays open until the test answers it, as the real one waits for the cashier.
class Gate final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void answered(int row);
};

class WaitingDialogs final : public FakePrinterDialogs {
public:
    explicit WaitingDialogs(Gate& gate) : m_gate(gate) {}
    QCoro::Task<std::optional<int>> choosePrinter(QList<PrinterChoice> printers) override {
        printerSheets.push_back(std::move(printers));
        auto answer = qCoro(&m_gate, &Gate::answered);
        const int row = co_await std::move(answer);
        co_return row < 0 ? std::nullopt : std::optional(row);
    }

private:
    Gate& m_gate;
};

} // namespace

Q_DECLARE_METATYPE(kalvory::OfflineSaleRecord)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<kalvory::Printer>)

class TestSalePrinter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorageService> m_storage;
    std::unique_ptr<FakePrinterFacility> m_facility;

    LocalStorageService& storage() { return *m_storage; }
    FakePrinterFacility& facility() { return *m_facility; }

    std::optional<QVariantMap> saved() const { return m_storage->getConnectedPrinter(); }

private Q_SLOTS:
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                          std::make_unique<MemoryTokenVault>());
        m_storage->open();
        Company company;
        company.name = "KALVORY STORES";
        m_storage->setOfflineCompanyDetails(company);
        m_facility = std::make_unique<FakePrinterFacility>();
        m_facility->setPrinters({usbBack, usbCounter, bleNoName});
    }

    void cleanup() {
        m_facility.reset();
        m_storage.reset();
    }

    void restore_data() {
        QTest::addColumn<std::optional<QString>>("savedAddress");
        QTest::addColumn<std::optional<Printer>>("restored");
        QTest::addColumn<int>("discoveries");

        QTest::newRow("nothing saved: no discovery") << std::optional<QString>() << std::optional<Printer>() << 0;
        QTest::newRow("saved USB printer listed")
            << std::optional(usbCounter.address) << std::optional(usbCounter) << 1;
        QTest::newRow("saved printer gone from the spooler")
            << std::optional(u"Removed Printer"_s) << std::optional<Printer>() << 1;
        QTest::newRow("address compared exactly")
            << std::optional(u"counter tm-t82"_s) << std::optional<Printer>() << 1;
        QTest::newRow("unnamed Bluetooth printer") << std::optional(bleNoName.address) << std::optional(bleNoName) << 1;
    }

    // Only the address finds the saved printer again: the saved name differs from the listed one here.
    void restore() {
        QFETCH(std::optional<QString>, savedAddress);
        QFETCH(std::optional<Printer>, restored);
        QFETCH(int, discoveries);
        if (savedAddress) {
            storage().savePrinter(u"name from an older run"_s, *savedAddress);
        }

        Screen screen(facility(), storage());
        QSignalSpy connectedChanged(&screen.printer, &SalePrinter::connectedPrinterChanged);
        runTask(screen.printer.restoreConnectedPrinter());

        QCOMPARE(facility().discoveryCount(), discoveries);
        QCOMPARE(screen.printer.isPrinterConnected(), restored.has_value());
        QCOMPARE(screen.printer.connectedPrinter(), restored);
        QCOMPARE(connectedChanged.size(), restored ? 1 : 0);
        QVERIFY(screen.notifier.notices.empty());

        // A restored printer takes the receipt straight away: no discovery, no sheet.
        runTask(screen.printer.printSale(storedSale()));
        if (restored) {
            QCOMPARE(facility().jobs().size(), 1);
            QCOMPARE(facility().jobs().first().printer, *restored);
            QCOMPARE(facility().discoveryCount(), discoveries);
            QVERIFY(screen.dialogs.printerSheets.empty());
        } else {
            QCOMPARE(screen.dialogs.printerSheets.size(), 1u); // closed without a choice
            QVERIFY(facility().jobs().isEmpty());
        }
    }

    // The first print asks; the choice is saved, becomes the connected printer for the rest of this
    // screen's life, and is what another screen restores when it is created next.
    void firstPrintAsksThenReuses() {
        Screen counter(facility(), storage());
        runTask(counter.printer.restoreConnectedPrinter());
        QVERIFY(!counter.printer.isPrinterConnected());

        counter.dialogs.printerAnswers = {2};
        QSignalSpy finished(&counter.printer, &SalePrinter::printBillFinished);
        runTask(counter.printer.printSale(storedSale()));

        QCOMPARE(counter.dialogs.printerSheets.size(), 1u);
        const auto& rows = counter.dialogs.printerSheets.front();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).name, usbBack.name);
        QCOMPARE(rows.at(1).address, usbCounter.address);
        QCOMPARE(rows.at(2).name, QString()); // unnamed printer: empty name, address below it
        QCOMPARE(rows.at(2).address, bleNoName.address);

        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(facility().jobs().size(), 1);
        QCOMPARE(facility().jobs().first().printer, bleNoName);
        QVERIFY(kalvory::testing::printedTexts(std::vector<std::uint8_t>(facility().jobs().first().bytes.begin(),
                                                                         facility().jobs().first().bytes.end()))
                    .contains(u"Thank You!"_s.rightJustified(29, u' ')));
        QVERIFY(counter.printer.isPrinterConnected());
        QCOMPARE(counter.printer.connectedPrinter(), std::optional(bleNoName));

        const auto entry = saved();
        QVERIFY(entry);
        QVERIFY(entry->value(u"name"_s).isNull()); // absent name saved as absent, not as ""
        QCOMPARE(entry->value(u"address"_s).toString(), bleNoName.address);

        // Second print in the same run: straight to the chosen printer.
        const int discoveries = facility().discoveryCount();
        runTask(counter.printer.printSale(storedSale("order")));
        QCOMPARE(counter.dialogs.printerSheets.size(), 1u);
        QCOMPARE(facility().discoveryCount(), discoveries);
        QCOMPARE(facility().jobs().size(), 2);
        QCOMPARE(facility().jobs().last().printer, bleNoName);

        // A screen created afterwards finds the choice by its address.
        Screen history(facility(), storage());
        runTask(history.printer.restoreConnectedPrinter());
        QCOMPARE(history.printer.connectedPrinter(), std::optional(bleNoName));
    }

    void dismissedSheetPrintsNothing() {
        storage().savePrinter(usbBack.name, usbBack.address);
        facility().setPrinters({usbCounter}); // the saved printer is no longer there
        Screen screen(facility(), storage());
        runTask(screen.printer.restoreConnectedPrinter());

        screen.dialogs.printerAnswers = {std::nullopt};
        QCOMPARE(runTask(screen.printer.printSale(storedSale())), PrintResult::NotChosen);

        // "Preview" instead of a printer: shown on screen, and said to be so.
        screen.dialogs.previewAnswers = 1;
        QCOMPARE(runTask(screen.printer.printSale(storedSale())), PrintResult::Previewed);
        QCOMPARE(screen.dialogs.previews.size(), std::size_t(1));
        QVERIFY(!screen.printer.isPrinting());

        QCOMPARE(screen.dialogs.printerSheets.size(), 2u);
        QCOMPARE(facility().printAttempts(), 0);
        QVERIFY(!screen.printer.isPrinterConnected());
        QCOMPARE(saved()->value(u"address"_s).toString(), usbBack.address); // the saved entry untouched
        QVERIFY(screen.notifier.notices.empty());
    }

    // Later lists keep replacing the available printers after discovery returned.
    void availablePrintersFollowLaterLists() {
        Screen screen(facility(), storage());
        runTask(screen.printer.getAvailablePrinters());
        QCOMPARE(screen.printer.availablePrinters().size(), 3);
        facility().setPrinters({usbCounter});
        QCOMPARE(screen.printer.availablePrinters(), PrinterList{usbCounter});
    }

    // Every failure says why in words, in a notice that stays until the cashier dismisses it.
    void failures_data() {
        QTest::addColumn<OfflineSaleRecord>("record");
        QTest::addColumn<bool>("withCompany");
        QTest::addColumn<QString>("failure"); // what the printer does; "" for nothing
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("attempts");

        const QString named = u"The printer \"Counter TM-T82\" "_s;
        QTest::newRow("no company details")
            << storedSale() << false << QString() << u"Printing failed"_s << u"Company details are unavailable."_s << 0;
        QTest::newRow("spooler refuses the job")
            << storedSale() << true << u"refused"_s << u"Failed Printing"_s
            << u"The receipt could not be sent to the printer \"Counter TM-T82\". Check the printer, then print again."_s
            << 1;
        QTest::newRow("offline") << storedSale() << true << u"offline"_s << u"Printer offline"_s
                                 << named + u"is offline or paused, so nothing was sent. Switch it on or resume its "
                                            u"queue, then print again."_s
                                 << 1;
        QTest::newRow("no paper") << storedSale("order") << true << u"no paper"_s << u"Printer out of paper"_s
                                  << named + u"reports no paper, so nothing was sent. Load paper, then print again."_s
                                  << 1;
        QTest::newRow("not reachable") << storedSale() << true << u"unreachable"_s << u"Printer not reachable"_s
                                       << named + u"cannot be reached, so nothing was printed. Check that it is "
                                                  u"switched on and connected, then print again."_s
                                       << 1;
        QTest::newRow("stopped reading") << storedSale() << true << u"stalled"_s << u"Printing stopped"_s
                                         << named + u"stopped taking the receipt, so it may have printed only in "
                                                    u"part. Check its paper and cover, then print again."_s
                                         << 1;
    }

    void failures() {
        QFETCH(OfflineSaleRecord, record);
        QFETCH(bool, withCompany);
        QFETCH(QString, failure);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, attempts);

        if (!withCompany) {
            // A fresh store without the cached company.
            m_storage.reset();
            QDir(m_dir.path()).removeRecursively();
            QDir().mkpath(m_dir.path());
            m_storage = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(m_dir.path()),
                                                              std::make_unique<MemoryTokenVault>());
            m_storage->open();
        }
        const std::string why = failure.toStdString();
        if (failure == u"refused"_s) {
            facility().setPrintError(failure);
        } else if (failure == u"offline"_s) {
            facility().setPrintOffline(failure);
        } else if (failure == u"no paper"_s) {
            facility().setPrintFailure(std::make_exception_ptr(PrinterNoPaperError(why)));
        } else if (failure == u"unreachable"_s) {
            facility().setPrintFailure(std::make_exception_ptr(PrinterUnreachableError(why)));
        } else if (failure == u"stalled"_s) {
            facility().setPrintFailure(std::make_exception_ptr(PrinterStalledError(why)));
        }
        if (!failure.isEmpty()) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^printBill \\S"_s));
        }

        Screen screen(facility(), storage());
        QSignalSpy finished(&screen.printer, &SalePrinter::printBillFinished);
        runTask(screen.printer.printBill(usbCounter, record));

        QCOMPARE(facility().printAttempts(), attempts);
        QVERIFY(facility().jobs().isEmpty());
        QCOMPARE(screen.notifier.notices.size(), 1u);
        QCOMPARE(screen.notifier.notices.front().kind, FakeNotifier::Notice::Kind::Error);
        QVERIFY(screen.notifier.notices.front().lasting);
        QCOMPARE(screen.notifier.notices.front().title, title);
        QCOMPARE(screen.notifier.notices.front().message, message);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
    }

    // The drawer opens for money taken: an invoice's first print; never an order, never a reprint.
    void drawerOpensOnlyForInvoices_data() {
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<bool>("reprint");
        QTest::addColumn<int>("pulses");
        QTest::newRow("invoice") << u"invoice"_s << false << 1;
        QTest::newRow("order") << u"order"_s << false << 0;
        QTest::newRow("invoice reprinted") << u"invoice"_s << true << 0;
        QTest::newRow("order reprinted") << u"order"_s << true << 0;
    }
    void drawerOpensOnlyForInvoices() {
        QFETCH(QString, documentType);
        QFETCH(bool, reprint);
        QFETCH(int, pulses);
        Screen screen(facility(), storage());
        runTask(screen.printer.printBill(usbCounter, storedSale(documentType.toStdString()),
                                         reprint ? PrintKind::Reprint : PrintKind::First));
        QCOMPARE(facility().jobs().size(), 1);
        const QByteArray& bytes = facility().jobs().first().bytes;
        QCOMPARE(kalvory::testing::readPrinted(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).drawerPulses(),
                 pulses);
    }

    // A remembered printer that failed is marked where it is remembered: the next screen (or the
    // next start) does not take it without asking, so it cannot fail one receipt on every visit.
    // Choosing it again trusts it again.
    void failedPrinterIsNotRestored() {
        storage().savePrinter(usbCounter.name, usbCounter.address);
        {
            Screen counter(facility(), storage());
            runTask(counter.printer.restoreConnectedPrinter());
            QVERIFY(counter.printer.isPrinterConnected());
            facility().setPrintFailure(std::make_exception_ptr(PrinterUnreachableError("gone")));
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^printBill gone"_s));
            QCOMPARE(runTask(counter.printer.printSale(storedSale())), PrintResult::Failed);
        }
        facility().setPrintFailure(nullptr);
        QCOMPARE(saved()->value(u"address"_s).toString(), usbCounter.address); // still named in Settings

        Screen history(facility(), storage());
        runTask(history.printer.restoreConnectedPrinter());
        QVERIFY(!history.printer.isPrinterConnected());
        history.dialogs.printerAnswers = {1};
        QCOMPARE(runTask(history.printer.printSale(storedSale(), PrintKind::Reprint)), PrintResult::Started);
        QTRY_COMPARE(facility().jobs().size(), 1);
        QCOMPARE(facility().printAttempts(), 2); // one failed receipt, not one per screen

        Screen next(facility(), storage());
        runTask(next.printer.restoreConnectedPrinter());
        QCOMPARE(next.printer.connectedPrinter(), std::optional(usbCounter));
    }

    // A rupee sign or an Indian name never stops a receipt: without a font renderer the characters
    // are replaced and everything else prints.
    void textOutsideLatin1StillPrints_data() {
        QTest::addColumn<OfflineSaleRecord>("record");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rupee sign in an item name") << storedSale("invoice", "Rice ₹50 pack") << u"Rice Rs.50 pack"_s;
        QTest::newRow("Devanagari customer on an order") << storedSale("order", "Rice", "रमेश") << u"Customer"_s;
    }
    void textOutsideLatin1StillPrints() {
        QFETCH(OfflineSaleRecord, record);
        QFETCH(QString, expected);
        Screen screen(facility(), storage());
        screen.printer.setLineRenderer(nullptr);
        runTask(screen.printer.printBill(usbCounter, record));
        QVERIFY(screen.notifier.notices.empty());
        QCOMPARE(facility().jobs().size(), 1);
        const QByteArray& bytes = facility().jobs().first().bytes;
        const QString all =
            kalvory::testing::printedTexts(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).join(u'\n');
        QVERIFY2(all.contains(expected), qPrintable(all));
        QVERIFY(all.contains(u"NET TOTAL"_s));
    }

    // A printer that failed (switched off, unplugged, queue held) is no longer trusted: the next
    // print offers the sheet again instead of failing on the dead printer for ever.
    void failedPrintDropsThePrinter_data() {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("title");
        QTest::newRow("send fails") << false << u"Failed Printing"_s;
        QTest::newRow("queue stopped or paused") << true << u"Printer offline"_s;
    }
    void failedPrintDropsThePrinter() {
        QFETCH(bool, offline);
        QFETCH(QString, title);
        storage().savePrinter(usbCounter.name, usbCounter.address);
        Screen screen(facility(), storage());
        runTask(screen.printer.restoreConnectedPrinter());
        QVERIFY(screen.printer.isPrinterConnected());

        if (offline) {
            facility().setPrintOffline(u"Printer \"Counter TM-T82\" is not ready: its queue is stopped"_s);
        } else {
            facility().setPrintError(u"USB cable pulled"_s);
        }
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^printBill \\S"_s));
        runTask(screen.printer.printSale(storedSale()));
        QVERIFY(facility().jobs().isEmpty());
        QCOMPARE(screen.notifier.notices.size(), 1u);
        QCOMPARE(screen.notifier.notices.front().title, title);
        if (offline) {
            QVERIFY(screen.notifier.notices.front().message.contains(u"offline or paused"_s));
        }
        QVERIFY(!screen.printer.isPrinterConnected());
        QVERIFY(!screen.printer.isPrinting());

        // The next print asks; the cashier picks the back-office printer and it prints there.
        facility().setPrintOffline(std::nullopt);
        facility().setPrintError(std::nullopt);
        screen.dialogs.printerAnswers = {0};
        runTask(screen.printer.printSale(storedSale()));
        QCOMPARE(screen.dialogs.printerSheets.size(), 1u);
        QTRY_COMPARE(facility().jobs().size(), 1);
        QCOMPARE(facility().jobs().first().printer, usbBack);
    }

    // Forgetting the printer in the settings reaches every screen that holds it; a printer chosen
    // on one screen is followed by the other.
    void savedPrinterChangesReachEveryHolder() {
        storage().savePrinter(usbCounter.name, usbCounter.address);
        Screen counter(facility(), storage());
        Screen history(facility(), storage());
        runTask(counter.printer.restoreConnectedPrinter());
        runTask(history.printer.restoreConnectedPrinter());
        QVERIFY(counter.printer.isPrinterConnected() && history.printer.isPrinterConnected());

        history.dialogs.printerAnswers = {0};
        const auto chosen = runTask(history.printer.choosePrinter());
        QCOMPARE(chosen, std::optional(usbBack));
        QVERIFY(facility().jobs().isEmpty()); // choosing prints nothing
        QCOMPARE(counter.printer.connectedPrinter(), std::optional(usbBack));

        storage().removeConnectedPrinter();
        QVERIFY(!counter.printer.isPrinterConnected());
        QVERIFY(!history.printer.isPrinterConnected());
        runTask(counter.printer.printSale(storedSale()));
        QCOMPARE(counter.dialogs.printerSheets.size(), 1u); // asks instead of printing on the old one
        QVERIFY(facility().jobs().isEmpty());
    }

    // A second press while a print is still under way prints nothing more (one receipt, one drawer kick).
    void secondPressWhilePrintingIsIgnored() {
        storage().savePrinter(usbCounter.name, usbCounter.address);
        Screen screen(facility(), storage());
        runTask(screen.printer.restoreConnectedPrinter());
        facility().hold();
        auto first = screen.printer.printSale(storedSale());
        QVERIFY(screen.printer.isPrinting());
        QCOMPARE(runTask(screen.printer.printSale(storedSale())), PrintResult::Ignored);
        facility().release();
        runTask(std::move(first));
        QCOMPARE(facility().printAttempts(), 1);
        QCOMPARE(facility().jobs().size(), 1);
        QVERIFY(!screen.printer.isPrinting());
        runTask(screen.printer.printSale(storedSale())); // and the guard lets the next one through
        QCOMPARE(facility().jobs().size(), 2);
    }

    // A remembered Bluetooth printer is heard only a moment into the scan: restore waits for it.
    void restoreWaitsForALateListing() {
        storage().savePrinter(std::nullopt, bleNoName.address);
        facility().setPrinters({usbCounter});
        Screen screen(facility(), storage());
        screen.printer.setRestoreWait(std::chrono::seconds(5));
        auto restoring = screen.printer.restoreConnectedPrinter();
        QTimer::singleShot(100, &facility(), [this] { facility().setPrinters({usbCounter, bleNoName}); });
        runTask(std::move(restoring));
        QCOMPARE(screen.printer.connectedPrinter(), std::optional(bleNoName));
    }

    // Reprints carry the mark and leave the drawer shut; the setting switches the mark off.
    void reprints_data() {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<QString>("mark");
        QTest::newRow("duplicate") << false << true << u"DUPLICATE"_s;
        QTest::newRow("cancelled") << true << true << u"CANCELLED"_s;
        QTest::newRow("marks switched off") << true << false << QString();
    }
    void reprints() {
        QFETCH(bool, cancelled);
        QFETCH(bool, marks);
        QFETCH(QString, mark);
        PrinterSettings(storage()).setReprintMarks(marks);
        OfflineSaleRecord record = storedSale();
        record.sale_status = cancelled ? 1 : 0;
        Screen screen(facility(), storage());
        runTask(screen.printer.printBill(usbCounter, record, PrintKind::Reprint));
        QCOMPARE(facility().jobs().size(), 1);
        const QByteArray& bytes = facility().jobs().first().bytes;
        const auto doc = kalvory::testing::readPrinted(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        QCOMPARE(doc.drawerPulses(), 0);
        const QStringList texts = kalvory::testing::printedTexts(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        const qsizetype title = texts.indexOf(QRegularExpression(u"^ +INVOICE$"_s));
        QVERIFY(title > 0);
        QCOMPARE(texts.at(title + 1).trimmed(), mark); // under the title, or nothing there
    }

    // The paper set for a printer is what its receipts are laid out for.
    void paperFollowsThePrinter() {
        PrinterSettings(storage()).setPaperFor(usbCounter.address, 384);
        Screen screen(facility(), storage());
        runTask(screen.printer.printBill(usbCounter, storedSale()));
        runTask(screen.printer.printBill(usbBack, storedSale()));
        QCOMPARE(facility().jobs().size(), 2);
        const auto rules = [this](int job) {
            const QByteArray& bytes = facility().jobs().at(job).bytes;
            const auto doc =
                escpos::EscPosReader(escpos::Paper{576}).read(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            return doc.texts().at(1); // the rule under the heading
        };
        QCOMPARE(rules(0), std::string(32, '-'));
        QCOMPARE(rules(1), std::string(48, '-'));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PrinterSettings(storage()).setPaperFor(usbCounter.address, 7));
    }

    // A network printer typed into the sheet is added, remembered and printed on; a new screen
    // restores it by its address without any discovery finding it.
    void networkPrinterFromTheSheet() {
        Screen screen(facility(), storage());
        screen.dialogs.printerNetworkAnswers = {u"not a printer address"_s};
        runTask(screen.printer.choosePrinter());
        QCOMPARE(screen.notifier.last()->title, u"Printer address not valid"_s);
        QVERIFY(!saved());

        FakePrinterFacility fresh;
        Screen other(fresh, storage());
        other.dialogs.printerNetworkAnswers = {u"tcp://192.168.1.50:9100"_s};
        runTask(other.printer.printSale(storedSale()));
        QTRY_COMPARE(fresh.jobs().size(), 1);
        QCOMPARE(fresh.jobs().first().printer.connection, PrinterConnection::Network);
        QCOMPARE(saved()->value(u"address"_s).toString(), u"tcp://192.168.1.50:9100"_s);

        FakePrinterFacility restarted;
        Screen later(restarted, storage());
        runTask(later.printer.restoreConnectedPrinter());
        QCOMPARE(later.printer.connectedPrinter()->address, u"tcp://192.168.1.50:9100"_s);
    }

    // Discovery that cannot start is the caller's to handle: nothing asked, nothing printed.
    void discoveryFailurePassesToTheCaller() {
        facility().setDiscoveryError(u"Bluetooth is switched off"_s);
        Screen screen(facility(), storage());
        QVERIFY_THROWS_EXCEPTION(PrinterError, runTask(screen.printer.printSale(storedSale())));
        QVERIFY(screen.dialogs.printerSheets.empty());
        QCOMPARE(facility().printAttempts(), 0);

        storage().savePrinter(usbCounter.name, usbCounter.address);
        QVERIFY_THROWS_EXCEPTION(PrinterError, runTask(screen.printer.restoreConnectedPrinter()));
        QVERIFY(!screen.printer.isPrinterConnected());
        QVERIFY(screen.notifier.notices.empty());
    }

    // The screen closes while its sheet is still open: a late choice saves and prints nothing
    // and touches nothing of the closed screen.
    void screenClosedWhileSheetOpen() {
        Gate gate;
        WaitingDialogs dialogs(gate);
        FakeNotifier notifier;
        auto printer = std::make_unique<SalePrinter>(facility(), storage(), dialogs, notifier);
        auto printing = printer->printSale(storedSale());
        QCOMPARE(dialogs.printerSheets.size(), 1u);
        printer.reset();
        Q_EMIT gate.answered(1);
        runTask(std::move(printing));
        QCOMPARE(facility().printAttempts(), 0);
        QVERIFY(!saved());
    }
};

QTEST_GUILESS_MAIN(TestSalePrinter)
#include "tst_saleprinter.moc"
