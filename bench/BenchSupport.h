#pragma once

// Small helpers the benches share: memory figures of a running process from Linux's /proc (the
// benches are Linux only) and a free local port for a server they start.

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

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

} // namespace kalvory::bench
