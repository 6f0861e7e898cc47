#include "attach.h"

#include "vorn/shell/config.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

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

Attached attachSqlite(const QString& folder, const vorn::ConnectionSettings& s) {
    const QString target = vorntools::sqliteDatabaseFile(folder, s.database);
    if (QFileInfo::exists(target))
        return Attached::Kept;
    // The copy is made under a temporary name and renamed into place, which fails rather than
    // replace a file that appeared meanwhile.
    const QString temp = folder + "data/." + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".db";
    try {
        ScopedConnection shipped;
        vorntools::openSqliteFile(shipped, folder + kShippedSqlite, true);
        vorntools::execute(shipped.db(), "VACUUM INTO :f", {{":f", temp}});
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        if (QFileInfo::exists(target))
            return Attached::Kept;
        throw ToolError(QStringLiteral("不能建立数据库文件：") + target);
    }
    return Attached::Created;
}

QString quotedIdentifier(const QString& name) {
    return '"' + QString(name).replace('"', "\"\"") + '"';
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

bool holdsBusinessTables(const vorn::ConnectionSettings& s) {
    ScopedConnection c;
    vorntools::openPostgres(c, s, s.database);
    QSqlQuery q = vorntools::execute(c.db(), "SELECT 1 FROM information_schema.tables WHERE table_schema = "
                                             "current_schema() AND lower(table_name) = 'mc'");
    return q.next();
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
            vorntools::execute(admin.db(), "CREATE DATABASE " + quotedIdentifier(s.database));
    }
    if (exists) {
        if (holdsBusinessTables(s))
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
