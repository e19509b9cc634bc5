#pragma once

// Whole-app test harness: the real `kalvory` executable on a private X display (Xvfb) with a
// private profile (temporary HOME and XDG folders), worked by keyboard through xdotool, followed
// through what it writes (its log on stderr, the database banner on stdout).
//
// Typical use:
//     AppHarness app;                       // temporary profile, own Xvfb display
//     QVERIFY2(app.isReady(), qPrintable(app.error()));
//     app.start(erp.baseUrl());             // kalvory --api-url ... --token-vault memory
//     QVERIFY(app.waitForLog("route shown: /login"));
//     QVERIFY(app.focusOn("Email"));        // Tab until the control of that accessible name has the keyboard
//     app.type("cashier@kalvory.demo");
//     app.key("Return");
//
// Waiting: `waitForLog`/`waitForOutput` look for a text written after the previous match (a
// cursor per stream), so a test reads the run in order and never sleeps blindly. The focus trace
// ("focus: <accessible name> | <object name> | <class>") comes from the kalvory.focus category,
// switched on for the runs this harness starts.
//
// Cleanup: the destructor ends every process the harness started: the application, any copy the
// application started of itself (a restart), found by the unique tag in their environment, and
// the X server. It also runs when a test fails halfway.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kalvory::test {

class AppHarness final {
public:
    // Starts the X server. `executable`: the kalvory binary (default: KALVORY_APP_PATH, set by the
    // e2e tests' CMake glue).
    explicit AppHarness(QString executable = {});
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    bool isReady() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString profile() const { return m_home.path(); } // the temporary HOME
    QString documents() const;                        // HOME/Documents
    QString display() const { return m_display; }     // ":N"
    QString defaultDatabasePath() const;              // HOME/Documents/kalvory/kalvory.db

    // Starts kalvory against the server at `apiUrl` ("http://127.0.0.1:PORT/api/"), with the token in
    // memory only and `extra` arguments after the usual ones.
    void start(const QString& apiUrl, const QStringList& extra = {});
    // An environment variable for the application, set over the harness's own (for example the
    // session bus and QT_ACCESSIBILITY=1 for a run that an accessibility client reads).
    void setAppEnvironment(const QString& name, const QString& value) { m_extraEnv.insert(name, value); }
    qint64 pid() const;
    // Waits for the first started process to end; its exit code, or none on timeout or a crash.
    std::optional<int> waitForExit(int timeoutMs = 15000);
    // Pids the application reported for copies of itself it started ("... as process N").
    QList<qint64> restartedPids() const;

    // ---- following the run ----------------------------------------------------------------------
    // Waits until `text` appears in stderr (the log) after the log cursor; moves the cursor past it.
    bool waitForLog(const QString& text, int timeoutMs = 20000);
    // The same for stdout (the database banner).
    bool waitForOutput(const QString& text, int timeoutMs = 20000);
    QString log() const;    // all of stderr so far
    QString output() const; // all of stdout so far
    // Forget what was written before now: the next waits and the focus trace start here.
    void skipWrittenSoFar();

    // ---- keyboard -----------------------------------------------------------------------------
    // Gives the X keyboard focus to the visible "KALVORY" window (once after each start; no mouse).
    bool focusWindow(int timeoutMs = 15000);
    void key(const QString& keys);  // xdotool key names: "Tab", "Return", "space", "ctrl+s", "Down"
    void type(const QString& text); // types the text character by character
    // The accessible name of the control that has the focus, from the latest focus line (or none).
    std::optional<QString> focused() const;
    // Presses Tab until the control with that accessible name has the focus (at most `maxTabs`).
    bool focusOn(const QString& accessibleName, int maxTabs = 40);
    // The same, for the one control of that accessible name and object name (two controls may
    // share a name: a payment mode's amount field and its full-payment button).
    bool focusOn(const QString& accessibleName, const QString& objectName, int maxTabs = 40);
    std::optional<QString> focusedObject() const;
    // Waits for the control with that accessible name to get the focus by itself. Both hand the
    // keyboard back to the main window when no control has it (a closed dialog, no window manager).
    bool waitForFocus(const QString& accessibleName, int timeoutMs = 10000);
    // From the login screen to the counter by keyboard: the email, the password, Return. False when
    // any step did not happen (diagnostics() says where the run stood).
    bool signInByKeyboard(const QString& email, const QString& password);
    // From the counter to the sync screen, SYNC ALL until the invoice number is in, and Back to
    // the counter, by keyboard. False when any step did not happen.
    bool syncAllByKeyboard();

    // What went wrong, with the tail of the log, for failure messages. With KALVORY_E2E_LOGS naming a
    // folder, the whole stderr and stdout of the run are copied there as well.
    QString diagnostics() const;

private:
    bool startX();
    void regainKeyboard();
    bool focusNewestWindow();
    std::optional<QString> focusLine() const;
    bool waitFor(const QString& file, qsizetype& cursor, const QString& text, int timeoutMs);
    QString read(const QString& file) const;
    QProcessEnvironment appEnvironment() const;
    int xdotool(const QStringList& arguments, QString* out = nullptr, int timeoutMs = 10000) const;
    void stopEverything();

    QString m_executable;
    QProcessEnvironment m_extraEnv;
    QString m_tag;
    QTemporaryDir m_home;
    QString m_display;
    QString m_error;
    std::unique_ptr<QProcess> m_x;
    std::unique_ptr<QProcess> m_app;
    QString m_stdoutFile;
    QString m_stderrFile;
    qsizetype m_logCursor = 0;
    qsizetype m_outCursor = 0;
    qsizetype m_focusFloor = 0;
};

} // namespace kalvory::test
