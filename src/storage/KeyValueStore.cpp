/*
 * Keeps JSON values in memory by key and mirrors them to one file per key in a single folder. A
 * change updates memory at once and queues the disk work; StoreWriter does the jobs in order on
 * its own thread, and each result is posted back to the store's thread, where finished() corrects
 * memory before the returned future completes. m_present says which keys exist, while m_cache may
 * lack a large value, which is then read from disk. A generation number per key lets an outdated
 * result be ignored. load() must run before values from an earlier session can be read.
 */
#include "storage/KeyValueStore.h"

#include "domain/JsonValidate.h"
#include "domain/json/JsonText.h"
#include "framework/Logging.h"
#include "framework/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSaveFile>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kalvory {

namespace {
constexpr qsizetype kCacheLimit = 1 << 20; // values above 1 MiB are read from disk on demand
const QString kSuffix = QStringLiteral(".json");
} // namespace

// Persists writes in the order they were made, on one background thread.
class StoreWriter {
public:
    // Erase works on the whole folder and ignores the path; data matters only to Write.
    struct Job {
        enum class Kind { Write, Remove, Erase } kind;
        QString path;
        QByteArray data;
        // Runs on the writer thread once the job is done: "" when it succeeded, else the reason.
        std::function<void(const QString& error)> done;
    };

    explicit StoreWriter(QString folder) : m_folder(std::move(folder)), m_thread([this] { run(); }) {}

    // Jobs already queued are still carried out, because run() returns only once the queue is
    // empty, so this can block for as long as the disk needs. The flag is set under the mutex so
    // that the thread cannot miss it between testing its condition and going to sleep.
    ~StoreWriter() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void enqueue(Job job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            ++m_issued;
        }
        m_wake.notify_all();
    }

    // Waits for the jobs issued before the call, not for later ones: with 5 issued and 3 completed
    // it returns at 5, even if a sixth has been queued meanwhile. Calling it from a job's done
    // callback would deadlock, since that job is counted only after the callback returns.
    void flush() {
        std::unique_lock lock(m_mutex);
        const auto target = m_issued;
        m_done.wait(lock, [&] { return m_completed >= target; });
    }

private:
    void run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty()) {
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Done without the mutex, so enqueue() never waits for the disk. The job is counted as
            // completed only after its callback, so when flush() returns the results have been
            // posted, though the store's thread may not have handled them yet.
            const QString error = perform(job);
            if (job.done) {
                job.done(error);
            }
            {
                std::lock_guard lock(m_mutex);
                ++m_completed;
            }
            m_done.notify_all();
        }
    }

    QString perform(const Job& job) {
        switch (job.kind) {
        case Job::Kind::Write: {
            if (!privatefiles::makeFolder(m_folder)) {
                qCWarning(lcStorage) << "settings store: could not create" << m_folder;
                return QStringLiteral("the folder %1 could not be created").arg(m_folder);
            }
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // failure at any of these steps leaves the previous value on disk. reloadFromDisk()
            // relies on that.
            QSaveFile file(job.path);
            if (!file.open(QIODevice::WriteOnly) || file.write(job.data) != job.data.size() || !file.commit()) {
                qCWarning(lcStorage) << "settings store: could not write" << job.path << file.errorString();
                return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(job.path), file.errorString());
            }
            // A new file gets the default mode; the folder keeps it from others meanwhile.
            privatefiles::restrictToOwner(job.path);
            return {};
        }
        case Job::Kind::Remove:
            // A file that does not exist counts as removed, so removing a key that was never
            // stored succeeds.
            if (QFile::exists(job.path) && !QFile::remove(job.path)) {
                qCWarning(lcStorage) << "settings store: could not remove" << job.path;
                return QStringLiteral("%1 could not be removed").arg(QDir::toNativeSeparators(job.path));
            }
            return {};
        case Job::Kind::Erase: {
            QDir dir(m_folder);
            QStringList left;
            for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
                if (!dir.remove(name)) {
                    qCWarning(lcStorage) << "settings store: could not remove" << name;
                    left << name;
                }
            }
            if (!left.isEmpty()) {
                return QStringLiteral("%1 could not be removed").arg(left.join(QStringLiteral(", ")));
            }
            return {};
        }
        }
        return {};
    }

    QString m_folder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs;
    quint64 m_issued = 0;
    quint64 m_completed = 0;
    bool m_stopping = false;
    std::thread m_thread; // last: started once the members above exist
};

KeyValueStore::KeyValueStore(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_writer(std::make_unique<StoreWriter>(m_folder)) {}

KeyValueStore::~KeyValueStore() = default;

KeyValueStore::LoadReport KeyValueStore::load() {
    LoadReport report;
    m_cache.clear();
    m_present.clear();
    QDir dir(m_folder);
    if (!dir.exists()) {
        return report;
    }
    // Files an earlier version left readable by everyone are this user's only from now on. The
    // folder is wholly ours (the store's own, in the application's data location).
    privatefiles::restrictToOwner(m_folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        privatefiles::restrictToOwner(dir.filePath(name));
    }
    const auto stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString key = name.chopped(kSuffix.size());
        QFile file(dir.filePath(name));
        QByteArray data;
        // A file that cannot be opened leaves data empty, which is not valid JSON, so it is moved
        // aside like a damaged one.
        if (file.open(QIODevice::ReadOnly)) {
            data = file.readAll();
        }
        if (!isValidKey(key) || !isValidJson(std::string_view(data.constData(), size_t(data.size())))) {
            const QString aside = name + QStringLiteral(".corrupt-") + stamp;
            // Windows refuses to rename a file that is still open here. The new name no longer
            // ends in .json, so the next load passes it by.
            file.close();
            if (dir.rename(name, aside)) {
                report.quarantined << dir.filePath(aside);
            }
            qCWarning(lcStorage) << "settings store: unreadable file moved aside:" << name << "->" << aside;
            continue;
        }
        // A value above the limit is marked present but not cached: 1048576 bytes are kept in
        // memory, one byte more is read from disk by readRaw().
        m_present.insert(key, true);
        if (data.size() <= kCacheLimit) {
            m_cache.insert(key, data);
        }
    }
    return report;
}

// The key becomes a file name, so separators and dots are refused: "../x" fails at its first
// character. Letters of other scripts pass.
bool KeyValueStore::isValidKey(const QString& key) {
    if (key.isEmpty()) {
        return false;
    }
    for (QChar c : key) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-')) {
            return false;
        }
    }
    return true;
}

QString KeyValueStore::pathFor(const QString& key) const { return QDir(m_folder).filePath(key + kSuffix); }

std::optional<QByteArray> KeyValueStore::readRaw(const QString& key) const {
    if (!m_present.value(key)) {
        return std::nullopt;
    }
    QByteArray data;
    if (auto it = m_cache.constFind(key); it != m_cache.cend()) {
        data = *it;
    } else {
        m_writer->flush(); // the file may still be on its way to disk
        QFile file(pathFor(key));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        data = file.readAll();
    }
    // A stored null counts as no value, so read() gives nothing and hasData() is false although
    // the file exists.
    if (data.trimmed() == "null") {
        return std::nullopt;
    }
    return data;
}

std::optional<boost::json::value> KeyValueStore::read(const QString& key) const {
    auto raw = readRaw(key);
    if (!raw) {
        return std::nullopt;
    }
    return parseJson(std::string_view(raw->constData(), size_t(raw->size())));
}

bool KeyValueStore::hasData(const QString& key) const { return readRaw(key).has_value(); }

StoreWrite KeyValueStore::write(const QString& key, const boost::json::value& value) {
    return writeRaw(key, QByteArray::fromStdString(writeJson(value)));
}

// Callers raise the key's generation first, because the number captured here identifies this
// change. The promise is shared because std::function needs a callable that can be copied, and
// QPromise can only be moved.
StoreWrite KeyValueStore::enqueue(int kind, const QString& key, QByteArray data, bool dropCacheWhenWritten) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    StoreWrite ticket = promise->future();
    const quint64 generation = m_generation.value(key);
    // Runs on the writer thread, so it touches none of the store's maps and only posts the result.
    auto done = [this, key, generation, dropCacheWhenWritten, promise](const QString& error) {
        // Back on this object's thread: memory is put right before the waiting action resumes.
        QMetaObject::invokeMethod(
            this,
            [this, key, generation, dropCacheWhenWritten, promise, error] {
                finished(key, generation, error, dropCacheWhenWritten);
                if (!error.isEmpty()) {
                    promise->setException(std::make_exception_ptr(StoreWriteError(error.toStdString())));
                }
                promise->finish();
            },
            Qt::QueuedConnection);
    };
    m_writer->enqueue({static_cast<StoreWriter::Job::Kind>(kind), key.isEmpty() ? QString() : pathFor(key),
                       std::move(data), std::move(done)});
    return ticket;
}

// Memory changes before the disk does, so a read straight after sees the new value. The key must
// already satisfy isValidKey().
StoreWrite KeyValueStore::writeRaw(const QString& key, QByteArray jsonText) {
    Q_ASSERT(isValidKey(key));
    m_present.insert(key, true);
    m_cache.insert(key, jsonText);
    ++m_generation[key];
    // Large values are not kept in memory twice: once on disk they are read back from there.
    const bool large = jsonText.size() > kCacheLimit;
    // The size was taken beforehand because the text is moved away in this call.
    return enqueue(int(StoreWriter::Job::Kind::Write), key, std::move(jsonText), large);
}

StoreWrite KeyValueStore::remove(const QString& key) {
    ++m_generation[key];
    m_present.remove(key);
    m_cache.remove(key);
    return enqueue(int(StoreWriter::Job::Kind::Remove), key, {}, false);
}

StoreWrite KeyValueStore::erase() {
    // Results still on their way become outdated, so a failed earlier write cannot bring its key
    // back. The counters are raised, not cleared: restarting at 0 would give the next write number
    // 1 again, which a pending result might also carry.
    for (auto it = m_generation.begin(); it != m_generation.end(); ++it) {
        ++it.value();
    }
    m_present.clear();
    m_cache.clear();
    return enqueue(int(StoreWriter::Job::Kind::Erase), QString(), {}, false);
}

// Two quick writes of a key get generations 1 and 2; the first result finds 2 and changes nothing,
// even if it failed.
void KeyValueStore::finished(const QString& key, quint64 generation, const QString& error, bool dropCache) {
    if (key.isEmpty() || m_generation.value(key) != generation) {
        return; // erased, or changed again since: the later change decides
    }
    if (error.isEmpty()) {
        if (dropCache) {
            m_cache.remove(key);
        }
        return;
    }
    reloadFromDisk(key);
}

// After a failed write or removal, memory returns to what the disk still holds: the previous
// value, or no key at all when there is no valid file.
void KeyValueStore::reloadFromDisk(const QString& key) {
    const QString path = pathFor(key);
    QFile file(path);
    QByteArray data;
    const bool readable = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    if (readable) {
        data = file.readAll();
    }
    if (!readable || !isValidJson(std::string_view(data.constData(), size_t(data.size())))) {
        m_present.remove(key);
        m_cache.remove(key);
        return;
    }
    m_present.insert(key, true);
    if (data.size() <= kCacheLimit) {
        m_cache.insert(key, data);
    } else {
        // The cache still holds the value that failed to be written, and readRaw() would prefer it
        // to the file.
        m_cache.remove(key);
    }
}

void KeyValueStore::flush() { m_writer->flush(); }

} // namespace kalvory
