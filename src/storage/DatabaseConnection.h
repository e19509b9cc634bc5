#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QString>

#include <memory>
#include <string>
#include <unordered_map>

namespace kalvory {

// One open SQLite file and the statements prepared on it.
//
// A statement is compiled the first time its SQL is asked for and kept for the life of the
// connection: a sale with fifty lines then costs fifty binds and steps, not fifty compilations.
class DatabaseConnection final {
public:
    // Opens (creating when missing) the file read-write and sets the per-connection pragmas that
    // write nothing to the file. Throws SQLite::Exception.
    explicit DatabaseConnection(const QString& path);
    // How a commit reaches the disk. The write-ahead log syncs one file once per commit, against
    // the rollback journal's several syncs and file creations, but its index lives in shared
    // memory beside the file: every program that opens the file must run on this PC.
    enum class Journal { Rollback, WriteAhead };
    // The journal and sync settings for storing sales. Setting the journal mode can rewrite the
    // file's header, so it waits until the file is known to be ours. Throws SQLite::Exception;
    // busy when the rollback journal is asked for while another program holds the file in the
    // write-ahead log.
    void useDurableJournal(Journal journal);
    // While one lives, commits in the write-ahead log return without syncing it; the next synced
    // commit syncs them too. A kill loses none of them, a power cut may. No effect with the
    // rollback journal, which a power cut during an unsynced commit can damage.
    class UnsyncedCommits final {
    public:
        explicit UnsyncedCommits(DatabaseConnection& connection);
        ~UnsyncedCommits();
        UnsyncedCommits(const UnsyncedCommits&) = delete;
        UnsyncedCommits& operator=(const UnsyncedCommits&) = delete;

    private:
        DatabaseConnection* m_connection = nullptr;
    };
    // Whether the file system holding `path` is one of this PC's own disks, as far as it can be
    // told; false for a network share and for anything not known to be local.
    static bool isOnLocalDisk(const QString& path);
    // The file was opened read-only (it, or its disk, cannot be written).
    bool isReadOnly() { return sqlite3_db_readonly(m_db.getHandle(), "main") == 1; }
    // Starts a write (which makes the journal beside the file) and takes it back. Throws
    // SQLite::Exception when the folder or the disk refuses it.
    void probeWrite();
    ~DatabaseConnection();

    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    SQLite::Database& db() { return m_db; }

    // A kept statement, reset and unbound on the way in and reset on the way out, so that an
    // abandoned row never holds a read lock on the file.
    class Query final {
    public:
        Query(Query&&) = delete;
        ~Query();

        SQLite::Statement* operator->() { return m_statement; }
        SQLite::Statement& operator*() { return *m_statement; }
        // Ready for the next row of a loop: reset, bindings cleared.
        void rearm();

    private:
        friend class DatabaseConnection;
        Query(SQLite::Statement& statement, bool* busyFlag);
        explicit Query(std::unique_ptr<SQLite::Statement> own);

        std::unique_ptr<SQLite::Statement> m_own;
        SQLite::Statement* m_statement;
        bool* m_busy;
    };

    // The kept statement for `sql`. When that statement is already in use further up the stack,
    // a fresh one is prepared for this use only.
    Query query(const std::string& sql);

    void exec(const char* sql) { m_db.exec(sql); }
    long long lastInsertRowid() const { return m_db.getLastInsertRowid(); }
    int changes() const { return m_db.getChanges(); }

private:
    struct Kept {
        std::unique_ptr<SQLite::Statement> statement;
        bool busy = false;
    };

    SQLite::Database m_db;
    Journal m_journal = Journal::Rollback;
    std::unordered_map<std::string, Kept> m_statements;
};

} // namespace kalvory
