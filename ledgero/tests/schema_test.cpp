/*
 * Checks, per engine, the schema the program creates: case-free names and text, column widths,
 * identities, delivered rows, the views, session work tables and the business indexes. Most tests
 * open a fresh TestDb and query it with plain SQL. The index tests list indexes from sqlite_master
 * or pg_index, drop or alter some of them, call schema::ensureIndexes, and compare the result with
 * the fresh database's list. The PostgreSQL-only tests hold long transactions on chuku over extra
 * connections. They check that ensureIndexes neither blocks other workstations' sales nor leaves
 * half-made indexes behind. Two tests outside the suite check the shipped database files and the
 * psql script.
 */
#include "ledgero/mc.h"
#include "ledgero/schema.h"
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace ledgero;
using vorntest::TestDb;

class Schema : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(Schema);

TEST_P(Schema, MixedSpellingsReachTheSameObjects) {
    TestDb t(GetParam());
    // Written through one spelling, read through another: tables and columns alike.
    const struct {
        // Statement that writes through one spelling of the table and column names.
        const char* insert;
        // Statement that counts the same row through another spelling.
        const char* select;
    } cases[] = {
        {"INSERT INTO mc (bm, mc, XGSJ) VALUES ('a1', 'x', '202401010101')",
         "SELECT count(*) FROM MC WHERE xgsj='202401010101'"},
        {"INSERT INTO kucun (BM, qmkucun) VALUES ('a1', 3)", "SELECT count(*) FROM Kucun WHERE bm='a1'"},
        {"INSERT INTO pdyue (名称码) VALUES ('a1')", "SELECT count(*) FROM pdYUE WHERE 名称码='a1'"},
        {"INSERT INTO rukuren (mc, bm) VALUES ('n', 'b')", "SELECT count(*) FROM RUkuren WHERE BM='b'"},
        {"INSERT INTO YFKqmYUE (dw, je) VALUES ('s', 1)", "SELECT count(*) FROM yfkqmyue WHERE DW='s'"},
        {"INSERT INTO RUKUDANWEI (mc, bm) VALUES ('n', 'b')", "SELECT count(*) FROM rukudanwei WHERE bm='b'"},
        {"INSERT INTO yskqmyue (DWdm, je) VALUES ('c', 1)", "SELECT count(*) FROM YSKQMYUE WHERE dwdm='c'"},
        {"INSERT INTO CHUKU (名称码, NUMBER1) VALUES ('a1', 'ch1')",
         "SELECT count(*) FROM chuku WHERE number1='ch1'"},
        {"INSERT INTO pass (bm, czy) VALUES ('01', 'x')", "SELECT count(*) FROM PASS WHERE BM='01'"},
    };
    // A count of 1 shows that both spellings reach the same table and column, the Chinese column
    // names included.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.insert);
        t.exec(QString::fromUtf8(c.insert));
        EXPECT_EQ(t.scalar(QString::fromUtf8(c.select)).toInt(), 1);
    }
}

TEST_P(Schema, TextComparesWithoutCase) {
    TestDb t(GetParam());
    t.exec("INSERT INTO mc (bm, mc, zjm) VALUES ('AbC1', 'Widget', 'WDG')");
    // Equality finds AbC1 from abc1 and LIKE finds WDG from wd%, so both text comparisons ignore
    // case.
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc WHERE bm = 'abc1'").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc WHERE zjm LIKE 'wd%'").toInt(), 1);
}

TEST_P(Schema, GoodsNameTakesTwentyChineseCharactersAndRefusesTwentyOne) {
    TestDb t(GetParam());
    Tmc m;
    m.Connection = t.db();
    m.bm = "1";
    // Twenty copies of one CJK character must fit the mc column, and twenty-one must be refused by
    // the database with Add's prefix.
    m.mc = QString(20, QChar(0x4E2D));
    EXPECT_NO_THROW(m.Add());
    m.mc = QString(21, QChar(0x4E2D));
    try {
        m.Add();
        FAIL() << "a 21-character name was stored";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("向表mc新增数据时出错: "))) << e.what();
    }
    // Only the first Add's row exists, so the refused insert stored nothing.
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc").toInt(), 1);
}

TEST_P(Schema, FixedWidthsOfGoodsColumnsAreEnforced) {
    TestDb t(GetParam());
    const struct {
        const char* column;
        int width;
    } widths[] = {{"hw", 6},  {"mcfl", 2}, {"bm", 18},   {"gg", 30}, {"tm", 16},   {"dw", 2},
                  {"cd", 30}, {"zjm", 18}, {"pzwh", 60}, {"xz", 1},  {"xgsj", 12}, {"ywhuiyuan", 10}};
    // Each column takes a value exactly its width long and refuses one character more with
    // DbError.
    for (const auto& w : widths) {
        SCOPED_TRACE(w.column);
        const QString col = w.column;
        EXPECT_NO_THROW(t.exec("INSERT INTO mc (" + col + ") VALUES (:v)", {{":v", QString(w.width, 'x')}}));
        EXPECT_THROW(t.exec("INSERT INTO mc (" + col + ") VALUES (:v)", {{":v", QString(w.width + 1, 'x')}}),
                     DbError);
    }
}

TEST_P(Schema, IdentityValuesGrow) {
    TestDb t(GetParam());
    Tmc m;
    m.Connection = t.db();
    int last = 0;
    for (int i = 0; i < 3; ++i) {
        m.bm = QString::number(i);
        m.Add();
        // Add writes the new row's identity back into m.ID.
        EXPECT_GT(m.ID, last);
        last = m.ID;
    }
    // The row with the largest ID is removed before the next Add.
    t.exec("DELETE FROM mc WHERE ID = :id", {{":id", last}});
    m.Add();
    EXPECT_GT(m.ID, last) << "a deleted identity value was given out again";
}

TEST_P(Schema, SupplierStatementTakesTheFarDate) {
    TestDb t(GetParam());
    // readDate turns the engine's stored form back into a QDateTime, whose date must be the full
    // 9999-01-01.
    t.exec("INSERT INTO yfkqmyue (dw, RQ, bz) VALUES ('s', :d, 'x')",
           {{":d", dateValue(QString("9999-01-01"))}});
    EXPECT_EQ(readDate(t.scalar("SELECT RQ FROM yfkqmyue")).date(), QDate(9999, 1, 1));
}

TEST_P(Schema, DeliveredRowsArePresent) {
    TestDb t(GetParam());
    EXPECT_EQ(t.scalar("SELECT count(*) FROM maxbh WHERE biao='mc' AND lie='bm'").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM dmsf WHERE bm='1'").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM dmyw WHERE bm='1'").toInt(), 1);
    // The admin row's PASSWORD1 must equal schema::passwordDigest of the initial password.
    EXPECT_EQ(t.scalar("SELECT PASSWORD1 FROM PASS WHERE BM='00'").toString(),
              schema::passwordDigest("123456"));
}

TEST_P(Schema, ViewsDeliverTheColumnsTheWindowsRead) {
    TestDb t(GetParam());
    // The goods' hw k1 matches the ckmc code K1 only when case is ignored, and that match is how
    // hw1 gets the warehouse name.
    t.exec("INSERT INTO ckmc (mc, bm) VALUES ('一号库', 'K1')");
    t.exec("INSERT INTO mc (bm, mc, hw, kcxx) VALUES ('g1', '螺丝', 'k1', 5)");
    t.exec("INSERT INTO mc (bm, mc) VALUES ('g2', '无货')");
    // Two batches of g1 under different spellings of the code; only the first has an RQ.
    t.exec("INSERT INTO kucun (BM, qmkucun, SHULIANG, BZ1, RQ) VALUES ('g1', 2, 3, 'L1', :d)",
           {{":d", dateValue(QString("20240105"))}});
    t.exec("INSERT INTO kucun (BM, qmkucun, SHULIANG, BZ1) VALUES ('G1', 4.5, 5, 'L2')");
    // mc_v gives one row per batch; ordering by kucunid puts the dated batch first.
    QSqlQuery q = run(t.db(), Sql("SELECT * FROM mc_v mc WHERE mc.bm = 'g1' ORDER BY kucunid", {}));
    ASSERT_TRUE(q.next());
    // Every column the windows read must be present in the view's record.
    for (const char* col : {"bm",        "mc",      "gg",     "dw",     "cd",  "tm",  "zjm",  "pzwh", "kcxx",
                            "ywhuiyuan", "dj0",     "dj1",    "dj2",    "dj3", "hw",  "mcfl", "xz",   "xgsj",
                            "kucunid",   "qmkucun", "rukurq", "rukusl", "bz1", "bz2", "hw1",  "mcfl1"})
        EXPECT_GE(q.record().indexOf(col), 0) << col;
    EXPECT_EQ(q.value("hw1").toString(), QString::fromUtf8("一号库"));
    EXPECT_EQ(readDate(q.value("rukurq")).date(), QDate(2024, 1, 5));
    ASSERT_TRUE(q.next());
    EXPECT_FALSE(q.next()) << "goods without batches must not appear in the batch view";

    // kucun_v sums remaining stock per goods, 2 + 4.5 = 6.5 for g1 across both spellings, and g2
    // without batches reads as 0.
    EXPECT_DOUBLE_EQ(t.scalar("SELECT kucun FROM kucun_v WHERE bm = 'g1'").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT kucun FROM kucun_v WHERE bm = 'g2'").toDouble(), 0.0);
}

TEST(ShippedDatabase, BuildWritesBothEnginesFiles) {
    const QString dir = QStringLiteral(VORN_APP_DIR) + "/data/";
    ASSERT_TRUE(QFile::exists(dir + "vorn_rtwp.db"));
    ASSERT_TRUE(QFile::exists(dir + "vorn_rtwp.sql"));
    ASSERT_TRUE(QFile::exists(dir + "hoxe.db"));
    {
        // The QSqlDatabase handle lives only inside the block, because removeDatabase expects no
        // handle still in use.
        QSqlDatabase db = addSqlite("shipped", dir + "vorn_rtwp.db", true);
        ASSERT_TRUE(openSqlite(db, SqliteJournal::Rollback));
        QSqlQuery q = run(db, Sql("SELECT PASSWORD1 FROM PASS WHERE BM = '00'", {}));
        ASSERT_TRUE(q.next());
        // The shipped file must hold the digest of the configured initial password and every
        // business table, matched without case.
        EXPECT_EQ(q.value(0).toString(), schema::passwordDigest(VORN_ADMIN_INITIAL_PASSWORD));
        for (const schema::Table& tb : schema::businessTables())
            EXPECT_TRUE(db.tables().contains(tb.name, Qt::CaseInsensitive)) << tb.name.toStdString();
    }
    QSqlDatabase::removeDatabase("shipped");
}

TEST(ShippedDatabase, PostgresScriptLoadsWithPsql) {
    // Runs only when both the server settings and the psql path are set in the environment.
    if (qEnvironmentVariableIsEmpty("VORN_TEST_PG") || qEnvironmentVariableIsEmpty("VORN_TEST_PSQL"))
        GTEST_SKIP() << "no PostgreSQL";
    TestDb t("postgresql", false);
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PGOPTIONS sets search_path for psql's session, so the script's tables land in the test's own
    // schema ahead of public.
    env.insert("PGOPTIONS", "-c search_path=" + t.pgSchema() + ",public");
    psql.setProcessEnvironment(env);
    const vorntest::PgSettings s = vorntest::pgSettings();
    // ON_ERROR_STOP=1 makes psql stop and exit nonzero at the first failing statement, which the
    // exit-code check relies on.
    QStringList args{"-q",
                     "-v",
                     "ON_ERROR_STOP=1",
                     "-h",
                     s.host,
                     "-U",
                     s.user,
                     "-d",
                     s.dbname,
                     "-f",
                     QStringLiteral(VORN_APP_DIR) + "/data/vorn_rtwp.sql"};
    psql.start(qEnvironmentVariable("VORN_TEST_PSQL"), args);
    ASSERT_TRUE(psql.waitForFinished(60000));
    EXPECT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
    // The script must deliver the admin row and an empty mc_v view.
    EXPECT_EQ(t.scalar("SELECT count(*) FROM PASS WHERE BM = '00'").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc_v").toInt(), 0);
}

TEST_P(Schema, SessionWorkTablesStandForTheSharedOnesOnTheirConnectionOnly) {
    TestDb t(GetParam());
    t.exec("INSERT INTO yfkqmyue (dw) VALUES ('shared')");
    // createSessionTable makes an empty copy of the named work table that hides the shared one on
    // this connection only; the name is accepted in any case.
    schema::createSessionTable(t.db(), "YFKQMYUE");
    EXPECT_EQ(t.scalar("SELECT count(*) FROM yfkqmyue").toInt(), 0) << "the copy starts empty";
    t.exec("INSERT INTO yfkqmyue (dw, RQ) VALUES ('mine', '2024-01-01 00:00:00')");
    schema::createSessionTable(t.db(), "yfkqmyue"); // again: the rows stay
    EXPECT_EQ(t.scalar("SELECT count(*) FROM yfkqmyue WHERE dw = 'MINE'").toInt(), 1) << "codes without case";
    // Another connection still sees only the shared row.
    QSqlDatabase other = t.openAnother();
    QSqlQuery q = run(other, Sql("SELECT dw FROM yfkqmyue", {}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "shared");
    EXPECT_FALSE(q.next());
    // Names that are not session work tables are refused with std::invalid_argument, as are a name
    // with a statement appended and the empty name.
    for (const char* name : {"mc", "shoukuan", "yskqmyue; DROP TABLE mc", ""})
        EXPECT_THROW(schema::createSessionTable(t.db(), name), std::invalid_argument) << name;
}

TEST(SchemaIndexes, NameColumnsOfTheirTablesAndAreUnique) {
    QStringList names;
    // Index names must be unique without case, and each listed column must exist in the index's
    // table.
    for (const schema::Index& i : schema::businessIndexes()) {
        EXPECT_FALSE(names.contains(i.name.toLower())) << i.name.toStdString();
        names << i.name.toLower();
        const schema::Table* table = schema::findTable(i.table);
        ASSERT_NE(table, nullptr) << i.table.toStdString();
        for (const QString& c : i.columns)
            EXPECT_NE(table->column(c), nullptr) << i.name.toStdString() << ": " << c.toStdString();
    }
    // Every generated statement on either engine must be a plain CREATE INDEX.
    for (Engine e : {Engine::SQLite, Engine::PostgreSQL})
        for (const QString& stmt : schema::indexStatements(e))
            EXPECT_TRUE(stmt.startsWith("CREATE INDEX ")) << stmt.toStdString();
    // SQLite gets exactly one statement per business index, and on PostgreSQL the true argument
    // yields more statements than false.
    EXPECT_EQ(schema::indexStatements(Engine::SQLite).size(), qsizetype(schema::businessIndexes().size()));
    EXPECT_GT(schema::indexStatements(Engine::PostgreSQL, true).size(),
              schema::indexStatements(Engine::PostgreSQL, false).size());
}

namespace {
QStringList indexNames(TestDb& t) {
    // On SQLite, sql IS NOT NULL leaves out the automatic indexes that SQLite makes for keys and
    // unique constraints.
    const QString list = t.engine() == Engine::PostgreSQL
                             ? "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"
                             : "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL";
    QStringList names;
    QSqlQuery q = run(t.db(), Sql(list, {}));
    while (q.next())
        names << q.value(0).toString().toLower();
    // Lowered and sorted, so that lists compare regardless of engine order and spelling.
    names.sort();
    return names;
}

// PostgreSQL cannot prepare EXPLAIN, so there the test's fixed values stand in the text as literals.
QString plan(TestDb& t, const QString& select, const Binds& binds) {
    Sql sql("EXPLAIN QUERY PLAN " + select, binds);
    if (t.engine() == Engine::PostgreSQL) {
        sql = Sql("EXPLAIN " + select, {});
        for (const auto& [name, value] : binds)
            sql.text.replace(name, "'" + value.toString() + "'");
    }
    QSqlQuery q = run(t.db(), sql);
    QStringList lines;
    while (q.next())
        lines << q.value(q.record().count() - 1).toString();
    return lines.join("\n");
}
} // namespace

TEST_P(Schema, ADatabaseWithoutIndexesGetsThemWhenOpened) {
    TestDb t(GetParam());
    const QStringList made = indexNames(t);
    for (const schema::Index& i : schema::businessIndexes())
        EXPECT_TRUE(made.contains(i.name.toLower())) << i.name.toStdString();
    // PostgreSQL's _pkey indexes belong to primary-key constraints and stay in place.
    for (const QString& name : made)
        if (!name.endsWith("_pkey"))
            t.exec("DROP INDEX " + name);
    EXPECT_LT(indexNames(t).size(), made.size());
    // ensureIndexes must recreate every dropped index, and a second call must find nothing to do.
    schema::ensureIndexes(t.db());
    EXPECT_EQ(indexNames(t), made);
    schema::ensureIndexes(t.db()); // again: nothing to do, nothing fails
    EXPECT_EQ(indexNames(t), made);
}

namespace {
// Every index of the test's database as "name: definition", marked where the server holds it invalid.
QStringList indexDefinitions(QSqlDatabase& db) {
    // On PostgreSQL each line is the index name, the server's definition and an invalid marker,
    // limited to the current schema. On SQLite each line is the stored CREATE text. Lines are
    // sorted by name so that lists compare in order.
    const QString list =
        engineOf(db) == Engine::PostgreSQL
            ? "SELECT c.relname || ': ' || pg_get_indexdef(i.indexrelid) || "
              "CASE WHEN i.indisvalid THEN '' ELSE ' (invalid)' END FROM pg_index i "
              "JOIN pg_class c ON c.oid = i.indexrelid WHERE c.relnamespace = current_schema()::regnamespace "
              "ORDER BY 1"
            : "SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
              "ORDER BY name";
    QStringList out;
    QSqlQuery q = run(db, Sql(list, {}));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// What a database an earlier build made holds: the customer index of the sales lines without the
// amount, and no index on the stock ledger.
const QStringList kEarlierBuild{"DROP INDEX chuku_llm_rq",
                                QString::fromUtf8("CREATE INDEX chuku_llm_rq ON chuku (LLM, 日期)"),
                                "DROP INDEX kucunmx_bm_id"};

// Long transactions of another workstation on the sales lines.
struct LongTransaction {
    // what labels the trace, begin opens the transaction and statement runs inside it, so chuku
    // stays locked until the transaction ends.
    const char* what;
    const char* begin;
    const char* statement;
};
// The first entry holds an uncommitted insert on chuku, and the second keeps a REPEATABLE READ
// snapshot open after reading chuku.
const LongTransaction kLongTransactions[] = {
    {"a sale not yet committed", "BEGIN",
     "INSERT INTO chuku (名称码, LLM, NUMBER1) VALUES ('g1', 'c1', 'ch-open')"},
    {"a report reading at one snapshot", "BEGIN ISOLATION LEVEL REPEATABLE READ",
     "SELECT count(*) FROM chuku"},
};

void begin(QSqlDatabase& db, const LongTransaction& l) {
    // Both statements run on the same connection, so the transaction is still open when begin
    // returns.
    run(db, Sql(l.begin, {}));
    run(db, Sql(QString::fromUtf8(l.statement), {}));
}

int backendPid(QSqlDatabase& db) {
    QSqlQuery q = run(db, Sql("SELECT pg_backend_pid()", {}));
    // Yields 0 when no row comes back, and the watchdog loop below then skips its polling.
    return q.next() ? q.value(0).toInt() : 0;
}

// Runs `statement` on `db` while another connection reads the sales lines at one snapshot: a concurrent
// index build or drop that has to wait for it is interrupted, as a program's start gives up.
void interruptedByAReport(vorntest::TestDb& t, const QString& statement) {
    // The snapshot is held on a separate connection. The 50 ms lock_timeout on the test connection
    // makes the waiting statement fail with DbError instead of hanging.
    QSqlDatabase report = t.openAnother();
    begin(report, kLongTransactions[1]);
    run(t.db(), Sql("SET lock_timeout = '50ms'", {}));
    EXPECT_THROW(run(t.db(), Sql(statement, {})), DbError) << statement.toStdString();
    // The timeout is reset before the report ends, so whatever the interrupted statement left
    // stays behind for ensureIndexes to handle.
    run(t.db(), Sql("RESET lock_timeout", {}));
    run(report, Sql("ROLLBACK", {}));
}
} // namespace

// Another workstation opens the program on an earlier build's database while a long transaction is open
// on the sales lines: however long the opening waits, the others' sales and reads go on.
TEST_P(Schema, OpeningAnEarlierBuildsDatabaseHoldsUpNoOtherWorkstation) {
    if (GetParam() != "postgresql")
        GTEST_SKIP() << "one workstation has a SQLite file";
    for (const LongTransaction& l : kLongTransactions) {
        SCOPED_TRACE(l.what);
        TestDb t(GetParam());
        // The fresh database's definitions are the state the opening must restore.
        const QStringList shipped = indexDefinitions(t.db());
        for (const QString& statement : kEarlierBuild)
            t.exec(statement);
        QSqlDatabase other = t.openAnother();
        begin(other, l);
        // This pid must show up in pg_blocking_pids for the opener.
        const int otherPid = backendPid(other);

        std::promise<int> openerPid;
        std::string failure;
        // The opening runs on its own thread with a uniquely named connection, because a Qt
        // connection may be used only in the thread that made it. It reports its pid through the
        // promise before it starts waiting.
        std::thread opener([&] {
            const QString name = "opener_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
            try {
                QSqlDatabase db = vorntest::connectTestDb(GetParam(), t.location(), name);
                openerPid.set_value(backendPid(db));
                // Five minutes of allowed waiting keeps ensureIndexes blocked on the long
                // transaction until the COMMIT below.
                schema::ensureIndexes(db, std::chrono::minutes(5));
                db.close();
            } catch (const std::exception& e) {
                failure = e.what();
                // If the failure came before the pid was sent, the promise is still set so that
                // get returns. If the pid was already set, the resulting future_error is ignored.
                try {
                    openerPid.set_value(0);
                } catch (const std::future_error&) {
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
        // Blocks until the opener has connected, or has failed and sent 0.
        const int pid = openerPid.get_future().get();
        // Until the opening waits for the long transaction (a watchdog, not a timing).
        bool waiting = false;
        // Polls up to 6000 times at 10 ms, about a minute, until the opener is seen blocked by the
        // long transaction.
        for (int i = 0; i < 6000 && pid && !waiting; ++i) {
            waiting =
                t.scalar("SELECT :o = ANY(pg_blocking_pids(:p))", {{":o", otherPid}, {":p", pid}}).toBool();
            if (!waiting)
                QThread::msleep(10);
        }
        EXPECT_TRUE(waiting);

        QSqlDatabase third = t.openAnother();
        // A third workstation with a 2 s lock timeout must be able to insert into chuku and read
        // it while the opener waits.
        run(third, Sql("SET lock_timeout = '2s'", {}));
        EXPECT_NO_THROW(run(third, Sql(QString::fromUtf8("INSERT INTO chuku (名称码, LLM, NUMBER1) VALUES "
                                                         "('g2', 'c2', 'ch-next')"),
                                       {})));
        EXPECT_NO_THROW(run(third, Sql("SELECT count(*) FROM chuku WHERE LLM = 'c1'", {})));

        // Ending the long transaction lets the opener finish. Joining before the checks means
        // failure is read only after the thread has written it.
        run(other, Sql("COMMIT", {}));
        opener.join();
        EXPECT_EQ(failure, "");
        EXPECT_EQ(indexDefinitions(t.db()), shipped);
    }
}

// With the long transaction still open, an opening gives up the replacement quickly and keeps the
// earlier index in use; the index the database lacks on another table is made all the same. A later
// opening finishes the replacement.
TEST_P(Schema, AReplacementThatCannotFinishIsLeftForALaterOpeningAndMissingIndexesAreMade) {
    if (GetParam() != "postgresql")
        GTEST_SKIP() << "one workstation has a SQLite file";
    for (const LongTransaction& l : kLongTransactions) {
        SCOPED_TRACE(l.what);
        TestDb t(GetParam());
        const QStringList shipped = indexDefinitions(t.db());
        for (const QString& statement : kEarlierBuild)
            t.exec(statement);
        const QStringList earlier = indexDefinitions(t.db());
        QSqlDatabase other = t.openAnother();
        begin(other, l);

        // Without a wait argument, ensureIndexes must give up the chuku replacement while the
        // transaction is open, without throwing.
        EXPECT_NO_THROW(schema::ensureIndexes(t.db()));
        const QStringList meanwhile = indexDefinitions(t.db());
        // The earlier definition line, without an invalid marker, must still be present, and
        // kucunmx_bm_id must already have been made.
        const QString earlierIndex = earlier.filter(QRegularExpression("^chuku_llm_rq:")).value(0);
        ASSERT_FALSE(earlierIndex.isEmpty());
        EXPECT_TRUE(meanwhile.contains(earlierIndex)) << meanwhile.join('\n').toStdString();
        const QString missing = shipped.filter(QRegularExpression("^kucunmx_bm_id:")).value(0);
        EXPECT_TRUE(meanwhile.contains(missing)) << meanwhile.join('\n').toStdString();
        // lock_timeout must read 0 afterwards, which is the connection's own setting.
        EXPECT_EQ(t.scalar("SHOW lock_timeout").toString(), "0") << "the connection's own setting is kept";

        run(other, Sql("ROLLBACK", {}));
        // After the rollback, an opening allowed to wait five minutes completes the replacement.
        EXPECT_NO_THROW(schema::ensureIndexes(t.db(), std::chrono::minutes(5)));
        EXPECT_EQ(indexDefinitions(t.db()), shipped);
    }
}

// What an opening that gave up halfway left behind is finished or cleared by the next one, and the
// database always keeps an index for the customer's sales.
TEST_P(Schema, WhatAnInterruptedReplacementLeftIsTidiedAtALaterOpening) {
    if (GetParam() != "postgresql")
        GTEST_SKIP() << "concurrent builds are PostgreSQL's";
    // The column list of the shipped chuku_llm_rq; the cases build their leftovers under the name
    // chuku_llm_rq_new with it.
    const QString shippedKey = QString::fromUtf8("ON chuku (LLM, 日期, SHOUJE)");
    struct Case {
        const char* what;
        QStringList statements;
        QString interrupted; // run while a report reads at one snapshot, and given up
    };
    // Each case sets up its state with plain statements and may add one interrupted CONCURRENTLY
    // statement; an empty interrupted string skips that step.
    const Case cases[] = {
        {"an invalid replacement beside the earlier index",
         {kEarlierBuild[0], kEarlierBuild[1]},
         "CREATE INDEX CONCURRENTLY chuku_llm_rq_new " + shippedKey},
        {"the earlier index left invalid by an interrupted drop, the replacement valid",
         {kEarlierBuild[0], kEarlierBuild[1], "CREATE INDEX chuku_llm_rq_new " + shippedKey},
         "DROP INDEX CONCURRENTLY chuku_llm_rq"},
        {"the replacement valid, the earlier index gone",
         {"DROP INDEX chuku_llm_rq", "CREATE INDEX chuku_llm_rq_new " + shippedKey},
         {}},
        {"a replacement of another definition beside the earlier index",
         {kEarlierBuild[0], kEarlierBuild[1], "CREATE INDEX chuku_llm_rq_new ON chuku (LLM)"},
         {}},
        {"a replacement left beside the shipped index", {"CREATE INDEX chuku_llm_rq_new " + shippedKey}, {}},
        {"a missing index left invalid by an interrupted build",
         {"DROP INDEX kucunmx_bm_id"},
         "CREATE INDEX CONCURRENTLY kucunmx_bm_id ON kucunmx (bm, id)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDb t(GetParam());
        const QStringList shipped = indexDefinitions(t.db());
        for (const QString& statement : c.statements)
            t.exec(statement);
        // A cancelled concurrent build or drop on PostgreSQL leaves an invalid index behind, which
        // is how these cases get their invalid entries.
        if (!c.interrupted.isEmpty())
            interruptedByAReport(t, c.interrupted);
        // Guards the setup: each case must really differ from the shipped state before
        // ensureIndexes runs.
        ASSERT_NE(indexDefinitions(t.db()), shipped);
        EXPECT_NO_THROW(schema::ensureIndexes(t.db(), std::chrono::minutes(5)));
        EXPECT_EQ(indexDefinitions(t.db()), shipped);
    }
}

// An index that cannot be made (its name taken by a table) is reported, and every other one is seen to.
TEST_P(Schema, AnIndexThatCannotBeMadeStopsNoOther) {
    TestDb t(GetParam());
    QStringList expected = indexDefinitions(t.db());
    // The expected end state is the shipped one without kucunmx_bm_id, whose name a table now
    // takes.
    expected.removeIf([](const QString& d) { return d.startsWith("kucunmx_bm_id:"); });
    // mc_tm and ruku_rq are dropped as well, so the test can see them remade after kucunmx_bm_id
    // fails.
    for (const char* statement : {"DROP INDEX kucunmx_bm_id", "CREATE TABLE kucunmx_bm_id (x integer)",
                                  "DROP INDEX mc_tm", "DROP INDEX ruku_rq"})
        t.exec(statement);
    // The failure surfaces as DbError, and the comparison below shows that the other indexes were
    // still made.
    EXPECT_THROW(schema::ensureIndexes(t.db()), DbError);
    EXPECT_EQ(indexDefinitions(t.db()), expected);
}

// The statements of the paths that grow with the shop's history, each with the index that must serve
// it. PostgreSQL is told to avoid scans so that its plan on the tiny tables shows what it could use.
TEST_P(Schema, HotStatementsAreServedByAnIndex) {
    TestDb t(GetParam());
    const Engine e = t.engine();
    if (e == Engine::PostgreSQL)
        t.exec("SET enable_seqscan = off");
    // A plain value with no quote, so plan can paste it as a literal on PostgreSQL.
    const QString s = QStringLiteral("x");
    struct Case {
        QString select;
        Binds binds;
        QString index;
    };
    // Each case pairs a statement with the index name its plan must mention; an empty name skips
    // the case.
    const Case cases[] = {
        {"SELECT kucunshuliang FROM kucunmx WHERE bm = :bm ORDER BY id DESC LIMIT 1",
         {{":bm", s}},
         "kucunmx_bm_id"},
        {"SELECT SUM(qmkucun) FROM kucun WHERE BM = :bm", {{":bm", s}}, "kucun_bm"},
        {"SELECT 1 FROM chuku WHERE NUMBER1 = :n", {{":n", s}}, "chuku_number1"},
        {"SELECT 1 FROM ruku WHERE NUMBER1 = :n", {{":n", s}}, "ruku_number1"},
        {"SELECT SUM(shouje) FROM chuku WHERE llm = :c", {{":c", s}}, "chuku_llm_rq"},
        {"SELECT SUM(jin_e) FROM shoukuan WHERE dan_wei = :c", {{":c", s}}, "shoukuan_dw_rq"},
        {"SELECT SUM(je) FROM fukuan WHERE dw = :c", {{":c", s}}, "fukuan_dw_rq"},
        {"SELECT SUM(金额) FROM ruku WHERE lym = :c", {{":c", s}}, "ruku_lym_rq"},
        {"SELECT id FROM mc WHERE " + caseFreeLike(e, "zjm", ":p"),
         {{":p", likePrefix("am")}},
         e == Engine::PostgreSQL ? "mc_zjm_prefix" : "mc_zjm"},
        {"SELECT id FROM mc WHERE " + caseFreeLike(e, "mc", ":p"),
         {{":p", likeContains("xil")}},
         e == Engine::PostgreSQL ? "mc_mc_trgm" : ""},
        {"SELECT id FROM mc WHERE xz IS NULL OR xz < '0' OR xz > '0'", {}, "mc_xz"},
    };
    for (const Case& c : cases) {
        if (c.index.isEmpty())
            continue; // SQLite serves no "anywhere" search from an index
        // The plan is matched without case. The second plan call serves only to show the plan when
        // the check fails.
        EXPECT_TRUE(plan(t, c.select, c.binds).contains(c.index, Qt::CaseInsensitive))
            << c.select.toStdString() << "\n"
            << plan(t, c.select, c.binds).toStdString();
    }
}

TEST_P(Schema, CaseFreeLikeMatchesAsTheColumnsCompare) {
    TestDb t(GetParam());
    // zjm codes differ in case, and one of them holds an underscore; one name holds a literal
    // percent sign.
    t.exec("INSERT INTO mc (bm, mc, zjm) VALUES ('1', :a, 'AmXl'), ('2', :b, 'am_1'), ('3', :c, 'BAM')",
           {{":a", QString::fromUtf8("阿莫西林胶囊")},
            {":b", QString::fromUtf8("西林%片")},
            {":c", QString::fromUtf8("氨苄")}});
    struct Case {
        const char* column;
        QString pattern;
        int matches;
    };
    // The patterns must treat % and _ as plain characters. likePrefix("am_") matches only am_1 and
    // not AmXl, and "林%" matches only the name containing a literal percent sign. Case is still
    // ignored, so AM matches AmXl and am_1.
    const Case cases[] = {
        {"zjm", likePrefix("AM"), 2},
        {"zjm", likePrefix("am_"), 1},
        {"zjm", likeContains("am"), 3},
        {"mc", likeContains(QString::fromUtf8("西林")), 2},
        {"mc", likeContains(QString::fromUtf8("林%")), 1},
        {"mc", likePrefix(QString::fromUtf8("西林")), 1},
    };
    // caseFreeLike builds the engine's case-free LIKE on the column against the bound :p.
    for (const Case& c : cases)
        EXPECT_EQ(t.scalar("SELECT COUNT(*) FROM mc WHERE " + caseFreeLike(t.engine(), c.column, ":p"),
                           {{":p", c.pattern}})
                      .toInt(),
                  c.matches)
            << c.column << " " << c.pattern.toStdString();
}
