#pragma once

// Small helpers the benches share: memory figures of a running process from Linux's /proc (the
// benches are Linux only), a free local port for a server they start, and the demo ERP started as
// a process of its own.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <cstdio>

namespace kalvory::bench {

// A "kB" field of /proc/<pid>/status ("VmRSS", "VmHWM"), in KiB; -1 when it cannot be read.
// `pid` 0 means this process.
inline long statusKb(const char* field, qint64 pid = 0) {
    QFile file(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
inline int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Starts the demo ERP (KALVORY_DEMO_ERP, else the one in this build) on a free port with `products`
// products in pages of `pageSize`, keeping its state in `stateDir`. Its API's address, or an empty
// string (and why on stderr) when it did not start.
inline QString startDemoErp(QProcess& erp, std::uint64_t products, std::uint64_t pageSize, const QString& stateDir) {
    QString server = qEnvironmentVariable("KALVORY_DEMO_ERP");
    if (server.isEmpty()) {
        server =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/demo-erp/kalvory-demo-erp"));
    }
    const int port = freePort();
    erp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    erp.start(server, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--products"),
                       QString::number(products), QStringLiteral("--page-size"), QString::number(pageSize),
                       QStringLiteral("--state-dir"), stateDir, QStringLiteral("--quiet")});
    if (!erp.waitForStarted(10000)) {
        std::fprintf(stderr, "the demo ERP (%s) did not start; set KALVORY_DEMO_ERP\n", qPrintable(server));
        return {};
    }
    QThread::msleep(500); // its port opens right after start
    return QStringLiteral("http://127.0.0.1:%1/api/").arg(port);
}

} // namespace kalvory::bench
