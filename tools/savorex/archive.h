#pragma once
// Backup archives: zip files holding the backup file as one deflated entry.
#include <QString>
#include <functional>

namespace savorex {

// Writes `archive` with `file` as its one entry `entryName` (deflated, dated with the file's own
// time). The archive is written under a temporary name beside it and renamed over any archive of
// that name, so a failure never destroys the previous one. Throws vorntools::ToolError when the
// archive cannot be written, NothingCompressed when the file could not be added.
void writeSingleEntryArchive(const QString& archive, const QString& file, const QString& entryName);

// The bytes free for this program on the file system of `folder`. Tests replace it to play a small
// disk; an empty probe (the default) asks the file system. Returns the probe it replaces.
using FreeSpaceProbe = std::function<qint64(const QString& folder)>;
FreeSpaceProbe setFreeSpaceProbe(FreeSpaceProbe probe);
// What may be written into `folder`: its free space less a margin for everything else that runs
// there; negative when there is less than the margin, -1 also when the folder cannot be measured.
qint64 roomIn(const QString& folder);
// Bytes as whole MB, rounded up.
qint64 megabytes(qint64 bytes);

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
// An entry is written only when the size it declares fits into `room` bytes (by default the room in
// `measuredFolder`, or in the target's folder when none is given, which the refusal names), and never
// beyond that declared size, so an archive can make it write no more than the disk holds.
Extracted extractBackupEntry(const QString& archive, const QString& entryName, const QString& target,
                             qint64 room = -1, const QString& measuredFolder = {});

} // namespace savorex
