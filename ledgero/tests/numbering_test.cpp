/*
 * Tests code numbering and concurrent writes to stock. addstring advances a digit text of fixed
 * byte width and reports wrap-around through the overflow handler, which OverflowRecorder diverts
 * into a list for one test. Tmaxbh reads a maxbh counter row by biao and lie: getbm advances it
 * and stores the result, and updatebm writes maxbm back. The last test runs two threads that draw
 * stock and codes at the same time.
 */
#include "ledgero/kucun.h"
#include "ledgero/maxbh.h"
#include "ledgero/newfunc.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

using namespace ledgero;
using vorntest::TestDb;

namespace {

// Collects the overflow messages for the lifetime of a test.
class OverflowRecorder {
public:
    // The handler captures this, so the destructor clears it before messages goes away.
    OverflowRecorder() {
        setOverflowHandler([this](const QString& m) { messages << m; });
    }
    ~OverflowRecorder() { setOverflowHandler(nullptr); }
    QStringList messages;
};

} // namespace

// A non-digit counts as zero for each of its bytes, so '12a9' is read as 1209 and gives 1210, and
// '中1', two bytes plus one, is read as 001 and gives 002. A carry out of the leftmost byte wraps
// to zeros and raises the overflow message.
TEST(Addstring, IncrementsDigitTextsOfFixedByteWidth) {
    const struct {
        const char* in;
        const char* out;
        bool overflow;
    } cases[] = {
        {"0099", "0100", false},   {"0000000001", "0000000002", false},
        {"9", "0", true},          {"999", "000", true},
        {"12a9", "1210", false}, // a letter counts as a zero
        {" 7", "08", false},     // so does a blank
        {"中1", "002", false},   // a Chinese character is two bytes, both zeros
        {"00中9", "00010", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        OverflowRecorder rec;
        EXPECT_EQ(addstring(QString::fromUtf8(c.in)).toStdString(), c.out);
        EXPECT_EQ(rec.messages, c.overflow ? QStringList{QString::fromUtf8("发生溢出")} : QStringList{});
    }
}

// An empty text has no digit to advance, so it throws invalid_argument and reports no overflow.
TEST(Addstring, EmptyTextIsAnErrorWithoutMessage) {
    OverflowRecorder rec;
    EXPECT_THROW(addstring(""), std::invalid_argument);
    EXPECT_TRUE(rec.messages.isEmpty());
}

class Counter : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(Counter);

TEST_P(Counter, NextCodeIsStoredAndReturned) {
    TestDb t(GetParam());
    t.exec("INSERT INTO maxbh (biao, lie, maxbm) VALUES ('pass', 'bm', '0000000123')");
    Tmaxbh m;
    m.Connection = t.db();
    m.biao = "PASS";
    m.lie = "BM";
    // 'PASS' and 'BM' find the row stored as 'pass' and 'bm'. getbm advances 0000000123 to
    // 0000000124, returns the result in maxbm and writes it to the row.
    ASSERT_TRUE(m.getbm());
    EXPECT_EQ(m.maxbm, "0000000124");
    EXPECT_EQ(m.biao, "pass") << "the key as the row stores it";
    EXPECT_EQ(t.scalar("SELECT maxbm FROM maxbh WHERE biao = 'pass'").toString(), "0000000124");
    // The mc row holds 000000 from the start.
    EXPECT_EQ(t.scalar("SELECT maxbm FROM maxbh WHERE biao = 'mc'").toString(), "000000")
        << "other counters stay";
}

TEST_P(Counter, MissingCounterGivesFalseAndWritesNothing) {
    TestDb t(GetParam());
    Tmaxbh m;
    m.Connection = t.db();
    m.biao = "nosuch";
    m.lie = "bm";
    m.maxbm = "keep";
    EXPECT_FALSE(m.getbm());
    EXPECT_EQ(m.maxbm, "keep");
    EXPECT_EQ(t.scalar("SELECT count(*) FROM maxbh").toInt(), 1);
}

TEST_P(Counter, CounterThatCannotAdvanceIsAnErrorAndStaysAsItWas) {
    const struct {
        const char* stored;
        bool overflow;
    } cases[] = {{"99", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TestDb t(GetParam());
        t.exec("UPDATE maxbh SET maxbm = :m WHERE biao = 'mc'", {{":m", c.stored}});
        OverflowRecorder rec;
        Tmaxbh m;
        m.Connection = t.db();
        m.biao = "mc";
        m.lie = "bm";
        if (c.overflow) {
            try {
                m.getbm();
                FAIL() << "a wrapped counter was handed out";
            } catch (const DbError& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8("在表maxbh中更新数据时出错: 发生溢出"));
            }
        } else {
            EXPECT_THROW(m.getbm(), std::invalid_argument);
        }
        EXPECT_EQ(t.scalar("SELECT maxbm FROM maxbh WHERE biao = 'mc'").toString(), c.stored);
        EXPECT_TRUE(rec.messages.isEmpty()) << "the caller reports the error, no message box";
    }
}

TEST_P(Counter, UpdatebmWritesTheObjectsCode) {
    TestDb t(GetParam());
    Tmaxbh m;
    m.Connection = t.db();
    m.biao = "MC";
    m.lie = "bm";
    m.maxbm = "000042";
    // updatebm writes maxbm as set on the object, without advancing it; 'MC' finds the 'mc' row.
    m.updatebm();
    EXPECT_EQ(t.scalar("SELECT maxbm FROM maxbh WHERE biao = 'mc'").toString(), "000042");
}

// Two workstations, each on its own connection in its own thread, draw on one batch inside a write
// transaction that reads before it writes, as the outbound save does, and take codes from one counter.
TEST_P(Counter, TwoWorkstationsLoseNoDrawDownAndShareNoCode) {
    TestDb t(GetParam());
    constexpr int kRounds = 60;
    // One batch of 1000 units worth 5000. Each round takes one unit and 5 of value, so after 2 ×
    // 60 rounds 880 units and 4400 must remain.
    const int batch =
        t.scalar("INSERT INTO kucun (BM, qmkucun, qmjine) VALUES ('g1', 1000, 5000) RETURNING ID").toInt();
    const bool pg = t.engine() == Engine::PostgreSQL;
    const QString source = t.db().connectionName();
    const QString schema = t.pgSchema();

    // The latch holds both threads until each has its own open connection, so their rounds
    // overlap.
    std::latch start(2);
    std::vector<QStringList> codes(2);
    std::vector<std::string> errors(2);
    const auto workstation = [&](int n) {
        const QString name = QString("%1_ws%2").arg(source).arg(n);
        try {
            // Each thread clones the test connection under its own name, since a QSqlDatabase
            // connection is used only in the thread that created it.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
            if (!db.open())
                throw std::runtime_error("cannot connect");
            // Sets the search path to the test's schema so the clone reads the same tables.
            if (pg)
                run(db, Sql("SET search_path TO " + schema + ", public", {}));
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                // The read, the change and the write happen inside one write transaction. If both
                // threads read the same stock before either wrote, one draw-down would be lost and
                // the totals below would be wrong.
                beginWrite(db);
                TKucun k;
                k.Connection = db;
                if (!k.Get(Where("WHERE ID = :id", {{":id", batch}})))
                    throw std::runtime_error("batch gone");
                k.qmkucun -= 1;
                k.qmjine -= 5;
                k.Updatekucun();
                if (!db.commit())
                    throw std::runtime_error("cannot commit");

                // The code is drawn after the commit, outside the stock transaction.
                Tmaxbh m;
                m.Connection = db;
                m.biao = "mc";
                m.lie = "bm";
                if (!m.getbm())
                    throw std::runtime_error("counter gone");
                codes[n] << m.maxbm;
            }
            db.close();
        } catch (const std::exception& e) {
            errors[n] = e.what();
        }
        // db is declared inside the try, so the connection object no longer exists when
        // removeDatabase drops the name.
        QSqlDatabase::removeDatabase(name);
    };
    std::thread first(workstation, 0), second(workstation, 1);
    first.join();
    second.join();
    ASSERT_EQ(errors[0], "");
    ASSERT_EQ(errors[1], "");

    EXPECT_DOUBLE_EQ(t.scalar("SELECT qmkucun FROM kucun WHERE ID = :id", {{":id", batch}}).toDouble(),
                     1000 - 2 * kRounds);
    EXPECT_DOUBLE_EQ(t.scalar("SELECT qmjine FROM kucun WHERE ID = :id", {{":id", batch}}).toDouble(),
                     5000 - 10 * kRounds);
    std::set<QString> distinct;
    for (const QStringList& list : codes)
        distinct.insert(list.begin(), list.end());
    // Two threads draw 120 codes, all distinct, and the counter ends at 120 in six digits: 000120.
    EXPECT_EQ(distinct.size(), 2u * kRounds) << "a code was handed out twice";
    EXPECT_EQ(t.scalar("SELECT maxbm FROM maxbh WHERE biao = 'mc'").toString(),
              QString("%1").arg(2 * kRounds, 6, 10, QChar('0')));
}
