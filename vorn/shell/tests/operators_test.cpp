/*
 * Runs the operator and rights routines against each engine of VORN_ENGINE_SUITE. Each test uses a
 * fresh TestDb whose PASS table starts with one row, the administrator 00. The tests cover login
 * order, code allocation, deletion together with rights, password digests, reading and saving
 * rights, and two saves racing on separate connections. They also check that only the exact code
 * 00 may change operators or rights.
 */
#include "testdb.h"
#include "vorn/shell/operators.h"
#include "vorn/shell/rights.h"

#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace vorn;
using vorntest::TestDb;

class Operators : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(Operators);

// Three rows, 00 plus the two inserted. Descending code order puts 02 first and 00 last.
TEST_P(Operators, LoginListComesHighestCodeFirst) {
    TestDb t(GetParam());
    t.exec("INSERT INTO PASS (BM, CZY, DW, PASSWORD1) VALUES ('01', 'Li', 'Shop', 'x'), ('02', 'Wang', "
           "'Shop', 'y')");
    const auto rows = loginOperators(t.db());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].code, "02");
    EXPECT_EQ(rows[2].code, "00");
}

TEST_P(Operators, NewCodesFollowTheHighestKeepingWidth) {
    TestDb t(GetParam());
    // The highest code is 00, so the first new one is 01. After 02 to 09 the highest is 09, so the
    // next is 10, still two digits wide.
    EXPECT_EQ(addOperator(t.db(), "00", "O'Brien", "1"), "01");
    for (int i = 2; i <= 9; ++i)
        addOperator(t.db(), "00", QString("op%1").arg(i), "1");
    EXPECT_EQ(addOperator(t.db(), "00", QString::fromUtf8("张三"), "1"), "10");
    // The name is stored as typed, the company comes from the last row, the password is the setting.
    EXPECT_EQ(t.scalar("SELECT CZY FROM PASS WHERE BM = '01'").toString(), "O'Brien");
    EXPECT_EQ(t.scalar("SELECT DW FROM PASS WHERE BM = '10'").toString(), QString::fromUtf8("本公司"));
    EXPECT_EQ(t.scalar("SELECT PASSWORD1 FROM PASS WHERE BM = '10'").toString(), passwordDigest("1"));
}

// A NULL code must not hide the highest one, so after 41 comes 42. After 99 the next code would
// need three digits. The call throws OperatorCodesUsedUp instead, adds no row and leaves the
// single 00 untouched.
TEST_P(Operators, NullCodesAreIgnoredAndNoCodeWrapsRoundToTheAdministrator) {
    TestDb t(GetParam());
    t.exec("INSERT INTO PASS (BM, CZY) VALUES (NULL, 'nobody'), ('41', 'Li')");
    EXPECT_EQ(addOperator(t.db(), "00", "Wang", "1"), "42") << "a NULL code must not hide the highest one";

    t.exec("INSERT INTO PASS (BM, CZY) VALUES ('99', 'last')");
    const int before = t.scalar("SELECT count(*) FROM PASS").toInt();
    EXPECT_THROW(addOperator(t.db(), "00", "Zhao", "1"), OperatorCodesUsedUp);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM PASS").toInt(), before);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM PASS WHERE BM = '00'").toInt(), 1);
}

// Two rows of the new operator go, and the row belonging to 00 stays, so one row is counted.
TEST_P(Operators, DeletingAnOperatorRemovesItsRights) {
    TestDb t(GetParam());
    const QString code = addOperator(t.db(), "00", "a", "1");
    t.exec("INSERT INTO czyqx (czybm, menuname) VALUES (:c, 'N55'), (:c2, 'N12'), ('00', 'N55')",
           {{":c", code}, {":c2", code}});
    deleteOperator(t.db(), "00", code);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM PASS WHERE BM = :c", {{":c", code}}).toInt(), 0);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM czyqx").toInt(), 1);
}

// Dropping czyqx makes the rights delete fail. The operator row then survives, so both deletes are
// undone together.
TEST_P(Operators, DeletingIsAllOrNothing) {
    TestDb t(GetParam());
    const QString code = addOperator(t.db(), "00", "a", "1");
    t.exec("INSERT INTO czyqx (czybm, menuname) VALUES (:c, 'N55')", {{":c", code}});
    t.exec("DROP TABLE czyqx");
    EXPECT_ANY_THROW(deleteOperator(t.db(), "00", code));
    EXPECT_EQ(t.scalar("SELECT count(*) FROM PASS WHERE BM = :c", {{":c", code}}).toInt(), 1)
        << "the operator row went although its rights could not be removed";
}

TEST_P(Operators, PasswordChangeStoresTheDigest) {
    TestDb t(GetParam());
    setPasswordDigest(t.db(), "00", passwordDigest(QString::fromUtf8("新口令")));
    EXPECT_EQ(t.scalar("SELECT PASSWORD1 FROM PASS WHERE BM = '00'").toString(),
              passwordDigest(QString::fromUtf8("新口令")));
}

// The stored 'n12   ' matches N12 after trimming and without case. 'xtwh ' and N24 count for
// nothing because both belong to 系统维护.
TEST_P(Operators, RightsAreReadTrimmedAndComparedWithoutCase) {
    TestDb t(GetParam());
    t.exec("INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'n12   '), ('01', 'N55'), ('02', 'N57'), "
           "('01', 'xtwh '), ('01', 'N24')");
    const QStringList granted = grantedMenuNames(t.db(), "01");
    const struct {
        const char* code;
        const char* item;
        bool allowed;
    } cases[] = {
        {"01", "N12", true},   {"01", "N55", true},  {"01", "N57", false},
        {"01", "XTWH", false}, {"01", "N24", false}, // rows for 系统维护 never count
        {"00", "XTWH", true},  {"00", "N24", true},  // the administrator needs no rows
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemGranted(c.code, c.item, c.code == QString("00") ? QStringList() : granted), c.allowed)
            << c.code << " " << c.item;
}

TEST_P(Operators, SavingRightsReplacesTheOperatorsRowsAsAWhole) {
    TestDb t(GetParam());
    t.exec("INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'N57'), ('02', 'N57')");
    // XTWH and N24 are left out, and the rows of operator 02 are untouched.
    saveOperatorRights(t.db(), "00", "01", {"N55", "sjlr_ruku", "XTWH", "N24"});
    const auto rows = [&](const char* code) {
        QStringList names;
        QSqlQuery q = ledgero::run(t.db(), ledgero::Sql("SELECT menuname FROM czyqx WHERE czybm = :c "
                                                        "ORDER BY menuname",
                                                        {{":c", QString(code)}}));
        while (q.next())
            names << q.value(0).toString();
        return names;
    };
    EXPECT_EQ(rows("01"), QStringList({"N55", "sjlr_ruku"})) << "系统维护 is never stored";
    EXPECT_EQ(rows("02"), QStringList({"N57"}));

    EXPECT_THROW(saveOperatorRights(t.db(), "00", "", {"N55"}), std::invalid_argument);
    EXPECT_THROW(saveOperatorRights(t.db(), "00", "00", {"N55"}), std::invalid_argument);
    // Both invalid codes throw before writing, so the two rows of 01 and the one of 02 remain.
    EXPECT_EQ(t.scalar("SELECT count(*) FROM czyqx").toInt(), 3);

    // A row the database refuses leaves the earlier rights whole.
    if (t.engine() == ledgero::Engine::SQLite) {
        t.exec("CREATE TRIGGER refuse BEFORE INSERT ON czyqx WHEN NEW.menuname = 'N12' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    } else {
        t.exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.menuname = 'N12' THEN "
               "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
        t.exec("CREATE TRIGGER refuse BEFORE INSERT ON czyqx FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
    EXPECT_ANY_THROW(saveOperatorRights(t.db(), "00", "01", {"N57", "N12"}));
    EXPECT_EQ(rows("01"), QStringList({"N55", "sjlr_ruku"}));
}

// One save holds the write transaction while a thread saves the same operator on a second
// connection. On PostgreSQL the watcher polls pg_stat_activity up to 1000 times, 10 ms apart,
// until the second connection waits on a Lock. Only then does the first save commit, so the second
// is known to have queued behind the FOR UPDATE row. The later save must then stand alone: nfxcx
// and N16, with no N55.
TEST_P(Operators, ASaveArrivingDuringAnotherReplacesItWhole) {
    TestDb t(GetParam());
    t.exec("INSERT INTO PASS (BM, CZY) VALUES ('01', 'Li')");
    t.exec("INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'N57')");
    QSqlDatabase second = t.openAnother();
    QSqlDatabase watcher = t.openAnother();
    const bool pg = t.engine() == ledgero::Engine::PostgreSQL;
    QVariant pid;
    if (pg) {
        QSqlQuery q = ledgero::run(second, "SELECT pg_backend_pid()");
        q.next();
        pid = q.value(0);
    }

    // One administrator's save is in flight, written the way saveOperatorRights writes...
    ledgero::WriteTransaction first(t.db());
    if (pg)
        t.exec("SELECT BM FROM PASS WHERE BM = '01' FOR UPDATE");
    t.exec("DELETE FROM czyqx WHERE czybm = '01'");
    t.exec("INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'N55')");
    // ...when another's arrives and has to wait for it.
    std::string fault;
    std::thread other([&] {
        try {
            saveOperatorRights(second, "00", "01", {"nfxcx", "N16"});
        } catch (const std::exception& e) {
            fault = e.what();
        }
    });
    if (pg) {
        for (int i = 0; i < 1000; ++i) {
            QSqlQuery q = ledgero::run(
                watcher,
                ledgero::Sql("SELECT wait_event_type FROM pg_stat_activity WHERE pid = :p", {{":p", pid}}));
            if (q.next() && q.value(0).toString() == "Lock")
                break;
            QThread::msleep(10);
        }
    }
    first.commit();
    other.join();
    EXPECT_EQ(fault, "");
    EXPECT_EQ(t.scalar("SELECT count(*) FROM czyqx WHERE czybm = '01'").toInt(), 2) << "the later save alone";
    EXPECT_EQ(t.scalar("SELECT count(*) FROM czyqx WHERE menuname = 'N55'").toInt(), 0);
}

TEST_P(Operators, OnlyTheAdministratorMayChangeOperatorsAndRights) {
    TestDb t(GetParam());
    t.exec("INSERT INTO PASS (BM, CZY) VALUES ('01', 'Li')");
    t.exec("INSERT INTO czyqx (czybm, menuname) VALUES ('01', 'N57')");
    const struct {
        const char* what;
        std::function<void(const QString& acting)> work;
    } cases[] = {
        {"add an operator", [&](const QString& acting) { addOperator(t.db(), acting, "Wang", "1"); }},
        {"delete an operator", [&](const QString& acting) { deleteOperator(t.db(), acting, "01"); }},
        {"save rights", [&](const QString& acting) { saveOperatorRights(t.db(), acting, "01", {"N55"}); }},
    };
    for (const auto& c : cases) {
        // "01", an empty code and "00 " with a trailing space are all refused. The administrator
        // check compares exactly, with no trimming. No operator or rights row changes.
        for (const char* acting : {"01", "", "00 "}) {
            SCOPED_TRACE(std::string(c.what) + " as '" + acting + "'");
            EXPECT_THROW(c.work(acting), RightRefused);
            EXPECT_EQ(t.scalar("SELECT count(*) FROM PASS").toInt(), 2);
            EXPECT_EQ(t.scalar("SELECT menuname FROM czyqx WHERE czybm = '01'").toString(), "N57");
        }
    }
}

// An empty entry becomes six spaces. The digest is the MD5 hex of the text. The length limit is
// not a plain character count: eight digits fit while nine do not, and four Chinese characters fit
// while five do not.
TEST(Passwords, EntryAndDigestRules) {
    EXPECT_EQ(loginEntryText(""), "      ");
    EXPECT_EQ(loginEntryText("ab"), "ab");
    EXPECT_EQ(passwordDigest("abc"), "9098b617171e5464c43a69093fed6963");
    EXPECT_TRUE(passwordFits("12345678"));
    EXPECT_FALSE(passwordFits("123456789"));
    EXPECT_TRUE(passwordFits(QString::fromUtf8("四个汉字")));
    EXPECT_FALSE(passwordFits(QString::fromUtf8("五个汉字啊")));
}
