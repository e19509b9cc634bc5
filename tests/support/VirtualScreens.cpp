/*
 * Starts an Xvfb server on a free display number, then has xrandr cut its one picture into two
 * monitors. The order matters, because each xrandr call needs the display name that start()
 * stores. Failures do not throw: they leave a text in m_error, which ok() tests. The server
 * process belongs to the object and ends with it, so programs using the display should be done by
 * then.
 */
#include "support/VirtualScreens.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace kalvory::test {

namespace {

// Physical sizes for 96 dpi, which xrandr wants with each monitor.
QString monitorGeometry(const QRect& area) {
    // Whole-number form of px * 25.4 / 96, rounded down: 1280 gives 338 and 800 gives 211, so the
    // counter becomes 1280/338x800/211+0+0.
    const auto mm = [](int px) { return px * 254 / 960; };
    return QStringLiteral("%1/%2x%3/%4+%5+%6")
        .arg(area.width())
        .arg(mm(area.width()))
        .arg(area.height())
        .arg(mm(area.height()))
        .arg(area.x())
        .arg(area.y());
}

} // namespace

VirtualScreens::VirtualScreens() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed");
    } else if (QStandardPaths::findExecutable(QStringLiteral("xrandr")).isEmpty()) {
        m_error = QStringLiteral("xrandr is not installed (Debian: x11-xserver-utils)");
    } else if (start()) {
        // The output's own monitor shrinks to the counter's part; the customer's part is a second one.
        if (!xrandr(
                {QStringLiteral("--setmonitor"), kCounter, monitorGeometry(kCounterArea), QStringLiteral("screen")}) ||
            !plugCustomer()) {
            m_error = QStringLiteral("xrandr could not split the display into two screens");
        }
    }
}

VirtualScreens::~VirtualScreens() {
    // Null when no server came up. Terminating first lets Xvfb remove its lock file and socket;
    // kill is for one still running after 3 s.
    if (m_x) {
        m_x->terminate();
        if (!m_x->waitForFinished(3000)) {
            m_x->kill();
            m_x->waitForFinished(2000);
        }
    }
}

void VirtualScreens::useForThisProcess() const {
    qputenv("DISPLAY", m_display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
}

bool VirtualScreens::unplug(const QString& name) { return xrandr({QStringLiteral("--delmonitor"), name}); }

bool VirtualScreens::plugCustomer() {
    // No output backs this monitor, hence "none": the "screen" output already went to the counter.
    return xrandr({QStringLiteral("--setmonitor"), kCustomer, monitorGeometry(kCustomerArea), QStringLiteral("none")});
}

bool VirtualScreens::start() {
    // The process id spreads tests running side by side over 500 to 799, so they seldom compete
    // for a number.
    const int first = 500 + int(::getpid() % 300);
    // Wide enough for both areas in a row and as high as the taller one: 2080x800x24.
    const QString size = QStringLiteral("%1x%2x24")
                             .arg(kCounterArea.width() + kCustomerArea.width())
                             .arg(qMax(kCounterArea.height(), kCustomerArea.height()));
    for (int n = first; n < first + 40; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
            QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            continue;
        }
        auto x = std::make_unique<QProcess>();
        x->setProcessChannelMode(QProcess::MergedChannels);
        x->setStandardOutputFile(QProcess::nullDevice());
        // -noreset: the monitors are the server's state; a reset after the last client would drop them.
        x->start(QStringLiteral("Xvfb"),
                 {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"), size,
                  QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        // A program that cannot be launched would fail for the next number too, so the search ends
        // here.
        if (!x->waitForStarted(5000)) {
            m_error = QStringLiteral("Xvfb could not be started: ") + x->errorString();
            return false;
        }
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        QDeadlineTimer deadline(10000);
        // waitForFinished() is a 40 ms pause that is cut short when the server exits; the socket
        // shows that it accepts clients.
        while (!deadline.hasExpired() && x->state() == QProcess::Running && !QFileInfo::exists(socket)) {
            x->waitForFinished(40);
        }
        if (x->state() == QProcess::Running && QFileInfo::exists(socket)) {
            m_display = QStringLiteral(":%1").arg(n);
            m_x = std::move(x);
            return true;
        }
        x->kill();
        x->waitForFinished(2000); // the number was taken meanwhile: try the next one
    }
    m_error = QStringLiteral("no free X display for Xvfb");
    return false;
}

bool VirtualScreens::xrandr(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("xrandr"), QStringList{QStringLiteral("--display"), m_display} + arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace kalvory::test
