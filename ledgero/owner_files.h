#pragma once
// Files that hold the books, staged lines, password digests or passwords are readable by their owner
// only, whatever the umask, the mode of the file they were copied from, or who made them before.
#include <QString>

namespace ledgero {

// Takes group's and others' rights away from the file `path` and from SQLite's journal files beside
// it, when there are any. False, with the reason in `why`, when `path` is missing or keeps its mode.
bool keepToOwner(const QString& path, QString* why = nullptr);

// Creates the empty file `path`, which must not exist yet, readable and writable by its owner only.
bool createForOwner(const QString& path, QString* why = nullptr);

// Copies `from` into the new file `to`, which must not exist yet, readable and writable by its owner
// only whatever the mode of `from`. A failed copy leaves no `to` behind.
bool copyForOwner(const QString& from, const QString& to, QString* why = nullptr);

} // namespace ledgero
