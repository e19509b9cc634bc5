#include "framework/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace kalvory::privatefiles {

namespace {

#ifndef Q_OS_WIN
constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
#endif

} // namespace

bool makeFolder(const QString& folder) {
#ifdef Q_OS_WIN
    return QDir().mkpath(folder);
#else
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QFileInfo(target).isDir()) {
        return true;
    }
    // The missing ones, deepest first; made from the top so that each gets its mode when made.
    QStringList missing;
    for (QString at = target; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) {
            break;
        }
        at = parent;
    }
    for (const QString& path : missing) {
        // mkdir with a mode is subject to the umask, which only ever takes bits away from 0700.
        if (!QDir().mkdir(path, kOwnerFolder) && !QFileInfo(path).isDir()) {
            return false;
        }
    }
    return QFileInfo(target).isDir();
#endif
}

bool open(QFile& file, QIODevice::OpenMode mode) {
#ifdef Q_OS_WIN
    return file.open(mode);
#else
    return file.open(mode, kOwnerFile);
#endif
}

void restrictToOwner(const QString& path) {
#ifdef Q_OS_WIN
    Q_UNUSED(path);
#else
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink()) {
        return; // a link's target is not ours to change
    }
    const QFile::Permissions now = QFile::permissions(path);
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (now & others) {
        QFile::setPermissions(path, now & ~others);
    }
#endif
}

} // namespace kalvory::privatefiles
