#pragma once
// The one INI engine of the system: "vorn.ini" and every other INI file go through it.
//
// - Section and key names compare without regard to letter case; the first matching section that
//   holds the key wins, and a write changes that same entry.
// - Values are the raw text after the first "=", with blanks and tabs trimmed at both ends; there are
//   no quotes and no inline comments.
// - Lines starting with ";" or "#", entries before the first section and any other line are kept as they
//   are; a write changes only the entry it names (or adds one line, or a section header and a line).
// - Nothing is cached: every read parses the file as it is on disk, and every write replaces the file at
//   once (temporary file in the same folder, then rename), so both this class and read_ini/write_ini see
//   each other's writes immediately. Writers in one folder are serialised by a lock file in it that
//   only the accounts able to write the folder can open, so no other account can hold the writers up.
//   A writer that cannot take that lock within lockWait() gives up (LockBusy) rather than hang while
//   another program of the same account keeps it.
// - A file whose bytes are not UTF-8 is read as GBK and written back as GBK; a new file is UTF-8 and
//   readable by its owner only (it may hold a password). An existing file keeps its permissions.
#include <QString>
#include <QStringList>
#include <chrono>
#include <stdexcept>

namespace paramio {

// A write that did not reach the disk, or a name or value the file cannot hold.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write that gave up because another program held the folder's lock for longer than lockWait().
class LockBusy : public WriteError {
public:
    using WriteError::WriteError;
};

// How long a write waits for the folder's lock before it gives up: 10 s. Tests shorten it.
std::chrono::milliseconds lockWait();
void setLockWait(std::chrono::milliseconds wait);

class IniFile {
public:
    explicit IniFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    // The value of the key, or `defaultValue` when the file, the section or the key is missing
    // (an entry written with an empty value reads as empty, not as the default).
    QString read(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool contains(const QString& section, const QString& key) const;

    // Section names in file order (first spelling of each), and the key names of one section.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Sets the key, creating the file, the section and the key when missing. Throws WriteError when
    // the file cannot be written, or when a name or value holds a line break (it would split the entry),
    // a key holds "=" or a character the file's encoding (GBK) cannot hold.
    void write(const QString& section, const QString& key, const QString& value);

    // Sets the key to `value` only while it holds `expected` (a missing key holds the empty text), read
    // and written under the folder's lock, so no other writer comes between; true when it did.
    // Throws WriteError like write().
    bool replace(const QString& section, const QString& key, const QString& expected, const QString& value);

    // Removes the key's first entry; false when there was none. Throws WriteError like write().
    bool erase(const QString& section, const QString& key);

private:
    QString path_;
};

// The lock every write of an INI file in `folder` takes, held until destroyed: writers in that folder
// wait meanwhile. Throws WriteError when the folder cannot be written, LockBusy when another holder
// kept the lock for lockWait().
class FolderWriteLock {
public:
    explicit FolderWriteLock(const QString& folder);
    ~FolderWriteLock();
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;

private:
    int fd_;
};

} // namespace paramio
