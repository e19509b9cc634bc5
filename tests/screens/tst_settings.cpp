/*
 * Drives the settings screen through its controller and widgets over a real settings store and
 * database in a temporary folder, while fakes record notices, dialogs and process starts. A test
 * builds a SettingsFixture, stores what the screen is meant to find, calls open() to create the
 * controller and, where widgets matter, constructs a SettingsView over the same registry. That
 * order counts, because the stored state is reported and shown when the controller and view are
 * made. Results are then read back from the widgets, the recorded notices, the storage service or
 * a second store over the same folder, which shows what reached the disk.
 */
#include "domain/records/Ledger.h"
#include "framework/ServiceRegistry.h"
#include "printing/ReceiptSettings.h"
#include "printing/FakePrinterFacility.h"
#include "printing/PrinterSettings.h"
#include "screens/settings/SettingsBinding.h"
#include "screens/settings/SettingsController.h"
#include "screens/settings/SettingsView.h"
#include "storage/KeyValueStore.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"
#include "storage/ScaleLabelSettings.h"
#include "storage/TokenVault.h"
#include "support/Screenshots.h"
#include "support/FakeDialogs.h"
#include "support/FakeProcessFacility.h"
#include "support/ReadOnlyPath.h"
#include "support/RunTask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace kalvory;
using kalvory::FakePrinterFacility;
using kalvory::testing::FakeNotifier;
using kalvory::testing::FakeProcessFacility;
using kalvory::testing::runTask;

namespace {

// A message handler is a plain function pointer and cannot carry state, so the list is a static
// reached through this function. It lives as long as the process, which is why a test clears it
// before capturing.
QStringList& capturedLog() {
    static QStringList log;
    return log;
}
// Has the signature qInstallMessageHandler asks for. The message type and context are dropped, and
// while this handler is installed the text goes to the list and is not printed.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { capturedLog() << message; }

// The services the settings screen uses, over a real settings store and database in a temporary
// folder; the process facility is the recording fake.
struct SettingsFixture {
    // Declared first so that it is destroyed last: members go in reverse order, so the registry
    // and the services it owns are gone before the temporary folder is deleted.
    QTemporaryDir dir;
    ServiceRegistry registry;
    // These four pointers are borrowed. The registry takes ownership in the constructor, so they
    // must not be deleted here nor used once the registry has dropped a service.
    LocalStorageService* storage = nullptr;
    OfflineDatabaseService* database = nullptr;
    FakeNotifier* notifier = nullptr;
    FakeProcessFacility* process = nullptr;

    // The storage is opened and registered first because the database service is built on a
    // reference to it. settingsFolder() can be used here since dir is already constructed when the
    // body runs.
    SettingsFixture() {
        using Lifetime = ServiceRegistry::Lifetime;
        auto settings = std::make_unique<LocalStorageService>(std::make_unique<KeyValueStore>(settingsFolder()),
                                                              std::make_unique<MemoryTokenVault>());
        settings->open();
        storage = registry.put(std::move(settings), Lifetime::Service);
        database = registry.put(std::make_unique<OfflineDatabaseService>(*storage), Lifetime::Permanent);
        // Registered under the interface, which is how the screen looks it up, so put() gives back
        // a Notifier pointer. The cast down is valid because the object was created as a
        // FakeNotifier in the same statement; the process facility is handled the same way.
        notifier =
            static_cast<FakeNotifier*>(registry.put<Notifier>(std::make_unique<FakeNotifier>(), Lifetime::Service));
        process = static_cast<FakeProcessFacility*>(
            registry.put<ProcessFacility>(std::make_unique<FakeProcessFacility>(), Lifetime::Service));
    }

    // The database of this run, in the temporary folder (never the default one in the documents
    // folder of whoever runs the tests).
    void openDatabaseIn(const QString& folder) {
        // The folder and the stored path have to be in place before the first write, because
        // setting the invoice sequence is what opens the file at the stored location. The 7 also
        // marks this file: a test that later reads 7 knows it is still looking at this database.
        QVERIFY(QDir().mkpath(path(folder)));
        storage->setDatabasePath(path(folder + QStringLiteral("/kalvory.db")));
        database->setInvoiceSequence(7);
        QVERIFY(database->isOpen());
    }

    // Also the folder to give a second KeyValueStore when a test wants to see what is on disk and
    // not what the running storage service holds in memory.
    QString settingsFolder() const { return dir.filePath(QStringLiteral("settings")); }
    QString path(const QString& relative) const { return dir.filePath(relative); }

    // Creates the controller as the route's binding does.
    SettingsController* open() {
        // Call this after the settings under test are stored: a problem with the stored database
        // location is reported while the controller is being made, so the notice is already there
        // when this returns. The controller stays with the registry, and later find() calls in the
        // tests rely on that.
        registry.setCurrentRoute(1);
        SettingsBinding::dependencies(registry);
        return registry.find<SettingsController>();
    }

    // With no notice yet this gives an empty string, so a comparison fails with readable text
    // where last() on an empty list would be invalid.
    QString lastNotice() const { return notices().isEmpty() ? QString() : notices().last(); }

    // Turns each recorded notice into one string, oldest first, so a single comparison checks
    // kind, text, number and order. A success "UPI details saved" becomes "S|UPI details saved"; a
    // notice of another kind gets "E|".
    QStringList notices() const {
        QStringList out;
        for (const auto& n : notifier->notices) {
            out << (n.kind == FakeNotifier::Notice::Kind::Success ? QStringLiteral("S|") : QStringLiteral("E|")) +
                       n.message;
        }
        return out;
    }
};

// The widgets belong to the view, so these pointers hold only while it lives.
struct ScreenParts {
    QLabel* printerName;
    QPushButton* printerButton;
    QLineEdit* path;
    QPushButton* test;
    QPushButton* save;
    QToolButton* reset;
    QLabel* status;
};

// The values fill ScreenParts by position, so this list and the fields must keep the same order.
// findChild() gives null for an object name it does not find; a widget renamed in the view has to
// be renamed here too.
ScreenParts parts(SettingsView& view) {
    return {view.findChild<QLabel*>(QStringLiteral("printerName")),
            view.findChild<QPushButton*>(QStringLiteral("printerButton")),
            view.findChild<QLineEdit*>(QStringLiteral("databasePathField")),
            view.findChild<QPushButton*>(QStringLiteral("testConnectionButton")),
            view.findChild<QPushButton*>(QStringLiteral("saveButton")),
            view.findChild<QToolButton*>(QStringLiteral("resetButton")),
            view.findChild<QLabel*>(QStringLiteral("databaseStatus"))};
}

// The controls of the scale label section: the list with its buttons, and the form that opens for
// adding or editing. The pointers are borrowed from the view.
struct ScaleLabelParts {
    QListWidget* list;
    QLabel* none;
    QPushButton* add;
    QPushButton* edit;
    QPushButton* remove;
    QWidget* form;
    QLineEdit* prefix;
    QSpinBox* itemDigits;
    QComboBox* holds;
    QSpinBox* valueDigits;
    QSpinBox* decimals;
    QLabel* pattern;
    QPushButton* save;
    QPushButton* cancel;
};

// Looks the controls up by object name, in the order of the fields. A missing one ends the run at
// once, so callers can use the pointers without checking them.
ScaleLabelParts scaleLabelParts(QWidget& view) {
    ScaleLabelParts ui{view.findChild<QListWidget*>(QStringLiteral("scaleLabelList")),
                       view.findChild<QLabel*>(QStringLiteral("scaleLabelNone")),
                       view.findChild<QPushButton*>(QStringLiteral("scaleLabelAdd")),
                       view.findChild<QPushButton*>(QStringLiteral("scaleLabelEdit")),
                       view.findChild<QPushButton*>(QStringLiteral("scaleLabelRemove")),
                       view.findChild<QWidget*>(QStringLiteral("scaleLabelForm")),
                       view.findChild<QLineEdit*>(QStringLiteral("scaleLabelPrefix")),
                       view.findChild<QSpinBox*>(QStringLiteral("scaleLabelItemDigits")),
                       view.findChild<QComboBox*>(QStringLiteral("scaleLabelHolds")),
                       view.findChild<QSpinBox*>(QStringLiteral("scaleLabelValueDigits")),
                       view.findChild<QSpinBox*>(QStringLiteral("scaleLabelDecimals")),
                       view.findChild<QLabel*>(QStringLiteral("scaleLabelPattern")),
                       view.findChild<QPushButton*>(QStringLiteral("scaleLabelSave")),
                       view.findChild<QPushButton*>(QStringLiteral("scaleLabelCancel"))};
    const bool found = ui.list && ui.none && ui.add && ui.edit && ui.remove && ui.form && ui.prefix && ui.itemDigits &&
                       ui.holds && ui.valueDigits && ui.decimals && ui.pattern && ui.save && ui.cancel;
    if (!found) {
        // QVERIFY returns without a value, so it cannot be used in a function that returns a
        // struct. qFatal stops the whole test program instead and names the section at fault.
        qFatal("the scale label section is missing a control");
    }
    return ui;
}

// Shows the widget first, so a test that has not shown its view still gets a laid-out picture. The
// widget stays visible afterwards, which later steps of the same test may depend on.
void screenshot(QWidget& widget, const QString& name) {
    widget.show();
    testing::saveScreenshot(widget, name);
}

} // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills a table and
// its partner then runs once for each row, reading it with QFETCH. The class has no data members:
// a test gets its state from its own fixture, so one can be run alone or moved.
class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Qt's test mode sends the standard data, configuration and cache
    // folders to separate test ones, so code that asks for them does not write among the user's
    // own files. It does not redirect the documents folder.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // ---- printer -----------------------------------------------------------------------------

    // Disconnecting forgets the printer; with none remembered the row says "No printer chosen" and
    // offers the choice (not a red "Disconnected" button that does nothing), and a printer chosen
    // there is remembered.
    void disconnectingThenChoosingAPrinter() {
        // Walks the printer row through its three states: remembered, none, and chosen again. At
        // each state exactly one of the two buttons is visible, and the row, the controller and
        // the storage must agree.
        SettingsFixture f;
        auto& dialogs = testing::FakeDialogs::installIn(f.registry, ServiceRegistry::Lifetime::Service);
        // The fake facility and dialogs are registered before open() and the view, so that
        // whatever looks them up finds the fakes. The one printer offered differs from the stored
        // one, which makes the later change of name visible.
        auto* facility = static_cast<FakePrinterFacility*>(f.registry.put<PrinterFacility>(
            std::make_unique<FakePrinterFacility>(), ServiceRegistry::Lifetime::Service));
        facility->setPrinters({Printer{QStringLiteral("TM-T82 Back"), QStringLiteral("TM-T82 Back")}});
        f.storage->savePrinter(QStringLiteral("XP-80 Counter"), QStringLiteral("AA:BB:CC:DD:EE:FF"));
        auto* controller = f.open();
        QVERIFY(controller->savedPrinter().has_value());
        SettingsView view(f.registry);
        view.resize(1100, 700);
        view.show();
        const ScreenParts ui = parts(view);
        auto* choose = view.findChild<QPushButton*>(QStringLiteral("choosePrinterButton"));
        QCOMPARE(ui.printerName->text(), QStringLiteral("XP-80 Counter"));
        QCOMPARE(ui.printerButton->text(), QStringLiteral("Disconnect"));
        QCOMPARE(ui.printerButton->accessibleName(), QStringLiteral("Disconnect"));
        QVERIFY(ui.printerButton->isVisible() && !choose->isVisible());
        screenshot(view, QStringLiteral("settings-printer"));

        QTest::mouseClick(ui.printerButton, Qt::LeftButton);
        QCOMPARE(f.notices(), QStringList{QStringLiteral("S|Printer disconnected")});
        // Checked in the storage as well as in the controller, since a printer forgotten only in
        // memory would come back at the next start.
        QVERIFY(!f.storage->getConnectedPrinter());
        QVERIFY(!controller->savedPrinter());
        QCOMPARE(ui.printerName->text(), QStringLiteral("No printer chosen"));
        QVERIFY(!ui.printerButton->isVisible());
        QVERIFY(choose->isVisible() && choose->isEnabled());
        QCOMPARE(choose->accessibleName(), QStringLiteral("Choose Printer"));
        screenshot(view, QStringLiteral("settings-no-printer"));

        // The dialog will answer with index 0, the single printer the facility lists. It is set
        // just before the click because the disconnect step must not open a dialog.
        dialogs.printerAnswers = {0};
        QTest::mouseClick(choose, Qt::LeftButton);
        // The choice is finished from the event loop after the click returns, so this waits for
        // the stored printer. The checks after it rely on that wait, and the count of one shows
        // the dialog opened a single time.
        QTRY_VERIFY(f.storage->getConnectedPrinter().has_value());
        QCOMPARE(dialogs.printerSheets.size(), std::size_t(1));
        QCOMPARE(f.storage->getConnectedPrinter()->value(QStringLiteral("address")).toString(),
                 QStringLiteral("TM-T82 Back"));
        QCOMPARE(ui.printerName->text(), QStringLiteral("TM-T82 Back"));
        QVERIFY(ui.printerButton->isVisible() && !choose->isVisible());
        QVERIFY(facility->jobs().isEmpty()); // choosing prints nothing
    }

    // A remembered printer whose last print failed says so: receipts ask for a printer meanwhile.
    void aPrinterThatFailedSaysSo() {
        // The failure mark is written through a temporary PrinterSettings and is found by the view
        // later, so it lives in the storage and not in that object. It has to be set before the
        // view is built.
        SettingsFixture f;
        f.storage->savePrinter(QStringLiteral("XP-80 Counter"), QStringLiteral("XP-80 Counter"));
        PrinterSettings(*f.storage).setFailedPrinter(QStringLiteral("XP-80 Counter"));
        f.open();
        SettingsView view(f.registry);
        view.resize(1100, 700);
        view.show();
        auto* failed = view.findChild<QLabel*>(QStringLiteral("printerFailed"));
        QVERIFY(failed && failed->isVisible());
        QVERIFY(failed->text().startsWith(QStringLiteral("Its last print failed")));
        screenshot(view, QStringLiteral("settings-printer-failed"));
        // Disconnecting takes the warning away together with the printer it was about; otherwise
        // the row would go on complaining about a printer that is no longer remembered.
        QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("printerButton")), Qt::LeftButton);
        QVERIFY(!failed->isVisible());
    }

    // Every control of the screen is reached by Tab and by Shift+Tab, the printer's as well.
    void tabReachesEveryControlBothWays() {
        // Presses Tab repeatedly in both directions and collects the object names that receive
        // focus. It checks that the wanted controls are reached, not the order in which they come.
        SettingsFixture f;
        f.storage->savePrinter(QStringLiteral("XP-80 Counter"), QStringLiteral("XP-80 Counter"));
        f.open();
        QWidget window;
        auto* view = new SettingsView(f.registry, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        window.resize(1100, 700);
        window.show();
        // Keyboard focus moves only within an active window, so the key presses below would lead
        // nowhere before this wait has succeeded.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QStringList wanted{QStringLiteral("printerButton"),        QStringLiteral("paperWidth"),
                                 QStringLiteral("reprintMarks"),         QStringLiteral("databasePathField"),
                                 QStringLiteral("testConnectionButton"), QStringLiteral("saveButton"),
                                 QStringLiteral("resetButton")};
        for (const Qt::KeyboardModifiers direction :
             {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
            // Both directions start from the same field. Its own name is in the wanted list but is
            // recorded only after a key press, so it counts as reached only if the focus chain
            // comes round to it again.
            view->findChild<QLineEdit*>(QStringLiteral("databasePathField"))->setFocus();
            QStringList reached;
            // An upper limit, not the number of controls. It must stay larger than the number of
            // Tab stops on the screen, so raise it if the screen grows; going round more than once
            // does no harm because only presence is checked.
            for (int i = 0; i < 40; ++i) {
                // The focus widget is asked for again at every press, so each key goes to the
                // control the previous one moved to.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, direction);
                if (QWidget* w = QApplication::focusWidget()) {
                    reached << w->objectName();
                }
            }
            for (const QString& name : wanted) {
                QVERIFY2(reached.contains(name),
                         qPrintable(name + QStringLiteral(" not reached: ") + reached.join(u',')));
            }
        }
    }

    // ---- receipt: GST details and UPI -------------------------------------------------------

    // The GST boxes are stored as they change; "Composition dealer" and the HSN choice wait for
    // "GST details". A UPI ID that is not name@handle is refused with the reason and nothing is
    // stored; a good one is stored with the payee and the synced mode chosen as UPI.
    void receiptSettingsAreStored() {
        // Follows the receipt section from untouched boxes to a stored UPI ID, then builds a
        // second view to see the values come back.
        SettingsFixture f;
        Ledger cash = Ledger::withIdAndName(1, "Cash");
        Ledger upiMode = Ledger::withIdAndName(7, "UPI");
        // The payment modes must be stored before the view is built, so that the mode box has them
        // to offer. UPI has id 7 although it is the second entry, so the later check on 7 tells a
        // stored id from a list position.
        f.storage->setOfflinePaymentMethods({cash, upiMode});
        f.open();
        SettingsView view(f.registry);
        view.resize(1100, 1400);
        auto* details = view.findChild<QCheckBox*>(QStringLiteral("gstDetails"));
        auto* composition = view.findChild<QCheckBox*>(QStringLiteral("compositionDealer"));
        auto* hsn = view.findChild<QComboBox*>(QStringLiteral("hsnOnReceipt"));
        auto* upiId = view.findChild<QLineEdit*>(QStringLiteral("upiId"));
        auto* payee = view.findChild<QLineEdit*>(QStringLiteral("upiPayee"));
        auto* mode = view.findChild<QComboBox*>(QStringLiteral("upiMode"));
        auto* save = view.findChild<QPushButton*>(QStringLiteral("saveUpi"));
        QVERIFY(details && composition && hsn && upiId && payee && mode && save);
        // The element type is spelled out because pointers to different widget classes have no
        // common type to deduce. Every control needs a name for a screen reader, and the bit test
        // accepts any focus policy that includes Tab.
        for (QWidget* w : std::initializer_list<QWidget*>{details, composition, hsn, upiId, payee, mode, save}) {
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            QVERIFY2(w->focusPolicy() & Qt::TabFocus, qPrintable(w->objectName()));
        }
        QVERIFY(!details->isChecked());
        QVERIFY(!composition->isEnabled());

        details->click();
        QVERIFY(composition->isEnabled());
        composition->click();
        const ReceiptSettings settings(*f.storage);
        // The HSN choice was not touched, so it being on here is its default once the details are
        // switched on.
        QVERIFY(settings.gst().details && settings.gst().composition && settings.gst().hsn);

        // The space makes the part before the @ invalid. The stored ID stays empty afterwards,
        // which shows that the refusal comes before anything is written.
        upiId->setText(QStringLiteral("kalvory stores@okaxis"));
        save->click();
        QCOMPARE(f.notices().last(), QStringLiteral("E|Enter the UPI ID as name@handle, for example "
                                                    "kalvorystores@okaxis."));
        QCOMPARE(settings.upi().vpa, std::string());

        upiId->setText(QStringLiteral("kalvorystores@okaxis"));
        // The blanks around the payee are there to be removed: " Kalvory Stores " must be stored
        // as "Kalvory Stores".
        payee->setText(QStringLiteral(" Kalvory Stores "));
        mode->setCurrentIndex(mode->findText(QStringLiteral("UPI")));
        save->click();
        QCOMPARE(f.notices().last(), QStringLiteral("S|UPI details saved"));
        // The same settings object gave an empty ID above and gives the new one here, so it reads
        // the storage at each call and keeps no copy from when it was made.
        const ReceiptOptions::Upi upi = settings.upi();
        QCOMPARE(upi.vpa, std::string("kalvorystores@okaxis"));
        QCOMPARE(upi.payee, std::string("Kalvory Stores"));
        QCOMPARE(upi.modeId, std::optional<std::int64_t>(7));
        screenshot(view, QStringLiteral("settings-receipt"));

        // Opened again, the screen shows what is stored.
        SettingsView again(f.registry);
        // The second view shares the registry and its storage with the first. This checks that the
        // boxes are filled from stored values, not that the values survive a restart.
        QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("upiId"))->text(), QStringLiteral("kalvorystores@okaxis"));
        QCOMPARE(again.findChild<QComboBox*>(QStringLiteral("upiMode"))->currentText(), QStringLiteral("UPI"));
        QVERIFY(again.findChild<QCheckBox*>(QStringLiteral("compositionDealer"))->isChecked());
    }

    // ---- scale labels ------------------------------------------------------------------------

    // Added, edited and removed from the keyboard; each change is in the settings file, which a
    // new run reads back; every control has a name a screen reader says.
    void scaleLabelFormatsAreKeptByKeyboard() {
        // Goes through adding, editing and removing in one run, so each step builds on the list
        // the previous one left. Notices pile up from 1 to 4, and waiting for the next count is
        // how the test knows that a save or removal has finished.
        SettingsFixture f;
        f.open();
        QWidget window;
        auto* view = new SettingsView(f.registry, &window);
        (new QVBoxLayout(&window))->addWidget(view);
        window.resize(1100, 1600);
        window.show();
        window.activateWindow(); // under a display without a window manager too
        QVERIFY(QTest::qWaitForWindowActive(&window));
        ScaleLabelParts ui = scaleLabelParts(*view);
        // With no format stored, a note stands in place of the list. Edit and remove wait for a
        // format to work on, so they are disabled.
        QVERIFY(ui.none->isVisible() && !ui.list->isVisible() && !ui.form->isVisible());
        QVERIFY(!ui.edit->isEnabled() && !ui.remove->isEnabled());
        for (QWidget* w : std::initializer_list<QWidget*>{ui.list, ui.add, ui.edit, ui.remove, ui.prefix, ui.itemDigits,
                                                          ui.holds, ui.valueDigits, ui.decimals, ui.save, ui.cancel}) {
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
            QVERIFY2(w->focusPolicy() & Qt::TabFocus, qPrintable(w->objectName()));
        }

        // A new format opens with 21, 5-digit item code, weight of 5 digits with 3 decimals;
        // Enter in the prefix saves it.
        ui.add->setFocus();
        QTest::keyClick(ui.add, Qt::Key_Space);
        QVERIFY(ui.form->isVisible());
        QCOMPARE(QApplication::focusWidget(), ui.prefix);
        // The pattern spells a 13-digit label: prefix 2, item code 5, value 5 and check digit 1.
        // With its spaces that is the 16 characters compared; the example after it reads 01250
        // with 3 decimals as 1.250.
        QCOMPARE(ui.pattern->text().left(16), QStringLiteral("21 IIIII VVVVV C"));
        QVERIFY(ui.pattern->text().endsWith(QStringLiteral("(01250 = 1.250 kg)")));
        QTest::keyClick(ui.prefix, Qt::Key_Return);
        // Saving completes after the key press has returned, so the notice is waited for; the
        // form's closing and the stored list are checked only then.
        QTRY_COMPARE(f.notices(), QStringList{QStringLiteral("S|Scale label format saved")});
        QVERIFY(!ui.form->isVisible());
        const sale::ScaleLabelFormat weight{"21", 5, sale::ScaleLabelFormat::Holds::Weight, 5, 3};
        QCOMPARE(ScaleLabelSettings(*f.storage).formats(), std::vector{weight});

        // A price format: choosing "Price" sets 2 decimals.
        QTest::keyClick(ui.add, Qt::Key_Space);
        // The stored prefix must come out as just "22", so the typed digits have to replace
        // whatever the form opened with and not be added to it.
        QTest::keyClicks(ui.prefix, QStringLiteral("22"));
        ui.holds->setFocus();
        QTest::keyClick(ui.holds, Qt::Key_Down);
        // The decimals follow the kind of value without being set by hand. The same digits 01250
        // now read as 12.50 with 2 decimals, where the weight format read 1.250.
        QCOMPARE(ui.decimals->value(), 2);
        QVERIFY(ui.pattern->text().endsWith(QStringLiteral("(01250 = ₹12.50)")));
        ui.save->setFocus();
        QTest::keyClick(ui.save, Qt::Key_Space);
        QTRY_COMPARE(f.notices().size(), qsizetype(2)); // on disk
        QCOMPARE(ui.list->count(), 2);
        const sale::ScaleLabelFormat price{"22", 5, sale::ScaleLabelFormat::Holds::Price, 5, 2};
        QCOMPARE(ScaleLabelSettings(*f.storage).formats(), (std::vector{weight, price}));
        screenshot(window, QStringLiteral("settings-scale-labels"));

        // Edited: the 21 weight over 4 digits, a digit left unread before it.
        ui.list->setFocus();
        // Formats are kept in the order they were added, so row 0 is the 21 weight and row 1 the
        // 22 price. Enter on the selected row opens the form filled with it.
        ui.list->setCurrentRow(0);
        QTest::keyClick(ui.list, Qt::Key_Return);
        QVERIFY(ui.form->isVisible());
        QCOMPARE(ui.prefix->text(), QStringLiteral("21"));
        // The prefix 2, item code 5 and value 4 use 11 of the 12 digits before the check digit.
        // The one left over appears as x between the item code and the value, so the label still
        // has 13 digits.
        ui.valueDigits->setValue(4);
        QCOMPARE(ui.pattern->text().left(18), QStringLiteral("21 IIIII x VVVV C "));
        screenshot(window, QStringLiteral("settings-scale-label-edit"));
        ui.save->click();
        QTRY_COMPARE(f.notices().size(), qsizetype(3));
        QCOMPARE(f.lastNotice(), QStringLiteral("S|Scale label format saved"));
        // The list still has two entries and the change is in the first, so editing replaces a
        // format in its place and does not append a new one.
        QCOMPARE(ScaleLabelSettings(*f.storage).formats().front().valueDigits, 4);
        QCOMPARE(ui.list->count(), 2);

        // Removed: the price format.
        ui.list->setCurrentRow(1);
        ui.remove->setFocus();
        QTest::keyClick(ui.remove, Qt::Key_Space);
        QTRY_COMPARE(f.notices().size(), qsizetype(4));
        QCOMPARE(f.lastNotice(), QStringLiteral("S|Scale label format removed"));
        QCOMPARE(ui.list->count(), 1);

        // On disk: a new store over the same folder reads what was left.
        f.storage->flush();
        LocalStorageService again(std::make_unique<KeyValueStore>(f.settingsFolder()),
                                  std::make_unique<MemoryTokenVault>());
        again.open();
        // Only the number of value digits was edited, so the expected format is the original
        // weight with 4 in place of 5, its 3 decimals unchanged.
        sale::ScaleLabelFormat edited = weight;
        edited.valueDigits = 4;
        QCOMPARE(ScaleLabelSettings(again).formats(), std::vector{edited});
    }

    // Beside a stored 21 weight format, a format that does not fit is refused with the reason;
    // nothing is stored and the form stays open for the correction.
    void aScaleLabelFormatThatDoesNotFitIsRefused_data() {
        // Each row breaks one rule and keeps to the others, so the reason shown can be tied to
        // that rule. There is no column for what the value holds; the form is left at its own
        // default.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("itemDigits");
        QTest::addColumn<int>("valueDigits");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("reason");
        // 2 + 6 + 5 = 13, one more than the 12 digits available before the check digit.
        QTest::newRow("13 digits") << u"22"_qs << 6 << 5 << 2
                                   << u"Prefix (2 digits), item code (6) and value (5) come to 13 digits; a label has "
                                      "12 before its check digit."_qs;
        QTest::newRow("prefix not digits")
            << u"2A"_qs << 5 << 5 << 2 << u"The prefix must be 1 to 3 digits, such as 21."_qs;
        // Two blanks get the same reason as a prefix of the wrong kind, so blanks do not count as
        // digits.
        QTest::newRow("no prefix") << u"  "_qs << 5 << 5 << 2 << u"The prefix must be 1 to 3 digits, such as 21."_qs;
        // 2 + 5 + 4 = 11 digits fit on a label, which leaves the 5 decimals on a 4-digit value as
        // the only thing to refuse.
        QTest::newRow("decimals beyond the digits")
            << u"22"_qs << 5 << 4 << 5 << u"The value's decimals must be 0 to 4 (its digits)."_qs;
        QTest::newRow("the same prefix") << u"21"_qs << 5 << 5 << 2 << u"Two formats use the prefix 21."_qs;
        // The item code has 6 digits here, so that 1 + 6 + 5 = 12 fits exactly and the overlap
        // with the stored 21 is what gets refused.
        QTest::newRow("a prefix inside another")
            << u"2"_qs << 6 << 5 << 2
            << u"The prefixes 2 and 21 overlap: a label starting 21 would fit both formats."_qs;
    }

    // The 21 format is stored before the screen opens, because the last two rows conflict with it.
    // The test then fills the form and checks that both the stored list and the shown list are as
    // before.
    void aScaleLabelFormatThatDoesNotFitIsRefused() {
        QFETCH(QString, prefix);
        QFETCH(int, itemDigits);
        QFETCH(int, valueDigits);
        QFETCH(int, decimals);
        QFETCH(QString, reason);
        SettingsFixture f;
        const std::vector<sale::ScaleLabelFormat> stored{{"21", 5, sale::ScaleLabelFormat::Holds::Weight, 5, 3}};
        ScaleLabelSettings(*f.storage).setFormats(stored);
        f.open();
        SettingsView view(f.registry);
        view.resize(1100, 1600);
        view.show();
        ScaleLabelParts ui = scaleLabelParts(view);
        QCOMPARE(ui.list->count(), 1);
        ui.add->click();
        ui.prefix->setText(prefix);
        // A spin box limits setValue() to its own range, so the form's ranges must admit the
        // values in the table; a narrower range would change the input before the rule is reached.
        ui.itemDigits->setValue(itemDigits);
        ui.valueDigits->setValue(valueDigits);
        ui.decimals->setValue(decimals);
        ui.save->click();
        QTRY_COMPARE(f.notices().size(), qsizetype(1));
        QCOMPARE(f.lastNotice(), QStringLiteral("E|") + reason);
        screenshot(view, QStringLiteral("settings-scale-label-refused"));
        QCOMPARE(ScaleLabelSettings(*f.storage).formats(), stored);
        QVERIFY(ui.form->isVisible());
        QCOMPARE(ui.list->count(), 1);
    }

    // A list the disk refuses is not said to be saved: the reason is shown, the list shows what
    // is stored (nothing), and the form stays open to save again.
    void aScaleLabelFormatTheDiskRefusesIsNotSaidSaved() {
        // Makes the settings folder read-only before saving a format, then compares what the
        // screen says with what is stored.
        SettingsFixture f;
        f.open();
        SettingsView view(f.registry);
        view.resize(1100, 1600);
        view.show();
        ScaleLabelParts ui = scaleLabelParts(view);
        // Earlier writes are finished while the folder still accepts them, so the one that fails
        // below is the write of the formats. The folder is created if need be, because a missing
        // one could not be made read-only.
        f.storage->flush();
        QVERIFY(QDir().mkpath(f.settingsFolder()));
        kalvory::test::ReadOnlyPath readOnly(f.settingsFolder());
        // Where the folder stays writable nothing would be refused, so the test is skipped and not
        // failed.
        if (!readOnly.holds()) {
            QSKIP("this file system cannot make the settings folder read-only");
        }
        ui.add->click();
        ui.save->click();
        QTRY_COMPARE(f.notices().size(), qsizetype(1));
        // Only the beginning is compared, because the text after the colon is the reason for the
        // failed write and can differ between systems.
        QVERIFY2(f.lastNotice().startsWith(QStringLiteral("E|The scale label formats could not be written: ")),
                 qPrintable(f.lastNotice()));
        // The refused format must also be gone from the running storage. If it stayed in memory,
        // the screen would show a format that the next start does not have.
        QVERIFY(ScaleLabelSettings(*f.storage).formats().empty());
        QCOMPARE(ui.list->count(), 0);
        QVERIFY(ui.form->isVisible() && ui.save->isEnabled());
    }

    void aPrinterWithoutANameShowsNoName() {
        SettingsFixture f;
        // Only an address is stored. The printer still counts as remembered, but the name comes
        // out empty and the address is not shown in its place.
        f.storage->savePrinter(std::nullopt, QStringLiteral("usb://XP-80"));
        auto* controller = f.open();
        QVERIFY(controller->savedPrinter().has_value());
        QCOMPARE(controller->printerName(), QString());
    }

    // ---- database location -------------------------------------------------------------------

    void aStoredLocationIsShownAndResetClosesTheOpenFile() {
        // Starts with a configured location whose file is open, then resets it and checks the
        // field, the status line, the storage and the database service.
        SettingsFixture f;
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("share"))));
        const QString configured = f.path(QStringLiteral("share/kalvory.db"));
        f.storage->setDatabasePath(configured);
        f.database->setInvoiceSequence(41); // the running application has the configured file open
        f.open();
        SettingsView view(f.registry);
        view.resize(1100, 700);
        const ScreenParts ui = parts(view);
        QCOMPARE(ui.path->text(), configured);
        QCOMPARE(ui.status->text(), QStringLiteral("Using configured database"));
        screenshot(view, QStringLiteral("settings-configured"));

        QTest::mouseClick(ui.reset, Qt::LeftButton);
        QCOMPARE(f.notices(), QStringList{QStringLiteral("S|Database reset to local")});
        QCOMPARE(ui.path->text(), QString());
        QCOMPARE(ui.status->text(), QStringLiteral("Using local database"));
        QVERIFY(!f.storage->databasePath());
        // No restart, but the configured file is closed: a sale made later in this run goes to
        // the default file, the one the next start opens, not into a file nobody opens again.
        QVERIFY(!f.database->isOpen());
        QVERIFY(f.process->starts.empty());
        // The resolved path uses the platform's separators, so the configured one is converted
        // before comparing. Without that the two could differ by their slashes alone and the check
        // would pass for the wrong reason.
        QVERIFY(f.database->resolveDatabasePath() != QDir::toNativeSeparators(configured));
    }

    // Save and reset both move the database away from the file in use: refused while sales wait
    // there, naming how many; naming the file already in use moves nothing and is allowed.
    void movingAwayFromWaitingSalesIsRefused_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        // The folder "new" is not created in this test. The refusal still speaks of the waiting
        // sales and not of a missing folder, so the sales are what gets reported first.
        QTest::newRow("save elsewhere") << QStringLiteral("save") << QStringLiteral("new/kalvory.db") << true;
        QTest::newRow("reset to the default") << QStringLiteral("reset") << QString() << true;
        // The extra "./" makes the text differ while the file is the same, so the check must
        // compare the files meant and not the spelling.
        QTest::newRow("save the same file")
            << QStringLiteral("save") << QStringLiteral("current/./kalvory.db") << false;
    }

    void movingAwayFromWaitingSalesIsRefused() {
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(bool, refused);
        SettingsFixture f;
        f.openDatabaseIn(QStringLiteral("current"));
        const QString current = f.path(QStringLiteral("current/kalvory.db"));
        // One invoice and one order wait in the file, so the message has to name both. The count
        // of 2 at the end covers both kinds and shows that no outcome loses them.
        f.database->saveSale(QStringLiteral("1001"), {.grandTotal = 10});
        f.database->saveOrder(1, {.grandTotal = 5});
        auto* controller = f.open();
        // Reset needs no target, so the field is emptied for it; building a path from an empty
        // name would put the temporary folder itself there.
        controller->databasePathController.setText(target.isEmpty() ? QString() : f.path(target));

        if (action == u"save") {
            runTask(controller->saveDatabasePath());
        } else {
            controller->resetDatabasePath();
        }

        // A refusal must leave no trace: same stored path, same field in the controller, file
        // still open, nothing started and no exit. The allowed save is recognised by its exit with
        // code 0, which belongs to the restart.
        if (refused) {
            QCOMPARE(f.notices(), QStringList{QStringLiteral("E|Upload the 1 stored sale, and convert or delete the 1 "
                                                             "stored order in History, before moving the database.")});
            QCOMPARE(f.storage->databasePath(), std::optional<QString>(current));
            QCOMPARE(controller->configuredDatabasePath(), current);
            QVERIFY(f.database->isOpen());
            QVERIFY(f.process->starts.empty());
            QVERIFY(f.process->exitCodes.empty());
        } else {
            QCOMPARE(f.process->exitCodes, std::vector<int>{0});
        }
        QCOMPARE(f.database->getOfflineSales().size(), std::size_t(2));
    }

    // What stays behind is named with its count, and what to do with it: invoices are uploaded,
    // orders (never uploaded) are converted into invoices or deleted.
    void movingRefusalSaysWhatToDo_data() {
        // The rows cover one and several of each kind, and both kinds together, since the wording
        // changes with the number ("sale" or "sales", "it" or "them") and with which kinds are
        // present.
        QTest::addColumn<int>("invoices");
        QTest::addColumn<int>("orders");
        QTest::addColumn<QString>("message");
        QTest::newRow("one invoice") << 1 << 0
                                     << QStringLiteral("Upload the 1 stored sale before moving the database.");
        QTest::newRow("invoices") << 3 << 0 << QStringLiteral("Upload the 3 stored sales before moving the database.");
        QTest::newRow("one order") << 0 << 1
                                   << QStringLiteral("Convert the 1 stored order into invoices or delete it in History "
                                                     "before moving the database.");
        QTest::newRow("orders") << 0 << 2
                                << QStringLiteral("Convert the 2 stored orders into invoices or delete them in History "
                                                  "before moving the database.");
        QTest::newRow("both") << 2 << 2
                              << QStringLiteral("Upload the 2 stored sales, and convert or delete the 2 stored orders "
                                                "in History, before moving the database.");
    }
    void movingRefusalSaysWhatToDo() {
        QFETCH(int, invoices);
        QFETCH(int, orders);
        QFETCH(QString, message);
        SettingsFixture f;
        f.openDatabaseIn(QStringLiteral("current"));
        // Invoices are numbered from 1001 and orders from 1, so that every entry saved has its own
        // number and the counts in the message match the row.
        for (int i = 0; i < invoices; ++i) {
            f.database->saveSale(QString::number(1001 + i), {.grandTotal = 10});
        }
        for (int i = 0; i < orders; ++i) {
            f.database->saveOrder(i + 1, {.grandTotal = 5});
        }
        auto* controller = f.open();
        // The target folder exists, which leaves the waiting entries as the only reason to refuse
        // the move.
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("new"))));
        controller->databasePathController.setText(f.path(QStringLiteral("new/kalvory.db")));
        runTask(controller->saveDatabasePath());
        QCOMPARE(f.notices(), QStringList{QStringLiteral("E|") + message});
        QVERIFY(f.process->starts.empty());
    }

    // A folder the Test calls inaccessible is not saved either: nothing stored, no restart.
    void savingAnInaccessibleFolderIsRefused_data() {
        // The second target uses current/kalvory.db as if it were a folder. openDatabaseIn() has
        // made that path a file, so it exists but cannot hold a database.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << QStringLiteral("nowhere/kalvory.db")
                                        << QStringLiteral("Database folder is not accessible");
        QTest::newRow("a file, not a folder")
            << QStringLiteral("current/kalvory.db/kalvory.db") << QStringLiteral("Unable to access database location");
    }
    void savingAnInaccessibleFolderIsRefused() {
        QFETCH(QString, target);
        QFETCH(QString, message);
        SettingsFixture f;
        f.openDatabaseIn(QStringLiteral("current"));
        const QString current = f.path(QStringLiteral("current/kalvory.db"));
        auto* controller = f.open();
        controller->databasePathController.setText(f.path(target));
        // Test and save are run one after the other on the same text and must give the same
        // message, so the expected list holds it twice. Neither may touch the open database or the
        // stored path.
        runTask(controller->testDatabasePath());
        runTask(controller->saveDatabasePath());
        QCOMPARE(f.notices(), (QStringList{QStringLiteral("E|") + message, QStringLiteral("E|") + message}));
        QCOMPARE(f.storage->databasePath(), std::optional<QString>(current));
        QVERIFY(f.database->isOpen());
        QVERIFY(f.process->starts.empty());
        QVERIFY(f.process->exitCodes.empty());
    }

    void typingWithoutSavingLeavesTheStatusLine() {
        // The typed text reaches the controller with every key, but the status line describes the
        // stored location and so must not change until a save.
        SettingsFixture f;
        f.open();
        SettingsView view(f.registry);
        view.resize(1100, 700);
        view.show();
        const ScreenParts ui = parts(view);
        QCOMPARE(ui.status->text(), QStringLiteral("Using local database"));
        ui.path->setFocus();
        QTest::keyClicks(ui.path, f.path(QStringLiteral("elsewhere/kalvory.db")));
        QCOMPARE(f.registry.find<SettingsController>()->databasePathController.text(),
                 f.path(QStringLiteral("elsewhere/kalvory.db")));
        QCOMPARE(ui.status->text(), QStringLiteral("Using local database"));
        QVERIFY(!f.storage->databasePath());
        screenshot(view, QStringLiteral("settings-typed"));
    }

    void testingALocation_data() {
        QTest::addColumn<QString>("typed"); // "<dir>" stands for the temporary folder
        QTest::addColumn<QString>("notice");
        // The blanks around the path must be ignored. "<dir>" is replaced in the test itself,
        // because each row runs with a new fixture and so with a different temporary folder.
        QTest::newRow("empty folder") << "  <dir>/empty/kalvory.db  "
                                      << "S|Database location is accessible";
        QTest::newRow("folder with files") << "<dir>/full/kalvory.db"
                                           << "S|Database location is accessible";
        QTest::newRow("missing folder") << "<dir>/missing/kalvory.db"
                                        << "E|Database folder is not accessible";
        // plain.txt is created as an ordinary file by the test, so a path leading through it is a
        // different case from a folder that does not exist, and has its own message.
        QTest::newRow("folder is a file") << "<dir>/plain.txt/kalvory.db"
                                          << "E|Unable to access database location";
    }
    void testingALocation() {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        SettingsFixture f;
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("empty"))));
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("full"))));
        QFile full(f.path(QStringLiteral("full/other.txt")));
        QVERIFY(full.open(QIODevice::WriteOnly));
        QFile plain(f.path(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        auto* controller = f.open();
        controller->databasePathController.setText(typed.replace(QStringLiteral("<dir>"), f.dir.path()));
        // Attached before the test is started, so that it sees the complete change: exactly one
        // true at the start and one false at the end, also when the folder cannot be used.
        QSignalSpy testing(controller, &SettingsController::testingChanged);

        runTask(controller->testDatabasePath());
        QCOMPARE(f.notices(), QStringList{notice});
        QCOMPARE(testing.size(), 2);
        QCOMPARE(testing.at(0).at(0).toBool(), true);
        QCOMPARE(testing.at(1).at(0).toBool(), false);
        // A test creates and stores nothing.
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("empty/kalvory.db"))));
        // Testing a missing folder must not create it either, or the next test of the same path
        // would succeed.
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("missing"))));
        QVERIFY(!f.storage->databasePath());
    }

    // A path that depends on the folder the program starts in, or that names a folder, is
    // neither tested nor saved: nothing is stored, the open file stays, nothing restarts.
    void aPathThatCannotBeTheDatabaseIsRefused_data() {
        QTest::addColumn<QString>("typed"); // "<dir>" stands for the temporary folder
        QTest::addColumn<QString>("notice");
        // The message ends with the path as understood, so the rows add it in quotes. It appears
        // without the blanks that were typed around it.
        const QString relative =
            QStringLiteral("E|Enter the full path of the database file, not one relative to the current folder: ");
        QTest::newRow("a file name") << "kalvory.db" << relative + QStringLiteral("\"kalvory.db\"");
        QTest::newRow("a relative folder")
            << " current/kalvory.db " << relative + QStringLiteral("\"current/kalvory.db\"");
        // The tilde is a shell shorthand and is not expanded here, so the path counts as relative.
        QTest::newRow("home shorthand") << "~/kalvory.db" << relative + QStringLiteral("\"~/kalvory.db\"");
        // "<dir>/current" is made by openDatabaseIn(), so the path is complete and exists but is a
        // folder.
        QTest::newRow("a folder") << "<dir>/current"
                                  << "E|\"<dir>/current\" is a folder. Enter the path of the database file itself "
                                     "(ending in kalvory.db).";
    }
    void aPathThatCannotBeTheDatabaseIsRefused() {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        SettingsFixture f;
        f.openDatabaseIn(QStringLiteral("current"));
        auto* controller = f.open();
        // The optional can be dereferenced because openDatabaseIn() has just stored a path. The
        // copy is what the refused save is compared with.
        const QString stored = *f.storage->databasePath();
        controller->databasePathController.setText(typed.replace(QStringLiteral("<dir>"), f.dir.path()));
        QSignalSpy testing(controller, &SettingsController::testingChanged);

        runTask(controller->testDatabasePath());
        runTask(controller->saveDatabasePath());
        // The message shows the folder with the platform's separators, so the expected text is
        // built with them too, unlike the typed path above.
        const QString expected = notice.replace(QStringLiteral("<dir>"), QDir::toNativeSeparators(f.dir.path()));
        QCOMPARE(f.notices(), (QStringList{expected, expected}));
        // No change of the testing state at all: the path is refused from its form, before a test
        // of the folder begins.
        QCOMPARE(testing.size(), 0);
        QCOMPARE(f.storage->databasePath(), std::optional<QString>(stored));
        QVERIFY(f.database->isOpen());
        QVERIFY(f.process->starts.empty());
    }

    // A relative location stored by an earlier version is shown with what to put right.
    void aStoredRelativeLocationIsReported() {
        // No view is needed, since the notice comes from creating the controller. The path is
        // stored directly, because the screen would refuse to save a relative one.
        SettingsFixture f;
        f.storage->setDatabasePath(QStringLiteral("kalvory.db"));
        f.open();
        QCOMPARE(f.notices(),
                 QStringList{QStringLiteral("E|The stored database location is not a full path: \"kalvory.db\". Enter "
                                            "the full path of the database file and save it, or reset to the local "
                                            "database.")});
    }

    void theTestButtonWaitsWhileTesting() {
        SettingsFixture f;
        auto* controller = f.open();
        SettingsView view(f.registry);
        const ScreenParts ui = parts(view);
        controller->databasePathController.setText(f.path(QStringLiteral("kalvory.db")));
        // What the button looked like at each change (the view redraws before this runs).
        QList<bool> enabledWhileTesting;
        // Slots run in the order they were connected. The view made its connection when it was
        // built above, so by the time this one runs the button has its new state; connecting
        // before the view exists would record the old one.
        connect(controller, &SettingsController::testingChanged, this,
                [&](bool) { enabledWhileTesting << ui.test->isEnabled(); });
        QTest::mouseClick(ui.test, Qt::LeftButton);
        // The folder is tested after the click has returned, so this keeps the event loop running
        // until both changes are in: disabled at the start, enabled again at the end.
        QTRY_COMPARE(enabledWhileTesting, (QList<bool>{false, true}));
        QVERIFY(!controller->isTesting());
        QCOMPARE(f.notices(), QStringList{QStringLiteral("S|Database location is accessible")});
    }

    void blanksAreRefusedWithoutATestOrASave() {
        SettingsFixture f;
        f.openDatabaseIn(QStringLiteral("current"));
        auto* controller = f.open();
        // A tab is included because all white space has to count as empty, not just spaces. Test
        // and save both answer with the request for a path, and the testing state does not change.
        controller->databasePathController.setText(QStringLiteral("   \t "));
        QSignalSpy testing(controller, &SettingsController::testingChanged);
        runTask(controller->testDatabasePath());
        runTask(controller->saveDatabasePath());
        QCOMPARE(f.notices(), (QStringList{QStringLiteral("E|Please enter database path"),
                                           QStringLiteral("E|Please enter database path")}));
        QCOMPARE(testing.size(), 0);
        QCOMPARE(f.storage->databasePath(), std::optional<QString>(f.path(QStringLiteral("current/kalvory.db"))));
        QVERIFY(f.database->isOpen());
        QVERIFY(f.process->starts.empty());
        QVERIFY(f.process->exitCodes.empty());
    }

    // Follows a successful save in two stages: first the new path is stored and the old file
    // closed, then after a pause the new process is started and this one exits.
    void savingStoresClosesAndRestarts() {
        SettingsFixture f;
        f.openDatabaseIn(QStringLiteral("current"));
        auto* controller = f.open();
        const QString chosen = f.path(QStringLiteral("new/kalvory.db"));
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("new"))));
        controller->databasePathController.setText(QStringLiteral(" ") + chosen + QStringLiteral(" "));

        // The task is kept and not run to its end, so the state during the pause can be checked
        // before the restart takes place.
        auto saving = controller->saveDatabasePath();
        // Stored, closed and announced once the folder was found; the restart waits for the pause.
        QTRY_COMPARE(f.storage->databasePath(), std::optional<QString>(chosen));
        QVERIFY(!f.database->isOpen());
        QCOMPARE(f.notices(), QStringList{QStringLiteral("S|Database saved. Restarting...")});
        QVERIFY(f.process->starts.empty());
        // A second press during the pause starts no second application.
        runTask(controller->saveDatabasePath());
        // Runs the first save through to the restart. The counts after it cover both presses: one
        // start, one exit and a single notice.
        runTask(std::move(saving));

        QCOMPARE(f.process->starts.size(), size_t(1));
        // The new process must be the same program with the same arguments, so that the restarted
        // application comes up as this one did.
        QCOMPARE(f.process->starts[0].program, f.process->path);
        QCOMPARE(f.process->starts[0].arguments, f.process->runArguments);
        QCOMPARE(f.process->exitCodes, std::vector<int>{0});
        QCOMPARE(f.notices().size(), 1);
        // The new process reads the settings from disk as soon as it starts.
        KeyValueStore onDisk(f.settingsFolder());
        // The test does not call flush() before this, so the save itself must have put the path on
        // disk. A path still waiting in memory would be lost when the process exits.
        onDisk.load();
        QVERIFY(onDisk.hasData(LocalStorageService::kDatabasePath));
        QCOMPARE(QString::fromStdString(std::string(onDisk.read(LocalStorageService::kDatabasePath)->as_string())),
                 chosen);
    }

    // The run that could not restart goes on as it was: its location stored (on disk too, for
    // the next start), its file open, the reason shown.
    void aRestartThatCannotStartIsReported() {
        // Makes the start of the new process fail after the new path has been announced as saved,
        // then checks that the storage, the disk, the controller and the database are back at the
        // old location.
        SettingsFixture f;
        f.openDatabaseIn(QStringLiteral("current"));
        const QString current = f.path(QStringLiteral("current/kalvory.db"));
        f.process->startError = QStringLiteral("No such file or directory");
        auto* controller = f.open();
        QVERIFY(QDir().mkpath(f.path(QStringLiteral("new"))));
        const QString chosen = f.path(QStringLiteral("new/kalvory.db"));
        controller->databasePathController.setText(chosen);
        capturedLog().clear();
        // The previous handler is put back before the first check. A failing QCOMPARE returns from
        // the function at once and would otherwise leave the capturing handler installed for the
        // tests that follow.
        const auto previous = qInstallMessageHandler(captureLog);
        runTask(controller->saveDatabasePath());
        qInstallMessageHandler(previous);

        QCOMPARE(f.notices(),
                 (QStringList{QStringLiteral("S|Database saved. Restarting..."),
                              QStringLiteral("E|Unable to restart application: No such file or directory")}));
        QVERIFY(f.process->exitCodes.empty());
        QCOMPARE(f.storage->databasePath(), std::optional<QString>(current));
        QCOMPARE(controller->configuredDatabasePath(), current);
        KeyValueStore onDisk(f.settingsFolder());
        onDisk.load();
        QCOMPARE(QString::fromStdString(std::string(onDisk.read(LocalStorageService::kDatabasePath)->as_string())),
                 current);
        // The 7 was written by openDatabaseIn() into the first file, so reading it back shows that
        // this file is in use and not a fresh one at the chosen path.
        QCOMPARE(f.database->getInvoiceSequence(), std::optional<std::int64_t>(7)); // the file it had open
        QVERIFY(!QFile::exists(chosen));
        QVERIFY(capturedLog().join(u'\n').contains(QStringLiteral("Restart failed: No such file or directory")));
    }
};

// Supplies main() with an application object and runs the slots of the class. The moc file has to
// be included after it because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
