#include "backup_restore.h"

#include "archive.h"
#include "vorn/shell/config.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace savorex {

using vorntools::ScopedConnection;
using vorntools::ToolError;

QString GetDateTimeStamp(const QDateTime& t) {
    return t.toString("yyyyMMddHHmm");
}

QString archivePath(const QString& folder, const QDateTime& t, const QString& database) {
    QString dir = QDir::fromNativeSeparators(folder);
    if (!dir.endsWith('/'))
        dir += '/';
    return dir + GetDateTimeStamp(t) + "_" + database + ".zip";
}

QString archiveMask(const QString& database) {
    return "*" + database + ".zip";
}

ToolSettings readToolSettings(const QString& programFolder) {
    const QString path = programFolder + "vorn.ini";
    ToolSettings t;
    const QString missing = QStringLiteral("\x01missing");
    const QString password = vorn::iniRead(path, "hf", "hf_password", missing);
    if (password != missing)
        t.password = password;
    t.backupDir = vorn::iniRead(path, "hf", "bf_dir", programFolder);
    return t;
}

bool writeBackupDir(const QString& programFolder, const QString& dir) {
    return vorn::iniWrite(programFolder + "vorn.ini", "hf", "bf_dir", dir);
}

PasswordCheck checkToolPassword(const QString& entered, const std::optional<QString>& stored) {
    if (!stored || stored->isEmpty())
        return PasswordCheck::NotSet;
    return entered.trimmed() == *stored ? PasswordCheck::Ok : PasswordCheck::Wrong;
}

namespace {

bool isPostgres(const vorn::ConnectionSettings& s) {
    return s.driver == "postgresql";
}

void report(const Progress& progress, const QString& text) {
    if (progress)
        progress(text);
}

// The backup file lives in a folder of its own, readable by its owner only, removed with the object.
class PrivateFolder {
public:
    PrivateFolder() : dir_(QDir::tempPath() + "/savorex-XXXXXX") {
        if (!dir_.isValid())
            throw ToolError(QStringLiteral("创建临时目录失败！") + dir_.errorString());
    }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

sqlite3* sqliteHandle(QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw ToolError("no SQLite handle");
    return *static_cast<sqlite3* const*>(v.constData());
}

// A backup file that SQLite reads as a whole and that holds the business tables.
void checkSqliteBackup(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!q.exec("PRAGMA quick_check") || !q.next() || q.value(0).toString() != "ok")
        throw ToolError(QStringLiteral("备份文件已损坏"));
    if (!q.exec("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = 'mc'") || !q.next())
        throw ToolError(QStringLiteral("备份文件不是本系统的数据库"));
}

void restoreSqlite(const QString& folder, const QString& database, const QString& backupFile) {
    ScopedConnection source;
    vorntools::openSqliteFile(source, backupFile, true);
    checkSqliteBackup(source.db());

    ScopedConnection target;
    vorntools::openSqliteFile(target, vorntools::sqliteDatabaseFile(folder, database));
    // An exclusive lock on a write-ahead-log database is only granted while no other connection has
    // it open: that is how a running main program is noticed. The lock is kept until the connection
    // closes, so nobody opens the database halfway through.
    vorntools::execute(target.db(), "PRAGMA busy_timeout = 500");
    vorntools::execute(target.db(), "PRAGMA locking_mode = EXCLUSIVE");
    try {
        vorntools::execute(target.db(), "BEGIN EXCLUSIVE");
        vorntools::execute(target.db(), "COMMIT");
    } catch (const ToolError& e) {
        throw ToolError(QStringLiteral("数据库正被其他程序使用：") + e.text());
    }
    sqlite3* to = sqliteHandle(target.db());
    // One step copies every page inside one write transaction: all of the backup or nothing.
    sqlite3_backup* b = sqlite3_backup_init(to, "main", sqliteHandle(source.db()), "main");
    if (!b)
        throw ToolError(QString::fromUtf8(sqlite3_errmsg(to)));
    const int stepped = sqlite3_backup_step(b, -1);
    const int finished = sqlite3_backup_finish(b);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        throw ToolError(QString::fromUtf8(sqlite3_errmsg(to)));
}

void restorePostgres(const vorn::ConnectionSettings& s, const QString& database, const QString& backupFile,
                     const vorntools::PgClient& pg) {
    {
        ScopedConnection c;
        vorntools::openPostgres(c, s, database);
        QSqlQuery q(c.db());
        if (!q.exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                    "AND pid <> pg_backend_pid() AND backend_type = 'client backend'") ||
            !q.next())
            throw ToolError(ledgero::errorText(q));
        if (q.value(0).toInt() > 0)
            throw ToolError(QStringLiteral("数据库正被其他程序使用"));
    }
    vorntools::runPgProgram(pg, "pg_restore",
                            {"--clean", "--if-exists", "--single-transaction", "--exit-on-error",
                             "--no-password", "--dbname=" + vorntools::pgConnInfo(s, database), backupFile},
                            s);
}

} // namespace

QString backupDatabase(const QString& programFolder, const vorn::ConnectionSettings& s,
                       const QString& database, const QString& targetFolder, const QDateTime& when,
                       const vorntools::PgClient& pg, const Progress& progress) {
    vorntools::requirePlainDatabaseName(database);
    const PrivateFolder temp;
    const QString backupFile = temp.filePath(kBackupEntry);
    if (isPostgres(s)) {
        vorntools::runPgProgram(pg, "pg_dump",
                                {"--format=custom", "--no-password", "--file=" + backupFile,
                                 "--dbname=" + vorntools::pgConnInfo(s, database)},
                                s);
    } else {
        ScopedConnection c;
        vorntools::openSqliteFile(c, vorntools::sqliteDatabaseFile(programFolder, database));
        // A snapshot in one read transaction: consistent even while the main program writes.
        vorntools::execute(c.db(), "VACUUM INTO :f", {{":f", backupFile}});
    }
    report(progress, QStringLiteral("正在压缩文件,请稍候..."));
    const QString archive = archivePath(targetFolder, when, database);
    writeSingleEntryArchive(archive, backupFile, kBackupEntry);
    return archive;
}

void restoreDatabase(const QString& programFolder, const vorn::ConnectionSettings& s, const QString& database,
                     const QString& archive, const vorntools::PgClient& pg, const Progress& progress) {
    vorntools::requirePlainDatabaseName(database);
    const PrivateFolder temp;
    const QString backupFile = temp.filePath(kBackupEntry);
    const Extracted e = extractBackupEntry(archive, kBackupEntry, backupFile);
    if (e.backupEntries == 0 || (e.found && !e.written))
        throw NothingExtracted(archive);
    if (!e.found)
        throw ToolError(QStringLiteral("备份文件中没有 ") + kBackupEntry);
    report(progress, QStringLiteral("正在恢复数据库,请稍候..."));
    if (isPostgres(s))
        restorePostgres(s, database, backupFile, pg);
    else
        restoreSqlite(programFolder, database, backupFile);
}

} // namespace savorex
