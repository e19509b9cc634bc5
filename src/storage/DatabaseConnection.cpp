#include "storage/DatabaseConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/vfs.h>
#endif

namespace kalvory {

namespace {
// How long a statement waits for another connection's lock before it fails as busy.
constexpr int kBusyTimeoutMs = 5000;
} // namespace

bool DatabaseConnection::isOnLocalDisk(const QString& path) {
    const QString folder = QFileInfo(QDir::fromNativeSeparators(path)).absolutePath();
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(folder);
    // "\\server\share\..." (and "\\?\UNC\..."): another machine's disk.
    if (native.startsWith(QStringLiteral("\\\\")) || native.size() < 2 || native.at(1) != u':') {
        return false;
    }
    const std::wstring root = native.left(2).toStdWString() + L"\\";
    switch (GetDriveTypeW(root.c_str())) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_RAMDISK:
        return true;
    default: // DRIVE_REMOTE (a mapped share), DRIVE_CDROM, DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR
        return false;
    }
#else
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0) {
        return false;
    }
    // Only file systems known to live on this machine: NFS, SMB, FUSE mounts (sshfs and the like)
    // and anything unknown keep the rollback journal.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // f2fs
    case 0x2FC12FC1UL: // zfs
    case 0x794C7630UL: // overlayfs (containers)
    case 0x52654973UL: // reiserfs
    case 0x3153464AUL: // jfs
    case 0x4D44UL:     // vfat
    case 0x2011BAB0UL: // exfat
    case 0x7366746EUL: // ntfs3
    case 0xCA451A4EUL: // bcachefs
        return true;
    default:
        return false;
    }
#endif
}

DatabaseConnection::DatabaseConnection(const QString& path)
    : m_db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    // Both are per connection, so they are set on every open, before anything else runs.
    m_db.exec("PRAGMA foreign_keys = ON");
    m_db.exec("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs));
}

void DatabaseConnection::useDurableJournal(Journal journal) {
    if (journal == Journal::WriteAhead) {
        // A folder that refuses the log's files fails here, as it would fail the rollback journal.
        m_db.exec("PRAGMA journal_mode = WAL");
    } else {
        // The switch back needs the file to itself; another program on this PC that holds it in
        // the log would keep it there, and this connection would use shared memory across a share.
        const std::string mode = m_db.execAndGet("PRAGMA journal_mode = DELETE").getString();
        if (mode != "delete") {
            throw SQLite::Exception("database is locked", SQLITE_BUSY);
        }
    }
    m_journal = journal;
    // FULL syncs the journal (or the log) before every commit returns, so a sale that was reported
    // stored survives a power cut.
    m_db.exec("PRAGMA synchronous = FULL");
}

DatabaseConnection::UnsyncedCommits::UnsyncedCommits(DatabaseConnection& connection) {
    if (connection.m_journal == Journal::WriteAhead) {
        connection.m_db.exec("PRAGMA synchronous = NORMAL");
        m_connection = &connection;
    }
}

DatabaseConnection::UnsyncedCommits::~UnsyncedCommits() {
    if (m_connection) {
        try {
            m_connection->m_db.exec("PRAGMA synchronous = FULL");
        } catch (...) {
            // Setting the level touches no file, so it does not fail short of misuse, and a
            // destructor must not throw; every open sets FULL again in any case.
        }
    }
}

void DatabaseConnection::probeWrite() {
    // Another connection that is writing shows that the file takes writes: the open need not
    // wait for it.
    sqlite3_busy_timeout(m_db.getHandle(), 0);
    try {
        m_db.exec("BEGIN IMMEDIATE");
    } catch (const SQLite::Exception& e) {
        sqlite3_busy_timeout(m_db.getHandle(), kBusyTimeoutMs);
        if ((e.getErrorCode() & 0xff) == SQLITE_BUSY || (e.getErrorCode() & 0xff) == SQLITE_LOCKED) {
            return;
        }
        throw;
    }
    sqlite3_busy_timeout(m_db.getHandle(), kBusyTimeoutMs);
    try {
        // Rewriting the header's own value makes the engine journal page 1: the journal file is
        // created and written, nothing in the file changes.
        const int version = m_db.execAndGet("PRAGMA user_version").getInt();
        m_db.exec("PRAGMA user_version = " + std::to_string(version));
    } catch (...) {
        m_db.exec("ROLLBACK");
        throw;
    }
    m_db.exec("ROLLBACK");
}

DatabaseConnection::~DatabaseConnection() {
    // Statements must be finalized before the database handle closes.
    m_statements.clear();
}

DatabaseConnection::Query DatabaseConnection::query(const std::string& sql) {
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        it = m_statements.emplace(sql, Kept{std::make_unique<SQLite::Statement>(m_db, sql), false}).first;
    }
    if (it->second.busy) {
        return Query(std::make_unique<SQLite::Statement>(m_db, sql));
    }
    return Query(*it->second.statement, &it->second.busy);
}

DatabaseConnection::Query::Query(SQLite::Statement& statement, bool* busyFlag)
    : m_statement(&statement), m_busy(busyFlag) {
    *m_busy = true;
    m_statement->tryReset();
    m_statement->clearBindings();
}

DatabaseConnection::Query::Query(std::unique_ptr<SQLite::Statement> own)
    : m_own(std::move(own)), m_statement(m_own.get()), m_busy(nullptr) {}

DatabaseConnection::Query::~Query() {
    m_statement->tryReset();
    if (m_busy) {
        *m_busy = false;
    }
}

void DatabaseConnection::Query::rearm() {
    m_statement->tryReset();
    m_statement->clearBindings();
}

} // namespace kalvory
