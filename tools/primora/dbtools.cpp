/*
 * Groups the checks and helpers the set-up and backup tools share, reporting every failure as
 * ToolError so callers catch one type. Database names are checked before they become file or
 * database names. Files are made owner-only through ledgero. Qt SQL connections carry a unique
 * name and are removed when they go out of scope. PostgreSQL client programs run from a chosen
 * folder or the search path, with the password passed in the environment.
 */
#include "dbtools.h"

#include "ledgero/owner_files.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace vorntools {

bool isPlainDatabaseName(const QString& name) {
    // The limit counts UTF-8 bytes, not characters: 21 Chinese characters take 63 bytes and pass,
    // while 22 take 66 and are refused; 64 ASCII letters are refused too.
    if (name.isEmpty() || name.startsWith('.') || name.toUtf8().size() > 63)
        return false;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c == ':' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

void requirePlainDatabaseName(const QString& name) {
    if (!isPlainDatabaseName(name))
        throw ToolError(
            QStringLiteral("数据库名“%1”不能用作文件名（不能含 / \\ : 、不能以 . 开头、最长 63 字节）")
                .arg(name));
}

QString sqliteDatabaseFile(const QString& programFolder, const QString& name) {
    // programFolder is joined as given, so it must already end with a separator.
    return programFolder + "data/" + name + ".db";
}

void createOwnerOnlyFile(const QString& path) {
    QString why;
    if (!ledgero::createForOwner(path, &why))
        throw ToolError(why);
}

void keepOwnerOnly(const QString& path) {
    QString why;
    if (!ledgero::keepToOwner(path, &why))
        throw ToolError(why);
}

ScopedConnection::ScopedConnection()
    : name_("vorntools_" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ScopedConnection::~ScopedConnection() {
    db_.close();
    // The handle is emptied before removeDatabase, because Qt warns and keeps the connection while
    // a QSqlDatabase still refers to it.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QSqlQuery execute(QSqlDatabase& db, const QString& text, const ledgero::Binds& binds) {
    QSqlQuery q(db);
    bool ok = false;
    if (binds.empty()) {
        ok = q.exec(text);
    } else {
        q.prepare(text);
        // Names are bound exactly as given, so they must match the placeholders in the text, e.g.
        // ":n" for "WHERE datname = :n".
        for (const auto& [name, value] : binds)
            q.bindValue(name, value);
        ok = q.exec();
    }
    if (!ok)
        throw ToolError(ledgero::errorText(q));
    return q;
}

void openSqliteFile(ScopedConnection& c, const QString& path, bool readOnly) {
    // Opening would create a missing file; a missing database is an error here.
    if (!QFileInfo(path).isFile())
        throw ToolError(QStringLiteral("数据库文件不存在：") + path);
    c.set(ledgero::addSqlite(c.name(), path, readOnly));
    if (!ledgero::openSqlite(c.db(), ledgero::SqliteJournal::Wal))
        throw ToolError(path + ": " + c.db().lastError().text());
}

// Only the driver and database are overridden, so the same login can reach a maintenance database
// such as "postgres" as well as the business one.
void openPostgres(ScopedConnection& c, const vorn::ConnectionSettings& s, const QString& database) {
    vorn::ConnectionSettings on = s;
    on.driver = "postgresql";
    on.database = database;
    c.set(vorn::businessConnection(on, QString(), c.name()));
    if (!c.db().open())
        throw ToolError(c.db().lastError().text());
}

QString PgClient::program(const QString& name) const {
    // A set folder is used without a check; a missing program then fails in runPgProgram's start
    // check.
    if (!binDir.isEmpty())
        return binDir + "/" + name;
    const QString found = QStandardPaths::findExecutable(name);
    // The bare name is returned when the search finds nothing, so the failure is reported when the
    // program is started.
    return found.isEmpty() ? name : found;
}

namespace {
// libpq's quoting: the value in single quotes, with backslash and quote escaped by a backslash.
QString quoted(const QString& value) {
    QString v = value;
    v.replace('\\', "\\\\").replace('\'', "\\'");
    return "'" + v + "'";
}
} // namespace

QString pgConnInfo(const vorn::ConnectionSettings& s, const QString& database) {
    QStringList parts{"dbname=" + quoted(database)};
    // The server text is split at the first colon: "db.local:5433" gives host db.local and port
    // 5433, while "localhost" gives no port at all, so libpq uses its default.
    const QString host = s.server.section(':', 0, 0);
    const QString port = s.server.section(':', 1);
    if (!host.isEmpty())
        parts << "host=" + quoted(host);
    if (!port.isEmpty())
        parts << "port=" + quoted(port);
    if (!s.user.isEmpty())
        parts << "user=" + quoted(s.user);
    return parts.join(' ');
}

void runPgProgram(const PgClient& client, const QString& name, const QStringList& args,
                  const vorn::ConnectionSettings& s) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", s.password);
    // PGCONNECT_TIMEOUT is read by libpq in the child process, which bounds how long a connection
    // attempt can hang.
    env.insert("PGCONNECT_TIMEOUT", "60");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The child gets an empty standard input, so it cannot sit waiting for typed input there.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(client.program(name), args);
    // Failing to start throws plain ToolError, not ProgramFailed, since the program never ran.
    if (!p.waitForStarted())
        throw ToolError(name + ": " + p.errorString());
    // The longest a backup or restore may take before it counts as failed.
    if (!p.waitForFinished(1200 * 1000)) {
        p.kill();
        // Waiting again after kill reaps the child before the error is thrown.
        p.waitForFinished();
        throw ToolError(name + QStringLiteral(": 超时"));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        // The program's own error output is preferred; QProcess's error text is used only when
        // that output is empty.
        throw ProgramFailed(name + ": " + (err.isEmpty() ? p.errorString() : err));
    }
}

} // namespace vorntools
