#pragma once
// The business database described once in C++; the DDL of both engines is generated from it.
#include "ledgero/dbutil.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <chrono>
#include <vector>

namespace ledgero::schema {

enum class Kind { Identity, Integer, Text, Float, Decimal, DateTime };

struct Column {
    QString name;
    Kind kind;
    int width = 0;        // maximum characters for text; 0 = not fixed
    bool trimmed = false; // stored without surrounding blanks
};

struct Table {
    QString name;
    std::vector<Column> columns;

    const Column* column(const QString& name) const; // case-insensitive; nullptr when absent
};

struct View {
    QString name;
    QString select; // portable SELECT text
};

// A secondary index that a statement on a growing table relies on.
struct Index {
    QString name;
    QString table;
    QStringList columns;
};

struct SeedRow {
    QString table;
    QStringList columns;
    QVariantList values;
};

const std::vector<Table>& businessTables();
const std::vector<View>& businessViews();
const std::vector<Index>& businessIndexes();
const Table* findTable(const QString& name); // case-insensitive
const Table* findTable(const std::vector<Table>& tables, const QString& name);

// Rows delivered with the database; the administrator's digest is computed from `adminPassword`.
std::vector<SeedRow> seedRows(const QString& adminPassword);

// CREATE statements (tables, then views) for one engine, each without a trailing ';'.
QStringList createStatements(Engine engine, const std::vector<Table>& tables = businessTables(),
                             const std::vector<View>& views = businessViews());
QString columnDefinition(Engine engine, const Column& c);

// CREATE INDEX statements for one engine, each without a trailing ';'. PostgreSQL also gets the
// pattern indexes behind the goods searches (see ledgero::caseFreeLike); the trigram ones only when
// `withTrigrams`, since they need the pg_trgm extension.
QStringList indexStatements(Engine engine, bool withTrigrams = true);

// How long a step of ensureIndexes on PostgreSQL waits for another connection's lock or transaction
// before it leaves that index for a later opening.
inline constexpr std::chrono::milliseconds kIndexLockTimeout{500};

// Gives the database the indexes of indexStatements, so a database made by an older version gets them
// when it is opened: the ones it lacks are created, and a shipped index it holds with an earlier
// definition is replaced. Each index is seen to on its own; the first refusal (a login that may not
// create indexes) is thrown as DbError once all were tried. On PostgreSQL other workstations keep
// reading and writing meanwhile: a replacement is built concurrently under replacementIndexName() beside
// the earlier index, which is dropped (concurrently) only once the new one is valid, and the new one then
// takes its name; a missing index on a big table is built concurrently too. A step that would wait
// longer than `lockTimeout` for another connection (a long transaction, a backup) is given up and done
// at a later opening, which also clears what an interrupted attempt left. The trigram indexes are made
// only when pg_trgm is installed or can be installed. Call it outside a transaction.
void ensureIndexes(QSqlDatabase& db, std::chrono::milliseconds lockTimeout = kIndexLockTimeout);

// The name a replacement of the shipped index `name` is built under before it takes that name.
QString replacementIndexName(const QString& name);

// Creates every table, view and index and inserts the delivered rows, in one transaction.
void createDatabase(QSqlDatabase& db, const QString& adminPassword);

// Creates the given tables (no views, no rows) in one transaction.
void createTables(QSqlDatabase& db, const std::vector<Table>& tables);

// Makes a per-connection temporary copy (same columns) of the work table `name` (yskqmyue, yfkqmyue
// or yueqm) unless this connection has one. Unqualified names then mean the copy on this connection
// only, so two workstations never see each other's work rows. Any other name throws
// std::invalid_argument.
void createSessionTable(QSqlDatabase& db, const QString& name);

// The delivered database as a psql script for an empty PostgreSQL database.
QString postgresScript(const QString& adminPassword);

// 32 lower-case hex MD5 of the GBK bytes of `password`, as operator rows store it.
QString passwordDigest(const QString& password);

} // namespace ledgero::schema
