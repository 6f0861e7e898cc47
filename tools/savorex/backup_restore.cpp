#include "backup_restore.h"

#include "archive.h"
#include "backup_contents.h"
#include "ledgero/dialect.h"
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
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The name of a private folder in the temporary folder, and of the lock file inside it that its
// backup or restore holds for its whole life.
constexpr char kPrivatePrefix[] = "savorex-";
constexpr int kPrivateSuffix = 6; // mkdtemp's XXXXXX
constexpr char kBusyFile[] = ".busy";

bool isPrivateFolderName(const QString& name) {
    if (name.size() != int(sizeof kPrivatePrefix - 1) + kPrivateSuffix || !name.startsWith(kPrivatePrefix))
        return false;
    for (const QChar c : name.mid(int(sizeof kPrivatePrefix - 1)))
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return false;
    return true;
}

// Removes the private folders that backups and restores of this program, killed before their end,
// left in the temporary folder with a copy of the database. One whose lock someone holds belongs to a
// backup or restore still running and is left alone; so are other accounts' folders.
void removeLeftovers(const QString& tempFolder) {
    const QStringList names =
        QDir(tempFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isPrivateFolderName(name))
            continue;
        const QString path = tempFolder + "/" + name;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd =
            ::open(QFile::encodeName(path + "/" + kBusyFile).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // still in use
            continue;
        }
        // Unlocked, or without a lock file (made before folders had one): nobody works in it.
        QDir(path).removeRecursively();
        if (fd >= 0)
            ::close(fd);
    }
}

// The backup file lives in a folder of its own, readable by its owner only, removed with the object.
// The folder is made under another name and shows under its own only once its lock is held, so the
// next backup or restore never takes a running one's folder for a leftover.
class PrivateFolder {
public:
    PrivateFolder() {
        const QString temp = QDir::tempPath();
        removeLeftovers(temp);
        QByteArray staging = QFile::encodeName(temp + "/." + kPrivatePrefix + "XXXXXX");
        if (!::mkdtemp(staging.data()))
            throw ToolError(QStringLiteral("创建临时目录失败！") +
                            QString::fromLocal8Bit(std::strerror(errno)));
        const QString made = QFile::decodeName(staging);
        lock_ = ::open(QFile::encodeName(made + "/" + kBusyFile).constData(),
                       O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const QString final = temp + "/" + kPrivatePrefix + made.right(kPrivateSuffix);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0 ||
            ::rename(staging.constData(), QFile::encodeName(final).constData()) != 0) {
            const int err = errno;
            QDir(made).removeRecursively();
            if (lock_ >= 0)
                ::close(lock_);
            throw ToolError(QStringLiteral("创建临时目录失败！") +
                            QString::fromLocal8Bit(std::strerror(err)));
        }
        path_ = final;
    }
    ~PrivateFolder() {
        QDir(path_).removeRecursively(); // under the lock, so no other run takes it meanwhile
        ::close(lock_);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    QString filePath(const QString& name) const { return path_ + "/" + name; }

private:
    QString path_;
    int lock_ = -1;
};

// A backup file that SQLite reads as a whole and that holds the business tables as shipped, nothing else.
void checkSqliteBackup(QSqlDatabase& db) {
    // The schema first: the integrity check evaluates the backup's CHECK expressions.
    requireShippedSqliteSchema(db);
    QSqlQuery q(db);
    if (!q.exec("PRAGMA quick_check") || !q.next() || q.value(0).toString() != "ok")
        throw BackupRefused(QStringLiteral("备份文件已损坏"));
}

// SQLite writes the restored pages beside the database (its write-ahead log) before they reach the
// file, which grows to the backup's size: both have to fit on the data folder's disk, or the restore is
// refused before the database is touched.
void requireRoomForSqliteRestore(const QString& folder, const QString& database, const QString& backupFile) {
    const QString dataFolder = QFileInfo(vorntools::sqliteDatabaseFile(folder, database)).absolutePath();
    const qint64 backup = QFileInfo(backupFile).size();
    const qint64 live = QFileInfo(vorntools::sqliteDatabaseFile(folder, database)).size();
    const qint64 needed = backup + std::max<qint64>(backup - live, 0);
    const qint64 room = std::max<qint64>(roomIn(dataFolder), 0);
    if (needed > room)
        throw NotEnoughSpace(
            QStringLiteral("数据文件夹 %1 所在的磁盘只有 %2 MB 可用，恢复需要 %3 MB，还差 %4 MB")
                .arg(QDir::toNativeSeparators(dataFolder))
                .arg(room >> 20)
                .arg(megabytes(needed))
                .arg(megabytes(needed - room)));
}

// SQLite's own "database or disk is full", should the disk fill up while the restore runs. Called in the
// handler of `e`.
[[noreturn]] void rethrowSqliteRestoreFailure(const ToolError& e, const QString& folder,
                                              const QString& database) {
    if (e.text().contains("database or disk is full"))
        throw NotEnoughSpace(
            QStringLiteral("数据文件夹 %1 所在的磁盘已满")
                .arg(QDir::toNativeSeparators(
                    QFileInfo(vorntools::sqliteDatabaseFile(folder, database)).absolutePath())));
    throw; // as it is: a refused backup stays a refusal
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

// The restore drops and makes anew the business tables, views and their sequences, which only their
// owner may do: a login that neither owns them nor acts for their owner (a member with its rights, or a
// superuser) is refused by name before anything is touched.
void requireOwnerLogin(QSqlDatabase& live) {
    QStringList names;
    for (const ledgero::schema::Table& t : ledgero::schema::businessTables())
        names << t.name.toLower();
    for (const ledgero::schema::View& v : ledgero::schema::businessViews())
        names << v.name.toLower();
    QSqlQuery q = vorntools::execute(
        live,
        "WITH b AS (SELECT oid, relowner FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
        "AND relkind IN ('r', 'p', 'v', 'm') AND relname = ANY (string_to_array(:n, ','))), "
        "o AS (SELECT relowner FROM b UNION SELECT s.relowner FROM pg_class s JOIN pg_depend d ON "
        "d.classid = 'pg_class'::regclass AND d.objid = s.oid AND d.refclassid = 'pg_class'::regclass "
        "AND d.deptype IN ('a', 'i') JOIN b ON b.oid = d.refobjid WHERE s.relkind = 'S') "
        "SELECT current_user, string_agg(DISTINCT pg_get_userbyid(relowner), '、') FROM o "
        "WHERE NOT pg_has_role(current_user, relowner, 'USAGE')",
        {{":n", names.join(',')}});
    if (q.next() && !q.value(1).isNull())
        throw LoginRefused(
            QStringLiteral("登录 %1 不是数据表的所有者（所有者是 %2），不能恢复。请在 vorn.ini 中改用所有者或"
                           "超级用户的登录，恢复后再改回。")
                .arg(q.value(0).toString(), q.value(1).toString()));
}

// Working programs hold the books shared while they are connected: the restore takes them alone or is
// refused, and keeps them (with `live`) until it is over, so no program connects halfway through.
void requireBooksAlone(QSqlDatabase& live) {
    if (ledgero::holdBooksAlone(live))
        return;
    const int others = ledgero::otherBooksHolders(live);
    throw ToolError(QStringLiteral("数据库正被其他程序使用") +
                    (others > 0 ? QStringLiteral("（另有 %1 个连接）").arg(others) : QString()));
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
    try {
        primora::requireUsableDatabaseName(target);
    } catch (const ToolError& e) {
        throw RestoreRefused(e.text());
    }
    if (archive.isEmpty())
        throw NothingExtracted(QStringLiteral("没有选择备份文件"));
    ScopedConnection live;
    if (isPostgres(s)) {
        vorntools::openPostgres(live, s, database);
        try {
            requireOwnerLogin(live.db());
            requireBooksAlone(live.db());
        } catch (const ledgero::DbError& e) {
            throw ToolError(e.message());
        }
    }
    const PrivateFolder temp;
    const QString backupFile = temp.filePath(kBackupEntry);
    const Extracted e = extractBackupEntry(archive, kBackupEntry, backupFile, -1, QDir::tempPath());
    if (!e.opened)
        throw NothingExtracted(QStringLiteral("不能读取压缩文件 ") + archive);
    if (e.backupEntries == 0)
        throw NothingExtracted(QStringLiteral("压缩文件中没有备份文件（*.BAK）"));
    if (e.found && !e.written)
        throw NothingExtracted(e.refused.isEmpty() ? QStringLiteral("不能解压 ") + kBackupEntry : e.refused);
    if (!e.found)
        throw ToolError(QStringLiteral("备份文件中没有 ") + kBackupEntry);
    report(progress, QStringLiteral("正在恢复数据库,请稍候..."));
    if (isPostgres(s)) {
        loadPgRows(live.db(), backupFile, inspectPgBackup(backupFile, pg, s), pg);
        return;
    }
    requireRoomForSqliteRestore(programFolder, database, backupFile);
    try {
        restoreSqlite(programFolder, database, backupFile);
    } catch (const ToolError& failure) {
        rethrowSqliteRestoreFailure(failure, programFolder, database);
    }
    vorntools::keepOwnerOnly(vorntools::sqliteDatabaseFile(programFolder, database));
}

} // namespace savorex
