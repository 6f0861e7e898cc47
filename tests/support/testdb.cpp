/*
 * Builds per-test databases: a SQLite file in a temporary folder or a uniquely named PostgreSQL
 * schema. Every connection opened is recorded in names_; the destructor drops the schema, then
 * closes and removes them all, and connectTestDb opens the same database elsewhere by its
 * location.
 */
#include "testdb.h"

#include "ledgero/schema.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <stdexcept>

namespace vorntest {

std::vector<std::string> engines() {
    std::vector<std::string> e{"sqlite"};
    if (!qEnvironmentVariableIsEmpty("VORN_TEST_PG"))
        e.push_back("postgresql");
    return e;
}

PgSettings pgSettings() {
    PgSettings s;
    // Splits on spaces into key=value parts; section(1) keeps any further '=' in the value and
    // unknown keys are ignored, e.g. 'host=/tmp port=5433' sets host and port only.
    for (const QString& part : qEnvironmentVariable("VORN_TEST_PG").split(' ', Qt::SkipEmptyParts)) {
        const QString key = part.section('=', 0, 0);
        const QString value = part.section('=', 1);
        if (key == "host")
            s.host = value;
        else if (key == "port")
            s.port = value;
        else if (key == "dbname")
            s.dbname = value;
        else if (key == "user")
            s.user = value;
        else if (key == "password")
            s.password = value;
    }
    return s;
}

ledgero::PgLogin pgLogin() {
    const PgSettings s = pgSettings();
    // toInt() turns an empty or non-numeric port into 0.
    return {s.host, s.port.toInt(), s.dbname, s.user, s.password};
}

namespace {
QString uniqueName() {
    // Process id and counter keep names distinct within and across processes, and the random part
    // separates runs that reuse a pid, e.g. t4242_3_581907.
    static std::atomic<int> counter{0};
    return QString("t%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QRandomGenerator::global()->bounded(1000000));
}
} // namespace

TestDb::TestDb(const std::string& engine, bool withSchema)
    : engine_(engine == "postgresql" ? ledgero::Engine::PostgreSQL : ledgero::Engine::SQLite) {
    if (engine_ == ledgero::Engine::SQLite)
        path_ = dir_.filePath("test.db");
    else
        schema_ = uniqueName();
    db_ = connect(uniqueName());
    if (engine_ == ledgero::Engine::PostgreSQL) {
        exec("CREATE SCHEMA " + schema_);
        // search_path is per session, so only db_ gets it here; openAnother sets it again for its
        // own connection.
        exec("SET search_path TO " + schema_ + ", public");
    }
    if (withSchema)
        ledgero::schema::createDatabase(db_, "123456");
}

QSqlDatabase TestDb::connect(const QString& name) {
    QSqlDatabase db;
    bool opened = false;
    if (engine_ == ledgero::Engine::SQLite) {
        db = ledgero::addSqlite(name, path_);
        opened = ledgero::openSqlite(db, ledgero::SqliteJournal::Wal);
    } else {
        db = ledgero::addPostgres(name, pgLogin());
        opened = db.open();
    }
    // Only connections that opened reach names_ for the destructor.
    if (!opened)
        throw std::runtime_error("test database: " + db.lastError().text().toStdString());
    names_ << name;
    return db;
}

QSqlDatabase TestDb::openAnother() {
    QSqlDatabase db = connect(uniqueName());
    if (engine_ == ledgero::Engine::PostgreSQL) {
        QSqlQuery q(db);
        // Set as a query, this holds for the current session only, whereas openThrough puts it in
        // the connect options.
        q.exec("SET search_path TO " + schema_ + ", public");
    }
    return db;
}

namespace {
// PostgreSQL sessions see the test's schema first; as a connect option, a reconnect keeps it.
void searchSchemaOnConnect(QSqlDatabase& db, const QString& schema) {
    // Inserts the -c option at the front of an existing options='...' connect option; a connect
    // text without options=' is left unchanged.
    db.setConnectOptions(db.connectOptions().replace(QLatin1String("options='"),
                                                     "options='-c search_path=" + schema + ",public "));
}
} // namespace

QSqlDatabase TestDb::openThrough(const QString& host, int port) {
    const QString name = uniqueName();
    ledgero::PgLogin login = pgLogin();
    login.host = host;
    login.port = port;
    QSqlDatabase db = ledgero::addPostgres(name, login);
    searchSchemaOnConnect(db, schema_);
    // Recorded before opening, so a failed open still has its entry removed by the destructor.
    names_ << name;
    if (!db.open())
        throw std::runtime_error("test database: " + db.lastError().text().toStdString());
    return db;
}

QSqlDatabase connectTestDb(const std::string& engine, const QString& location,
                           const QString& connectionName) {
    QSqlDatabase db;
    bool opened = false;
    if (engine == "postgresql") {
        db = ledgero::addPostgres(connectionName, pgLogin());
        searchSchemaOnConnect(db, location);
        opened = db.open();
    } else {
        db = ledgero::addSqlite(connectionName, location);
        opened = ledgero::openSqlite(db, ledgero::SqliteJournal::Wal);
    }
    if (!opened)
        throw std::runtime_error("test database: " + db.lastError().text().toStdString());
    return db;
}

TestDb::~TestDb() {
    // ROLLBACK first ends any transaction a test left open, since PostgreSQL refuses further
    // commands inside an aborted one.
    if (engine_ == ledgero::Engine::PostgreSQL && db_.isOpen()) {
        QSqlQuery q(db_);
        q.exec("ROLLBACK");
        q.exec("DROP SCHEMA " + schema_ + " CASCADE");
    }
    // db_ lets go of its handle before removeDatabase, which expects no copies of the connection
    // left in use.
    db_ = QSqlDatabase();
    for (const QString& n : names_) {
        QSqlDatabase::database(n, false).close();
        QSqlDatabase::removeDatabase(n);
    }
}

QVariant TestDb::scalar(const QString& sql, const ledgero::Binds& binds) {
    QSqlQuery q = ledgero::run(db_, ledgero::Sql(sql, binds));
    // With no row the result is an invalid QVariant.
    return q.next() ? q.value(0) : QVariant();
}

void TestDb::exec(const QString& sql, const ledgero::Binds& binds) {
    ledgero::run(db_, ledgero::Sql(sql, binds));
}

} // namespace vorntest
