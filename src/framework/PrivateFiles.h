#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

namespace kalvory::privatefiles {

// The sales, the settings and the log hold customers' names and phones: on Linux and macOS they
// are kept readable by this user only (files 0600 in folders 0700). On Windows the profile's own
// access rules already do that, and these only create and open.

// Creates `folder` with every missing parent, each folder it creates for this user only. Folders
// that exist are left as they are (they may hold other things). False when it cannot.
bool makeFolder(const QString& folder);

// Opens `file`; a file it creates is for this user only.
bool open(QFile& file, QIODevice::OpenMode mode);

// Takes group and others' access away from an existing file (or folder) of ours.
void restrictToOwner(const QString& path);

} // namespace kalvory::privatefiles
