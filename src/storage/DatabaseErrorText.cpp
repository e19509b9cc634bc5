/*
 * Turns an engine exception into a DatabaseError whose wording depends on the primary result code.
 * Codes that concern the file, its folder or its disk give a message marked as explained, which
 * DatabaseError::reasonFor passes on to a screen; other codes keep the engine's raw text,
 * unmarked. The error is returned, not thrown: databaseCall throws it from its catch block.
 */
#include "storage/DatabaseErrorText.h"

#include "storage/OfflineDatabaseService.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

namespace kalvory {

namespace {

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

DatabaseError explainDatabaseError(const SQLite::Exception& e, const QString& path) {
    const QString raw = QString::fromUtf8(e.what());
    // With no path there is no file to name, so even a disk error stays raw and unmarked.
    if (path.isEmpty()) {
        return DatabaseError(raw);
    }
    const QString folder = QFileInfo(path).absolutePath();
    // An extended code keeps its primary code in the low byte: SQLITE_READONLY_DIRECTORY is 1544,
    // and 1544 & 0xff is 8, SQLITE_READONLY.
    switch (e.getErrorCode() & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return DatabaseError(QStringLiteral("The offline database file is read-only:\n%1\n\nIts sales can be read but "
                                            "no new sale can be stored. Make the file writable for this user, or "
                                            "choose another location in Settings.")
                                 .arg(nativePath(path)),
                             true);
    case SQLITE_FULL:
        return DatabaseError(QStringLiteral("The disk holding the offline database is full:\n%1\n\nFree some space "
                                            "on it, then try again.")
                                 .arg(nativePath(path)),
                             true);
    // This code covers several causes, so the file system is asked which one applies. The order
    // matters: a folder standing at the path is ruled out before the parent folder's permissions
    // are tested, and what remains carries the engine's text as a hint.
    case SQLITE_CANTOPEN:
        if (QFileInfo(path).isDir()) {
            return DatabaseError(QStringLiteral("A folder is in the way of the offline database:\n%1\n\nis a folder, "
                                                "not a database file. Enter the path of the file itself (ending in "
                                                "%2) in Settings.")
                                     .arg(nativePath(path), OfflineDatabaseService::kFileName),
                                 true);
        }
        if (!QFileInfo(folder).isWritable()) {
            return DatabaseError(QStringLiteral("The folder of the offline database is read-only:\n%1\n\nThe database "
                                                "needs to write its journal beside the file. Make the folder "
                                                "writable for this user, or choose another location in Settings.")
                                     .arg(nativePath(folder)),
                                 true);
        }
        return DatabaseError(QStringLiteral("The offline database file cannot be opened for writing:\n%1\n\nCheck that "
                                            "the file and its folder can be written by this user (%2).")
                                 .arg(nativePath(path), raw),
                             true);
    case SQLITE_IOERR:
        return DatabaseError(QStringLiteral("The disk refused to read or write the offline database:\n%1\n\nCheck the "
                                            "disk (or the network share) and try again (%2).")
                                 .arg(nativePath(path), raw),
                             true);
    default:
        return DatabaseError(raw);
    }
}

} // namespace kalvory
