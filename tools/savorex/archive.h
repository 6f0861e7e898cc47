#pragma once
// Backup archives: zip files holding the backup file as one deflated entry.
#include <QString>

namespace savorex {

// Writes `archive` with `file` as its one entry `entryName` (deflated, dated with the file's own
// time). The archive is written under a temporary name beside it and renamed over any archive of
// that name, so a failure never destroys the previous one. Throws vorntools::ToolError when the
// archive cannot be written, NothingCompressed when the file could not be added.
void writeSingleEntryArchive(const QString& archive, const QString& file, const QString& entryName);

struct Extracted {
    int backupEntries = 0; // entries named *.BAK, in whatever folder
    bool found = false;    // an entry named `entryName` is among them
    bool written = false;  // and it was written to the target
    QString refused;       // why it was not written: too large for the database, more than the disk
                           // holds, or longer than it says
};

// A backup is a copy of the database it replaces, so an entry that would inflate to more than this many
// times the live database, plus a margin for a database that has shrunk since, is no backup of it.
constexpr qint64 kBackupSizeFactor = 4;
constexpr qint64 kBackupSizeMargin = 256LL << 20;

// The most bytes a backup of a database of `liveBytes` may inflate to.
constexpr qint64 largestBackupOf(qint64 liveBytes) {
    return kBackupSizeFactor * liveBytes + kBackupSizeMargin;
}

// Looks for entries named *.BAK (letter case ignored) and writes the one whose name without folders is
// `entryName` to `target`. An unreadable archive has no entries. Entry names never choose the path.
// An entry is written only when the size it declares is at most largestBackupOf(`liveBytes`), the size
// of the database it is to replace, and fits into `room` bytes (by default the free space of the
// target's file system less a margin), and never beyond that declared size.
Extracted extractBackupEntry(const QString& archive, const QString& entryName, const QString& target,
                             qint64 liveBytes, qint64 room = -1);

} // namespace savorex
