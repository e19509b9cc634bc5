#pragma once

// Ways a catalogue cache file on disk goes bad, done to the real file: a record whose bytes
// changed (a disk error in the middle of the file), a file cut short, one of another layout, and
// one that is not a cache at all.

#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstddef>

namespace kalvory::test {

// Flips a byte in the middle of record `row`'s bytes; the header, keys and table stay as they were.
inline bool damageCatalogueRecord(const QString& path, std::size_t row) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    // Fixed buffers, checked for a short read: a file too small to hold a header is no cache.
    char header[96];
    if (file.read(header, sizeof header) != qint64(sizeof header)) {
        return false;
    }
    const auto tableAt = qFromLittleEndian<quint64>(header + 64);
    if (!file.seek(qint64(tableAt + row * 24))) {
        return false;
    }
    char entry[24];
    if (file.read(entry, sizeof entry) != qint64(sizeof entry)) {
        return false;
    }
    const auto recordAt = qFromLittleEndian<quint64>(header + 32) + qFromLittleEndian<quint64>(entry);
    const auto recordSize = qFromLittleEndian<quint32>(entry + 8);
    const qint64 at = qint64(recordAt + recordSize / 2);
    file.seek(at);
    char byte = 0;
    file.getChar(&byte);
    file.seek(at);
    return file.putChar(char(byte ^ 0x5a));
}

// What happens to the file: "record" (a record damaged), "short" (cut short), "layout" (written
// for another record layout), "foreign" (not a cache file).
inline bool spoilCatalogue(const QString& path, const QString& how) {
    if (how == u"record") {
        return damageCatalogueRecord(path, 1);
    }
    QFile file(path);
    if (how == u"short") {
        return file.resize(file.size() - 7);
    }
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    if (how == u"layout") {
        file.seek(16);
        char byte = 0;
        file.getChar(&byte);
        file.seek(16);
        return file.putChar(char(byte ^ 1));
    }
    file.resize(0);
    return file.write("[{\"id\": 1}]") > 0;
}

} // namespace kalvory::test
