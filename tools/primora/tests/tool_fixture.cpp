/*
 * Builds a temporary program folder for tests of the initialisation tool, holding a shipped SQLite
 * database and PostgreSQL script, with connection settings for a business database on the chosen
 * engine. The constructor writes the shipped files and picks settings. initialise() runs the tool
 * on those settings, and business() then opens the business connection lazily from the settings
 * read back from the folder. count(), databaseExists() and iniBytes() inspect the result. On
 * destruction the fixture closes its connection and, for PostgreSQL, drops the database it named.
 */
#include "tool_fixture.h"

#include "ledgero/schema.h"
#include "primora/attach.h"
#include "vorn/shell/data_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace vorntest {

namespace {
// Writes the SQLite database through its own named connection, then the PostgreSQL script for the
// same schema, both under data/.
void writeShipped(const QString& folder) {
    QDir().mkpath(folder + "data");
    {
        // The handle lives in an inner scope so no copy of it is alive when removeDatabase runs
        // below.
        QSqlDatabase db = ledgero::connectSqlite("shipped_maker", folder + "data/vorn_rtwp.db",
                                                 ledgero::SqliteJournal::Rollback);
        ledgero::schema::createDatabase(db, "123456");
        db.close();
    }
    QSqlDatabase::removeDatabase("shipped_maker");
    QFile sql(folder + "data/vorn_rtwp.sql");
    if (!sql.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the shipped script");
    sql.write(ledgero::schema::postgresScript("123456").toUtf8());
}

// Process id plus a counter keeps names apart across parallel test processes and several fixtures
// in one process, e.g. pid 4321, third call: "vorn_tool_4321_3".
QString uniqueDatabaseName() {
    static std::atomic<int> n{0};
    return QString("vorn_tool_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
}
} // namespace

ToolFolder::ToolFolder(const std::string& engine) {
    writeShipped(folder());
    // These defaults stand for SQLite. PostgreSQL overrides driver, server and user, and the
    // password only when one is configured.
    settings_.server = "(local)";
    settings_.database = uniqueDatabaseName();
    settings_.user = "sa";
    settings_.password = "secret";
    if (engine == "postgresql") {
        const PgSettings pg = pgSettings();
        settings_.driver = "postgresql";
        // Host "db" and port "5433" give "db:5433"; with no port the host alone is used.
        settings_.server = pg.port.isEmpty() ? pg.host : pg.host + ":" + pg.port;
        settings_.user = pg.user;
        if (!pg.password.isEmpty())
            settings_.password = pg.password;
    }
}

ToolFolder::~ToolFolder() {
    // The fixture's own connection is closed before the drop. FORCE ends any other session still
    // on the database.
    business_.reset();
    if (postgres()) {
        vorntools::ScopedConnection admin;
        vorntools::openPostgres(admin, settings_, "postgres");
        QSqlQuery(admin.db()).exec("DROP DATABASE IF EXISTS \"" + settings_.database + "\" WITH (FORCE)");
    }
}

vorntools::PgClient ToolFolder::pg() const {
    // The PostgreSQL client programs are looked for in the folder of the psql named by
    // VORN_TEST_PSQL.
    return {QFileInfo(qEnvironmentVariable("VORN_TEST_PSQL")).path()};
}

void ToolFolder::initialise() {
    primora::initialise(folder(), settings_, pg());
}

QSqlDatabase& ToolFolder::business() {
    if (!business_) {
        business_ = std::make_unique<vorntools::ScopedConnection>();
        business_->set(
            vorn::businessConnection(vorn::readConnectionSettings(folder()), folder(), business_->name()));
        // SQLite is opened in WAL journal mode, any other engine with a plain open. A failed open
        // throws with the driver's error text.
        const bool opened = ledgero::engineOf(business_->db()) == ledgero::Engine::SQLite
                                ? ledgero::openSqlite(business_->db(), ledgero::SqliteJournal::Wal)
                                : business_->db().open();
        if (!opened)
            throw std::runtime_error(business_->db().lastError().text().toStdString());
    }
    return business_->db();
}

void ToolFolder::closeBusiness() {
    business_.reset();
}

int ToolFolder::count(const QString& sql) {
    QSqlQuery q = ledgero::run(business(), ledgero::Sql(sql, {}));
    // -1 tells "no row" apart from a count of zero.
    return q.next() ? q.value(0).toInt() : -1;
}

bool ToolFolder::databaseExists() {
    // For SQLite the database exists exactly when its file does.
    if (!postgres())
        return QFileInfo::exists(vorntools::sqliteDatabaseFile(folder(), settings_.database));
    vorntools::ScopedConnection admin;
    vorntools::openPostgres(admin, settings_, "postgres");
    return ledgero::run(admin.db(), ledgero::Sql("SELECT 1 FROM pg_database WHERE datname = :n",
                                                 {{":n", settings_.database}}))
        .next();
}

QByteArray ToolFolder::iniBytes() const {
    QFile f(folder() + "vorn.ini");
    // "(none)" stands in when vorn.ini is missing or unreadable, so test messages still show
    // something.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

} // namespace vorntest
