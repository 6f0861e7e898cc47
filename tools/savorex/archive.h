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
    bool opened = false;   // the archive could be read
    int backupEntries = 0; // entries named *.BAK, in whatever folder
    bool found = false;    // an entry named `entryName` is among them
    bool written = false;  // and it was written to the target
    QString refused;       // why it was not written: more than the disk holds, longer than it says, a
                           // damaged entry or a failed write
};

// Looks for entries named *.BAK (letter case ignored) and writes the one whose name without folders is
// `entryName` to `target`. An unreadable archive has no entries. Entry names never choose the path.
// An entry is written only when the size it declares fits into `room` bytes (by default the free space
// of the target's file system less a margin), and never beyond that declared size, so an archive can
// make it write no more than the disk holds.
Extracted extractBackupEntry(const QString& archive, const QString& entryName, const QString& target,
                             qint64 room = -1);

} // namespace savorex
