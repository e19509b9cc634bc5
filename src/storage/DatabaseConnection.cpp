#include "storage/DatabaseConnection.h"

namespace kalvory {

namespace {
// How long a statement waits for another connection's lock before it fails as busy.
constexpr int kBusyTimeoutMs = 5000;
} // namespace

DatabaseConnection::DatabaseConnection(const QString& path)
    : m_db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    // Both are per connection, so they are set on every open, before anything else runs.
    m_db.exec("PRAGMA foreign_keys = ON");
    m_db.exec("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs));
}

void DatabaseConnection::useDurableJournal() {
    // The file may sit on a network share, where WAL's shared memory does not work: keep the
    // rollback journal. FULL syncs the journal before every commit returns, so a sale that was
    // reported stored survives a power cut.
    m_db.exec("PRAGMA journal_mode = DELETE");
    m_db.exec("PRAGMA synchronous = FULL");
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
