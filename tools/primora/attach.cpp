#include "attach.h"

#include "ledgero/schema.h"
#include "vorn/shell/config.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cstdio>

namespace primora {

using vorntools::ScopedConnection;
using vorntools::ToolError;

bool anySettingEmpty(const vorn::ConnectionSettings& s) {
    return s.server.isEmpty() || s.database.isEmpty() || s.user.isEmpty() || s.password.isEmpty();
}

namespace {

const char* const kShippedSqlite = "data/vorn_rtwp.db";
const char* const kShippedScript = "data/vorn_rtwp.sql";

bool isPostgres(const vorn::ConnectionSettings& s) {
    return s.driver == "postgresql";
}

// A database kept from an older version gets the indexes it lacks.
void addMissingIndexes(ScopedConnection& c) {
    try {
        ledgero::schema::ensureIndexes(c.db());
    } catch (const ledgero::DbError& e) {
        throw ToolError(e.message());
    }
}

// What an existing database holds: nothing yet, this system's tables, or something else. A database is
// this system's when every business table is there; one that holds anything else is somebody's data
// that the schema must not be loaded into.
enum class Contents { Empty, Ours, Foreign };

struct Found {
    Contents contents = Contents::Empty;
    QString example; // Foreign: an object that is not ours, named in the refusal
};

// `tables`: the tables of the schema the program works in; `others`: every other object a user made.
Found classify(const QStringList& tables, const QStringList& others) {
    bool ours = true;
    for (const ledgero::schema::Table& t : ledgero::schema::businessTables())
        ours = ours && tables.contains(t.name, Qt::CaseInsensitive);
    if (ours)
        return {Contents::Ours, {}};
    if (tables.isEmpty() && others.isEmpty())
        return {Contents::Empty, {}};
    for (const QString& t : tables)
        if (!ledgero::schema::findTable(t))
            return {Contents::Foreign, t};
    return {Contents::Foreign, tables.isEmpty() ? others.first() : tables.first()};
}

ToolError notOurs(const vorn::ConnectionSettings& s, const QString& example) {
    return ToolError(QStringLiteral("数据库“%1”已有其他数据（%2），不是本系统的数据库，不能在其中初始化。"
                                    "请换一个数据库名。")
                         .arg(s.database, example));
}

Found sqliteContents(const QString& file) {
    QStringList tables, others;
    try {
        ScopedConnection c;
        vorntools::openSqliteFile(c, file, true);
        QSqlQuery q = vorntools::execute(
            c.db(), "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        while (q.next())
            (q.value(0).toString() == "table" ? tables : others) << q.value(1).toString();
    } catch (const ToolError& e) {
        return {Contents::Foreign, e.text()};
    }
    return classify(tables, others);
}

// Makes `target` from the shipped database under a temporary name, readable by its owner only, and
// renames it into place: over `target` only when `replace` (an empty database), otherwise failing
// rather than replace a file that appeared meanwhile.
Attached copyShipped(const QString& folder, const QString& target, bool replace) {
    const QString temp = folder + "data/." + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".db";
    try {
        vorntools::createOwnerOnlyFile(temp); // VACUUM INTO fills an empty file and keeps its mode
        ScopedConnection shipped;
        vorntools::openSqliteFile(shipped, folder + kShippedSqlite, true);
        vorntools::execute(shipped.db(), "VACUUM INTO :f", {{":f", temp}});
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    const bool moved =
        replace ? std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0
                : QFile::rename(temp, target);
    if (!moved) {
        QFile::remove(temp);
        if (!replace && QFileInfo::exists(target))
            return Attached::Kept;
        throw ToolError(QStringLiteral("不能建立数据库文件：") + target);
    }
    return replace ? Attached::Loaded : Attached::Created;
}

Attached attachSqlite(const QString& folder, const vorn::ConnectionSettings& s) {
    const QString target = vorntools::sqliteDatabaseFile(folder, s.database);
    if (!QFileInfo::exists(target))
        return copyShipped(folder, target, false);
    const Found found = sqliteContents(target);
    switch (found.contents) {
    case Contents::Foreign:
        throw notOurs(s, found.example);
    case Contents::Empty:
        return copyShipped(folder, target, true);
    case Contents::Ours:
        break;
    }
    ScopedConnection kept;
    vorntools::openSqliteFile(kept, target);
    addMissingIndexes(kept);
    return Attached::Kept;
}

QString quotedIdentifier(const QString& name) {
    return '"' + QString(name).replace('"', "\"\"") + '"';
}

// The shop's texts are Chinese and the program speaks UTF-8 to the server: the database is made in UTF8
// whatever the cluster's default (template0, the one template that may be copied into any encoding).
// The cluster's locale is kept where it suits UTF8 (a UTF8 cluster's, or C); otherwise C.UTF-8 where
// the server has it, else C.
QString createDatabaseStatement(QSqlDatabase& admin, const QString& database) {
    QSqlQuery q = vorntools::execute(
        admin, "SELECT pg_encoding_to_char(encoding) = 'UTF8' OR (datcollate IN ('C', 'POSIX') AND "
               "datctype IN ('C', 'POSIX')), EXISTS (SELECT 1 FROM pg_collation WHERE collprovider = 'c' "
               "AND collname IN ('C.utf8', 'C.UTF-8')) FROM pg_database WHERE datname = 'template0'");
    const bool keepLocale = q.next() && q.value(0).toBool();
    QString statement =
        "CREATE DATABASE " + quotedIdentifier(database) + " TEMPLATE template0 ENCODING 'UTF8'";
    if (!keepLocale)
        statement += q.value(1).toBool() ? " LOCALE 'C.UTF-8'" : " LOCALE 'C'";
    return statement;
}

void loadScript(const QString& folder, const vorn::ConnectionSettings& s, const vorntools::PgClient& pg) {
    const QString script = folder + kShippedScript;
    if (!QFileInfo(script).isFile())
        throw ToolError(QStringLiteral("缺少文件：") + script);
    vorntools::runPgProgram(pg, "psql",
                            {"-X", "-q", "-v", "ON_ERROR_STOP=1", "--single-transaction", "-f", script, "-d",
                             vorntools::pgConnInfo(s, s.database)},
                            s);
}

// Objects a user made in the database: tables of the working schema apart, since they decide whether
// the database is ours; extensions' own objects and the server's schemas do not count.
Found postgresContents(const vorn::ConnectionSettings& s) {
    ScopedConnection c;
    vorntools::openPostgres(c, s, s.database);
    QStringList tables, others;
    QSqlQuery q = vorntools::execute(
        c.db(),
        "SELECT n.nspname = current_schema() AND c.relkind IN ('r', 'p'), c.relname FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%' "
        "AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S', 'c') AND NOT EXISTS (SELECT 1 FROM pg_depend d "
        "WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.deptype = 'e') "
        "UNION ALL SELECT false, p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%' "
        "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass "
        "AND d.objid = p.oid AND d.deptype = 'e') "
        "UNION ALL SELECT false, t.typname FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
        "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%' "
        "AND t.typtype IN ('e', 'd', 'r', 'm') AND NOT EXISTS (SELECT 1 FROM pg_depend d "
        "WHERE d.classid = 'pg_type'::regclass AND d.objid = t.oid AND d.deptype = 'e')");
    while (q.next())
        (q.value(0).toBool() ? tables : others) << q.value(1).toString();
    const Found found = classify(tables, others);
    if (found.contents == Contents::Ours)
        addMissingIndexes(c); // a database kept from an older version
    return found;
}

void dropDatabase(const vorn::ConnectionSettings& s) {
    ScopedConnection admin;
    vorntools::openPostgres(admin, s, "postgres");
    QSqlQuery(admin.db()).exec("DROP DATABASE IF EXISTS " + quotedIdentifier(s.database));
}

Attached attachPostgres(const QString& folder, const vorn::ConnectionSettings& s,
                        const vorntools::PgClient& pg) {
    bool exists = false;
    {
        ScopedConnection admin;
        vorntools::openPostgres(admin, s, "postgres");
        exists = vorntools::execute(admin.db(), "SELECT 1 FROM pg_database WHERE datname = :n",
                                    {{":n", s.database}})
                     .next();
        if (!exists)
            vorntools::execute(admin.db(), createDatabaseStatement(admin.db(), s.database));
    }
    if (exists) {
        const Found found = postgresContents(s);
        if (found.contents == Contents::Foreign)
            throw notOurs(s, found.example);
        if (found.contents == Contents::Ours)
            return Attached::Kept;
        loadScript(folder, s, pg); // one transaction: a failure leaves the database as it was
        return Attached::Loaded;
    }
    try {
        loadScript(folder, s, pg);
    } catch (...) {
        dropDatabase(s); // made a moment ago by this call, never one that was there before
        throw;
    }
    return Attached::Created;
}

} // namespace

void requireUsableDatabaseName(const vorn::ConnectionSettings& s) {
    const QString& name = s.database;
    // vorn.ini gives values back trimmed: the program would then open another database.
    if (name.trimmed() != name)
        throw ToolError(QStringLiteral("数据库名“%1”的前后不能有空格。").arg(name));
    // data/ holds the scratch database, the shipped database and the export template beside the
    // business database; the server's own databases must never receive the schema.
    QStringList reserved{"vornfz", "vorn_rtwp", "vorn_dmk"};
    if (isPostgres(s))
        reserved << "postgres"
                 << "template0"
                 << "template1";
    if (reserved.contains(name, Qt::CaseInsensitive))
        throw ToolError(QStringLiteral("数据库名“%1”是保留的名称，请换一个数据库名。").arg(name));
}

Attached attachDatabase(const QString& programFolder, const vorn::ConnectionSettings& s,
                        const vorntools::PgClient& pg) {
    requireUsableDatabaseName(s);
    vorntools::requirePlainDatabaseName(s.database);
    return isPostgres(s) ? attachPostgres(programFolder, s, pg) : attachSqlite(programFolder, s);
}

void writeConnectionSection(const QString& programFolder, const vorn::ConnectionSettings& s) {
    const QString path = programFolder + "vorn.ini";
    const std::pair<const char*, QString> keys[] = {{"vorn_driver", isPostgres(s) ? "postgresql" : "sqlite"},
                                                    {"vorn_server", s.server},
                                                    {"vorn_db", s.database},
                                                    {"vorn_user", s.user},
                                                    {"vorn_password", s.password}};
    // A key that cannot be written after others were puts the file back as it was.
    QFile file(path);
    const bool existed = file.open(QIODevice::ReadOnly);
    const QByteArray before = existed ? file.readAll() : QByteArray();
    file.close();
    for (const auto& [key, value] : keys) {
        if (vorn::iniWrite(path, "sqlserver", key, value))
            continue;
        if (!existed) {
            QFile::remove(path);
        } else {
            QSaveFile back(path);
            if (back.open(QIODevice::WriteOnly) && back.write(before) == before.size())
                back.commit();
        }
        throw ToolError("Unable to write to " + path);
    }
}

Attached initialise(const QString& programFolder, const vorn::ConnectionSettings& s,
                    const vorntools::PgClient& pg) {
    const Attached result = attachDatabase(programFolder, s, pg);
    try {
        writeConnectionSection(programFolder, s);
    } catch (...) {
        if (result == Attached::Created) {
            if (isPostgres(s))
                dropDatabase(s);
            else
                QFile::remove(vorntools::sqliteDatabaseFile(programFolder, s.database));
        }
        throw;
    }
    return result;
}

} // namespace primora
