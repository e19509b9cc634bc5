#include "storage/OfflineDatabaseService.h"

#include "framework/Clock.h"
#include "framework/Logging.h"
#include "storage/DatabaseConnection.h"
#include "storage/LocalStorageService.h"
#include "storage/OfflineDatabaseSchema.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kalvory {

namespace {

const SystemClock& systemClock() {
    static const SystemClock clock;
    return clock;
}

// Runs one database operation and turns whatever it throws into DatabaseError.
template <class F>
auto guarded(F&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const DatabaseError&) {
        throw;
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(std::string(e.what()));
    } catch (const std::exception& e) {
        throw DatabaseError(std::string(e.what()));
    }
}

// A whole number read from a column that may hold a real (written by another tool): truncated.
std::optional<std::int64_t> truncatedInteger(const SQLite::Column& column, const char* what) {
    switch (column.getType()) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return column.getInt64();
    case SQLITE_FLOAT: {
        const double value = std::trunc(column.getDouble());
        if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18)
            throw DatabaseError(std::string("Stored ") + what + " is out of range");
        return static_cast<std::int64_t>(value);
    }
    default:
        throw DatabaseError(std::string("Stored ") + what + " is not a number");
    }
}

const char* const kUnsyncedSql = "SELECT EXISTS(\n"
                                 "SELECT 1\n"
                                 "FROM offline_sales\n"
                                 "WHERE sync_status = 0\n"
                                 ") AS has_sales";

const char* const kNextOrderSql = "SELECT MAX(order_number) AS max_order\n"
                                  "FROM offline_sales\n"
                                  "WHERE document_type = 'order'\n"
                                  "AND order_date = ?";

const char* const kIncrementSql = "UPDATE invoice_sequence\n"
                                  "SET next_invoice_number = next_invoice_number + 1\n"
                                  "WHERE id = 1";

} // namespace

OfflineDatabaseService::OfflineDatabaseService(LocalStorageService& storage, QObject* parent)
    : OfflineDatabaseService(storage, systemClock(), parent) {}

OfflineDatabaseService::OfflineDatabaseService(LocalStorageService& storage, const Clock& clock, QObject* parent)
    : QObject(parent), m_storage(storage), m_clock(clock) {}

OfflineDatabaseService::~OfflineDatabaseService() = default;

// ---- connection ------------------------------------------------------------------------------

QString OfflineDatabaseService::resolveDatabasePath() const {
    const std::optional<QString> configured = m_storage.databasePath();
    const QString trimmed = configured ? configured->trimmed() : QString();
    if (!trimmed.isEmpty()) {
        const QFileInfo file(trimmed);
        const QString folder = QDir::toNativeSeparators(file.absolutePath());
        if (!QFileInfo::exists(file.absolutePath()))
            throw DatabaseError(QStringLiteral("Database folder is not accessible:\n") + folder);
        // Listing is what tells a share that exists but refuses us from one we can use.
        std::error_code error;
        std::filesystem::directory_iterator listing(std::filesystem::path(file.absolutePath().toStdU16String()),
                                                    error);
        if (error)
            throw DatabaseError(QStringLiteral("Unable to access database folder:\n") + folder + QStringLiteral("\n\n")
                                + QString::fromLocal8Bit(error.message().c_str()));
        return QDir::toNativeSeparators(file.absoluteFilePath());
    }

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw DatabaseError(QStringLiteral("The documents folder of this user could not be found."));
    const QString folder = QDir(documents).filePath(kDefaultFolderName);
    if (!QDir().mkpath(folder))
        throw DatabaseError(QStringLiteral("Unable to create database folder:\n") + QDir::toNativeSeparators(folder));
    return QDir::toNativeSeparators(QDir(folder).filePath(kFileName));
}

QStringList OfflineDatabaseService::bannerLines(const QString& path) {
    const QString rule(42, u'=');
    return {rule, QStringLiteral("KALVORY DATABASE"), QStringLiteral("Path: ") + path, rule};
}

DatabaseConnection& OfflineDatabaseService::connection() {
    if (m_connection)
        return *m_connection;
    const QString path = resolveDatabasePath();
    for (const QString& line : bannerLines(path))
        std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    // Held locally until the schema is in place, so that a failed open leaves nothing behind and
    // the next use tries again.
    auto opened = guarded([&] {
        auto c = std::make_unique<DatabaseConnection>(QDir::fromNativeSeparators(path));
        OfflineDatabaseSchema::ensure(c->db());
        return c;
    });
    qCInfo(lcDatabase) << "Offline database opened:" << path;
    m_connection = std::move(opened);
    return *m_connection;
}

SQLite::Database& OfflineDatabaseService::database() {
    return connection().db();
}

void OfflineDatabaseService::close() {
    m_connection.reset();
}

QString OfflineDatabaseService::nowText() const {
    return m_clock.now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString OfflineDatabaseService::todayText() const {
    return m_clock.now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// ---- invoice sequence ------------------------------------------------------------------------

bool OfflineDatabaseService::hasInvoiceSequence() {
    return guarded([&] {
        auto q = connection().query("SELECT id FROM invoice_sequence WHERE id = ? LIMIT 1");
        q->bind(1, 1);
        return q->executeStep();
    });
}

std::optional<std::int64_t> OfflineDatabaseService::getInvoiceSequence() {
    return guarded([&]() -> std::optional<std::int64_t> {
        auto q = connection().query("SELECT * FROM invoice_sequence WHERE id = ? LIMIT 1");
        q->bind(1, 1);
        if (!q->executeStep())
            return std::nullopt;
        const auto value = truncatedInteger(q->getColumn("next_invoice_number"), "invoice sequence");
        if (!value)
            throw DatabaseError(std::string("Stored invoice sequence is empty"));
        return value;
    });
}

void OfflineDatabaseService::setInvoiceSequence(std::int64_t next) {
    guarded([&] {
        auto q = connection().query("INSERT OR REPLACE INTO invoice_sequence (id, next_invoice_number) VALUES (?, ?)");
        q->bind(1, 1);
        q->bind(2, static_cast<std::int64_t>(next));
        q->exec();
    });
}

void OfflineDatabaseService::incrementInvoiceSequence() {
    guarded([&] { advanceSequence(connection()); });
}

void OfflineDatabaseService::advanceSequence(DatabaseConnection& c) {
    auto q = c.query(kIncrementSql);
    q->exec();
}

// ---- order numbers ---------------------------------------------------------------------------

std::int64_t OfflineDatabaseService::getNextOrderNumber() {
    return guarded([&] {
        const QString today = todayText();
        auto q = connection().query(kNextOrderSql);
        q->bind(1, today.toStdString());
        std::optional<std::int64_t> highest;
        if (q->executeStep())
            highest = truncatedInteger(q->getColumn("max_order"), "order number");
        return highest ? *highest + 1 : std::int64_t(1);
    });
}

// ---- status and removal ----------------------------------------------------------------------

void OfflineDatabaseService::cancelSale(std::int64_t saleId) {
    guarded([&] {
        auto q = connection().query("UPDATE offline_sales SET sale_status = 1 WHERE id = ?");
        q->bind(1, static_cast<std::int64_t>(saleId));
        q->exec();
    });
}

void OfflineDatabaseService::deleteSale(std::int64_t saleId) {
    guarded([&] {
        auto q = connection().query("DELETE FROM offline_sales WHERE id = ?");
        q->bind(1, static_cast<std::int64_t>(saleId));
        q->exec();
    });
}

bool OfflineDatabaseService::hasUnsyncedSales() {
    return guarded([&] {
        auto q = connection().query(kUnsyncedSql);
        return q->executeStep() && q->getColumn("has_sales").getInt64() == 1;
    });
}

bool OfflineDatabaseService::hasOfflineSaleWithInvoiceNumber() {
    return guarded([&] {
        auto q = connection().query("SELECT id FROM offline_sales WHERE invoice_number IS NOT NULL "
                                    "AND TRIM(invoice_number) != '' LIMIT 1");
        return q->executeStep();
    });
}

} // namespace kalvory
