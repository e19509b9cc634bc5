/*
 * Keeps the counter's invoices and orders in a local SQLite file until the server has accepted
 * them, next to the invoice sequence and a journal that outlives the stored rows. The file is
 * opened lazily by connection(), which the database methods call inside databaseCall. A new bill
 * is turned into a SaleRow and goes through storeSale, a changed one through rewriteSale; both
 * write header, lines, payments, sequence and journal entry in one transaction, so these land
 * together or not at all. For an upload, markUploadSent comes before the request and
 * deleteAcceptedSale after the server's answer; from then on the bill is read from the journal.
 */
#include "storage/OfflineDatabaseService.h"

#include "framework/Clock.h"
#include "framework/LocalTime.h"
#include "framework/Logging.h"
#include "framework/PrivateFiles.h"
#include "storage/DatabaseConnection.h"
#include "storage/DatabaseErrorText.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseSchema.h"
#include "storage/OfflineSaleRows.h"

#include "domain/records/CartProduct.h"
#include "domain/records/PdcCollection.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kalvory {

namespace {

// A function-local static is built on first use and lives until the program ends, so the reference
// handed to the delegating constructor below stays valid for any service.
const SystemClock& systemClock() {
    static const SystemClock clock;
    return clock;
}

// A whole number read from a column that may hold a real (written by another tool): truncated.
std::optional<std::int64_t> truncatedInteger(const SQLite::Column& column, const char* what) {
    // SQLite types each stored value, not the column, so an INTEGER column can still hold a real
    // or a text. A real is cut towards zero: 41.9 gives 41 and -1.5 gives -1. NULL gives nullopt,
    // which callers treat as "no value", while text and blobs end in the default branch and throw.
    switch (column.getType()) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return column.getInt64();
    case SQLITE_FLOAT: {
        const double value = std::trunc(column.getDouble());
        // Casting a double that does not fit into int64 is undefined in C++, so the range is
        // tested before the cast. The limit of int64 is about 9.223e18; the bounds stay a little
        // inside it because doubles of that size are too coarse to hit it exactly. NaN compares
        // false with both bounds, hence the separate isfinite test.
        if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) {
            throw DatabaseError(std::string("Stored ") + what + " is out of range");
        }
        return static_cast<std::int64_t>(value);
    }
    default:
        throw DatabaseError(std::string("Stored ") + what + " is not a number");
    }
}

// OfflineDatabaseSchema::problem returns fragments such as "it is damaged (the integrity check
// failed)"; checkIsOurs puts them at the start of a sentence. The empty test is needed because
// index 0 does not exist in an empty string.
QString capitalised(const std::string& text) {
    QString out = QString::fromStdString(text);
    if (!out.isEmpty()) {
        out[0] = out[0].toUpper();
    }
    return out;
}

// EXISTS yields one row holding 0 or 1 and stops at the first match, so hasUnsyncedSales need not
// count all waiting rows the way countUnsyncedSales does.
const char* const kUnsyncedSql = "SELECT EXISTS(\n"
                                 "SELECT 1\n"
                                 "FROM offline_sales\n"
                                 "WHERE sync_status = 0\n"
                                 ") AS has_sales";

// MAX over no matching rows still returns one row, holding NULL. getNextOrderNumber depends on
// that: NULL becomes nullopt and the day starts at 1. The order_date condition is what makes order
// numbers begin again each day.
const char* const kNextOrderSql = "SELECT MAX(order_number) AS max_order\n"
                                  "FROM offline_sales\n"
                                  "WHERE document_type = 'order'\n"
                                  "AND order_date = ?";

// The addition is done inside the statement, so no value is read first that another program could
// change before the write. When the row with id 1 is absent the statement changes nothing and
// raises no error.
const char* const kIncrementSql = "UPDATE invoice_sequence\n"
                                  "SET next_invoice_number = next_invoice_number + 1\n"
                                  "WHERE id = 1";

// The sale's lines and payments go with it (the schema's cascades).
void removeSaleRow(DatabaseConnection& c, std::int64_t saleId) {
    // Runs inside the caller's transaction, which also updates the journal. SQLite carries out
    // cascades only on a connection that has foreign_keys switched on; with it off, the lines and
    // payments would stay behind without a sale. An unknown id deletes nothing and is not an
    // error.
    auto q = c.query("DELETE FROM offline_sales WHERE id = ?");
    q->bind(1, saleId);
    q->exec();
}
} // namespace

OfflineDatabaseService::OfflineDatabaseService(LocalStorageService& storage, QObject* parent)
    : OfflineDatabaseService(storage, systemClock(), parent) {}

// Neither the settings nor the file is touched here. The first call that needs connection() does
// that, so a bad location shows as an error of that call and not of the constructor.
OfflineDatabaseService::OfflineDatabaseService(LocalStorageService& storage, const Clock& clock, QObject* parent)
    : QObject(parent), m_storage(storage), m_clock(clock) {}

OfflineDatabaseService::~OfflineDatabaseService() = default;

// ---- connection ------------------------------------------------------------------------------

QString OfflineDatabaseService::resolveDatabasePath() const {
    // A location from the settings wins; a missing or blank one (a text of spaces, say) falls
    // through to the default file. The two differ in their folder: a configured folder must
    // already exist and is only checked, the default one is created. The database file itself may
    // be absent in both cases, since prepareFile makes it later. The result has native separators,
    // for messages, and is converted back before it is used to open the file.
    const std::optional<QString> configured = m_storage.databasePath();
    const QString trimmed = configured ? configured->trimmed() : QString();
    if (!trimmed.isEmpty()) {
        // Resolved against the working folder, each start from another folder would open another,
        // empty database: the sales would seem gone and logout allowed again.
        if (!isUsableDatabasePath(trimmed)) {
            throw DatabaseError(QStringLiteral("The stored database location is not a full path:\n%1\n\nEnter the full "
                                               "path of the database file in Settings (or reset it to the local "
                                               "database).")
                                    .arg(trimmed),
                                true);
        }
        const QFileInfo file(trimmed);
        const QString folder = QDir::toNativeSeparators(file.absolutePath());
        if (!QFileInfo::exists(file.absolutePath())) {
            throw DatabaseError(QStringLiteral("Database folder is not accessible:\n") + folder);
        }
        // Listing is what tells a share that exists but refuses us from one we can use.
        std::error_code error;
        // The overload with an error_code reports a refusal through error instead of throwing a
        // filesystem_error, which is not a DatabaseError. The listing itself is not used. The
        // UTF-16 path keeps folder names outside the local 8-bit code page intact.
        std::filesystem::directory_iterator listing(std::filesystem::path(file.absolutePath().toStdU16String()), error);
        if (error) {
            throw DatabaseError(QStringLiteral("Unable to access database folder:\n") + folder +
                                QStringLiteral("\n\n") + QString::fromLocal8Bit(error.message().c_str()));
        }
        return QDir::toNativeSeparators(file.absoluteFilePath());
    }

    const QString file = defaultDatabaseFile();
    if (file.isEmpty()) {
        throw DatabaseError(QStringLiteral("The documents folder of this user could not be found."));
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!privatefiles::makeFolder(folder)) {
        throw DatabaseError(QStringLiteral("Unable to create database folder:\n") + QDir::toNativeSeparators(folder));
    }
    return QDir::toNativeSeparators(file);
}

QString OfflineDatabaseService::defaultDatabaseFile() {
    // Only builds the name and creates nothing. An empty result means that Qt knows no documents
    // folder: resolveDatabasePath turns it into an error, keepsWriteAheadLog into a plain no.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        return {};
    }
    return QDir(QDir(documents).filePath(kDefaultFolderName)).filePath(kFileName);
}

bool OfflineDatabaseService::keepsWriteAheadLog(const QString& path) {
    // The write-ahead log only where the file is this user's alone (the default location, also
    // when Settings names it) on a disk of this PC. A location chosen in Settings may be a share,
    // or a folder another PC reaches as one: there every program must keep the rollback journal.
    const QString file = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
    // Programs that use a write-ahead log on one file coordinate through shared memory, which
    // works only between processes of one computer. Both names are brought into Qt's cleaned form
    // before the comparison, so the default file also matches when the settings spell it with
    // backslashes or a ".." in it.
    const QString ours = defaultDatabaseFile();
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity sameName = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity sameName = Qt::CaseSensitive;
#endif
    // Both conditions must hold. The name test alone is not enough, because the documents folder
    // itself may be redirected to a network drive; isOnLocalDisk decides that part.
    const bool alone = !ours.isEmpty() && QString::compare(file, QDir::cleanPath(ours), sameName) == 0;
    return alone && DatabaseConnection::isOnLocalDisk(file);
}

bool OfflineDatabaseService::isUsableDatabasePath(const QString& path) {
    // Blanks around the text are ignored, as in resolveDatabasePath. "data/kalvory.db" is refused
    // because it depends on the working folder. On Windows "C:/data/kalvory.db" and
    // "//server/share/kalvory.db" pass, while "/kalvory.db" is refused by the extra test below, as
    // it names no drive.
    const QString text = QDir::fromNativeSeparators(path.trimmed());
    if (text.isEmpty() || !QDir::isAbsolutePath(text)) {
        return false;
    }
#ifdef Q_OS_WIN
    // "\kalvory.db" is on whichever drive is current when the program starts.
    if (text.startsWith(u'/') && !text.startsWith(QStringLiteral("//"))) {
        return false;
    }
#endif
    return true;
}

QStringList OfflineDatabaseService::bannerLines(const QString& path) {
    const QString rule(42, u'=');
    return {rule, QStringLiteral("KALVORY DATABASE"), QStringLiteral("Path: ") + path, rule};
}

// Returns the open connection or opens one. The order of the steps matters: checkIsOurs comes
// before the journal mode and the schema are set, because those write to the file, and a foreign
// or newer file is to be refused with its content unchanged. m_connection is assigned last, so no
// caller gets a connection whose schema, write probe or journal mode failed.
DatabaseConnection& OfflineDatabaseService::connection() {
    if (m_connection) {
        return *m_connection;
    }
    const QString path = resolveDatabasePath();
    // Set before the open is tried, so m_path names the file even when a later step throws. The
    // other methods hand it to databaseCall as the path of the file they work on.
    m_path = path;
    for (const QString& line : bannerLines(path)) {
        std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    }
    // Output that goes to a file or a pipe is buffered, so without the flush the path could still
    // be missing from it when the open below fails, which is when it is most useful.
    std::fflush(stdout);
    // Held locally until the schema is in place, so that a failed open leaves nothing behind and
    // the next use tries again.
    if (QFileInfo(path).isDir()) {
        // SQLite would only say "unable to open database file".
        throw explainDatabaseError(SQLite::Exception("unable to open database file", SQLITE_CANTOPEN), path);
    }
    prepareFile(path);
    auto opened = databaseCall(path, [&] {
        auto c = std::make_unique<DatabaseConnection>(QDir::fromNativeSeparators(path));
        checkIsOurs(c->db(), path);
        // A file that cannot be written opens read-only without a word: say so now, not at the
        // first sale.
        if (c->isReadOnly()) {
            // Carries the engine's own result code, so it passes through databaseCall in the same
            // way as a write that SQLite refuses.
            throw SQLite::Exception("attempt to write a readonly database", SQLITE_READONLY);
        }
        // SQLite cannot switch into or out of write-ahead logging inside a transaction, so this
        // has to come before ensure, which opens one when the file needs a change.
        c->useDurableJournal(keepsWriteAheadLog(path) ? DatabaseConnection::Journal::WriteAhead
                                                      : DatabaseConnection::Journal::Rollback);
        OfflineDatabaseSchema::ensure(c->db());
        // The first write of a run is where a folder that refuses the journal, or a full disk,
        // shows: try one now and take it back.
        c->probeWrite();
        // Only errors of the engine are swallowed here. Anything else that pruneJournal throws
        // still makes the open fail, and the connection held in c is closed with it.
        try {
            pruneJournal(*c);
        } catch (const SQLite::Exception& e) {
            // Old rows kept one run longer cost nothing; refusing the open would stop the counter.
            qCWarning(lcDatabase) << "Old journal entries were not removed:" << e.what();
        }
        return c;
    });
    qCInfo(lcDatabase) << "Offline database opened:" << path;
    m_connection = std::move(opened);
    return *m_connection;
}

void OfflineDatabaseService::prepareFile(const QString& path) const {
    const QString file = QDir::fromNativeSeparators(path);
    if (!QFileInfo::exists(file)) {
        // Made here rather than by the engine, so that it is this user's only from the start; the
        // engine gives its journal the file's mode. An empty file is a new database to it.
        QFile created(file);
        // NewOnly makes the call fail if another program created the file after the check above,
        // so existing content is not cut to nothing. The result is not reported here, because the
        // engine's open follows in connection() in either case.
        if (privatefiles::open(created, QIODevice::WriteOnly | QIODevice::NewOnly)) {
            created.close();
        }
        return;
    }
    // At the default location the file is ours alone; one chosen in Settings may be shared on
    // purpose, and is left as it is.
    const std::optional<QString> configured = m_storage.databasePath();
    // The same blank test as in resolveDatabasePath, so a setting made of spaces counts as the
    // default location. A setting that spells out the default path counts as chosen here, and the
    // file keeps its permissions.
    if (!configured || configured->trimmed().isEmpty()) {
        privatefiles::restrictToOwner(file);
    }
}

// A file is refused in two ways that end in the same message: the schema check returns a reason,
// or the engine throws a code that speaks about the file's content. Other codes are rethrown
// unchanged, so a busy or unreachable file is not described to the user as a wrong one.
void OfflineDatabaseService::checkIsOurs(SQLite::Database& db, const QString& path) {
    std::optional<std::string> problem;
    try {
        problem = OfflineDatabaseSchema::problem(db);
    } catch (const SQLite::Exception& e) {
        // Anything else (a lock held too long, an unreadable disk) is not a verdict on the file.
        if (e.getErrorCode() == SQLITE_NOTADB) {
            problem = "it is not a database file";
        } else if (e.getErrorCode() == SQLITE_CORRUPT) {
            problem = "it is damaged";
        } else {
            throw;
        }
    }
    if (problem) {
        // The form of arg with two arguments fills both places in one pass. With two chained
        // calls, a path that happens to contain "%2" would have the reason inserted into it.
        throw DatabaseError(QStringLiteral("The offline database file cannot be used:\n%1\n\n%2. "
                                           "It was left as it is; choose another location in Settings.")
                                .arg(path, capitalised(*problem)));
    }
}

// Opens the file when it is not open yet, with the checks and errors of connection(). The
// reference is valid until close() or the end of this service.
SQLite::Database& OfflineDatabaseService::database() { return connection().db(); }

// The next call opens the file again and asks resolveDatabasePath afresh, so a location changed in
// the settings takes effect then. A reference taken from database() before this call must not be
// used afterwards.
void OfflineDatabaseService::close() { m_connection.reset(); }

// Local wall-clock time from the injected clock. The times and days this class stores come through
// here, so "today" for order numbers and journal cutoffs is the shop's day, not the UTC day.
LocalDateTime OfflineDatabaseService::now() const { return toLocalDateTime(m_clock.now()); }

// ---- invoice sequence ------------------------------------------------------------------------

bool OfflineDatabaseService::hasInvoiceSequence() {
    // The sequence is a single row with id 1. It does not exist in a new file until
    // setInvoiceSequence writes it.
    return databaseCall(m_path, [&] {
        auto q = connection().query("SELECT id FROM invoice_sequence WHERE id = ? LIMIT 1");
        q->bind(1, 1);
        return q->executeStep();
    });
}

// Keeps two cases apart: nullopt means that no sequence was ever set, whereas a row without a
// number throws, so that a broken row is not taken for a new file and started over.
std::optional<std::int64_t> OfflineDatabaseService::getInvoiceSequence() {
    return databaseCall(m_path, [&]() -> std::optional<std::int64_t> {
        auto q = connection().query("SELECT * FROM invoice_sequence WHERE id = ? LIMIT 1");
        q->bind(1, 1);
        if (!q->executeStep()) {
            return std::nullopt;
        }
        const auto value = truncatedInteger(q->getColumn("next_invoice_number"), "invoice sequence");
        if (!value) {
            throw DatabaseError(std::string("Stored invoice sequence is empty"));
        }
        return value;
    });
}

void OfflineDatabaseService::setInvoiceSequence(std::int64_t next) {
    databaseCall(m_path, [&] {
        // Covers the first setting and later ones alike: a conflict on id 1 replaces the row, so
        // this never adds a second one. The value is stored as given, so a caller that must not go
        // back below used numbers compares it with highestIssuedInvoiceNumber() first.
        auto q = connection().query("INSERT OR REPLACE INTO invoice_sequence (id, next_invoice_number) VALUES (?, ?)");
        q->bind(1, 1);
        q->bind(2, static_cast<std::int64_t>(next));
        q->exec();
    });
}

std::optional<std::int64_t> OfflineDatabaseService::highestIssuedInvoiceNumber() {
    return databaseCall(m_path, [&]() -> std::optional<std::int64_t> {
        // The row is kept by the schema's triggers, not by this class, and does not go down when a
        // sale is deleted. The triggers count only texts made of at most 18 digits: "000123"
        // counts as 123, "INV-7" is ignored. nullopt means that no such number has been recorded
        // yet.
        auto q = connection().query("SELECT highest FROM issued_invoice_numbers WHERE id = 1");
        if (!q->executeStep()) {
            return std::nullopt;
        }
        return truncatedInteger(q->getColumn(0), "highest invoice number");
    });
}

void OfflineDatabaseService::incrementInvoiceSequence() {
    databaseCall(m_path, [&] { advanceSequence(connection()); });
}

// Takes the connection instead of opening its own databaseCall, so that it joins the transaction
// of storeSale or rewriteSale. The sequence then moves only if the bill that used the number is
// committed too. Called from incrementInvoiceSequence it stands alone and SQLite commits the
// single statement by itself.
void OfflineDatabaseService::advanceSequence(DatabaseConnection& c) {
    auto q = c.query(kIncrementSql);
    q->exec();
}

// ---- order numbers ---------------------------------------------------------------------------

std::int64_t OfflineDatabaseService::getNextOrderNumber() {
    return databaseCall(m_path, [&] {
        // With orders 1, 2 and 5 stored for today the answer is 6; with none it is 1. The number
        // is not reserved: two calls without an order saved in between return the same one.
        const std::string today = now().toDayText();
        auto q = connection().query(kNextOrderSql);
        q->bind(1, today);
        std::optional<std::int64_t> highest;
        if (q->executeStep()) {
            highest = truncatedInteger(q->getColumn("max_order"), "order number");
        }
        return highest ? *highest + 1 : std::int64_t(1);
    });
}

// ---- status and removal ----------------------------------------------------------------------

void OfflineDatabaseService::cancelSale(std::int64_t saleId) {
    // Raised before the write is tried, so it moves even when the write then fails; somebody
    // comparing two values may see a change that did not land but does not miss one. deleteSale
    // and rewriteSale do the same, while storing a new sale and removing an accepted one leave it
    // alone.
    ++m_saleChanges;
    databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        // IMMEDIATE takes the write lock at the start. Waiting for another program then happens
        // here, before anything is read, and not in the middle, where a transaction that began by
        // reading can be refused the lock. If an exception leaves the block before commit, the
        // transaction's destructor rolls everything back.
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        {
            auto q = c.query("UPDATE offline_sales SET sale_status = 1 WHERE id = ?");
            q->bind(1, static_cast<std::int64_t>(saleId));
            q->exec();
        }
        // Has to follow the update: the entry is made from the row as this transaction now sees
        // it, including the cancelled status. With an unknown id the update changes nothing and no
        // entry is written.
        journalSale(c, saleId, now().toIsoText());
        transaction.commit();
    });
}

void OfflineDatabaseService::deleteSale(std::int64_t saleId) {
    ++m_saleChanges;
    databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        // The journal row survives this delete, since sale_journal has no foreign key to
        // offline_sales and the cascade does not reach it.
        removeSaleRow(c, saleId);
        // Kept, marked: the close shows a number that was given and taken back.
        auto mark = c.query("UPDATE sale_journal SET deleted_at = ? WHERE sale_id = ? AND uploaded_at IS NULL");
        // The test on uploaded_at leaves an entry the server has accepted unmarked. The readers of
        // uploaded bills skip rows that have a deleted_at, so marking it would hide a bill that
        // does exist at the server.
        mark->bind(1, now().toIsoText());
        mark->bind(2, static_cast<std::int64_t>(saleId));
        mark->exec();
        transaction.commit();
    });
}

void OfflineDatabaseService::deleteAcceptedSale(std::int64_t saleId) {
    databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        // The removal need not wait for the disk. Once the commit returns a crash cannot undo it
        // (the write-ahead log is written by then), and a power cut that does leaves the sale
        // marked as sent, durably, before its request left: the next run sends it first and the
        // server, which holds it, accepts it once. The next durable commit (the next marks, a sale
        // stored) syncs the removal with it. The rollback journal keeps its sync: without it a
        // power cut can damage the file.
        const DatabaseConnection::UnsyncedCommits unsynced(c);
        // Built after unsynced and therefore destroyed before it, so the whole transaction,
        // whether it ends in a commit or a rollback, lies within the lifetime of that setting.
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        removeSaleRow(c, saleId);
        // Belongs in the same transaction as the removal. If the sale went first and the mark were
        // lost, the bill would be found neither among the stored sales nor among the uploaded
        // journal entries.
        journalUploaded(c, saleId, now().toIsoText());
        transaction.commit();
    });
}

// ---- journal ---------------------------------------------------------------------------------

namespace {

// One row per sale: the first store inserts it, later changes overwrite it. The conflict branch
// also clears uploaded_at and deleted_at, because a sale that is being written again is stored
// here and is neither sent nor removed. The fifteen placeholders are bound by position in
// journalSale.
const char* const kJournalUpsert =
    "INSERT INTO sale_journal (sale_id, kind, number, created_at, customer_name, credit_party_id, "
    "credit_party_name, status, grand_total, bill_discount, cheque_amount, payments, taxes, record, written_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(sale_id) DO UPDATE SET kind = excluded.kind, number = excluded.number, "
    "created_at = excluded.created_at, customer_name = excluded.customer_name, "
    "credit_party_id = excluded.credit_party_id, credit_party_name = excluded.credit_party_name, "
    "status = excluded.status, grand_total = excluded.grand_total, bill_discount = excluded.bill_discount, "
    "cheque_amount = excluded.cheque_amount, payments = excluded.payments, taxes = excluded.taxes, "
    "record = excluded.record, written_at = excluded.written_at, uploaded_at = NULL, deleted_at = NULL";

// readJournal reads these by position, from sale_id at 0 to deleted_at at 15, so a column added or
// moved here must be changed there as well. written_at is not among them.
const char* const kJournalColumns =
    "sale_id, kind, number, created_at, customer_name, credit_party_id, credit_party_name, status, grand_total, "
    "bill_discount, cheque_amount, payments, taxes, record, uploaded_at, deleted_at";

// In SQLiteCpp, bind with an index and no value binds NULL, so an absent text is stored as NULL
// and not as an empty string.
void bindOptional(SQLite::Statement& s, int index, const std::optional<std::string>& value) {
    if (value) {
        s.bind(index, *value);
    } else {
        s.bind(index);
    }
}

} // namespace

void OfflineDatabaseService::journalSale(DatabaseConnection& c, std::int64_t saleId, const std::string& at) {
    // Reads the sale back from the tables instead of taking the caller's values, so the entry
    // shows what was really stored. Callers must therefore have written header, lines and payments
    // before, and commit only after. The argument at goes into written_at alone; created_at comes
    // from the sale, so an edited bill stays in the period in which it was made.
    std::optional<JournalEntry> entry;
    try {
        if (const std::optional<OfflineSaleRecord> sale = readSale(c, saleId)) {
            entry = journalEntryOf(*sale);
        }
    } catch (const SQLite::Exception&) {
        // This handler has to stand before the next one: SQLite::Exception is itself a
        // std::exception and would otherwise be logged and dropped, leaving a sale committed
        // without its entry after a failed read.
        throw; // the file refused: the sale goes back with its journal entry
    } catch (const std::exception& e) {
        // A row stored but not readable as a sale (another tool's value in a column): the sale is
        // kept and left out of the journal, rather than lost because its entry could not be made.
        qCWarning(lcDatabase) << "Sale" << saleId << "stored without a journal entry:" << e.what();
    }
    // Also reached when no sale has this id. An entry written earlier for the sale is then left as
    // it was.
    if (!entry) {
        return;
    }
    const JournalEntry& e = *entry;
    auto q = c.query(kJournalUpsert);
    q->bind(1, static_cast<std::int64_t>(e.saleId));
    q->bind(2, e.kind);
    bindOptional(*q, 3, e.number);
    q->bind(4, e.createdAt.toIsoText());
    bindOptional(*q, 5, e.customerName);
    if (e.creditPartyId) {
        q->bind(6, static_cast<std::int64_t>(*e.creditPartyId));
    } else {
        q->bind(6);
    }
    bindOptional(*q, 7, e.creditPartyName);
    q->bind(8, e.cancelled ? 1 : 0);
    q->bind(9, e.grandTotal);
    q->bind(10, e.billDiscount);
    q->bind(11, e.cheque);
    q->bind(12, journalPaymentsToJson(e.payments));
    q->bind(13, journalTaxesToJson(e.taxes));
    q->bind(14, e.record);
    q->bind(15, at);
    q->exec();
}

void OfflineDatabaseService::journalUploaded(DatabaseConnection& c, std::int64_t saleId, const std::string& at) {
    // A sale stored before the journal existed may have no row here. The update then changes
    // nothing and raises no error, and the removal of the sale goes on.
    auto q = c.query("UPDATE sale_journal SET uploaded_at = ? WHERE sale_id = ?");
    q->bind(1, at);
    q->bind(2, static_cast<std::int64_t>(saleId));
    q->exec();
}

void OfflineDatabaseService::pruneJournal(DatabaseConnection& c) const {
    // Counting starts at midnight, so the cutoff does not shift during the day. The day handed on
    // may be zero or negative, and dateRollingOver is relied on to carry it into earlier months.
    const LocalDateTime today = now().startOfDay();
    const std::optional<LocalDateTime> cutoff =
        LocalDateTime::dateRollingOver(today.year, today.month, std::int64_t(today.day) - kJournalKeptDays);
    if (!cutoff) {
        return;
    }
    // Times are stored as text and compared as text below, which depends on toIsoText giving
    // strings that sort in time order.
    const std::string before = cutoff->toIsoText();
    // Looked for first: most opens find nothing, and an open must not wait for the write lock
    // another program holds.
    {
        auto q = c.query("SELECT EXISTS(SELECT 1 FROM sale_journal WHERE created_at < ?) "
                         "OR EXISTS(SELECT 1 FROM shifts WHERE closed_at IS NOT NULL AND closed_at < ?)");
        q->bind(1, before);
        q->bind(2, before);
        if (!q->executeStep() || q->getColumn(0).getInt64() == 0) {
            return;
        }
    }
    SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
    {
        // An open shift's report still needs its bills, however long it has been open; a sale
        // still stored is journalled again by its next change.
        auto q = c.query("DELETE FROM sale_journal WHERE created_at < ? "
                         "AND created_at < COALESCE((SELECT MIN(opened_at) FROM shifts WHERE closed_at IS NULL), ?) "
                         "AND sale_id NOT IN (SELECT id FROM offline_sales)");
        // MIN over no open shift is NULL, so COALESCE falls back to the cutoff and the second
        // condition repeats the first. With a cutoff of 1 March and a shift open since 20
        // February, only entries from before 20 February go; those from the 20th on stay for the
        // shift's report.
        q->bind(1, before);
        q->bind(2, before);
        q->exec();
    }
    {
        // Only closed shifts can match, since an open one has no closed_at. Their cash movements
        // are removed by the cascade on shift_cash_moves.
        auto q = c.query("DELETE FROM shifts WHERE closed_at IS NOT NULL AND closed_at < ?");
        q->bind(1, before);
        q->exec();
    }
    transaction.commit();
}

std::vector<JournalEntry> OfflineDatabaseService::readJournal(DatabaseConnection& c, const LocalDateTime& from,
                                                              const std::optional<LocalDateTime>& until) {
    // The period includes from and excludes until, so a bill made exactly when one period ends and
    // the next begins is counted once, in the later one. Without until the parameter is NULL and
    // the middle test holds for each row, which leaves the end open. Bills with equal times are
    // ordered by sale_id, so the result is stable.
    auto q = c.query(std::string("SELECT ") + kJournalColumns +
                     " FROM sale_journal WHERE created_at >= ? AND (? IS NULL OR created_at < ?) "
                     "ORDER BY created_at ASC, sale_id ASC");
    q->bind(1, from.toIsoText());
    bindOptional(*q, 2, until ? std::optional<std::string>(until->toIsoText()) : std::nullopt);
    bindOptional(*q, 3, until ? std::optional<std::string>(until->toIsoText()) : std::nullopt);
    std::vector<JournalEntry> entries;
    while (q->executeStep()) {
        JournalEntry e;
        e.saleId = q->getColumn(0).getInt64();
        e.kind = q->getColumn(1).getString();
        e.number = OfflineSaleRows::optionalText(q->getColumn(2));
        e.createdAt = LocalDateTime::parseIso(q->getColumn(3).getString());
        e.customerName = OfflineSaleRows::optionalText(q->getColumn(4));
        e.creditPartyId =
            q->getColumn(5).isNull() ? std::nullopt : std::optional<std::int64_t>(q->getColumn(5).getInt64());
        e.creditPartyName = OfflineSaleRows::optionalText(q->getColumn(6));
        e.cancelled = q->getColumn(7).getInt64() == 1;
        e.grandTotal = q->getColumn(8).getDouble();
        e.billDiscount = q->getColumn(9).getDouble();
        e.cheque = q->getColumn(10).getDouble();
        e.payments = journalPaymentsFromJson(q->getColumn(11).getString());
        e.taxes = journalTaxesFromJson(q->getColumn(12).getString());
        e.record = q->getColumn(13).getString();
        e.uploadedAt = OfflineSaleRows::optionalTime(q->getColumn(14));
        e.deletedAt = OfflineSaleRows::optionalTime(q->getColumn(15));
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<JournalEntry> OfflineDatabaseService::getJournalEntries(const LocalDateTime& from,
                                                                    const std::optional<LocalDateTime>& until) {
    return databaseCall(m_path, [&] { return readJournal(connection(), from, until); });
}

std::vector<StoredSaleSummary> OfflineDatabaseService::getUploadedJournalSummaries(int days) {
    // The window starts at midnight, days before today; 0 means today only. On the 10th with days
    // = 30 the day passed on is -20, which dateRollingOver has to carry into the month before.
    const LocalDateTime today = now().startOfDay();
    const std::optional<LocalDateTime> since =
        LocalDateTime::dateRollingOver(today.year, today.month, std::int64_t(today.day) - days);
    return databaseCall(m_path, [&] {
        // A deleted entry never reached the server; an uploaded one left the stored sales.
        auto q = connection().query("SELECT sale_id, record FROM sale_journal WHERE uploaded_at IS NOT NULL "
                                    "AND deleted_at IS NULL AND created_at >= ? ORDER BY created_at DESC, "
                                    "sale_id DESC");
        q->bind(1, (since ? *since : today).toIsoText());
        std::vector<StoredSaleSummary> bills;
        while (q->executeStep()) {
            // executeStep stands outside the try, so a failed read from the file ends the whole
            // call, whereas a record that cannot be decoded costs only its own row.
            try {
                OfflineSaleRecord sale = saleRecordFromJson(q->getColumn(1).getString());
                StoredSaleSummary summary{std::move(sale), 0};
                // Counted before the lists are emptied below; the other way round each bill would
                // show zero lines. The header is all a list of bills needs besides this count.
                summary.itemCount = summary.sale.items.size();
                summary.sale.items.clear();
                summary.sale.payments.clear();
                // The record was written while the sale was still waiting to be sent, so the
                // status inside it is out of date and is replaced here.
                summary.sale.sync_status = kUploadedSyncStatus;
                bills.push_back(std::move(summary));
            } catch (const std::exception& e) {
                // One damaged record does not hide the month's other bills.
                qCWarning(lcDatabase) << "An uploaded bill's journal record cannot be read (sale"
                                      << q->getColumn(0).getInt64() << "):" << e.what();
            }
        }
        return bills;
    });
}

std::optional<OfflineSaleRecord> OfflineDatabaseService::getUploadedJournalSale(std::int64_t saleId) {
    // For one bill with its lines and payments, as a reprint needs. Unlike in the list above, a
    // record that cannot be decoded throws to the caller. nullopt covers an unknown sale, one not
    // uploaded yet, one marked deleted and one already pruned.
    return databaseCall(m_path, [&]() -> std::optional<OfflineSaleRecord> {
        auto q = connection().query(
            "SELECT record FROM sale_journal WHERE sale_id = ? AND uploaded_at IS NOT NULL AND deleted_at IS NULL");
        q->bind(1, static_cast<std::int64_t>(saleId));
        if (!q->executeStep()) {
            return std::nullopt;
        }
        OfflineSaleRecord sale = saleRecordFromJson(q->getColumn(0).getString());
        sale.sync_status = kUploadedSyncStatus;
        return sale;
    });
}

void OfflineDatabaseService::markUploadSent(const std::vector<std::int64_t>& saleIds) {
    databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        // One commit, synced before it returns: a crash (or a power cut) right after a request
        // went out still finds its mark.
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        // One reading of the clock for the whole batch, so sales sent together carry the same
        // time.
        const std::string sentAt = now().toIsoText();
        auto mark = c.query("UPDATE offline_sales SET upload_sent_at = ? WHERE id = ?");
        for (const std::int64_t id : saleIds) {
            // The statement is prepared once and used for each id. SQLite refuses new values for a
            // statement that has run until it is reset, so this must come before the binds. An id
            // that is no longer stored matches no row and is passed over.
            mark.rearm();
            mark->bind(1, sentAt);
            mark->bind(2, static_cast<std::int64_t>(id));
            mark->exec();
        }
        transaction.commit();
    });
}

void OfflineDatabaseService::clearUploadSent(const std::vector<std::int64_t>& saleIds) {
    databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        // Puts the column back to NULL, the value a newly stored sale has, since kInsertSale does
        // not set it. The whole batch is cleared in one commit.
        auto clear = c.query("UPDATE offline_sales SET upload_sent_at = NULL WHERE id = ?");
        for (const std::int64_t id : saleIds) {
            clear.rearm();
            clear->bind(1, static_cast<std::int64_t>(id));
            clear->exec();
        }
        transaction.commit();
    });
}

std::int64_t OfflineDatabaseService::countUnsyncedSales() {
    return databaseCall(m_path, [&] {
        // New sales and rewritten ones get status 0, so an uploaded-then-edited state needs no
        // case of its own. Invoices and orders are both counted, and cancelled sales too, because
        // sale_status is not looked at.
        auto q = connection().query("SELECT COUNT(*) FROM offline_sales WHERE sync_status = 0");
        return q->executeStep() ? q->getColumn(0).getInt64() : std::int64_t(0);
    });
}

std::int64_t OfflineDatabaseService::countStoredOrders() {
    return databaseCall(m_path, [&] {
        // An order that was converted is no longer counted here: the conversion changes its
        // document_type while the row and its id stay.
        auto q =
            connection().query("SELECT COUNT(*) FROM offline_sales WHERE sync_status = 0 AND document_type = 'order'");
        return q->executeStep() ? q->getColumn(0).getInt64() : std::int64_t(0);
    });
}

bool OfflineDatabaseService::hasUnsyncedSales() {
    return databaseCall(m_path, [&] {
        auto q = connection().query(kUnsyncedSql);
        return q->executeStep() && q->getColumn("has_sales").getInt64() == 1;
    });
}

bool OfflineDatabaseService::hasOfflineSaleWithInvoiceNumber() {
    return databaseCall(m_path, [&] {
        // A number made only of spaces counts as none. Neither the upload status nor a
        // cancellation matters for the answer.
        auto q = connection().query("SELECT id FROM offline_sales WHERE invoice_number IS NOT NULL "
                                    "AND TRIM(invoice_number) != '' LIMIT 1");
        return q->executeStep();
    });
}

// ---- storing ---------------------------------------------------------------------------------

namespace {

std::optional<std::string> textOrNull(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

void bindText(SQLite::Statement& s, int index, const std::optional<std::string>& value) {
    if (value) {
        s.bind(index, *value);
    } else {
        s.bind(index);
    }
}

// Seventeen placeholders: kind, invoice number, order number and order day are 1 to 4, the twelve
// header columns are 5 to 16 and created_at is 17. The last two columns are fixed, so each new row
// starts as waiting to be sent; sale_status and upload_sent_at take the schema's defaults, 0 and
// NULL.
const char* const kInsertSale =
    "INSERT INTO offline_sales (document_type, invoice_number, order_number, order_date, customer_name, "
    "customer_phone, credit_party_id, credit_party_name, bill_discount_amount, bill_discount_percent, round_off, "
    "grand_total, pdc_date, pdc_amount, pdc_bank_name, pdc_cheque_no, created_at, sync_status, sync_error) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, NULL)";

// The columns every rewrite sets, in the order bindHeader binds them.
#define KALVORY_HEADER_SET                                                                                             \
    "customer_name = ?, customer_phone = ?, credit_party_id = ?, credit_party_name = ?, "                              \
    "bill_discount_amount = ?, bill_discount_percent = ?, round_off = ?, grand_total = ?, pdc_date = ?, "              \
    "pdc_amount = ?, pdc_bank_name = ?, pdc_cheque_no = ?, sync_status = 0, sync_error = NULL "

// The shared part ends by setting sync_status to 0 and sync_error to NULL, so a changed sale waits
// for upload again without its former error. The invoice number, created_at and upload_sent_at are
// not in the statement and keep their values. The id is parameter 13.
const char* const kUpdateInvoice = "UPDATE offline_sales SET " KALVORY_HEADER_SET "WHERE id = ?";
// The test on document_type makes the update match nothing when the id belongs to an invoice,
// which rewriteSale then reports.
const char* const kUpdateOrder = "UPDATE offline_sales SET " KALVORY_HEADER_SET "WHERE id = ? AND document_type = ?";
// WHERE looks at the row as it was before the update, so it still finds the order although SET
// changes document_type. Parameters 1 to 3 are the new values, 4 to 15 the header, 16 the id and
// 17 the old kind. The order number and its day are not touched and stay readable on the invoice.
const char* const kConvertOrder =
    "UPDATE offline_sales SET document_type = ?, invoice_number = ?, created_at = ?, " KALVORY_HEADER_SET
    "WHERE id = ? AND document_type = ?";
#undef KALVORY_HEADER_SET

} // namespace

// One offline_sales row as it is written: the counter's values with the empty-text rule of the
// document kind applied, plus the columns only new rows and conversions set.
struct OfflineDatabaseService::SaleRow {
    std::optional<std::int64_t> creditPartyId;
    std::optional<std::string> creditPartyName;
    std::optional<std::string> customerName;
    std::optional<std::string> customerPhone;
    double billDiscountAmount = 0.0;
    double billDiscountPercent = 0.0;
    double grandTotal = 0.0;
    double roundOff = 0.0;
    // Points into the SaleValues the row was made from and owns nothing, so those values must live
    // until the row has been bound. The callers here build the row from an argument that outlives
    // the store or rewrite.
    const std::optional<PdcCollection>* cheque = nullptr;
    // Only for new rows and conversions.
    std::string documentType;
    // header() leaves the fields from here to createdAt unset. That does no harm in updateSale and
    // updateOrder, whose statements have no place for them, but newInvoice and saveOrder must fill
    // what their kind needs.
    std::optional<std::string> invoiceNumber;
    std::optional<std::int64_t> orderNumber;
    std::optional<std::string> orderDate;
    std::string createdAt;
    // The held bill a new sale settles.
    std::optional<std::int64_t> heldBillId;

    // The header columns of a bill of the given kind: an invoice stores an empty customer text
    // as none, an order as it is.
    static SaleRow header(const SaleValues& v, const std::string& documentType) {
        const bool invoice = documentType == OfflineSaleRecord::kInvoice;
        SaleRow row;
        row.creditPartyId = v.creditPartyId;
        row.creditPartyName = v.creditPartyName;
        row.customerName = invoice ? textOrNull(v.customerName) : std::optional<std::string>(v.customerName);
        row.customerPhone = invoice ? textOrNull(v.customerPhone) : std::optional<std::string>(v.customerPhone);
        row.billDiscountAmount = v.billDiscountAmount;
        row.billDiscountPercent = v.billDiscountPercent;
        row.grandTotal = v.grandTotal;
        row.roundOff = v.roundOff;
        row.cheque = &v.cheque;
        row.documentType = documentType;
        // Used by storeSale alone; rewriteSale does not read it, so changing or converting a
        // stored bill settles no held bill.
        row.heldBillId = v.heldBillId;
        return row;
    }

    // A bill that becomes an invoice now: a new one, or an order converted.
    static SaleRow newInvoice(const SaleValues& v, const QString& invoiceNumber, std::string createdAt) {
        SaleRow row = header(v, OfflineSaleRecord::kInvoice);
        row.invoiceNumber = invoiceNumber.toStdString();
        row.createdAt = std::move(createdAt);
        return row;
    }

    // Binds the twelve columns every store and rewrite writes, from `index` on; returns the next index.
    int bindHeader(SQLite::Statement& s, int index) const {
        // The order of the binds must match both the columns in kInsertSale and the shared SET
        // list. The returned index lets the caller go on behind them: a new sale starts at 5 and
        // gets 17 for created_at, a plain update starts at 1 and gets 13 for the id, a conversion
        // starts at 4 and gets 16.
        bindText(s, index++, customerName);
        bindText(s, index++, customerPhone);
        if (creditPartyId) {
            s.bind(index++, static_cast<std::int64_t>(*creditPartyId));
        } else {
            s.bind(index++);
        }
        bindText(s, index++, creditPartyName);
        s.bind(index++, billDiscountAmount);
        s.bind(index++, billDiscountPercent);
        s.bind(index++, roundOff);
        s.bind(index++, grandTotal);
        // Two things can be absent: the pointer, when no values were attached, and the cheque
        // inside the optional. Either way the four cheque columns become NULL. A cheque without a
        // date still stores its amount, bank and number.
        const PdcCollection* pdc = cheque && *cheque ? &**cheque : nullptr;
        bindText(s, index++,
                 pdc && pdc->pdcDate ? std::optional<std::string>(pdc->pdcDate->toIsoText()) : std::nullopt);
        if (pdc) {
            s.bind(index++, pdc->amount);
        } else {
            s.bind(index++);
        }
        bindText(s, index++, pdc ? std::optional<std::string>(pdc->bankName) : std::nullopt);
        bindText(s, index++, pdc ? std::optional<std::string>(pdc->chequeNo) : std::nullopt);
        return index;
    }
};

void OfflineDatabaseService::insertItems(DatabaseConnection& c, std::int64_t saleId,
                                         const std::vector<CartProduct>& items) const {
    if (items.empty()) {
        return;
    }
    auto insert = c.query(OfflineSaleRows::kInsertItem);
    // One time for the whole cart, so the lines of a bill do not differ by moments. They are
    // inserted in cart order, and kSelectItems brings that order back by sorting on id.
    const LocalDateTime at = now();
    for (const CartProduct& line : items) {
        insert.rearm();
        OfflineSaleRows::bindItem(*insert, saleId, line, at);
        insert->exec();
    }
}

void OfflineDatabaseService::insertPayments(DatabaseConnection& c, std::int64_t saleId,
                                            const PaymentAmounts& payments) {
    auto insert = c.query("INSERT INTO offline_sale_payments (sale_id, payment_mode_id, amount) VALUES (?, ?, ?)");
    for (const auto& [modeId, amount] : payments) {
        // Written as a negated comparison so that NaN is skipped as well; amount <= 0.0 would be
        // false for it and let it through. With cash 500 and card 0, only the cash row is stored.
        if (!(amount > 0.0)) {
            continue;
        }
        insert.rearm();
        insert->bind(1, static_cast<std::int64_t>(saleId));
        insert->bind(2, static_cast<std::int64_t>(modeId));
        insert->bind(3, amount);
        insert->exec();
    }
}

std::int64_t OfflineDatabaseService::storeSale(const SaleRow& values, const std::vector<CartProduct>& items,
                                               const PaymentAmounts* payments, bool advance) {
    return databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        std::int64_t saleId = 0;
        {
            auto insert = c.query(kInsertSale);
            insert->bind(1, values.documentType);
            bindText(*insert, 2, values.invoiceNumber);
            if (values.orderNumber) {
                insert->bind(3, static_cast<std::int64_t>(*values.orderNumber));
            } else {
                insert->bind(3);
            }
            bindText(*insert, 4, values.orderDate);
            const int next = values.bindHeader(*insert, 5);
            insert->bind(next, values.createdAt);
            // invoice_number is UNIQUE, so a number that is already stored makes this throw. The
            // transaction rolls back and the sequence has not moved.
            insert->exec();
            // Must be read before insertItems, as each further insert changes it. The trigger that
            // this insert fires also adds a row, but SQLite puts the value back when a trigger
            // ends.
            saleId = c.lastInsertRowid();
        }
        insertItems(c, saleId, items);
        // A null pointer means an order, which stores no payments. An invoice passes its payments
        // even when there are none.
        if (payments) {
            insertPayments(c, saleId, *payments);
        }
        if (advance) {
            advanceSequence(c);
        }
        settleHeldBill(c, values.heldBillId);
        // Comes last because it reads the lines and payments written above. For a new bill,
        // written_at in the journal equals created_at. If the engine fails here, the sale and the
        // advanced sequence are rolled back with it.
        journalSale(c, saleId, values.createdAt);
        transaction.commit();
        return saleId;
    });
}

std::int64_t OfflineDatabaseService::saveSale(const QString& invoiceNumber, const SaleValues& values) {
    // Leaves the sequence alone. The highest issued number is still raised, since the schema's
    // trigger fires for any stored invoice number.
    return storeInvoice(invoiceNumber, values, false);
}

std::int64_t OfflineDatabaseService::saveSaleAndAdvanceSequence(const QString& invoiceNumber,
                                                                const SaleValues& values) {
    return storeInvoice(invoiceNumber, values, true);
}

std::int64_t OfflineDatabaseService::storeInvoice(const QString& invoiceNumber, const SaleValues& values,
                                                  bool advanceSequence) {
    // Inside this method the parameter hides the member function of the same name; it is only
    // passed on, and storeSale does the advancing within its transaction.
    return storeSale(SaleRow::newInvoice(values, invoiceNumber, now().toIsoText()), values.lines, &values.payments,
                     advanceSequence);
}

std::int64_t OfflineDatabaseService::saveOrder(std::int64_t orderNumber, const SaleValues& values) {
    // One reading of the clock gives both the order's time and its day.
    const LocalDateTime moment = now();
    SaleRow row = SaleRow::header(values, OfflineSaleRecord::kOrder);
    row.orderNumber = orderNumber;
    row.orderDate = moment.toDayText();
    row.createdAt = moment.toIsoText();
    // An order has no invoice number, so the sequence stays, and any payments in values are not
    // stored.
    return storeSale(row, values.lines, nullptr, false);
}

// ---- rewriting -------------------------------------------------------------------------------

void OfflineDatabaseService::rewriteSale(Rewrite kind, const SaleRow& values, const std::vector<CartProduct>& items,
                                         const PaymentAmounts* payments, std::int64_t saleId, bool advance) {
    ++m_saleChanges;
    databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        SQLite::Transaction transaction(c.db(), SQLite::TransactionBehavior::IMMEDIATE);
        {
            auto update = c.query(kind == Rewrite::Invoice ? kUpdateInvoice
                                  : kind == Rewrite::Order ? kUpdateOrder
                                                           : kConvertOrder);
            int index = 1;
            if (kind == Rewrite::Conversion) {
                update->bind(index++, OfflineSaleRecord::kInvoice);
                bindText(*update, index++, values.invoiceNumber);
                update->bind(index++, values.createdAt);
            }
            index = values.bindHeader(*update, index);
            update->bind(index++, static_cast<std::int64_t>(saleId));
            // kUpdateInvoice has no parameter for the kind, and binding one anyway would fail. For
            // the other two the row must still be an order, so converting the same order a second
            // time matches nothing and throws below.
            if (kind != Rewrite::Invoice) {
                update->bind(index++, OfflineSaleRecord::kOrder);
            }
            // Without this check a missing id, or an invoice handed to an order rewrite, would have
            // its lines replaced under a header nobody updated, and the caller told it worked.
            if (update->exec() == 0) {
                // SQLite counts the rows that matched, even when the new values equal the old
                // ones, so saving a bill without changes does not end up here. The throw leaves
                // the transaction uncommitted.
                throw DatabaseError(kind == Rewrite::Invoice ? "No stored sale with id " + std::to_string(saleId)
                                                             : "No stored order with id " + std::to_string(saleId));
            }
        }
        {
            // Lines are replaced as a whole instead of being compared with the stored ones: added,
            // changed and removed lines need no separate handling, and each line gets a new row
            // id.
            auto deleteItems = c.query("DELETE FROM offline_sale_items WHERE sale_id = ?");
            deleteItems->bind(1, static_cast<std::int64_t>(saleId));
            deleteItems->exec();
        }
        // Null and empty differ here. An order passes null and its payment rows are not looked at;
        // an invoice with no payments passes an empty set, which removes those stored before.
        if (payments) {
            auto deletePayments = c.query("DELETE FROM offline_sale_payments WHERE sale_id = ?");
            deletePayments->bind(1, static_cast<std::int64_t>(saleId));
            deletePayments->exec();
        }
        insertItems(c, saleId, items);
        if (payments) {
            insertPayments(c, saleId, *payments);
        }
        if (advance) {
            advanceSequence(c);
        }
        // Uses the time of the change for written_at. The entry is overwritten under the same
        // sale_id, which also clears its upload and deletion marks.
        journalSale(c, saleId, now().toIsoText());
        transaction.commit();
    });
}

void OfflineDatabaseService::updateSale(std::int64_t saleId, const SaleValues& values) {
    // The invoice number and creation time are kept, as the statement for this kind does not
    // contain them.
    rewriteSale(Rewrite::Invoice, SaleRow::header(values, OfflineSaleRecord::kInvoice), values.lines, &values.payments,
                saleId, false);
}

void OfflineDatabaseService::updateOrder(std::int64_t saleId, const SaleValues& values) {
    rewriteSale(Rewrite::Order, SaleRow::header(values, OfflineSaleRecord::kOrder), values.lines, nullptr, saleId,
                false);
}

void OfflineDatabaseService::convertOrderToInvoice(std::int64_t saleId, const QString& invoiceNumber,
                                                   const SaleValues& values) {
    convertOrder(saleId, invoiceNumber, values, false);
}

void OfflineDatabaseService::convertOrderToInvoiceAndAdvanceSequence(std::int64_t saleId, const QString& invoiceNumber,
                                                                     const SaleValues& values) {
    convertOrder(saleId, invoiceNumber, values, true);
}

void OfflineDatabaseService::convertOrder(std::int64_t saleId, const QString& invoiceNumber, const SaleValues& values,
                                          bool advanceSequence) {
    // newInvoice gives the row a new created_at, so the bill counts in the period in which it
    // became an invoice and not in that of the order. The sale id stays, so its journal entry
    // turns from an order into an invoice instead of a second one being added.
    rewriteSale(Rewrite::Conversion, SaleRow::newInvoice(values, invoiceNumber, now().toIsoText()), values.lines,
                &values.payments, saleId, advanceSequence);
}

// ---- reading ---------------------------------------------------------------------------------

namespace {

const std::string kSelectSaleById =
    std::string("SELECT ") + OfflineSaleRows::kSaleColumns + " FROM offline_sales WHERE id = ? LIMIT 1";
// AUTOINCREMENT gives growing ids and does not reuse those of deleted sales, so sorting by id is
// sorting by when a sale was first stored; a converted order keeps its old place. sale_journal
// depends on the same rule, as its rows are keyed by ids of sales that may be gone.
const std::string kSelectSalesNewestFirst =
    std::string("SELECT ") + OfflineSaleRows::kSaleColumns + " FROM offline_sales ORDER BY id DESC";
const std::string kSelectSalesOldestFirst =
    std::string("SELECT ") + OfflineSaleRows::kSaleColumns + " FROM offline_sales ORDER BY id ASC";
// The header columns, then the number of lines (kSaleColumns has 20 columns, so it is column 20).
const std::string kSummaryColumns = std::string("SELECT ") + OfflineSaleRows::kSaleColumns +
                                    ", (SELECT COUNT(*) FROM offline_sale_items AS i WHERE i.sale_id = "
                                    "offline_sales.id) FROM offline_sales ";
const std::string kSelectSummariesNewestFirst = kSummaryColumns + "ORDER BY id DESC";
const std::string kSelectSummariesOldestFirst = kSummaryColumns + "ORDER BY id ASC";
// Counted from zero, so it is the column right after the header's 0 to 19. It must move when a
// column is added to kSaleColumns.
constexpr int kItemCountColumn = 20;
const std::string kSelectItems = std::string("SELECT ") + OfflineSaleRows::kItemColumns +
                                 " FROM offline_sale_items WHERE sale_id = ? ORDER BY id ASC";
const std::string kSelectPayments = std::string("SELECT ") + OfflineSaleRows::kPaymentColumns +
                                    " FROM offline_sale_payments WHERE sale_id = ? ORDER BY id ASC";

// The order text is never put into SQL: it picks one of two fixed statements.
const std::string& pickOrder(const QString& order, const std::string& newestFirst, const std::string& oldestFirst) {
    // The comparison is exact, letter case and spaces included, so "id desc" is refused with an
    // error instead of falling back to some order.
    if (order == u"id DESC") {
        return newestFirst;
    }
    if (order == u"id ASC") {
        return oldestFirst;
    }
    throw DatabaseError(
        QStringLiteral("Unsupported order for stored sales: \"%1\" (use \"id DESC\" or \"id ASC\")").arg(order));
}

} // namespace

void OfflineDatabaseService::readLinesAndPayments(DatabaseConnection& c, OfflineSaleRecord& sale) {
    {
        // Lines and payments are appended, so the record must come with its id set and both lists
        // empty.
        auto items = c.query(kSelectItems);
        items->bind(1, static_cast<std::int64_t>(sale.id));
        while (items->executeStep()) {
            sale.items.push_back(OfflineSaleRows::buildItem(*items, sale.id));
        }
    }
    auto payments = c.query(kSelectPayments);
    payments->bind(1, static_cast<std::int64_t>(sale.id));
    while (payments->executeStep()) {
        sale.payments.push_back(OfflineSaleRows::buildPayment(*payments, sale.id));
    }
}

std::optional<OfflineSaleRecord> OfflineDatabaseService::readSale(DatabaseConnection& c, std::int64_t saleId) {
    std::optional<OfflineSaleRecord> sale;
    {
        // The block ends the header statement before the lines and payments are read. A missing
        // sale gives nullopt, which journalSale takes as nothing to record.
        auto header = c.query(kSelectSaleById);
        header->bind(1, static_cast<std::int64_t>(saleId));
        if (!header->executeStep()) {
            return std::nullopt;
        }
        sale = OfflineSaleRows::buildSale(*header);
    }
    readLinesAndPayments(c, *sale);
    return sale;
}

std::vector<OfflineSaleRecord> OfflineDatabaseService::getOfflineSales(const QString& order) {
    // Chosen before databaseCall, so a wrong order text is reported without opening the file. The
    // pointer refers to a constant of this namespace and stays valid throughout the call.
    const std::string* sql = &pickOrder(order, kSelectSalesNewestFirst, kSelectSalesOldestFirst);
    return databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        std::vector<OfflineSaleRecord> sales;
        auto rows = c.query(*sql);
        // The outer statement stays open while two more queries run for each sale, which SQLite
        // allows on one connection. It also keeps one read transaction alive for the loop, so each
        // sale and its lines come from the same state of the file.
        while (rows->executeStep()) {
            sales.push_back(OfflineSaleRows::buildSale(*rows));
            readLinesAndPayments(c, sales.back());
        }
        return sales;
    });
}

std::vector<StoredSaleSummary> OfflineDatabaseService::getOfflineSaleSummaries(const QString& order) {
    const std::string* sql = &pickOrder(order, kSelectSummariesNewestFirst, kSelectSummariesOldestFirst);
    return databaseCall(m_path, [&] {
        DatabaseConnection& c = connection();
        std::vector<StoredSaleSummary> sales;
        auto rows = c.query(*sql);
        while (rows->executeStep()) {
            // The lines and payments stay empty; the count comes from the subselect in the same
            // row. One statement therefore serves the whole list, where getOfflineSales needs two
            // more per sale.
            StoredSaleSummary summary{OfflineSaleRows::buildSale(*rows), 0};
            summary.itemCount = std::size_t(rows->getColumn(kItemCountColumn).getInt64());
            sales.push_back(std::move(summary));
        }
        return sales;
    });
}

std::optional<OfflineSaleRecord> OfflineDatabaseService::getOfflineSaleById(std::int64_t saleId) {
    return databaseCall(m_path, [&] { return readSale(connection(), saleId); });
}

std::optional<OfflineSaleRecord> OfflineDatabaseService::getSaleByInvoiceNumber(const QString& invoiceNumber) {
    return databaseCall(m_path, [&]() -> std::optional<OfflineSaleRecord> {
        DatabaseConnection& c = connection();
        std::int64_t id = 0;
        {
            // Compared as text, so "007" and "7" are different numbers. At most one row can match,
            // because the column is UNIQUE. readSale may still return nullopt if another program
            // removes the sale between the two reads.
            auto q = c.query("SELECT id FROM offline_sales WHERE invoice_number = ? LIMIT 1");
            q->bind(1, invoiceNumber.toStdString());
            if (!q->executeStep()) {
                return std::nullopt;
            }
            id = q->getColumn(0).getInt64();
        }
        return readSale(c, id);
    });
}

std::optional<OfflineSaleRecord> OfflineDatabaseService::getSaleByOrderNumber(std::int64_t orderNumber) {
    return databaseCall(m_path, [&]() -> std::optional<OfflineSaleRecord> {
        DatabaseConnection& c = connection();
        std::int64_t id = 0;
        {
            // Order numbers begin again each day, so the number alone would match orders of
            // several days; only today's is looked up. An order already converted is not found,
            // since its kind is now invoice.
            auto q = c.query("SELECT id FROM offline_sales WHERE document_type = ? AND order_number = ? "
                             "AND order_date = ? LIMIT 1");
            q->bind(1, OfflineSaleRecord::kOrder);
            q->bind(2, static_cast<std::int64_t>(orderNumber));
            q->bind(3, now().toDayText());
            if (!q->executeStep()) {
                return std::nullopt;
            }
            id = q->getColumn(0).getInt64();
        }
        return readSale(c, id);
    });
}

} // namespace kalvory
