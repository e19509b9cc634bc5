#include "storage/KeyValueStore.h"

#include "domain/JsonValidate.h"
#include "framework/Logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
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
    struct Job {
        enum class Kind { Write, Remove, Erase } kind;
        QString path;
        QByteArray data;
        std::function<void()> whenWritten; // runs on the writer thread after a successful write
    };

    explicit StoreWriter(QString folder) : m_folder(std::move(folder)), m_thread([this] { run(); }) {}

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
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            perform(job);
            {
                std::lock_guard lock(m_mutex);
                ++m_completed;
            }
            m_done.notify_all();
        }
    }

    void perform(const Job& job) {
        switch (job.kind) {
        case Job::Kind::Write: {
            QDir().mkpath(m_folder);
            QSaveFile file(job.path);
            if (!file.open(QIODevice::WriteOnly) || file.write(job.data) != job.data.size() || !file.commit())
                qCWarning(lcStorage) << "settings store: could not write" << job.path << file.errorString();
            else if (job.whenWritten)
                job.whenWritten();
            break;
        }
        case Job::Kind::Remove:
            if (QFile::exists(job.path) && !QFile::remove(job.path))
                qCWarning(lcStorage) << "settings store: could not remove" << job.path;
            break;
        case Job::Kind::Erase: {
            QDir dir(m_folder);
            for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files))
                if (!dir.remove(name))
                    qCWarning(lcStorage) << "settings store: could not remove" << name;
            break;
        }
        }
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
    if (!dir.exists())
        return report;
    const auto stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString key = name.chopped(kSuffix.size());
        QFile file(dir.filePath(name));
        QByteArray data;
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        if (!isValidKey(key) || !isValidJson(std::string_view(data.constData(), size_t(data.size())))) {
            const QString aside = name + QStringLiteral(".corrupt-") + stamp;
            file.close();
            if (dir.rename(name, aside))
                report.quarantined << dir.filePath(aside);
            qCWarning(lcStorage) << "settings store: unreadable file moved aside:" << name << "->" << aside;
            continue;
        }
        m_present.insert(key, true);
        if (data.size() <= kCacheLimit)
            m_cache.insert(key, data);
    }
    return report;
}

bool KeyValueStore::isValidKey(const QString& key) {
    if (key.isEmpty())
        return false;
    for (QChar c : key)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-'))
            return false;
    return true;
}

QString KeyValueStore::pathFor(const QString& key) const {
    return QDir(m_folder).filePath(key + kSuffix);
}

std::optional<QByteArray> KeyValueStore::readRaw(const QString& key) const {
    if (!m_present.value(key))
        return std::nullopt;
    QByteArray data;
    if (auto it = m_cache.constFind(key); it != m_cache.cend()) {
        data = *it;
    } else {
        m_writer->flush(); // the file may still be on its way to disk
        QFile file(pathFor(key));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        data = file.readAll();
    }
    if (data.trimmed() == "null")
        return std::nullopt;
    return data;
}

std::optional<boost::json::value> KeyValueStore::read(const QString& key) const {
    auto raw = readRaw(key);
    if (!raw)
        return std::nullopt;
    return boost::json::parse(std::string_view(raw->constData(), size_t(raw->size())));
}

bool KeyValueStore::hasData(const QString& key) const {
    return readRaw(key).has_value();
}

void KeyValueStore::write(const QString& key, const boost::json::value& value) {
    writeRaw(key, QByteArray::fromStdString(boost::json::serialize(value)));
}

void KeyValueStore::writeRaw(const QString& key, QByteArray jsonText) {
    Q_ASSERT(isValidKey(key));
    m_present.insert(key, true);
    m_cache.insert(key, jsonText);
    const quint64 generation = ++m_generation[key];
    std::function<void()> whenWritten;
    if (jsonText.size() > kCacheLimit) {
        // Large values are not kept in memory twice: once on disk they are read back from there.
        whenWritten = [this, key, generation] {
            QMetaObject::invokeMethod(
                this,
                [this, key, generation] {
                    if (m_generation.value(key) == generation)
                        m_cache.remove(key);
                },
                Qt::QueuedConnection);
        };
    }
    m_writer->enqueue({StoreWriter::Job::Kind::Write, pathFor(key), std::move(jsonText), std::move(whenWritten)});
}

void KeyValueStore::remove(const QString& key) {
    ++m_generation[key];
    m_present.remove(key);
    m_cache.remove(key);
    m_writer->enqueue({StoreWriter::Job::Kind::Remove, pathFor(key), {}, {}});
}

void KeyValueStore::erase() {
    for (auto it = m_generation.begin(); it != m_generation.end(); ++it)
        ++it.value();
    m_present.clear();
    m_cache.clear();
    m_writer->enqueue({StoreWriter::Job::Kind::Erase, {}, {}, {}});
}

void KeyValueStore::flush() {
    m_writer->flush();
}

} // namespace kalvory
