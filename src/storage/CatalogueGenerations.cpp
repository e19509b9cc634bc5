/*
 * Works out which numbered catalogue file is in use from the folder's names and a small pointer
 * file, and cleans up around it. Nothing is remembered between calls: each one lists the folder or
 * reads the pointer again, so the disk is the only state. generationOf() is the gate for nearly
 * every decision, since a name it refuses is neither counted, followed nor removed as a
 * generation. A sync takes a path from next(), hands it to makeCurrent() once the file is
 * complete, and only then can removeStale() drop the older ones.
 */
#include "storage/CatalogueGenerations.h"

#include "framework/Logging.h"
#include "framework/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace kalvory {

// The stem keeps everything before the last dot, so OFFLINE_PRODUCTS.cache splits into
// "OFFLINE_PRODUCTS" and ".cache"; the folder is made absolute, the single path is kept as given.
CatalogueGenerations::CatalogueGenerations(const QString& singlePath)
    : m_folder(QFileInfo(singlePath).absolutePath()), m_stem(QFileInfo(singlePath).completeBaseName()),
      m_suffix(QStringLiteral(".") + QFileInfo(singlePath).suffix()), m_single(singlePath) {}

QString CatalogueGenerations::pointerPath() const {
    return QDir(m_folder).filePath(m_stem + QStringLiteral(".current"));
}

std::optional<std::uint64_t> CatalogueGenerations::generationOf(const QString& name) const {
    // Compared by hand, not by a regular expression: this also runs on worker threads, where Qt for
    // Windows mishandles a regular expression's per-thread state (see KeyValueStore's erase).
    const QString head = m_stem + QLatin1Char('.');
    if (!name.startsWith(head) || !name.endsWith(m_suffix)) {
        return std::nullopt;
    }
    // Negative for the single file: in OFFLINE_PRODUCTS.cache (22 characters) the head's 17 and
    // the suffix's 6 share one dot, which gives -1. OFFLINE_PRODUCTS.12.cache gives 25 - 17 - 6 =
    // 2.
    const qsizetype digits = name.size() - head.size() - m_suffix.size();
    // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits.
    if (digits < 1 || digits > 18) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (qsizetype i = head.size(); i < head.size() + digits; ++i) {
        const QChar c = name[i];
        // Plain ASCII digits only, so a name read from the pointer cannot carry a path separator
        // and lead out of the folder.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        number = number * 10 + std::uint64_t(c.unicode() - '0');
    }
    return number;
}

QString CatalogueGenerations::current() const {
    QFile pointer(pointerPath());
    if (!pointer.exists()) {
        return QFile::exists(m_single) ? m_single : QString();
    }
    if (!pointer.open(QIODevice::ReadOnly)) {
        throw CatalogueCacheError("The catalogue cache pointer " + pointer.fileName().toStdString() +
                                  " cannot be read: " + pointer.errorString().toStdString());
    }
    // A generation's name is short: anything longer is not one, and is not read whole.
    const QString name = QString::fromUtf8(pointer.read(256)).trimmed();
    // Trimming has taken off the newline makeCurrent() writes, which would otherwise fail the
    // suffix test.
    if (!generationOf(name)) {
        throw CatalogueCacheError("The catalogue cache pointer " + pointer.fileName().toStdString() +
                                  " is damaged (it names no catalogue).");
    }
    return QDir(m_folder).filePath(name);
}

QString CatalogueGenerations::next() const {
    std::uint64_t highest = 0;
    for (const QString& name : QDir(m_folder).entryList(QDir::Files)) {
        highest = std::max(highest, generationOf(name).value_or(0));
    }
    try {
        // One the pointer names but that is missing must not come back under the same name.
        highest = std::max(highest, generationOf(QFileInfo(current()).fileName()).value_or(0));
    } catch (const CatalogueCacheError&) {
        // A damaged pointer names nothing; the new generation replaces it.
    }
    return QDir(m_folder).filePath(m_stem + QLatin1Char('.') + QString::number(highest + 1) + m_suffix);
}

void CatalogueGenerations::makeCurrent(const QString& generation) const {
    QSaveFile pointer(pointerPath());
    const QByteArray line = QFileInfo(generation).fileName().toUtf8() + '\n';
    // The old pointer stays in place until commit() renames the new one over it; a failure at any
    // of the three steps leaves it as it was.
    if (!pointer.open(QIODevice::WriteOnly) || pointer.write(line) != line.size() || !pointer.commit()) {
        throw CatalogueCacheError("The catalogue cache pointer " + pointerPath().toStdString() +
                                  " cannot be replaced: " + pointer.errorString().toStdString());
    }
    // Applied after every replacement, because commit() puts a new file under this name.
    privatefiles::restrictToOwner(pointerPath());
}

void CatalogueGenerations::removeStale() const {
    QString keep;
    try {
        keep = current();
    } catch (const CatalogueCacheError& e) {
        // Which one is current is not known: every file stays until a sync writes a new pointer.
        qCWarning(lcStorage) << "catalogue: old generations left:" << e.what();
        return;
    }
    if (!keep.isEmpty() && !QFile::exists(keep)) {
        return; // the pointer names a missing file: keep what there is, the sync screen asks for a sync
    }
    QDir folder(m_folder);
    const QString keepName = QFileInfo(keep).fileName();
    for (const QString& name : folder.entryList(QDir::Files)) {
        // When the single file is current, or there is no catalogue at all, every generation is an
        // orphan and goes; the single file is no generation, so this loop passes over it.
        if (name == keepName || !generationOf(name)) {
            continue;
        }
        if (!folder.remove(name)) {
            qCInfo(lcStorage) << "catalogue: generation" << name << "still in use, removed later";
        }
    }
    if (keep != m_single && !keep.isEmpty() && QFile::exists(m_single) && !QFile::remove(m_single)) {
        qCInfo(lcStorage) << "catalogue: the earlier single file" << m_single << "still in use, removed later";
    }
}

bool CatalogueGenerations::isLeftover(const QString& name) const {
    // In OFFLINE_PRODUCTS.3.cache.Ab12 the match is at 18, and the first 24 characters are the
    // final name. A finished file has no dot after its suffix and does not match.
    const qsizetype dot = name.indexOf(m_suffix + QLatin1Char('.'));
    if (dot > 0) {
        const QString finalName = name.left(dot + m_suffix.size());
        return finalName == QFileInfo(m_single).fileName() || generationOf(finalName).has_value();
    }
    const QString pointerName = QFileInfo(pointerPath()).fileName() + QLatin1Char('.');
    return name.startsWith(pointerName) && name.size() > pointerName.size();
}

void CatalogueGenerations::removeLeftovers() const {
    QDir folder(m_folder);
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (isLeftover(name) && !folder.remove(name)) {
            qCInfo(lcStorage) << "catalogue: could not remove what a stopped sync left:" << name;
        }
    }
}

bool CatalogueGenerations::removeAll() const {
    bool removed = true;
    QDir folder(m_folder);
    for (const QString& name : folder.entryList(QDir::Files)) {
        // A failure is noted but does not stop the loop, so as much as possible is removed.
        if ((generationOf(name) || isLeftover(name)) && !folder.remove(name)) {
            qCWarning(lcStorage) << "catalogue: could not remove" << folder.filePath(name);
            removed = false;
        }
    }
    // Neither name passes the tests above, so both need this step of their own.
    for (const QString& path : {pointerPath(), m_single}) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            qCWarning(lcStorage) << "catalogue: could not remove" << path;
            removed = false;
        }
    }
    return removed;
}

} // namespace kalvory
