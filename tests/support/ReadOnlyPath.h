#pragma once

// Makes a file or folder read-only for this process for as long as it lives, as a read-only share
// or a file copied from a CD would be. Permissions do not stop root, so as root the file system's
// immutable flag does it; holds() says whether it worked.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kalvory::test {

// Windows has no root that permissions fail to stop (and no chattr).
inline bool runsAsRoot() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

class ReadOnlyPath final {
public:
    explicit ReadOnlyPath(QString path) : m_path(std::move(path)), m_before(QFile::permissions(m_path)) {
        QFile::setPermissions(m_path,
                              QFileInfo(m_path).isDir() ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
        m_immutable = runsAsRoot() && QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ReadOnlyPath() {
        if (m_immutable) {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        }
        QFile::setPermissions(m_path, m_before);
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    // Tried, not assumed: root writes through permissions unless the file is immutable, and on
    // Windows a folder's read-only attribute does not stop writes into it at all.
    bool holds() const {
        if (QFileInfo(m_path).isDir()) {
            QFile probe(m_path + QStringLiteral("/.read-only-probe"));
            const bool written = probe.open(QIODevice::WriteOnly);
            if (written) {
                probe.close();
                probe.remove();
            }
            return !written;
        }
        QFile probe(m_path);
        return !probe.open(QIODevice::WriteOnly | QIODevice::Append);
    }

private:
    QString m_path;
    QFile::Permissions m_before;
    bool m_immutable = false;
};

} // namespace kalvory::test
