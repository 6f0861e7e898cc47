#include "backup_restore.h"

#include "archive.h"
#include "backup_contents.h"
#include "ledgero/schema.h"
#include "primora/attach.h"
#include "vorn/shell/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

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

// A backup file that SQLite reads as a whole and that holds the business tables as shipped, nothing else.
void checkSqliteBackup(QSqlDatabase& db) {
    // The schema first: the integrity check evaluates the backup's CHECK expressions.
    requireShippedSqliteSchema(db);
    QSqlQuery q(db);
    if (!q.exec("PRAGMA quick_check") || !q.next() || q.value(0).toString() != "ok")
        throw ToolError(QStringLiteral("备份文件已损坏"));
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
    loadSqliteRows(target.db(), backupFile);
}

// `live` is a connection to the database being replaced; the rows are loaded through it.
void restorePostgres(QSqlDatabase& live, const QString& backupFile, const vorn::ConnectionSettings& s,
                     const vorntools::PgClient& pg) {
    const PgBackupData data = inspectPgBackup(backupFile, pg, s);
    {
        QSqlQuery q(live);
        if (!q.exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                    "AND pid <> pg_backend_pid() AND backend_type = 'client backend'") ||
            !q.next())
            throw ToolError(ledgero::errorText(q));
        if (q.value(0).toInt() > 0)
            throw ToolError(QStringLiteral("数据库正被其他程序使用"));
    }
    loadPgRows(live, backupFile, data, pg);
}

} // namespace

QString backupDatabase(const QString& programFolder, const vorn::ConnectionSettings& s,
                       const QString& database, const QString& targetFolder, const QDateTime& when,
                       const vorntools::PgClient& pg, const Progress& progress) {
    vorntools::requirePlainDatabaseName(database);
    if (!QFileInfo(targetFolder).isDir())
        throw ToolError(QStringLiteral("存放位置不存在：") + targetFolder);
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
    vorn::ConnectionSettings target = s;
    target.database = database;
    primora::requireUsableDatabaseName(target);
    if (archive.isEmpty())
        throw NothingExtracted(QStringLiteral("没有选择备份文件"));
    // On PostgreSQL the connection opened now looks for other users later, so a connection of this
    // program that has just closed is never taken for another program.
    ScopedConnection live;
    if (isPostgres(s))
        vorntools::openPostgres(live, s, database);
    const PrivateFolder temp;
    const QString backupFile = temp.filePath(kBackupEntry);
    const Extracted e = extractBackupEntry(archive, kBackupEntry, backupFile);
    if (!e.opened)
        throw NothingExtracted(QStringLiteral("不能读取压缩文件 ") + archive);
    if (e.backupEntries == 0)
        throw NothingExtracted(QStringLiteral("压缩文件中没有备份文件（*.BAK）"));
    if (e.found && !e.written)
        throw NothingExtracted(e.refused.isEmpty() ? QStringLiteral("不能解压 ") + kBackupEntry : e.refused);
    if (!e.found)
        throw ToolError(QStringLiteral("备份文件中没有 ") + kBackupEntry);
    report(progress, QStringLiteral("正在恢复数据库,请稍候..."));
    if (isPostgres(s))
        restorePostgres(live.db(), backupFile, s, pg);
    else
        restoreSqlite(programFolder, database, backupFile);
}

} // namespace savorex
