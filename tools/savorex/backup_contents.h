#pragma once
// What a restore takes from a backup: the rows of the business tables, nothing else. The backup's objects
// are compared with the shipped schema and anything the shipped schema lacks is refused by name before the
// live database is touched; the live database then gets the shipped tables, views and indexes, filled
// with the backup's rows. No trigger, function, constraint, default or statement of a backup ever runs.
#include "primora/dbtools.h"

#include <QSet>
#include <functional>

namespace savorex {

// Refuses (ToolError) a backup that lacks a table of the business database or a column of one. `columnsOf`
// gives the backup's columns of a table, lower case, empty when the table is missing.
void requireBusinessTables(const std::function<QSet<QString>(const QString& table)>& columnsOf);

// SQLite: reads only the schema of the backup (opened read-only) and refuses a missing business table or
// column, any trigger, view, index or table the shipped schema lacks, and a business table defined
// otherwise. Shipped views and indexes an earlier build defined otherwise, and the planner's statistics,
// are accepted and left out. Throws ToolError, "备份文件已损坏" when the schema cannot be read.
void requireShippedSqliteSchema(QSqlDatabase& backup);

// SQLite: in one transaction on `live` (which holds the exclusive lock), replaces the business tables and
// views with the shipped ones and copies the backup's rows into them.
void loadSqliteRows(QSqlDatabase& live, const QString& backupFile);

// PostgreSQL: the archive's entries whose rows and sequence values the load takes, as a pg_restore list.
struct PgBackupData {
    QString listFile;
    QString encoding; // the archive's character set, as PostgreSQL names it
};

// PostgreSQL: inspects a pg_dump archive without a server (pg_restore writes its table of contents and
// scripts into files beside `backupFile`): refuses every object the shipped schema lacks, by name, a
// business table defined otherwise, and a data part holding anything but rows and sequence values.
// Grants and comments on the business objects, and default privileges of any roles, are accepted and left
// out, whatever the owners' names; the archive may come from a database in UTF8, EUC_CN or SQL_ASCII.
PgBackupData inspectPgBackup(const QString& backupFile, const vorntools::PgClient& pg,
                             const vorn::ConnectionSettings& s);

// PostgreSQL: in one transaction on `live`, replaces the business tables and views with the shipped ones
// and copies the backup's rows into them (COPY statements of our own; no text of the archive is sent to
// the server but the rows themselves). Into a SQL_ASCII database an EUC_CN archive's rows go as the
// UTF-8 the programs read. The live database's owners and grants of the business tables,
// views and sequences are given again to the tables made anew, so every login keeps its rights.
void loadPgRows(QSqlDatabase& live, const QString& backupFile, const PgBackupData& data,
                const vorntools::PgClient& pg);

} // namespace savorex
