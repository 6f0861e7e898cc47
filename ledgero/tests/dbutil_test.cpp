/*
 * Exercises the database helpers: date parsing and binding, LIKE escaping, the open-record
 * condition, WriteTransaction and PreparedStatements. The text-only checks run once as plain
 * tests. The DbUtil suite is instantiated per engine through VORN_ENGINE_SUITE, and each case
 * builds its own TestDb from GetParam() and works through exec and scalar with named bindings.
 * Cases branch on t.engine() where PostgreSQL session settings matter.
 */
#include "ledgero/dbutil.h"
#include "testdb.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace ledgero;
using vorntest::TestDb;

// Besides the compact eight- and twelve-digit forms and dashed dates with or without leading
// zeros, the table holds texts that must give a null QDateTime: empty, blank, an impossible day
// (2024-02-30) and letters.
TEST(DateText, ParsesTheFormsTheWindowsUse) {
    const struct {
        const char* text;
        QDateTime expected;
    } cases[] = {
        {"20240131", QDateTime(QDate(2024, 1, 31), QTime(0, 0))},
        {"202401311405", QDateTime(QDate(2024, 1, 31), QTime(14, 5))},
        {"2024-01-31", QDateTime(QDate(2024, 1, 31), QTime(0, 0))},
        {"2024-1-3", QDateTime(QDate(2024, 1, 3), QTime(0, 0))},
        {"2024-01-31 14:05:09", QDateTime(QDate(2024, 1, 31), QTime(14, 5, 9))},
        {"9999-01-01", QDateTime(QDate(9999, 1, 1), QTime(0, 0))},
        {"", QDateTime()},
        {"  ", QDateTime()},
        {"2024-02-30", QDateTime()},
        {"abc", QDateTime()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDateText(c.text), c.expected) << c.text;
    // A null text binds as a null value, so a blank date field is stored as NULL; a filled one
    // comes back as a full date-time, seconds included.
    EXPECT_TRUE(dateValue(QString()).isNull());
    EXPECT_EQ(dateValue(QString("20240131")).toString(), "2024-01-31 00:00:00");
}

TEST(LikeEscape, WildcardsMatchLiterally) {
    // With '!' as escape character, '%' becomes '!%', '_' becomes '!_', '!' itself is doubled, and
    // the backslash passes unchanged.
    EXPECT_EQ(escapeLike("50%_a\\b!"), "50!%!_a\\b!!");
    EXPECT_EQ(likeContains("x"), "%x%");
    // The prefix form escapes first and then appends one '%', so 'a%' becomes 'a!%%' and only the
    // trailing wildcard stays live.
    EXPECT_EQ(likePrefix("a%"), "a!%%");
}

class DbUtil : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(DbUtil);

TEST_P(DbUtil, LikeWithEscapeTakesWildcardsLiterally) {
    TestDb t(GetParam());
    // The rows come in pairs that a live wildcard would confuse: '100%纯' against '1000纯', 'a_b'
    // against 'axb', 'hi!' against 'hi'. The doubled quote stores O'Neil.
    t.exec("INSERT INTO mc (bm, mc) VALUES ('1', '100%纯'), ('2', '1000纯'), ('3', 'a_b'), ('4', 'axb'), "
           "('5', 'O''Neil'), ('6', 'c:\\d'), ('7', 'hi!'), ('8', 'hi')");
    auto count = [&](const QString& pattern) {
        // kLikeEscape supplies the escape clause; without it the '!' in each pattern would be an
        // ordinary character and every escaped wildcard would miss.
        return t.scalar(QString("SELECT count(*) FROM mc WHERE mc LIKE :p") + kLikeEscape, {{":p", pattern}})
            .toInt();
    };
    const auto check = [&] {
        EXPECT_EQ(count(likeContains("0%")), 1);
        EXPECT_EQ(count(likeContains("_")), 1);
        EXPECT_EQ(count(likeContains("'")), 1);
        EXPECT_EQ(count(likeContains("i!")), 1);
        // 'A' as a prefix matches both 'a_b' and 'axb'.
        EXPECT_EQ(count(likePrefix("A")), 2) << "LIKE ignores case";
    };
    check();
    EXPECT_EQ(count(likeContains("\\")), 1);
    if (t.engine() == Engine::PostgreSQL) {
        // A session that turned the setting off still parses the escape clause.
        t.exec("SET standard_conforming_strings = off");
        check();
    }
}

// A server or database whose default is off does not reach our sessions: the driver formats bound
// values into the statement text, and a backslash there must stay an ordinary character.
TEST_P(DbUtil, PostgresSessionsConformToStandardStringsWhateverTheDefault) {
    TestDb t(GetParam());
    if (t.engine() != Engine::PostgreSQL)
        GTEST_SKIP() << "PostgreSQL only";
    const QString database = "scs_" + t.pgSchema();
    t.exec("CREATE DATABASE " + database);
    // ALTER DATABASE makes off the default for every new session on that database, so SHOW can
    // only report on if addPostgres sets it back when the session opens.
    t.exec("ALTER DATABASE " + database + " SET standard_conforming_strings = off");
    PgLogin login = vorntest::pgLogin();
    login.database = database;
    {
        QSqlDatabase db = addPostgres(database, login);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery setting = run(db, Sql("SHOW standard_conforming_strings", {}));
        ASSERT_TRUE(setting.next());
        EXPECT_EQ(setting.value(0).toString(), "on");
        const QString hostile = "x\\' OR 1=1 --";
        // Concatenating with '' makes the server evaluate the bound value; the backslash, quote
        // and comment text must come back exactly as sent.
        QSqlQuery echo = run(db, Sql("SELECT :v || ''", {{":v", hostile}}));
        ASSERT_TRUE(echo.next());
        EXPECT_EQ(echo.value(0).toString(), hostile);
        db.close();
    }
    // The connection is closed and removed before DROP DATABASE, which PostgreSQL refuses while a
    // session is still connected to that database.
    QSqlDatabase::removeDatabase(database);
    t.exec("DROP DATABASE " + database);
}

// Rows 'a' (NULL) and 'b' (1900-01-01) count as open, while 'c' with a real date does not, hence
// 2.
TEST_P(DbUtil, OpenRecordTestTakesNullAndTheEmptyDateOnly) {
    TestDb t(GetParam());
    t.exec("INSERT INTO shoukuan (dan_wei, jzrq) VALUES ('a', NULL), ('b', :d1), ('c', :d2)",
           {{":d1", dateValue(QString("1900-01-01"))}, {":d2", dateValue(QString("2024-05-01"))}});
    EXPECT_EQ(t.scalar("SELECT count(*) FROM shoukuan WHERE " + openRecordCondition(t.db(), "jzrq")).toInt(),
              2);
}

TEST_P(DbUtil, DatesRoundTripThroughBothEngines) {
    TestDb t(GetParam());
    const QDateTime dt(QDate(2024, 12, 31), QTime(23, 59, 58));
    t.exec("INSERT INTO kucun (BM, RQ) VALUES ('x', :d)", {{":d", dateValue(dt)}});
    EXPECT_EQ(readDate(t.scalar("SELECT RQ FROM kucun")), dt);
    // The half-open range from 20241231 to 20250101 takes in 23:59:58 and so shows that the stored
    // value kept its time of day.
    EXPECT_EQ(t.scalar("SELECT count(*) FROM kucun WHERE RQ >= :a AND RQ < :b",
                       {{":a", dateValue(QString("20241231"))}, {":b", dateValue(QString("20250101"))}})
                  .toInt(),
              1);
}

TEST_P(DbUtil, WriteTransactionKeepsOnlyWhatIsCommitted) {
    TestDb t(GetParam());
    {
        WriteTransaction tx(t.db());
        t.exec("INSERT INTO mc (bm, mc) VALUES ('1', 'dropped')");
    } // left without commit: rolled back
    {
        WriteTransaction tx(t.db());
        t.exec("INSERT INTO mc (bm, mc) VALUES ('2', 'kept')");
        tx.commit();
        // After commit() the object no longer counts as active, so its destructor has nothing to
        // roll back.
        EXPECT_FALSE(tx.active());
    }
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT mc FROM mc").toString(), "kept");
}

// run() is called again and again with the same insert text and new values; three distinct
// RETURNING IDs show that each call made its own row.
TEST_P(DbUtil, PreparedStatementsRunEachTextAgainWithNewValues) {
    TestDb t(GetParam());
    WriteTransaction tx(t.db());
    PreparedStatements statements(t.db());
    const QString insert = "INSERT INTO mc (bm, mc, dj0) VALUES (:bm, :mc, :dj) RETURNING ID";
    QList<int> ids;
    for (int i = 0; i < 3; ++i) {
        QSqlQuery& q =
            statements.run(Sql(insert, {{":bm", QString::number(i)}, {":mc", "m"}, {":dj", i * 1.5}}));
        ASSERT_TRUE(q.next());
        ids << q.value(0).toInt();
    }
    EXPECT_EQ(QSet<int>(ids.begin(), ids.end()).size(), 3) << "each insert hands back its own row";
    // The select runs for keys 2 and then 0, out of insert order, so each result must come from
    // that call's own binding.
    for (int i : {2, 0}) {
        QSqlQuery& q =
            statements.run(Sql("SELECT dj0 FROM mc WHERE bm = :bm", {{":bm", QString::number(i)}}));
        ASSERT_TRUE(q.next());
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), i * 1.5);
    }
    statements.finish();
    tx.commit();
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc").toInt(), 3);

    try {
        // The second argument is a prefix for the message of the DbError that run() throws when
        // the statement fails.
        statements.run(Sql("SELECT * FROM no_such_table WHERE bm = :bm", {{":bm", "1"}}), "READ: ");
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("READ: ")) << e.message().toStdString();
    }
}
