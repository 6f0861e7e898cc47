#pragma once
// Backup of the business database into a zip archive and restore from one, on both engines.
#include "primora/dbtools.h"

#include <QDateTime>
#include <functional>
#include <optional>

namespace savorex {

// The archive's one entry.
inline const QString kBackupEntry = QStringLiteral("TEMP.BAK");

// An archive to which the backup file could not be added.
class NothingCompressed : public vorntools::ToolError {
public:
    using vorntools::ToolError::ToolError;
};

// An archive from which no backup file could be extracted.
class NothingExtracted : public vorntools::ToolError {
public:
    using vorntools::ToolError::ToolError;
};

// A disk without room for what a restore has to write; the text names the folder and the shortfall.
class NotEnoughSpace : public vorntools::ToolError {
public:
    using vorntools::ToolError::ToolError;
};

// A restore refused, before anything was changed, for a reason its text states in full: other programs
// have nothing to do with it.
class RestoreRefused : public vorntools::ToolError {
public:
    using vorntools::ToolError::ToolError;
};

// A restore refused because its login may not replace the business tables; the text names the login
// and the tables' owner.
class LoginRefused : public RestoreRefused {
public:
    using RestoreRefused::RestoreRefused;
};

// A backup this system cannot take back as it is: not one of its backups, damaged, or holding texts the
// database cannot store.
class BackupRefused : public RestoreRefused {
public:
    using RestoreRefused::RestoreRefused;
};

// The workstation's local time as yyyyMMddHHmm.
QString GetDateTimeStamp(const QDateTime& t);
// <folder>/<time stamp>_<database>.zip
QString archivePath(const QString& folder, const QDateTime& t, const QString& database);
// The archives that belong to a database: "*" + database + ".zip".
QString archiveMask(const QString& database);

// Section "hf" of vorn.ini: the tool password (nullopt when the key is missing) and the last backup
// folder (the program folder when missing).
struct ToolSettings {
    std::optional<QString> password;
    QString backupDir;
};
ToolSettings readToolSettings(const QString& programFolder);
// Stores the last backup folder; false when vorn.ini cannot be written.
bool writeBackupDir(const QString& programFolder, const QString& dir);

enum class PasswordCheck { Ok, Wrong, NotSet };
// The trimmed entry against the stored password, compared exactly. A missing or empty stored password
// guards nothing, so it refuses every entry.
PasswordCheck checkToolPassword(const QString& entered, const std::optional<QString>& stored);

// Reports a step ("正在压缩文件,请稍候...") so the window can show it.
using Progress = std::function<void(const QString&)>;

// Backs `database` up into `targetFolder`/<time stamp>_<database>.zip and returns the archive's path.
// SQLite: a consistent copy made by SQLite (VACUUM INTO), so it is safe while the main program works;
// PostgreSQL: pg_dump in its custom format. The backup file lives in a private temporary folder that is
// always removed. Throws ToolError, or NothingCompressed.
QString backupDatabase(const QString& programFolder, const vorn::ConnectionSettings& s,
                       const QString& database, const QString& targetFolder, const QDateTime& when,
                       const vorntools::PgClient& pg, const Progress& progress = {});

// Replaces `database` with the backup in `archive`. Refused (ToolError) while another program uses the
// database: on PostgreSQL the restore takes alone, before anything is touched, the hold on the books that
// every working program keeps shared, and keeps it to the end; on SQLite it takes the file's exclusive
// lock. On PostgreSQL a login that neither owns the business tables nor acts for their owner is refused
// first (LoginRefused). The database is replaced completely or not at all. SQLite: through SQLite's backup
// API under an exclusive lock, refused with NotEnoughSpace before the database is touched when its folder's
// disk has no room for it, and left readable by its owner only; PostgreSQL: pg_restore in one
// transaction. Throws NothingExtracted when the archive holds no backup file (or the temporary folder
// has no room for it), ToolError for every other failure.
void restoreDatabase(const QString& programFolder, const vorn::ConnectionSettings& s, const QString& database,
                     const QString& archive, const vorntools::PgClient& pg, const Progress& progress = {});

} // namespace savorex
