#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <boost/json/value.hpp>

#include <memory>
#include <optional>

namespace kalvory {

class StoreWriter;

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

    void write(const QString& key, const boost::json::value& value);
    void writeRaw(const QString& key, QByteArray jsonText);
    void remove(const QString& key);
    void erase();

    // Blocks until every write issued so far is on disk. For shutdown and tests.
    void flush();

private:
    static bool isValidKey(const QString& key);
    QString pathFor(const QString& key) const;

    QString m_folder;
    // Values written in this run, or read from disk: small ones stay cached, large ones are read
    // from their file on demand once persisted.
    mutable QHash<QString, QByteArray> m_cache;
    QHash<QString, bool> m_present;
    QHash<QString, quint64> m_generation; // which write a cached value belongs to
    std::unique_ptr<StoreWriter> m_writer;
};

} // namespace kalvory
