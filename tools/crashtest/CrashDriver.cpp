/*
 * Works the application by keyboard as a cashier would, up to the key press that starts a write,
 * and can kill it with SIGKILL. The usual order is start, reachCounter, which signs in and syncs
 * when needed, then prepareAndPress and killNow. Each step moves the focus to a control by its
 * accessible name, sends a key, and where it has to wait, does so for a focus change or a line in
 * the application's log. The steps build on each other: those that begin at the counter fail if
 * another screen is showing.
 */
#include "CrashDriver.h"

#include "framework/Routes.h"
#include "support/SyncedCatalogue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace kalvory::crashtest {

namespace {

// True when the process runs this executable in this profile (never a stranger that got its pid).
bool isOurs(qint64 pid, const QString& executable, const QString& home) {
    // The exe entry is a link to the running program. For a process that has ended the path comes
    // back empty and differs from the executable's, so a finished pid counts as not ours.
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() !=
        QFileInfo(executable).canonicalFilePath()) {
        return false;
    }
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The entries are separated by NUL bytes and compared whole: a profile /tmp/a does not match
    // HOME=/tmp/ab.
    return environ.readAll().split('\0').contains("HOME=" + home.toUtf8());
}

} // namespace

// The switch has no default, so a compiler can warn when an Action is added without a name. The
// empty string is left for a value outside the enum.
QString actionName(Action action) {
    switch (action) {
    case Action::Invoice:
        return QStringLiteral("invoice");
    case Action::Order:
        return QStringLiteral("order");
    case Action::UpdateFromHistory:
        return QStringLiteral("update from History");
    case Action::Convert:
        return QStringLiteral("convert order to invoice");
    case Action::UploadFromHistory:
        return QStringLiteral("upload from History");
    case Action::SettingsWrite:
        return QStringLiteral("settings write");
    case Action::ShiftOpen:
        return QStringLiteral("shift open");
    case Action::CashMove:
        return QStringLiteral("cash move");
    case Action::ShiftClose:
        return QStringLiteral("shift close");
    }
    return {};
}

// The path is kept beside m_app because isOurs compares running processes with it.
CrashDriver::CrashDriver(const QString& executable, User user, QString apiUrl)
    : m_executable(executable), m_app(executable), m_user(std::move(user)), m_apiUrl(std::move(apiUrl)) {}

QString CrashDriver::settingsFolder() const {
    // QDir::Hidden also lets the search go down into folders whose names start with a dot. The
    // first match wins, and the result is empty while no such file exists.
    QDirIterator it(m_app.profile(), {QStringLiteral("CURRENT_USER.json")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? QFileInfo(it.next()).absolutePath() : QString();
}

bool CrashDriver::start() {
    // The log grows across restarts. Reading from this offset keeps a route line of an earlier run
    // from passing for this one.
    const qsizetype from = m_app.log().size();
    m_app.start(m_apiUrl);
    if (!m_app.isReady()) {
        return false;
    }
    QDeadlineTimer deadline(45000);
    while (!deadline.hasExpired()) {
        const QString written = m_app.log().mid(from);
        // Either screen counts as started; reachCounter later decides whether a sign-in is needed.
        if (written.contains(QStringLiteral("route shown: /login")) ||
            written.contains(QStringLiteral("route shown: /home"))) {
            // Lines written during the start must not satisfy a later wait.
            m_app.skipWrittenSoFar();
            return m_app.focusWindow();
        }
        // A process that has already ended will show no screen, so this fails at once and does not
        // use up the 45 seconds.
        if (m_app.pid() == 0) {
            return false;
        }
        // Handles pending events for at most 50 ms and then sleeps 50 ms, so the log keeps
        // arriving without a busy loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return false;
}

bool CrashDriver::signIn() {
    // The sign-in screen puts the keyboard into the e-mail field by itself; a Tab sent before
    // that would be undone.
    if (!m_app.waitForFocus(QStringLiteral("Email"), 4000) && !m_app.focusOn(QStringLiteral("Email"))) {
        return false;
    }
    m_app.type(m_user.email);
    if (!m_app.focusOn(QStringLiteral("Password"))) {
        return false;
    }
    m_app.type(m_user.password);
    m_app.key(QStringLiteral("Return"));
    // The sign-in counts as done when the counter is shown, not when the key has been sent.
    return m_app.waitForLog(QStringLiteral("route shown: /home"), 30000);
}

// Presses a control of the counter with Space and waits until the log names the wanted route. The
// counter has to be on screen already.
bool CrashDriver::openFromCounter(const QString& control, const QString& route) {
    if (!m_app.focusOn(control)) {
        return false;
    }
    m_app.key(QStringLiteral("space"));
    return m_app.waitForLog(QStringLiteral("route shown: ") + route);
}

bool CrashDriver::syncAll() {
    if (!openFromCounter(QStringLiteral("Sync Offline Data"), route::offlineSyncing)) {
        return false;
    }
    if (!m_app.focusOn(QStringLiteral("SYNC ALL"))) {
        return false;
    }
    m_app.key(QStringLiteral("space"));
    // This notice is taken as the end of the sync; leaving the screen earlier could cut it short.
    if (!m_app.waitForLog(QStringLiteral("Invoice Number Synced"), 90000)) {
        return false;
    }
    if (!m_app.focusOn(QStringLiteral("Back"))) {
        return false;
    }
    m_app.key(QStringLiteral("space"));
    return m_app.waitForLog(QStringLiteral("route shown: /home"));
}

bool CrashDriver::reachCounter() {
    if (m_app.log().contains(QStringLiteral("route shown: /login"))) {
        // The token lives in memory only: every start that shows the sign-in screen needs it.
        const QString tail = m_app.log().right(4000);
        // Compares which route came last in the final 4000 characters. With /login at 3100 and
        // /home at 1200 the driver signs in; with no /login the index is -1, which is never
        // greater, and signIn is not called.
        if (tail.lastIndexOf(QStringLiteral("route shown: /login")) >
                tail.lastIndexOf(QStringLiteral("route shown: /home")) &&
            !signIn()) {
            return false;
        }
    }
    // Done once per driver: killNow leaves the flag set, so later starts in the same profile skip
    // the sync. After a failure it stays false and the next call tries again.
    if (!m_synced) {
        if (!syncAll()) {
            return false;
        }
        m_synced = true;
    }
    return true;
}

// Read from the profile's stored catalogue. An empty result makes fillCart fail.
QString CrashDriver::firstBarcode() const { return test::firstPlainBarcode(m_app.profile()); }

// Adds the first plain barcode to the cart. A new product opens the quantity dialog, while one
// already in the cart does not, so the caller has to say which case to expect; the wrong choice
// waits for a dialog that never comes or leaves one open.
bool CrashDriver::fillCart(bool alreadyInCart) {
    const QString barcode = firstBarcode();
    const QString field = QStringLiteral("Scan barcode or enter barcode");
    // Arriving at the counter, it puts the keyboard into the barcode field by itself: wait for
    // that first, or a Tab sent meanwhile would move it on.
    if (barcode.isEmpty() || (!m_app.waitForFocus(field, 4000) && !m_app.focusOn(field))) {
        return false;
    }
    m_app.type(barcode);
    m_app.key(QStringLiteral("Return"));
    if (alreadyInCart) {
        // A product already in the cart gets one more without a dialog; the counter hands the
        // focus back to the field a moment later, which writes nothing to wait for.
        QDeadlineTimer settle(500);
        while (!settle.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return true;
    }
    if (!m_app.waitForFocus(QStringLiteral("Enter quantity"))) {
        return false;
    }
    m_app.type(QStringLiteral("2"));
    m_app.key(QStringLiteral("Return"));
    // The focus returning to the barcode field shows that the quantity was taken and the dialog
    // has closed.
    return m_app.waitForFocus(field);
}

// Opens the payment dialog with Ctrl+S, selects full payment in cash and presses the given button.
// True means that the button was pressed, not that the sale was stored.
bool CrashDriver::payInFullAndPress(const QString& button, const QString& objectName) {
    m_app.key(QStringLiteral("ctrl+s"));
    if (!m_app.waitForFocus(QStringLiteral("Cash"))) {
        return false;
    }
    // The accessible name alone does not settle which control is meant, so the object name picks
    // the radio button.
    if (!m_app.focusOn(QStringLiteral("Cash"), QStringLiteral("fullPaymentRadio"))) {
        return false;
    }
    m_app.key(QStringLiteral("space"));
    if (!m_app.focusOn(button, objectName)) {
        return false;
    }
    m_app.key(QStringLiteral("space"));
    return true;
}

// Carries out an action up to its last key press and returns without waiting for the result, so a
// kill can fall in the middle of the write. It starts from the counter. On failure the name of the
// step goes into why, which must not be null; on success why is left untouched.
bool CrashDriver::prepareAndPress(Action action, QString* why) {
    const auto fail = [&](const QString& step) {
        *why = step;
        return false;
    };
    switch (action) {
    case Action::Invoice:
    case Action::Order:
        // Invoice and Order build the same cart and differ only in the button pressed: Save for an
        // invoice, Save & Print for an order.
        if (!fillCart(false)) {
            return fail(QStringLiteral("building the cart"));
        }
        if (!payInFullAndPress(action == Action::Order ? QStringLiteral("Save & Print") : QStringLiteral("Save"),
                               action == Action::Order ? QStringLiteral("printButton")
                                                       : QStringLiteral("saveButton"))) {
            return fail(QStringLiteral("the payment dialog"));
        }
        return true;
    case Action::UpdateFromHistory:
    case Action::Convert: {
        if (!openFromCounter(QStringLiteral("History"), route::history)) {
            return fail(QStringLiteral("opening History"));
        }
        // The newest sale comes first; its card opens with Return.
        if (!m_app.focusOn(QStringLiteral("Sales"))) {
            return fail(QStringLiteral("reaching the sales list"));
        }
        m_app.key(QStringLiteral("Return"));
        const bool convert = action == Action::Convert;
        if (!m_app.focusOn(convert ? QStringLiteral("Generate Invoice") : QStringLiteral("Edit"))) {
            return fail(QStringLiteral("reaching the card's button"));
        }
        m_app.key(QStringLiteral("space"));
        // The sale is loaded back into the counter, so the cart must not be touched before that
        // screen is shown.
        if (!m_app.waitForLog(QStringLiteral("route shown: /home"))) {
            return fail(QStringLiteral("opening the sale at the counter"));
        }
        // One more of the item every sale here holds, so the update changes something.
        if (!fillCart(true)) {
            return fail(QStringLiteral("changing the cart"));
        }
        if (!payInFullAndPress(convert ? QStringLiteral("Invoice & Print") : QStringLiteral("Update"),
                               convert ? QStringLiteral("printButton") : QStringLiteral("saveButton"))) {
            return fail(QStringLiteral("the payment dialog"));
        }
        return true;
    }
    case Action::UploadFromHistory:
        if (!openFromCounter(QStringLiteral("History"), route::history)) {
            return fail(QStringLiteral("opening History"));
        }
        if (!m_app.focusOn(QStringLiteral("Sync To Cloud"))) {
            return fail(QStringLiteral("reaching Sync To Cloud"));
        }
        m_app.key(QStringLiteral("space"));
        return true;
    case Action::SettingsWrite:
        if (!openFromCounter(QStringLiteral("Settings"), route::settings)) {
            return fail(QStringLiteral("opening Settings"));
        }
        if (!m_app.waitForFocus(QStringLiteral("Database Path"))) {
            return fail(QStringLiteral("the path field"));
        }
        // The same location again: a settings write and a restart, the sales stay where they are.
        m_app.key(QStringLiteral("ctrl+a"));
        // Typed over the text selected by Ctrl+A, so it replaces the old path instead of being
        // added to it.
        m_app.type(databaseFile());
        if (!m_app.focusOn(QStringLiteral("Save"))) {
            return fail(QStringLiteral("reaching Save"));
        }
        m_app.key(QStringLiteral("space"));
        return true;
    case Action::ShiftOpen:
    case Action::CashMove:
    case Action::ShiftClose:
        // The day's close is reached from the counter by its shortcut.
        if (!m_app.waitForFocus(QStringLiteral("Scan barcode or enter barcode"), 4000)) {
            return fail(QStringLiteral("reaching the counter's field"));
        }
        // The three shift actions share this way in and part only once the day's close is on
        // screen.
        m_app.key(QStringLiteral("ctrl+d"));
        if (!m_app.waitForLog(QStringLiteral("route shown: ") + route::dayClose)) {
            return fail(QStringLiteral("opening the day's close"));
        }
        if (action == Action::ShiftOpen) {
            if (!m_app.focusOn(QStringLiteral("Opening cash"))) {
                return fail(QStringLiteral("reaching the opening cash"));
            }
            m_app.type(QStringLiteral("1500"));
            m_app.key(QStringLiteral("Return"));
            return true;
        }
        if (action == Action::CashMove) {
            if (!m_app.focusOn(QStringLiteral("Cash amount"))) {
                return fail(QStringLiteral("reaching the cash amount"));
            }
            m_app.type(QStringLiteral("250"));
            if (!m_app.focusOn(QStringLiteral("Reason"))) {
                return fail(QStringLiteral("reaching the reason"));
            }
            m_app.type(QStringLiteral("Change float"));
            if (!m_app.focusOn(QStringLiteral("Cash Out"))) {
                return fail(QStringLiteral("reaching Cash Out"));
            }
            m_app.key(QStringLiteral("space"));
            return true;
        }
        if (!m_app.focusOn(QStringLiteral("Counted Cash"))) {
            return fail(QStringLiteral("reaching the counted cash"));
        }
        m_app.type(QStringLiteral("1234.50"));
        // The page's button and the one in the confirmation are both called Close Shift; the
        // object names tell them apart. The shift closes only after the second has been pressed.
        if (!m_app.focusOn(QStringLiteral("Close Shift"), QStringLiteral("closeShiftButton"))) {
            return fail(QStringLiteral("reaching Close Shift"));
        }
        m_app.key(QStringLiteral("space"));
        if (!m_app.focusOn(QStringLiteral("Close Shift"), QStringLiteral("confirmationConfirm"))) {
            return fail(QStringLiteral("the confirmation"));
        }
        m_app.key(QStringLiteral("space"));
        return true;
    }
    return fail(QStringLiteral("unknown action"));
}

// Unlike prepareAndPress alone, this waits for the result: first the log line of the stored sale,
// then the notice. The failed step's name is dropped.
bool CrashDriver::saveInvoice() {
    QString why;
    return prepareAndPress(Action::Invoice, &why) &&
           m_app.waitForLog(QStringLiteral("Offline sale saved successfully")) &&
           m_app.waitForLog(QStringLiteral("notice: \"Invoice saved\""));
}

// Opens the given number of cards from the top of the list. For 3 the keys are Return, Down,
// Return, Down, Return; for 0 it only opens History and reaches the list.
bool CrashDriver::openHistoryCards(int cards) {
    if (!openFromCounter(QStringLiteral("History"), route::history)) {
        return false;
    }
    if (!m_app.focusOn(QStringLiteral("Sales"))) {
        return false;
    }
    for (int card = 0; card < cards; ++card) {
        if (card > 0) {
            m_app.key(QStringLiteral("Down"));
        }
        m_app.key(QStringLiteral("Return"));
    }
    return true;
}

bool CrashDriver::backToCounter() {
    if (!m_app.focusOn(QStringLiteral("Back"))) {
        return false;
    }
    m_app.key(QStringLiteral("space"));
    return m_app.waitForLog(QStringLiteral("route shown: /home"));
}

// SIGKILL cannot be caught, so the application gets no chance to flush or tidy up.
void CrashDriver::killNow() {
    // Collected before anything is killed, since the same list is needed for the wait afterwards.
    QList<qint64> pids{m_app.pid()};
    pids << m_app.restartedPids();
    for (qint64 pid : pids) {
        // The test for pid > 0 matters: kill() with 0 signals the caller's whole process group,
        // the driver included. isOurs guards against a pid that has since been given to another
        // program.
        if (pid > 0 && isOurs(pid, m_executable, m_app.profile())) {
            ::kill(pid_t(pid), SIGKILL);
        }
    }
    m_app.waitForExit(10000);
    // A copy started by a restart is no child of ours: wait until it is gone.
    QDeadlineTimer deadline(10000);
    // All pids share the one deadline, so this takes 10 seconds at most in total. A pid that is
    // reused by another program ends its wait through isOurs.
    for (qint64 pid : pids) {
        while (pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)) &&
               isOurs(pid, m_executable, m_app.profile()) && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
    }
}

} // namespace kalvory::crashtest
