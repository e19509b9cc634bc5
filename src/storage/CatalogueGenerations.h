#pragma once

#include "storage/CatalogueCache.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kalvory {

// The catalogue's files in its folder. A sync never replaces a file in place: Windows refuses to
// replace (or delete) a file that is open or mapped, and the counter keeps its catalogue mapped.
// Each sync writes a generation of its own,
//
//   OFFLINE_PRODUCTS.<n>.cache   n one higher than any generation present
//
// puts it on the disk, and only then makes it current by replacing the pointer,
//
//   OFFLINE_PRODUCTS.current     the current generation's file name, one line
//
// which nothing holds open. A crash before the pointer is replaced leaves the old catalogue
// current and the new generation an orphan; after, the new one is current: never none, never a
// half-written one. Generations that are not current are removed when nothing holds them (after
// each commit and at each start; one the system refuses to remove is left for the next time).
// Without a pointer, the single file of earlier versions (OFFLINE_PRODUCTS.cache) is the
// catalogue; the first sync moves to generations and removes it.
class CatalogueGenerations final {
public:
    // `singlePath` is the earlier versions' single file; the generations and the pointer sit beside
    // it, named after it.
    explicit CatalogueGenerations(const QString& singlePath);

    QString pointerPath() const;
    // The file that holds the current catalogue: the generation the pointer names (whether or not
    // it is there: a missing one is then refused when opened); without a pointer the single file
    // when it is there; empty when there is neither. Throws CatalogueCacheError when the pointer
    // cannot be read or names no generation.
    QString current() const;
    // A new generation's path, one higher than any present.
    QString next() const;
    // Makes `generation` (a path next() gave, its file committed) current. Throws
    // CatalogueCacheError when the pointer cannot be replaced; the current one then stays.
    void makeCurrent(const QString& generation) const;
    // Removes every generation that is not current, and the single file once a pointer names a
    // generation that is there. Removes nothing while the pointer cannot be read or names a
    // missing file. A file the system refuses to remove (held open on Windows) is left.
    void removeStale() const;
    // Removes what a sync killed while writing left: the temporary files a generation (or the
    // pointer) is written to and spilled into before it is put in place. Only at start, while no
    // sync writes: a running sync's own files have the same names.
    void removeLeftovers() const;
    // Removes every generation, the pointer and the single file (signing out). False when one of
    // them could not be removed.
    bool removeAll() const;

private:
    // The generation a file name stands for; none for any other name.
    std::optional<std::uint64_t> generationOf(const QString& name) const;
    // Whether a file name is one of a writer's temporary files beside a generation, the single
    // file or the pointer (the final name followed by a dot and more).
    bool isLeftover(const QString& name) const;
    QString m_folder;
    QString m_stem;   // "OFFLINE_PRODUCTS"
    QString m_suffix; // ".cache"
    QString m_single;
};

} // namespace kalvory
