#pragma once
// Fresh business databases for tests: a temporary SQLite file, or a new schema in the PostgreSQL
// database named by VORN_TEST_PG (a libpq-style "key=value" string). Use with TEST_P over engines().
#include "ledgero/dbutil.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace vorntest {

// "sqlite" always, "postgresql" when VORN_TEST_PG is set.
std::vector<std::string> engines();

// The connection text as parsed from VORN_TEST_PG.
struct PgSettings {
    QString host, port, dbname, user, password;
};
PgSettings pgSettings();
ledgero::PgLogin pgLogin();

class TestDb {
public:
    // `withSchema` false gives an empty database (for code that creates its own tables).
    explicit TestDb(const std::string& engine, bool withSchema = true);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    QSqlDatabase& db() { return db_; }
    ledgero::Engine engine() const { return engine_; }
    // Another connection to the same database (for concurrency tests); closed with the TestDb.
    QSqlDatabase openAnother();
    // PostgreSQL: another connection to the same database through the server socket at `host` and
    // `port` (a stand-in between program and server). It keeps its schema when it connects again.
    QSqlDatabase openThrough(const QString& host, int port);
    // What another process passes to connectTestDb() to open this database: the SQLite file or the
    // PostgreSQL schema.
    QString location() const { return engine_ == ledgero::Engine::SQLite ? path_ : schema_; }
    // A runnable scalar query, for checks: the first column of the first row.
    QVariant scalar(const QString& sql, const ledgero::Binds& binds = {});
    void exec(const QString& sql, const ledgero::Binds& binds = {});
    QString sqlitePath() const { return path_; }
    QString pgSchema() const { return schema_; }

private:
    QSqlDatabase connect(const QString& name);

    ledgero::Engine engine_;
    QTemporaryDir dir_;
    QString path_;
    QString schema_;
    QStringList names_;
    QSqlDatabase db_;
};

// Opens, in another process, the test database of `engine` at `location` (TestDb::location()) under
// `connectionName`; the caller removes the connection.
QSqlDatabase connectTestDb(const std::string& engine, const QString& location, const QString& connectionName);

} // namespace vorntest

// Instantiates a value-parameterised suite over the available engines, naming tests by engine.
#define VORN_ENGINE_SUITE(Fixture)                                                                           \
    INSTANTIATE_TEST_SUITE_P(Engines, Fixture, ::testing::ValuesIn(::vorntest::engines()),                   \
                             [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })
