// kalvory-crashtest: starts the real application again and again on two profiles (an invoicing
// cashier and an order taker) against the demo server, works it by keyboard up to a write (an
// invoice, an order, an update or a conversion from History, an upload from History, a settings
// write, a shift opened, cash moved or a shift closed at the day's close), kills it with SIGKILL at a random instant in
// a window after the key that makes the write, and checks what it left: the SQLite file, the settings files, the
// server's record of accepted invoices, and that it starts again. Seeded: the same seed picks the same actions and
// delays (the instants the application reaches are the machine's).
//
//   kalvory-crashtest [--kills N] [--seed S] [--minutes M] [--faults] [--app PATH] [--report FILE]
//
// --minutes ends the run after that time (and SIGINT or SIGTERM after the current kill), with
// the report of the kills made so far.
// --faults arms one of the demo server's faults on the upload before each upload from History.
// Exit code 0 when every invariant held at every kill, 1 when one failed, 2 when the run broke.

#include "CrashDriver.h"
#include "Invariants.h"

#include "support/DemoErpFixture.h"

#include "demo-erp/DemoErp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <random>
#include <set>

using namespace kalvory::crashtest;
using kalvory::test::DemoErpFixture;

namespace {

// The demo server's faults on the upload, one drawn per upload when --faults is given.
struct UploadFault {
    const char* name;
    // JSON text handed unchanged to the demo server.
    std::string rule;
};

// The position in this list is what the random draw selects, so adding, removing or reordering
// entries changes which fault a given seed arms.
std::vector<UploadFault> uploadFaults() {
    // A well-formed reply with a message of 4 MiB, so that its size is the only unusual thing
    // about its form.
    const std::string huge = "{\"status\":false,\"msg\":\"" + std::string(4 * 1024 * 1024, 'x') + "\",\"data\":null}";
    // Wraps a reply body as a JSON string inside the rule, which needs its quotes and backslashes
    // escaped: {"data":{}} is written as {\"data\":{}}. Nothing else is escaped, so a body must
    // not contain line breaks or other control characters.
    const auto raw = [](const std::string& body, const char* type) {
        std::string escaped;
        for (char c : body) {
            escaped += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        }
        return std::string(R"({"endpoint":"place-offline-kalvory","mode":"raw","content_type":")") + type +
               R"(","body":")" + escaped + "\"}";
    };
    return {
        {"refuse", R"({"endpoint":"place-offline-kalvory","mode":"refuse","http_status":503})"},
        {"delay past the limit", R"({"endpoint":"place-offline-kalvory","mode":"delay","delay_ms":31000})"},
        {"drop mid-body", R"({"endpoint":"place-offline-kalvory","mode":"drop"})"},
        {"html error page", R"({"endpoint":"place-offline-kalvory","mode":"html"})"},
        {"malformed json", R"({"endpoint":"place-offline-kalvory","mode":"malformed"})"},
        {"status as text", raw(R"({"status":"true","msg":"OK","data":{}})", "application/json")},
        {"huge body", raw(huge, "application/json")},
        {"status false", R"({"endpoint":"place-offline-kalvory","mode":"status-false","msg":"Rejected"})"},
    };
}

// Set from a signal handler, which may do very little; storing to a lock-free atomic is allowed
// there. The main loop reads it between attempts, so the current attempt is finished and checked
// first.
std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) { stopRequested = true; }

// Waits while the Qt events of this process keep running, which a single long sleep would hold up.
// The sleep is cut to the time left, so that the last slice does not overshoot by a full 5 ms.
// With 0 it returns at once.
void pause(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(std::min<qint64>(5, std::max<qint64>(0, deadline.remainingTime())));
    }
}

} // namespace

// Each turn of the loop draws an action and a delay, reads the store, starts the application,
// presses the key, waits, kills, reads the store again and records the checks on the two
// snapshots. An attempt that fails before the key is pressed goes to `lostWay` and is not counted
// as a kill.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kills the application around its writes and checks what it left."));
    parser.addHelpOption();
    const QCommandLineOption killsOption(QStringLiteral("kills"), QStringLiteral("Kills to make."), QStringLiteral("N"),
                                         QStringLiteral("200"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Seed of the choices."),
                                        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption faultsOption(QStringLiteral("faults"), QStringLiteral("A server fault on every upload."));
    const QCommandLineOption appOption(QStringLiteral("app"), QStringLiteral("The kalvory executable."),
                                       QStringLiteral("PATH"), QStringLiteral(KALVORY_APP_FILE));
    const QCommandLineOption reportOption(QStringLiteral("report"), QStringLiteral("Also write the report here."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("Stop after this time."),
                                           QStringLiteral("M"), QStringLiteral("0"));
    parser.addOptions({killsOption, seedOption, minutesOption, faultsOption, appOption, reportOption});
    parser.process(application);
    // 0 means no time limit, and text that is not a number also converts to 0. A value of 10 gives
    // 600000 ms.
    const qint64 budgetMs = parser.value(minutesOption).toLongLong() * 60000;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    const int kills = parser.value(killsOption).toInt();
    const quint64 seed = parser.value(seedOption).toULongLong();
    const bool withFaults = parser.isSet(faultsOption);

    // Declared before the drivers, so it is destroyed after them and the server outlives both
    // profiles' applications.
    DemoErpFixture erp;
    CrashDriver cashier(parser.value(appOption),
                        User{QStringLiteral("cashier@kalvory.demo"), QStringLiteral("cashier123"), false},
                        erp.baseUrl());
    CrashDriver orders(parser.value(appOption),
                       User{QStringLiteral("orders@kalvory.demo"), QStringLiteral("orders123"), true}, erp.baseUrl());
    if (!cashier.isReady() || !orders.isReady()) {
        std::cerr << "crashtest: " << qPrintable(cashier.error() + orders.error()) << '\n';
        return 2;
    }

    // The standard fixes the sequence of this engine for a given seed, but not the results of its
    // distributions. The draws below therefore use a plain modulo.
    std::mt19937_64 random(seed);
    const std::vector<UploadFault> faults = uploadFaults();
    std::map<QString, int> faultUse;
    InvariantBook book;
    std::map<QString, int> perAction;
    // Attempts that ended without a kill, by reason.
    std::map<QString, int> lostWay;
    std::set<std::string> seenOnDevice; // every invoice number the cashier's store ever held
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    int attempts = 0;
    // Tells whether a profile was already killed after a write; only then does its next start say
    // anything about recovery.
    std::map<CrashDriver*, bool> killedBefore;

    // The cap on attempts ends a run in which the driver keeps failing: 200 kills allow at most
    // 600 attempts.
    while (made < kills && attempts < kills * 3 && !stopRequested && (budgetMs <= 0 || clock.elapsed() < budgetMs)) {
        ++attempts;
        // The action, then the instant: drawn before anything the machine decides.
        const int draw = int(random() % 14);
        const int delayDraw = int(random() % 100000);
        // Drawn even without --faults, so each attempt uses up three numbers and the later draws
        // of a seed stay the same with and without the option.
        const int faultDraw = int(random() % faults.size());
        // Draws 0 to 7 and 12 to 13 go to the cashier, 8 to 11 to the order taker. The ranges must
        // agree with the action table that follows: a draw of 10 is Convert, which belongs to the
        // order taker.
        CrashDriver& driver = draw < 8 || draw >= 12 ? cashier : orders;
        Action action = draw < 3    ? Action::Invoice
                        : draw < 5  ? Action::UpdateFromHistory
                        : draw < 7  ? Action::UploadFromHistory
                        : draw < 8  ? Action::SettingsWrite
                        : draw < 10 ? Action::Order
                        : draw < 12 ? Action::Convert
                        : draw < 13 ? Action::CashMove
                                    : Action::ShiftClose;
        // Read while this profile's application is not running. It serves twice: to replace
        // actions the store has nothing for, and as the baseline for what may not disappear.
        const StoreSnapshot before = readStore(driver.databaseFile());
        // A shift is opened first; its moves and its close follow.
        if ((action == Action::CashMove || action == Action::ShiftClose) && before.openShifts == 0) {
            action = Action::ShiftOpen;
        }
        if ((action == Action::UpdateFromHistory || action == Action::UploadFromHistory) &&
            before.invoiceNumbers.empty()) {
            // Without a numbered invoice in the store there is nothing to update or upload, so one
            // is made instead.
            action = Action::Invoice;
        }
        // Only the newest sale is opened from History: convert when it is an order.
        if (action == Action::Convert && !before.newestIsOrder) {
            action = Action::Order;
        }
        // Chosen after the replacements above, so that the window fits the action really
        // performed.
        const int window = action == Action::UploadFromHistory ? 3000
                           : action == Action::SettingsWrite   ? 1500
                           : action == Action::ShiftClose      ? 1200
                                                               : 800;
        // The delay runs from 0 to window - 1 ms. A draw of 51234 gives 234 ms for an upload
        // (window 3000) and 34 ms for an invoice (window 800).
        const int delay = delayDraw % window;

        const bool started = driver.start();
        if (killedBefore[&driver]) {
            book.record(
                QStringLiteral("app starts again"), started,
                QStringLiteral("kill %1: no first screen\n%2").arg(made).arg(driver.app().diagnostics().right(600)));
        }
        if (!started || !driver.reachCounter()) {
            ++lostWay[QStringLiteral("start or sign-in")];
            // Also needed when the start failed, so that no process is left on the profile when it
            // is next used.
            driver.killNow();
            continue;
        }
        if (withFaults && action == Action::UploadFromHistory) {
            // Earlier rules are dropped first, so one fault at most is armed. This comes after
            // sign-in and just before the action is worked.
            erp.server().clearFaults();
            erp.addFault(faults[std::size_t(faultDraw)].rule);
            ++faultUse[QString::fromLatin1(faults[std::size_t(faultDraw)].name)];
        }
        // Marks the end of the log before the action, so that a success notice from earlier output
        // is not taken for this upload's.
        const qsizetype logFrom = driver.app().log().size();
        QString why;
        if (!driver.prepareAndPress(action, &why)) {
            ++lostWay[actionName(action) + QStringLiteral(": ") + why];
            driver.killNow();
            // A fault that was armed but not used up must not reach a later attempt.
            erp.server().clearFaults();
            continue;
        }
        pause(delay);
        driver.killNow();
        erp.server().clearFaults();
        killedBefore[&driver] = true;
        // Counted before the label is built, so the labels start at kill 1.
        ++made;
        ++perAction[actionName(action)];
        const QString where = QStringLiteral("kill %1 (%2, %3 ms)").arg(made).arg(actionName(action)).arg(delay);

        // ---- what the kill left ----
        const StoreSnapshot after = readStore(driver.databaseFile());
        // A store that cannot be opened leaves the counters at their defaults, which look fine to
        // several checks below. Testing `readable` here makes such a store show up as a failure.
        book.record(QStringLiteral("integrity_check ok"), after.readable && after.integrity == QLatin1String("ok"),
                    where + QStringLiteral(": ") + after.integrity);
        book.record(QStringLiteral("every sale has its lines"), after.salesWithoutLines == 0,
                    where + QStringLiteral(": %1 sales without lines").arg(after.salesWithoutLines));
        book.record(QStringLiteral("invoice payments sum to the grand total"), after.invoicesPaidWrong == 0,
                    where + QStringLiteral(": %1 invoices").arg(after.invoicesPaidWrong));
        book.record(QStringLiteral("no orphan lines or payments"), after.orphanRows == 0,
                    where + QStringLiteral(": %1 rows").arg(after.orphanRows));
        book.record(QStringLiteral("no two sales share an invoice number"), after.duplicateNumbers == 0,
                    where + QStringLiteral(": %1 numbers").arg(after.duplicateNumbers));
        // Holds when no stored number has a serial. Otherwise the next number must be strictly
        // greater: with 1004 stored, 1005 passes and 1004 fails, because it would be given out a
        // second time.
        book.record(QStringLiteral("sequence beyond every stored invoice"),
                    after.highestInvoiceNumber < 0 || after.nextInvoiceNumber > after.highestInvoiceNumber,
                    where + QStringLiteral(": next %1, highest stored %2")
                                .arg(after.nextInvoiceNumber)
                                .arg(after.highestInvoiceNumber));
        const QStringList torn = unreadableSettings(driver.settingsFolder());
        book.record(QStringLiteral("settings files parse or were set aside"), torn.isEmpty(),
                    where + QStringLiteral(": ") + torn.join(u' '));
        book.record(QStringLiteral("every stored sale is in the journal as stored"), after.salesWithoutJournal == 0,
                    where + QStringLiteral(": %1 sales").arg(after.salesWithoutJournal));
        // No open shift is fine as well, as before the first one or after a close.
        book.record(QStringLiteral("a shift is open, or closed with all its figures"),
                    after.openShifts <= 1 && after.shiftsHalfClosed == 0,
                    where +
                        QStringLiteral(": %1 open, %2 half closed").arg(after.openShifts).arg(after.shiftsHalfClosed));
        {
            // std::includes needs sorted ranges, which std::set provides. Everything from before
            // must still be there and additions are fine: {1,2} to {1,2,3} holds, {1,2} to {1,3}
            // does not.
            const bool kept = std::includes(after.closedShifts.begin(), after.closedShifts.end(),
                                            before.closedShifts.begin(), before.closedShifts.end()) &&
                              std::includes(after.cashMoves.begin(), after.cashMoves.end(), before.cashMoves.begin(),
                                            before.cashMoves.end());
            book.record(QStringLiteral("no closed shift or cash move lost"), kept,
                        where + QStringLiteral(": closed %1 -> %2, moves %3 -> %4")
                                    .arg(before.closedShifts.size())
                                    .arg(after.closedShifts.size())
                                    .arg(before.cashMoves.size())
                                    .arg(after.cashMoves.size()));
        }

        // The comparison with the server covers the cashier's store only; the order taker's
        // numbers do not enter `seenOnDevice`.
        if (&driver == &cashier) {
            const std::vector<std::string> accepted = acceptedInvoiceNumbers(erp.uploadedBodies());
            std::map<std::string, int> times;
            for (const std::string& n : accepted) {
                ++times[n];
            }
            int twice = 0;
            for (const auto& [n, count] : times) {
                // Adds 1 per repeated number however often it came. Bodies without a number share
                // one key, so two of them count as a repeat.
                twice += count > 1 ? 1 : 0;
            }
            book.record(QStringLiteral("no invoice on the server twice"), twice == 0,
                        where + QStringLiteral(": %1 invoices accepted more than once").arg(twice));
            seenOnDevice.insert(after.invoiceNumbers.begin(), after.invoiceNumbers.end());
            // An attempt that lost its way is abandoned before its store is read again, so an
            // invoice it saved is first seen in the next `before`.
            seenOnDevice.insert(before.invoiceNumbers.begin(), before.invoiceNumbers.end());
            QStringList lost;
            int onBoth = 0;
            for (const std::string& n : seenOnDevice) {
                const bool here = after.invoiceNumbers.count(n) > 0;
                const bool there = times.count(n) > 0;
                // Only here means not yet uploaded, only there means uploaded and removed, and
                // both means the kill fell between the two steps. Neither means the invoice is
                // lost.
                if (!here && !there) {
                    lost << QString::fromStdString(n);
                }
                if (here && there) {
                    ++onBoth;
                }
            }
            book.record(QStringLiteral("an invoice gone from the device is on the server"), lost.isEmpty(),
                        where + QStringLiteral(": lost ") + lost.join(u' '));
            // One overlap is allowed, because a kill can land after the server accepted an invoice
            // and before the device removed it. Two would mean a removal had been left undone
            // while the upload went on.
            book.record(QStringLiteral("at most one invoice both on the device and the server"), onBoth <= 1,
                        where + QStringLiteral(": %1 on both").arg(onBoth));
            if (action == Action::UploadFromHistory) {
                // A success notice means every invoice stored before the press reached the server.
                const QString written = driver.app().log().mid(logFrom);
                // Matches the wording of the notice in the application's output. If that wording
                // changes, this must change with it, or the check below holds without testing
                // anything.
                const bool successShown = written.contains(QStringLiteral("sales uploaded successfully"));
                bool allThere = true;
                for (const std::string& n : before.invoiceNumbers) {
                    allThere = allThere && times.count(n) > 0;
                }
                // Without a success notice the check holds, whatever did or did not arrive.
                book.record(QStringLiteral("no success shown for a failed upload"), !successShown || allThere,
                            where + QStringLiteral(": success shown, not all on the server"));
            }
        }
        // Progress goes to stderr, so stdout carries only the final report.
        std::fprintf(stderr, "%s: %d sales; failures so far %d\n", qPrintable(where), after.sales,
                     book.totalFailures());
    }

    // The last kill of each profile: does the application come up again?
    for (CrashDriver* driver : {&cashier, &orders}) {
        // A profile that was not killed has no recovery to check.
        if (!killedBefore[driver]) {
            continue;
        }
        const bool started = driver->start();
        book.record(QStringLiteral("app starts again"), started, QStringLiteral("final start: no first screen"));
        // Stopped before the settings are read, so the files cannot change under the check.
        driver->killNow();
        const QStringList torn = unreadableSettings(driver->settingsFolder());
        book.record(QStringLiteral("settings files parse or were set aside"), torn.isEmpty(),
                    QStringLiteral("after the final start: ") + torn.join(u' '));
    }

    QString report = QStringLiteral("crashtest: seed %1, %2 kills in %3 attempts, %4 s%5\n")
                         .arg(seed)
                         .arg(made)
                         .arg(attempts)
                         .arg(clock.elapsed() / 1000)
                         .arg(withFaults ? QStringLiteral(", a server fault on every upload") : QString());
    report += QStringLiteral("kills per action:\n");
    // The map is ordered by name, so the lines come out in the same order in each run.
    for (const auto& [name, count] : perAction) {
        report += QStringLiteral("  %1: %2\n").arg(name).arg(count);
    }
    if (withFaults) {
        report += QStringLiteral("server faults armed:\n");
        for (const auto& [name, count] : faultUse) {
            report += QStringLiteral("  %1: %2\n").arg(name).arg(count);
        }
    }
    report += QStringLiteral("invariants:\n") + book.report();
    if (!lostWay.empty()) {
        report += QStringLiteral("attempts where the driver lost its way (no kill counted):\n");
        for (const auto& [name, count] : lostWay) {
            report += QStringLiteral("  %1: %2\n").arg(name).arg(count);
        }
    }
    std::cout << qPrintable(report) << std::flush;
    if (parser.isSet(reportOption)) {
        QFile file(parser.value(reportOption));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(report.toUtf8());
        }
    }
    // Too few kills, with neither a stop request nor a time limit to explain it, means the
    // attempts ran out: 150 kills in 600 attempts when 200 were asked for. This is tested first,
    // so it returns 2 even if an invariant failed as well.
    if (made < kills && !stopRequested && budgetMs <= 0) {
        return 2;
    }
    // Runs ended early by a signal or the time limit also arrive here and are judged on the kills
    // they made.
    return book.totalFailures() == 0 ? 0 : 1;
}
