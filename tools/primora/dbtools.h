#pragma once
// What the initialisation and the backup programs share: the business database's name and file,
// SQLite connections opened in one place, and the PostgreSQL client programs.
#include "vorn/shell/data_module.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace vorntools {

// A failure whose text the window shows.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// A program that ran and ended reporting a failure (its text: the program's name and what it wrote).
class ProgramFailed : public ToolError {
public:
    using ToolError::ToolError;
};

// The database name becomes a file name (SQLite) and part of the archive name, so it must name no
// other folder; PostgreSQL cuts names above 63 bytes, which would then name another database.
bool isPlainDatabaseName(const QString& name);
// Throws ToolError when the name is not plain.
void requirePlainDatabaseName(const QString& name);

// data/<name>.db in the program folder.
QString sqliteDatabaseFile(const QString& programFolder, const QString& name);

// Databases and backups hold the shop's books and the operators' password digests: they are made
// readable by their owner only, whatever the umask.
// Creates an empty file that only its owner can read or write; throws ToolError when it exists or
// cannot be made.
void createOwnerOnlyFile(const QString& path);
// Takes group and others' rights away from an existing file (and SQLite's journal files beside it,
// when there are any); throws ToolError when the file's mode cannot be changed.
void keepOwnerOnly(const QString& path);

// A named connection that is closed and removed when it goes out of scope.
class ScopedConnection {
public:
    ScopedConnection();
    ~ScopedConnection();
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

    const QString& name() const { return name_; }
    QSqlDatabase& db() { return db_; }
    void set(QSqlDatabase db) { db_ = std::move(db); }

private:
    QString name_;
    QSqlDatabase db_;
};

// Runs one statement with its bound values; throws ToolError with the database's text. A statement
// without values runs unprepared (PostgreSQL cannot prepare CREATE DATABASE).
QSqlQuery execute(QSqlDatabase& db, const QString& text, const ledgero::Binds& binds = {});

// Opens an existing business database file the way the main program does (write-ahead log); a
// read-only connection leaves the file's journal as it is. Throws ToolError when the file is missing
// or does not open.
void openSqliteFile(ScopedConnection& c, const QString& path, bool readOnly = false);

// Opens a PostgreSQL connection with the login of `s` on `database`; throws ToolError on failure.
void openPostgres(ScopedConnection& c, const vorn::ConnectionSettings& s, const QString& database);

// Where the PostgreSQL client programs (psql, pg_dump, pg_restore) are: a folder, or empty for the
// programs on the search path.
struct PgClient {
    QString binDir;
    QString program(const QString& name) const;
};

// A libpq connection text for `database` with the host, port and login of `s`, every value quoted,
// so no character of a setting can add a parameter. The password is not in it.
QString pgConnInfo(const vorn::ConnectionSettings& s, const QString& database);

// Runs a client program with an argument list; the password reaches it through the environment,
// never the command line. Throws ProgramFailed with its error output when it ends in failure, ToolError when
// it cannot run.
void runPgProgram(const PgClient& client, const QString& name, const QStringList& args,
                  const vorn::ConnectionSettings& s);

} // namespace vorntools
