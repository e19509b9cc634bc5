#pragma once

// Makes a file or folder read-only for this process for as long as it lives, as a read-only share
// or a file copied from a CD would be. Permissions do not stop root, so as root the file system's
// immutable flag does it (holds() says whether it worked).

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <unistd.h>

namespace kalvory::test {

class ReadOnlyPath final {
public:
    explicit ReadOnlyPath(QString path) : m_path(std::move(path)), m_before(QFile::permissions(m_path)) {
        QFile::setPermissions(m_path,
                              QFileInfo(m_path).isDir() ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
        m_immutable =
            ::geteuid() == 0 && QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
    }
    ~ReadOnlyPath() {
        if (m_immutable) {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        }
        QFile::setPermissions(m_path, m_before);
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool holds() const { return ::geteuid() != 0 || m_immutable; }

private:
    QString m_path;
    QFile::Permissions m_before;
    bool m_immutable = false;
};

} // namespace kalvory::test
