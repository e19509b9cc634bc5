/*
 * Runs the real application under an Xvfb display of its own, with a temporary home folder, and
 * drives it as a user would through xdotool key presses. What the application does is learned only
 * from its two output files: the waits poll them for text, and the focus lines in the error log
 * say which control has the keyboard. Construction prepares the folders and the display, start()
 * launches the application, and the waits and key methods follow. Failures in setup are not thrown
 * but kept in m_error, which diagnostics() puts at the top of its text. A tag unique to each
 * harness goes into the environment of what it starts, so that teardown also finds copies the
 * application launched of itself.
 */
#include "support/AppHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace kalvory::test {

namespace {

constexpr int kPollMs = 40;

// The event processing returns early when nothing is pending, so a call lasts from ms up to about
// twice that.
void pause(int ms) {
    // Keeps this thread's own events moving (the in-process server runs on its own thread).
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(ms);
}

// The environ file holds NAME=value entries separated by NUL bytes. Whole entries are compared, so
// a longer value that merely begins with the tag does not match. A process that has ended, or
// whose environment this user may not read, counts as untagged.
bool processHasTag(qint64 pid, const QByteArray& tag) {
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray all = environ.readAll();
    for (const QByteArray& entry : all.split('\0')) {
        if (entry == tag) {
            return true;
        }
    }
    return false;
}

// Every process (but this one) whose environment carries the tag.
QList<qint64> taggedProcesses(const QByteArray& tag) {
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // /proc also lists folders such as "sys" that are no processes; the failed number conversion
    // leaves them out.
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric && pid != qint64(::getpid()) && processHasTag(pid, tag)) {
            pids << pid;
        }
    }
    return pids;
}

// A process that is gone has no status file, so a failed open means it has ended.
bool isAlive(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    return !status.readAll().contains("State:\tZ"); // a zombie has ended already
}

} // namespace

// An executable passed in wins over KALVORY_APP_PATH. The display is started last, so a missing
// temporary folder or executable leaves no X server behind.
AppHarness::AppHarness(QString executable)
    : m_executable(executable.isEmpty() ? qEnvironmentVariable("KALVORY_APP_PATH") : std::move(executable)),
      m_tag(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    for (const char* folder : {"Documents", ".config", ".local/share", ".cache", "runtime"}) {
        QDir(m_home.path()).mkpath(QString::fromLatin1(folder));
    }
    // The folder becomes XDG_RUNTIME_DIR, which has to be accessible to its owner alone (0700).
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_stdoutFile = m_home.filePath(QStringLiteral("kalvory.stdout"));
    m_stderrFile = m_home.filePath(QStringLiteral("kalvory.stderr"));
    if (m_executable.isEmpty() || !QFileInfo(m_executable).isExecutable()) {
        m_error = QStringLiteral("the kalvory executable was not found (%1)").arg(m_executable);
        return;
    }
    startX();
}

AppHarness::~AppHarness() { stopEverything(); }

QString AppHarness::documents() const { return QDir(m_home.path()).filePath(QStringLiteral("Documents")); }

QString AppHarness::defaultDatabasePath() const {
    return QDir(documents()).filePath(QStringLiteral("kalvory/kalvory.db"));
}

// The first number depends on the process id, so test programs running side by side tend to begin
// at different displays: pid 12345 gives 12345 % 300 = 45 and tries :145 to :184. Numbers with a
// lock file or socket are passed over. A number can still be taken between that check and the
// launch, which is why Xvfb ending early leads to the next number and not to an error.
bool AppHarness::startX() {
    const int first = 100 + int(::getpid() % 300);
    for (int n = first; n < first + 40; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            continue;
        }
        auto x = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KALVORY_E2E_TAG"), m_tag);
        x->setProcessEnvironment(env);
        x->setProcessChannelMode(QProcess::MergedChannels);
        x->setStandardOutputFile(m_home.filePath(QStringLiteral("xvfb.log")), QIODevice::Append);
        x->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
        // A program that cannot be launched at all would fail for every number, so this ends the
        // search at once.
        if (!x->waitForStarted(5000)) {
            m_error = QStringLiteral("Xvfb could not be started: ") + x->errorString();
            return false;
        }
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        QDeadlineTimer deadline(10000);
        // The socket file is the sign that clients can connect. Waiting on the process instead of
        // sleeping notices at once when Xvfb exits.
        while (!deadline.hasExpired() && x->state() == QProcess::Running && !QFileInfo::exists(socket)) {
            x->waitForFinished(kPollMs);
        }
        if (x->state() == QProcess::Running && QFileInfo::exists(socket)) {
            m_display = QStringLiteral(":%1").arg(n);
            m_x = std::move(x);
            return true;
        }
        x->kill();
        x->waitForFinished(2000); // the display was taken meanwhile: try the next one
    }
    m_error = QStringLiteral("no free X display for Xvfb");
    return false;
}

// Builds on the environment of the test and then redirects or removes what would tie the
// application to the desktop the test runs on. The order matters at the end: the extra variables
// go in last, so they override any value set here.
QProcessEnvironment AppHarness::appEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Never the real profile; never the offscreen platform the unit tests use.
    const QString home = m_home.path();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(home).filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Switches on the log category whose lines focusLine() reads; without it no focus could be
    // observed and focusOn() would never succeed.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kalvory.focus.debug=true"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("0"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("KALVORY_E2E_TAG"), m_tag);
    for (const char* name : {"KALVORY_API_URL", "KALVORY_PROBE_HOST", "KALVORY_TOKEN_VAULT"}) {
        env.remove(QString::fromLatin1(name));
    }
    for (const QString& name : m_extraEnv.keys()) {
        env.insert(name, m_extraEnv.value(name));
    }
    return env;
}

// Does nothing when the harness is not ready, and reports a failed launch only through m_error. It
// may be called again for another run: output is appended to the same files, so the read cursors
// stay valid. Replacing m_app destroys the previous QProcess, which kills that process if it is
// still running.
void AppHarness::start(const QString& apiUrl, const QStringList& extra) {
    if (!isReady()) {
        return;
    }
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(appEnvironment());
    m_app->setWorkingDirectory(m_home.path());
    // Files, not pipes: a copy the application starts of itself inherits them and writes on.
    m_app->setStandardOutputFile(m_stdoutFile, QIODevice::Append);
    m_app->setStandardErrorFile(m_stderrFile, QIODevice::Append);
    m_app->setProgram(m_executable);
    // No --probe-host: the application asks the ERP server itself whether it is online, as it
    // does in a shop.
    m_app->setArguments(
        QStringList{QStringLiteral("--api-url"), apiUrl, QStringLiteral("--token-vault"), QStringLiteral("memory")} +
        extra);
    m_app->start();
    if (!m_app->waitForStarted(10000)) {
        m_error = QStringLiteral("kalvory could not be started: ") + m_app->errorString();
    }
}

// Gives 0 before start() and also once the process has ended.
qint64 AppHarness::pid() const { return m_app ? m_app->processId() : 0; }

// An empty result covers three cases: never started, still running when the time is up, and ended
// by a crash, where the exit code would mean nothing.
std::optional<int> AppHarness::waitForExit(int timeoutMs) {
    if (!m_app) {
        return std::nullopt;
    }
    QDeadlineTimer deadline(timeoutMs);
    while (m_app->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        m_app->waitForFinished(kPollMs);
    }
    if (m_app->state() != QProcess::NotRunning || m_app->exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return m_app->exitCode();
}

// Searches the whole log and not just the part after the cursor, so earlier restarts are listed
// too, in the order they were logged. A line containing "as process 4321" yields 4321.
QList<qint64> AppHarness::restartedPids() const {
    QList<qint64> pids;
    static const QRegularExpression started(QStringLiteral("as process (\\d+)"));
    auto it = started.globalMatch(log());
    while (it.hasNext()) {
        pids << it.next().captured(1).toLongLong();
    }
    return pids;
}

// A file that cannot be opened reads as empty, so a wait begun before the file exists simply goes
// on polling.
QString AppHarness::read(const QString& file) const {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

QString AppHarness::log() const { return read(m_stderrFile); }

QString AppHarness::output() const { return read(m_stdoutFile); }

// Finds the text at or after the cursor and moves the cursor just past it, so the same occurrence
// cannot satisfy two waits: a match of 10 characters at 200 leaves it at 210. On a timeout the
// cursor stays where it was. The file is read before the deadline is checked, so even a timeout of
// 0 looks once.
bool AppHarness::waitFor(const QString& file, qsizetype& cursor, const QString& text, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QString all = read(file);
        const qsizetype at = all.indexOf(text, cursor);
        if (at >= 0) {
            cursor = at + text.size();
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        pause(kPollMs);
    }
}

// The cursor is shared by all calls, so texts must be awaited in the order they are logged;
// waiting for a later one first skips the earlier one for good.
bool AppHarness::waitForLog(const QString& text, int timeoutMs) {
    return waitFor(m_stderrFile, m_logCursor, text, timeoutMs);
}

bool AppHarness::waitForOutput(const QString& text, int timeoutMs) {
    return waitFor(m_stdoutFile, m_outCursor, text, timeoutMs);
}

// Call this before an action whose effect may repeat text that is already there. The focus floor
// moves as well, so focused() reports nothing until a new focus line is written.
void AppHarness::skipWrittenSoFar() {
    m_logCursor = log().size();
    m_outCursor = output().size();
    m_focusFloor = m_logCursor;
}

// Returns the exit code of xdotool, or -1 when it could not be started, crashed or ran out of
// time. In the failed-wait case the out string is left untouched.
int AppHarness::xdotool(const QStringList& arguments, QString* out, int timeoutMs) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("XAUTHORITY"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    if (out) {
        *out = QString::fromUtf8(process.readAllStandardOutput());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Takes the highest window id as the newest: of 4194310 and 4194325 it focuses the second. The
// search goes by process id, so it reaches dialogs whatever their title, but not the windows of a
// copy the application started.
bool AppHarness::focusNewestWindow() {
    QString windows;
    if (!m_app || xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(m_app->processId())},
                          &windows) != 0) {
        return false;
    }
    qulonglong newest = 0;
    for (const QString& id : windows.split(u'\n', Qt::SkipEmptyParts)) {
        newest = qMax(newest, id.toULongLong());
    }
    return newest != 0 &&
           xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(newest)}) == 0;
}

// Each step waits for the effect of the one before, and the first that fails ends the sign-in.
// Return is sent while the password field still has the focus.
bool AppHarness::signInByKeyboard(const QString& email, const QString& password) {
    if (!waitForLog(QStringLiteral("route shown: /login")) || !focusWindow() || !focusOn(QStringLiteral("Email"))) {
        return false;
    }
    type(email);
    if (!focusOn(QStringLiteral("Password"))) {
        return false;
    }
    type(password);
    key(QStringLiteral("Return"));
    return waitForLog(QStringLiteral("route shown: /home"));
}

// Has to start on a page where "Sync Offline Data" can be reached by Tab. Space presses the button
// that has the focus, so every press follows a successful focusOn().
bool AppHarness::syncAllByKeyboard() {
    if (!focusOn(QStringLiteral("Sync Offline Data"))) {
        return false;
    }
    key(QStringLiteral("space"));
    if (!waitForLog(QStringLiteral("route shown: /offline-syncing")) || !focusOn(QStringLiteral("SYNC ALL"))) {
        return false;
    }
    key(QStringLiteral("space"));
    if (!waitForLog(QStringLiteral("Invoice Number Synced"), 60000) || !focusOn(QStringLiteral("Back"))) {
        return false;
    }
    key(QStringLiteral("space"));
    return waitForLog(QStringLiteral("route shown: /home"));
}

// The anchored pattern matches only a window titled exactly KALVORY, which leaves out dialogs with
// other titles. It searches by title and not by process, so it also finds the window of a
// restarted copy. The search repeats because the window may not be visible yet.
bool AppHarness::focusWindow(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QString windows;
        if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^KALVORY$")},
                    &windows) == 0) {
            const QString window = windows.split(u'\n', Qt::SkipEmptyParts).value(0);
            if (!window.isEmpty() && xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}) == 0) {
                return true;
            }
        }
        pause(100);
    }
    return false;
}

// The result of xdotool is dropped; a key that did not arrive shows up only in a later wait that
// fails.
void AppHarness::key(const QString& keys) {
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), keys});
}

void AppHarness::type(const QString& text) {
    // The "--" ends the options, so text beginning with a dash is typed and not parsed. The long
    // limit is needed because typing takes 25 ms a character: 400 characters need 10 seconds.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("25"), QStringLiteral("--"), text},
            nullptr, 60000);
}

// Three answers are possible: no value when no focus line counts yet, an empty string when the
// application logged that nothing has the focus, and otherwise the accessible name. From "Email |
// loginEmail" this takes "Email", and focusedObject() takes "loginEmail".
std::optional<QString> AppHarness::focused() const {
    const auto line = focusLine();
    if (!line) {
        return std::nullopt;
    }
    return line->section(QStringLiteral(" | "), 0, 0);
}

std::optional<QString> AppHarness::focusedObject() const {
    const auto line = focusLine();
    if (!line) {
        return std::nullopt;
    }
    return line->section(QStringLiteral(" | "), 1, 1);
}

std::optional<QString> AppHarness::focusLine() const {
    const QString all = log();
    const qsizetype at = all.lastIndexOf(QStringLiteral("[kalvory.focus] focus: "));
    // A line before the floor was written before the last skipWrittenSoFar() and says nothing
    // about the present.
    if (at < m_focusFloor || at < 0) {
        return std::nullopt;
    }
    // sizeof counts the terminating NUL, hence the - 1: the prefix has 23 characters, so a match
    // at 100 starts the text at 123.
    const qsizetype start = at + qsizetype(sizeof("[kalvory.focus] focus: ") - 1);
    const qsizetype end = all.indexOf(u'\n', start);
    // Without a line end yet, this takes what has been written so far, which may be a cut-off
    // name. That is why focusOn() waits for the newline before it compares.
    const QString line = all.mid(start, end < 0 ? -1 : end - start);
    if (line == QStringLiteral("none")) {
        return QString();
    }
    return line;
}

void AppHarness::regainKeyboard() {
    // Without a window manager nobody hands the keyboard back to the main window when a dialog
    // closes; do what a window manager would.
    if (focused() == QString()) {
        // Taken before the window is focused, so an older focus line cannot end the wait and a
        // quick new one is not missed. Being local, it leaves the cursor of waitForLog() alone.
        qsizetype cursor = log().size();
        if (focusWindow(3000)) {
            waitFor(m_stderrFile, cursor, QStringLiteral("[kalvory.focus] focus: "), 1000);
        }
    }
}

bool AppHarness::focusOn(const QString& accessibleName, int maxTabs) {
    return focusOn(accessibleName, QString(), maxTabs);
}

// Looks at the focus before each Tab and once after the last, so maxTabs of 2 allows three looks
// and two Tabs. The object name, when given, tells apart controls that share an accessible name.
// When the focus is stuck, two silent Tabs lead to one attempt to focus the main window, and three
// more silent ones end the search. That attempt uses up one of the rounds.
bool AppHarness::focusOn(const QString& accessibleName, const QString& objectName, int maxTabs) {
    int silent = 0; // Tabs in a row that moved the focus nowhere
    bool handedBack = false;
    regainKeyboard();
    for (int i = 0; i <= maxTabs; ++i) {
        if (focused() == accessibleName && (objectName.isEmpty() || focusedObject() == objectName)) {
            return true;
        }
        if (silent == 2 && !handedBack) {
            // The keyboard went with a window that closed (a popup list): nobody gives it back
            // to the main window without a window manager.
            handedBack = true;
            silent = 0;
            qsizetype cursor = log().size();
            if (focusWindow(3000)) {
                waitFor(m_stderrFile, cursor, QStringLiteral("[kalvory.focus] focus: "), 1000);
            }
            continue;
        }
        if (i == maxTabs || silent == 3) {
            break;
        }
        // The position is read before the key is sent, so the line this Tab causes is found even
        // if it is written before the wait begins.
        qsizetype cursor = log().size();
        key(QStringLiteral("Tab"));
        // The next focus line (a Tab that moves nowhere writes none).
        if (waitFor(m_stderrFile, cursor, QStringLiteral("[kalvory.focus] focus: "), 1500)) {
            silent = 0;
            waitFor(m_stderrFile, cursor, QStringLiteral("\n"), 1000); // the rest of the line
        } else {
            ++silent;
        }
    }
    return false;
}

// Presses no keys, unlike focusOn(): the application itself has to move the focus there. The two
// inner timers only repair a keyboard that went astray. Those repairs wait for xdotool and the
// log, so the call can last longer than timeoutMs.
bool AppHarness::waitForFocus(const QString& accessibleName, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QDeadlineTimer regain(300);
    QDeadlineTimer newWindow(1500);
    while (focused() != accessibleName) {
        if (deadline.hasExpired()) {
            return false;
        }
        if (regain.hasExpired()) {
            regainKeyboard();
            regain.setRemainingTime(300);
        }
        if (newWindow.hasExpired()) {
            // A window opened without the keyboard (no window manager gives it): hand it over.
            focusNewestWindow();
            newWindow.setRemainingTime(1500);
        }
        pause(kPollMs);
    }
    return true;
}

QString AppHarness::diagnostics() const {
    // The whole run, kept for a closer look when KALVORY_E2E_LOGS names a folder.
    const QString keep = qEnvironmentVariable("KALVORY_E2E_LOGS");
    if (!keep.isEmpty() && QDir().mkpath(keep)) {
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // QFile::copy does not overwrite, so the copy of an earlier call has to go first.
        QFile::remove(QDir(keep).filePath(name + QStringLiteral(".stderr")));
        QFile::copy(m_stderrFile, QDir(keep).filePath(name + QStringLiteral(".stderr")));
        QFile::remove(QDir(keep).filePath(name + QStringLiteral(".stdout")));
        QFile::copy(m_stdoutFile, QDir(keep).filePath(name + QStringLiteral(".stdout")));
    }
    QString text = m_error.isEmpty() ? QString() : m_error + u'\n';
    const QStringList lines = log().split(u'\n');
    // With 100 lines this starts at 60; with fewer than 40 the qMax keeps the start at 0 and all
    // of them are shown.
    text += QStringLiteral("--- last log lines ---\n") + lines.mid(qMax(0, lines.size() - 40)).join(u'\n');
    const QStringList out = output().split(u'\n');
    text += QStringLiteral("\n--- last output lines ---\n") + out.mid(qMax(0, out.size() - 10)).join(u'\n');
    return text;
}

// The order is the application, then its copies, then the display, because X clients lose their
// connection when the server ends and could not close in an orderly way.
void AppHarness::stopEverything() {
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->terminate();
        if (!m_app->waitForFinished(3000)) {
            m_app->kill();
            m_app->waitForFinished(3000);
        }
    }
    // Copies the application started of itself are not our children: find them by the tag.
    const QByteArray tag = "KALVORY_E2E_TAG=" + m_tag.toUtf8();
    // The first round asks with SIGTERM, the next two use SIGKILL. Each round lists the processes
    // anew, so a copy started during the previous one is caught as well.
    for (int round = 0; round < 3; ++round) {
        QList<qint64> left;
        for (qint64 pid : taggedProcesses(tag)) {
            // The X server carries the tag too, since startX() sets it, but it must outlive the
            // others and is stopped below.
            if (m_x && pid == m_x->processId()) {
                continue;
            }
            ::kill(pid_t(pid), round == 0 ? SIGTERM : SIGKILL);
            left << pid;
        }
        if (left.isEmpty()) {
            break;
        }
        QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            bool any = false;
            for (qint64 pid : left) {
                any = any || isAlive(pid);
            }
            if (!any) {
                break;
            }
            QThread::msleep(kPollMs);
        }
    }
    // Asked to terminate first so that Xvfb can remove its lock file and socket; startX() passes
    // over any number that still has them.
    if (m_x && m_x->state() != QProcess::NotRunning) {
        m_x->terminate();
        if (!m_x->waitForFinished(3000)) {
            m_x->kill();
            m_x->waitForFinished(3000);
        }
    }
}

} // namespace kalvory::test
