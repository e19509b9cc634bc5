#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kalvory {

class StoreWriter;

// A value that could not be put on disk (disk full, a read-only folder). Its what() is the file
// system's reason.
class StoreWriteError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A change on its way to disk. Awaiting it (QCoro) gives nothing once the change is on disk and
// throws StoreWriteError when the disk refused it; by then the value in memory is back to what the
// disk holds, so nothing looks saved that a restart would lose. Callers that need not know may
// drop it: the failure is logged either way.
using StoreWrite = QFuture<void>;

// A persistent key-value container: one JSON file per key in one folder.
//
// One file per key keeps a small write (the printer, the database path) from rewriting the product
// catalogue. Writes are visible to the next read at once; they reach the disk on a background
// thread, in order, each file replaced atomically, so a crash mid-write leaves the previous
// contents intact.
class KeyValueStore final : public QObject {
    Q_OBJECT
public:
    struct LoadReport {
        QStringList quarantined; // files that could not be parsed, moved aside under these names
    };

    explicit KeyValueStore(QString folder, QObject* parent = nullptr);
    ~KeyValueStore() override;

    // Reads the folder. A file that is not valid JSON is renamed with a timestamp and left out.
    LoadReport load();

    QString folder() const { return m_folder; }

    // The stored JSON text of a key, or none. A stored null counts as none.
    std::optional<QByteArray> readRaw(const QString& key) const;
    std::optional<boost::json::value> read(const QString& key) const;
    bool hasData(const QString& key) const;

    StoreWrite write(const QString& key, const boost::json::value& value);
    StoreWrite writeRaw(const QString& key, QByteArray jsonText);
    StoreWrite remove(const QString& key);
    StoreWrite erase();

    // Blocks until every write issued so far is on disk. For shutdown and tests.
    void flush();

private:
    static bool isValidKey(const QString& key);
    QString pathFor(const QString& key) const;
    StoreWrite enqueue(int kind, const QString& key, QByteArray data, bool dropCacheWhenWritten);
    // Runs on this object's thread once the writer has dealt with a change to `key` ("" for erase).
    void finished(const QString& key, quint64 generation, const QString& error, bool dropCache);
    // Makes the in-memory state of `key` what its file holds.
    void reloadFromDisk(const QString& key);

    QString m_folder;
    // Values written in this run, or read from disk: small ones stay cached, large ones are read
    // from their file on demand once persisted.
    mutable QHash<QString, QByteArray> m_cache;
    QHash<QString, bool> m_present;
    QHash<QString, quint64> m_generation; // which write a cached value belongs to
    std::unique_ptr<StoreWriter> m_writer;
};

} // namespace kalvory
