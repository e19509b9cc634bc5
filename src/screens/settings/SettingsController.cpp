/*
 * Backs the settings screen: it reads and writes stored settings through the storage service and
 * small settings wrappers, and reports outcomes through the notifier and signals. Changing the
 * database location is the involved path: the typed path is checked for its form, then for sales
 * that would be left behind, then its folder is listed on a separate thread, and only then is it
 * stored and flushed and the application restarted. Coroutines may outlive the controller, so they
 * take what they need before suspending and touch members afterwards only once a QPointer shows it
 * is still there.
 */
#include "screens/settings/SettingsController.h"

#include "domain/records/Ledger.h"
#include "framework/Logging.h"
#include "framework/Notifier.h"
#include "framework/Observable.h"
#include "framework/ProcessFacility.h"
#include "printing/PrinterSettings.h"
#include "printing/ReceiptSettings.h"
#include "printing/SalePrinter.h"
#include "storage/InstanceLock.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseService.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kalvory {

namespace {

// Failed is the starting value, so a way through checkFolder() that sets no outcome, such as an
// exception, counts as a failure.
struct FolderCheck {
    enum class Outcome { Accessible, Missing, Failed } outcome = Outcome::Failed;
    QString error;
};

FolderCheck checkFolder(const QString& folder) {
    FolderCheck check;
    try {
        // Built from UTF-16, so folder names outside the local 8-bit encoding reach the file
        // system intact.
        const std::filesystem::path path(folder.toStdU16String());
        std::error_code error;
        // exists() gives false both for an absent folder and for one it could not query. A plain
        // "not found" leaves the error code clear, so a set code means Failed and a clear one
        // means Missing.
        if (!std::filesystem::exists(path, error)) {
            check.outcome = error ? FolderCheck::Outcome::Failed : FolderCheck::Outcome::Missing;
            check.error = QString::fromLocal8Bit(error.message().c_str());
            return check;
        }
        // Reading the first entry (or finding none) is what tells a share that exists but refuses us.
        std::filesystem::directory_iterator listing(path, error);
        // The outcome is still Failed at this point, so a path that exists but is a file, or a
        // folder that refuses listing, is returned with the system's reason.
        if (error) {
            check.error = QString::fromLocal8Bit(error.message().c_str());
            return check;
        }
        check.outcome = FolderCheck::Outcome::Accessible;
    } catch (const std::exception& e) {
        check.error = QString::fromLocal8Bit(e.what());
    }
    return check;
}

// The check runs on a thread of its own that nobody waits for: a share that never answers keeps
// only that thread, never the window or the application's exit.
QFuture<FolderCheck> checkFolderInBackground(const QString& folder) {
    // The thread shares ownership of the promise, which therefore lives until the result is
    // delivered, long after this function has returned. It is started before the thread exists, so
    // the caller gets a future that is already running.
    auto promise = std::make_shared<QPromise<FolderCheck>>();
    QFuture<FolderCheck> future = promise->future();
    promise->start();
    std::thread([promise, folder] {
        promise->addResult(checkFolder(folder));
        promise->finish();
    }).detach();
    return future;
}

// Rethrows the stored exception to get at its text. The pointer must not be null, which holds for
// one taken from std::current_exception() inside a handler.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void restart(ProcessFacility& process, InstanceLock* lock) {
    // The successor finds the lock free; it comes back if the successor never starts.
    if (lock) {
        lock->handOver();
    }
    try {
        // A throw here skips the exit below, so the application keeps running and the caller
        // receives the exception to report.
        process.startDetached(process.executablePath(), process.arguments());
    } catch (...) {
        if (lock && !lock->takeBack()) {
            qCWarning(lcApp) << "The single-instance lock could not be taken back after a failed restart";
        }
        throw;
    }
    process.exit(0);
}

} // namespace

SettingsController::SettingsController(LocalStorageService& storage, OfflineDatabaseService& offlineDb,
                                       Notifier& notifier, ProcessFacility& process, InstanceLock* instanceLock)
    : m_storage(storage), m_offlineDb(offlineDb), m_notifier(notifier), m_process(process),
      m_instanceLock(instanceLock) {}

SettingsController::~SettingsController() = default;

void SettingsController::onInit() {
    // Filled in before setPrinterName(), because listeners of printerNameChanged ask hasPrinter()
    // and paperDots(), which both read this member.
    m_savedPrinter = m_storage.getConnectedPrinter();
    if (m_savedPrinter) {
        setPrinterName(m_savedPrinter->value(QStringLiteral("name")).toString());
    }
    const std::optional<QString> stored = m_storage.databasePath();
    if (stored && !stored->isEmpty()) {
        // An unusable location is still put in the field, so it can be corrected there instead of
        // typed again.
        setConfiguredDatabasePath(*stored);
        databasePathController.setText(*stored);
        // The database refuses such a location; say here too what to put right.
        if (!OfflineDatabaseService::isUsableDatabasePath(*stored)) {
            m_notifier.error(QStringLiteral("The stored database location is not a full path: \"%1\". Enter the full "
                                            "path of the database file and save it, or reset to the local database.")
                                 .arg(*stored));
        }
    }
}

void SettingsController::setPrinterName(const QString& name) {
    assignAndNotify(this, m_printerName, name, &SettingsController::printerNameChanged);
}

void SettingsController::setConfiguredDatabasePath(const QString& path) {
    assignAndNotify(this, m_configuredDatabasePath, path, &SettingsController::configuredDatabasePathChanged);
}

void SettingsController::setTesting(bool testing) {
    assignAndNotify(this, m_testing, testing, &SettingsController::testingChanged);
}

QCoro::Task<> SettingsController::testDatabasePath() {
    const QString path = databasePathController.text().trimmed();
    if (path.isEmpty()) {
        m_notifier.error(QStringLiteral("Please enter database path"));
        co_return;
    }
    if (m_testing) {
        co_return; // one test at a time; the button is disabled meanwhile anyway
    }
    if (!isDatabaseFilePath(path)) {
        co_return;
    }
    setTesting(true);
    QPointer<SettingsController> self(this);
    // Taken before the suspension: the screen may be closed while the folder is being listed, and
    // the result is announced even then.
    Notifier& notifier = m_notifier;
    // Only the folder is examined, since the database file may not exist yet: /data/shop/sales.db
    // is tested as /data/shop.
    const QString folder = QFileInfo(path).absolutePath();
    QFuture<FolderCheck> pending = checkFolderInBackground(folder);
    const FolderCheck check = co_await pending;
    switch (check.outcome) {
    case FolderCheck::Outcome::Accessible:
        notifier.success(QStringLiteral("Database location is accessible"));
        break;
    case FolderCheck::Outcome::Missing:
        notifier.error(QStringLiteral("Database folder is not accessible"));
        break;
    case FolderCheck::Outcome::Failed:
        // The system's reason goes to the log, while the notice stays short.
        qCWarning(lcStorage).noquote() << "Database location test failed:" << folder << check.error;
        notifier.error(QStringLiteral("Unable to access database location"));
        break;
    }
    if (self) {
        // Lets the next test past the m_testing guard and gives the button back through
        // testingChanged.
        self->setTesting(false);
    }
}

QCoro::Task<> SettingsController::saveDatabasePath() {
    const QString path = databasePathController.text().trimmed();
    if (path.isEmpty()) {
        m_notifier.error(QStringLiteral("Please enter database path"));
        co_return;
    }
    // A second press during the pause must not start a second application.
    if (m_saving) {
        co_return;
    }
    // The form of the path is settled first, because mayMoveDatabaseTo() queries the current
    // database and need not do so for a path that is refused anyway.
    if (!isDatabaseFilePath(path) || !mayMoveDatabaseTo(path)) {
        co_return;
    }
    // Set before the first suspension, so a second click that arrives during the folder check or
    // the pause meets the guard above. The ways out from here on clear it again if the controller
    // still exists.
    m_saving = true;
    // The services outlive this screen; the restart goes ahead even if the screen is left meanwhile.
    QPointer<SettingsController> self(this);
    LocalStorageService& storage = m_storage;
    Notifier& notifier = m_notifier;
    ProcessFacility& process = m_process;
    InstanceLock* lock = m_instanceLock;
    OfflineDatabaseService& offlineDb = m_offlineDb;
    // A folder its own Test calls inaccessible is not taken: the database would only fail to open
    // after the restart.
    QFuture<FolderCheck> checking = checkFolderInBackground(QFileInfo(path).absolutePath());
    const FolderCheck check = co_await checking;
    if (check.outcome != FolderCheck::Outcome::Accessible) {
        notifier.error(check.outcome == FolderCheck::Outcome::Missing
                           ? QStringLiteral("Database folder is not accessible")
                           : QStringLiteral("Unable to access database location"));
        if (self) {
            self->m_saving = false;
        }
        co_return;
    }
    // Read before it is overwritten, so that the rollback can tell an earlier location from none
    // at all: the first is stored again, the second means clearing the setting.
    const std::optional<QString> previous = storage.databasePath();
    std::exception_ptr failure;
    try {
        storage.setDatabasePath(path);
        // The new process reads the settings as soon as it starts: the path must be on disk by then.
        storage.flush();
        // Closed after the new path is stored, so a use of the database during the pause opens the
        // new location. That is also why the rollback closes once more.
        offlineDb.close();
        notifier.success(QStringLiteral("Database saved. Restarting..."));
        QTimer pause;
        pause.setSingleShot(true);
        // Started before the co_await, because QCoro does not wait on a timer that is not running.
        // The event loop keeps turning for the 800 ms, which lets the notice be painted.
        pause.start(kRestartDelayMs);
        co_await pause;
        restart(process, lock);
    } catch (...) {
        // Kept as a pointer, so the reason for the failure is still at hand after the rollback,
        // which has a try block of its own.
        failure = std::current_exception();
    }
    if (failure) {
        qCCritical(lcApp).noquote() << "Restart failed:" << describe(failure);
        // This run goes on, on the file it had open: the location it was started with comes back,
        // and a connection opened meanwhile on the new one is closed.
        try {
            if (previous) {
                storage.setDatabasePath(*previous);
            } else {
                storage.clearDatabasePath();
            }
            storage.flush();
        } catch (const std::exception& e) {
            qCCritical(lcApp).noquote() << "The database location could not be put back:" << e.what();
        }
        // Outside the inner try block, so the connection is dropped even when the earlier location
        // could not be written back.
        offlineDb.close();
        notifier.error(QStringLiteral("Unable to restart application: ") + describe(failure));
        if (self) {
            self->setConfiguredDatabasePath(previous.value_or(QString()));
        }
    }
    if (self) {
        self->m_saving = false;
    }
}

bool SettingsController::isDatabaseFilePath(const QString& path) {
    // Resolved against the folder the program happens to start in, each start from another
    // folder would open another, empty database.
    if (!OfflineDatabaseService::isUsableDatabasePath(path)) {
        m_notifier.error(QStringLiteral("Enter the full path of the database file, not one relative to the current "
                                        "folder: \"%1\"")
                             .arg(path));
        return false;
    }
    // isDir() is false for a path that does not exist, so a file yet to be created passes.
    if (QFileInfo(path).isDir()) {
        m_notifier.error(QStringLiteral("\"%1\" is a folder. Enter the path of the database file itself (ending in "
                                        "%2).")
                             .arg(QDir::toNativeSeparators(path), OfflineDatabaseService::kFileName));
        return false;
    }
    return true;
}

void SettingsController::restartApp() { restart(m_process, m_instanceLock); }

// The move is allowed when the path names the file already in use, when the current file cannot be
// read, or when nothing in it waits. Otherwise the notice is put together from the two counts and
// the answer is false.
bool SettingsController::mayMoveDatabaseTo(const QString& path) {
    // Compares text after making both paths absolute and folding "." and "..":
    // /data/shop/../sales.db equals /data/sales.db. Paths that still differ count as two files,
    // and the counts below decide.
    const auto sameFile = [](const QString& a, const QString& b) {
        return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(a)).absoluteFilePath()) ==
               QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(b)).absoluteFilePath());
    };
    std::int64_t waiting = 0;
    std::int64_t orders = 0;
    try {
        // Naming the file it already uses moves nothing.
        if (!path.isEmpty() && sameFile(path, m_offlineDb.resolveDatabasePath())) {
            return true;
        }
        waiting = m_offlineDb.countUnsyncedSales();
        orders = m_offlineDb.countStoredOrders();
    } catch (const std::exception& e) {
        // A file that cannot be opened holds no sales this run could upload; moving away from it
        // is how it is mended.
        qCWarning(lcStorage).noquote() << "Moving the database: the current file cannot be read:" << e.what();
        return true;
    }
    if (waiting == 0) {
        return true;
    }
    // The sales in the current file would stay behind, out of the history and never uploaded.
    // Orders are never uploaded: they are turned into invoices or deleted in History.
    const std::int64_t invoices = waiting - orders;
    // The waiting count is taken to include the orders, hence the subtraction: 5 waiting with 2
    // orders gives "Upload the 3 stored sales, and convert or delete the 2 stored orders in
    // History, before moving the database."
    const QString sales =
        invoices == 1 ? QStringLiteral("the 1 stored sale") : QStringLiteral("the %1 stored sales").arg(invoices);
    const QString orderCount =
        orders == 1 ? QStringLiteral("the 1 stored order") : QStringLiteral("the %1 stored orders").arg(orders);
    // Something is waiting by now, so the two counts are not both zero. With 2 waiting, both of
    // them orders, the text becomes "Convert the 2 stored orders into invoices or delete them in
    // History before moving the database."
    QString what;
    if (orders == 0) {
        what = QStringLiteral("Upload ") + sales;
    } else if (invoices == 0) {
        what = QStringLiteral("Convert ") + orderCount + QStringLiteral(" into invoices or delete ") +
               (orders == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" in History");
    } else {
        what = QStringLiteral("Upload ") + sales + QStringLiteral(", and convert or delete ") + orderCount +
               QStringLiteral(" in History,");
    }
    m_notifier.error(what + QStringLiteral(" before moving the database."));
    return false;
}

void SettingsController::resetDatabasePath() {
    const std::optional<QString> stored = m_storage.databasePath();
    // With nothing but blanks stored there is no chosen location to move away from, so the
    // question is skipped. The empty argument stands for the default location.
    if (stored && !stored->trimmed().isEmpty() && !mayMoveDatabaseTo(QString())) {
        return;
    }
    m_storage.clearDatabasePath();
    // From now on this run uses the file the next start opens; a connection left on the old one
    // would take sales into a file nobody opens again.
    m_offlineDb.close();
    setConfiguredDatabasePath(QString());
    databasePathController.clear();
    m_notifier.success(QStringLiteral("Database reset to local"));
    // SettingsView redraws its status line on this signal, so it comes after the configured path
    // has been emptied.
    Q_EMIT redrawRequested();
}

int SettingsController::paperDots() const {
    if (!m_savedPrinter) {
        return 0;
    }
    // Paper is filed under the printer's address, so another printer brings its own width with it.
    return PrinterSettings(m_storage).paperFor(m_savedPrinter->value(QStringLiteral("address")).toString()).lineDots;
}

// Without a remembered printer there is no address to file the paper under, so the call does
// nothing. A std::exception from the settings becomes a notice, since the caller is a signal
// handler of the screen.
void SettingsController::setPaperDots(int dots) {
    if (!m_savedPrinter) {
        return;
    }
    try {
        PrinterSettings(m_storage).setPaperFor(m_savedPrinter->value(QStringLiteral("address")).toString(), dots);
    } catch (const std::exception& e) {
        m_notifier.error(QString::fromUtf8(e.what()));
    }
}

bool SettingsController::reprintMarks() const { return PrinterSettings(m_storage).reprintMarks(); }

void SettingsController::setReprintMarks(bool on) { PrinterSettings(m_storage).setReprintMarks(on); }

ReceiptOptions::Gst SettingsController::receiptGst() const { return ReceiptSettings(m_storage).gst(); }

void SettingsController::setReceiptGst(const ReceiptOptions::Gst& gst) { ReceiptSettings(m_storage).setGst(gst); }

ReceiptOptions::Upi SettingsController::receiptUpi() const { return ReceiptSettings(m_storage).upi(); }

bool SettingsController::saveReceiptUpi(const QString& upiId, const QString& payee, std::optional<qint64> modeId,
                                        bool everyReceipt) {
    ReceiptOptions::Upi upi;
    // Trimmed first, so a field of blanks counts as an empty UPI ID and is confirmed as "No UPI QR
    // code on receipts".
    upi.vpa = upiId.trimmed().toStdString();
    upi.payee = payee.trimmed().toStdString();
    upi.modeId = modeId;
    upi.everyReceipt = everyReceipt;
    try {
        // A refused UPI ID arrives as std::invalid_argument and becomes false with a notice; other
        // exceptions pass through to the caller.
        ReceiptSettings(m_storage).setUpi(upi);
    } catch (const std::invalid_argument& e) {
        m_notifier.error(QString::fromUtf8(e.what()), QStringLiteral("UPI ID not valid"));
        return false;
    }
    m_notifier.success(upi.vpa.empty() ? QStringLiteral("No UPI QR code on receipts")
                                       : QStringLiteral("UPI details saved"));
    return true;
}

CustomerDisplayChoice SettingsController::customerDisplay() const {
    return CustomerDisplaySettings(m_storage).choice();
}

void SettingsController::setCustomerDisplay(const CustomerDisplayChoice& choice) {
    CustomerDisplaySettings(m_storage).setChoice(choice);
}

// Entries without an id are left out, because a mode is chosen by its id. A std::exception while
// reading is logged and the modes gathered so far are returned, so callers need no handling of
// their own.
QList<QPair<qint64, QString>> SettingsController::paymentModes() const {
    QList<QPair<qint64, QString>> modes;
    try {
        for (const Ledger& mode : m_storage.offlinePaymentMethods()) {
            if (mode.id) {
                modes.append({*mode.id, QString::fromStdString(mode.name.value_or(std::string()))});
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcStorage).noquote() << "Payment modes unreadable:" << e.what();
    }
    return modes;
}

void SettingsController::removePrinter() {
    m_storage.removeConnectedPrinter();
    // Cleared before the name, whose listeners ask hasPrinter(). savedPrinterChanged follows as
    // well, because a printer can be remembered without a name and the name alone does not tell
    // the two states apart.
    m_savedPrinter.reset();
    setPrinterName(QString());
    m_notifier.success(QStringLiteral("Printer disconnected"));
    Q_EMIT savedPrinterChanged();
    Q_EMIT redrawRequested();
}

bool SettingsController::printerFailed() const {
    if (!m_savedPrinter) {
        return false;
    }
    const QString failed = PrinterSettings(m_storage).failedPrinter();
    // An empty failed address means that none failed. Without the first test a remembered printer
    // that has no address would match it.
    return !failed.isEmpty() && failed == m_savedPrinter->value(QStringLiteral("address")).toString();
}

// Only the first call creates the SalePrinter, with this controller as its parent; a later call
// leaves it in place.
void SettingsController::setPrinterChoice(PrinterFacility& facility, PrinterDialogs& dialogs) {
    if (!m_printer) {
        m_printer = new SalePrinter(facility, m_storage, dialogs, m_notifier, this);
    }
}

QCoro::Task<> SettingsController::choosePrinter() {
    if (!m_printer) {
        co_return;
    }
    QPointer<SettingsController> self(this);
    Notifier& notifier = m_notifier;
    std::optional<Printer> chosen;
    try {
        auto choose = m_printer->choosePrinter();
        chosen = co_await std::move(choose);
    } catch (const std::exception& e) {
        qCWarning(lcApp).noquote() << "Failed to look for printers:" << e.what();
        notifier.error(QStringLiteral("No printers can be looked for now."), QStringLiteral("Printer"));
        co_return;
    }
    // Nothing was chosen, or the controller went away while the sheet was open: in both cases the
    // remembered printer is left alone.
    if (!self || !chosen) {
        co_return;
    }
    // Read back from storage, so the member holds the stored form with the address that the paper
    // and failure lookups use. It is set before the name because listeners of the name ask
    // hasPrinter().
    m_savedPrinter = m_storage.getConnectedPrinter();
    setPrinterName(chosen->name.value_or(QString()));
    Q_EMIT savedPrinterChanged();
    Q_EMIT redrawRequested();
}

} // namespace kalvory
