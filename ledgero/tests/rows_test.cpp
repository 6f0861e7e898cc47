/*
 * Checks the generic row machinery that every row class shares, driven through each class's
 * fields() table. It covers Add, Get, Update, Delete and Clone on single objects, and DBAdd,
 * DBGet, DBUpdate and DBDelete on RowList. fill writes position-dependent values into every
 * non-identity field through its member pointer, keyOf builds a bound condition that finds a row
 * again, and roundTrip runs the whole cycle for one class. The other tests pin down edge cases:
 * misses leave fields alone, empty conditions are refused, values are bound, decimals keep four
 * places, NULLs read as empty values, and condition placeholders must not clash with field
 * placeholders.
 */
#include "ledgero/chuku.h"
#include "ledgero/danjia.h"
#include "ledgero/fukuan.h"
#include "ledgero/kucun.h"
#include "ledgero/kucunmx.h"
#include "ledgero/maxbh.h"
#include "ledgero/mc.h"
#include "ledgero/yfkyue.h"
#include "ledgero/yskyue.h"
#include "refusal.h"
#include "testdb.h"

#include <gtest/gtest.h>

using namespace ledgero;
using vorntest::TestDb;

namespace {

// Gives every field a value that depends on its position and `seed`, within the columns' widths.
template <class R> void fill(R& r, int seed) {
    // fields() pairs each column with a member pointer. Identity columns are skipped because the
    // database assigns them.
    const auto& defs = R::fields();
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].identity)
            continue;
        // n shifts with seed, so a refill with another seed changes every field. Seed 1 at
        // position 2 gives n = 3: text U+4E03, double 3.25, int 3, and 2024-04-04 10:03:05.
        const int n = static_cast<int>(i) + seed;
        std::visit(
            [&](auto m) {
                using T = std::remove_reference_t<decltype(r.*m)>;
                // The branch is picked at compile time from the member's type; any type other than
                // text, double or int is assumed to be QDateTime.
                if constexpr (std::is_same_v<T, QString>)
                    r.*m = QString(QChar(0x4E00 + n)); // one Chinese character fits every column
                else if constexpr (std::is_same_v<T, double>)
                    r.*m = n + 0.25;
                else if constexpr (std::is_same_v<T, int>)
                    r.*m = n;
                else
                    r.*m = QDateTime(QDate(2024, 1 + n % 12, 1 + n % 28), QTime(10, n % 60, 5));
            },
            defs[i].member);
    }
}

template <class R> void expectSameFields(const R& a, const R& b) {
    // Compares through value(f), so every column, the identity included, must match.
    for (const auto& f : R::fields())
        EXPECT_EQ(a.value(f), b.value(f)) << "field " << f.column;
}

// The condition that finds this row again: its identity, or the first column for tables without one.
template <class R> Where keyOf(const R& r) {
    // The first identity column found decides the key, and its value is bound rather than pasted.
    for (const auto& f : R::fields())
        if (f.identity)
            return Where(QString("WHERE %1 = :k").arg(QString::fromUtf8(f.column)), {{":k", r.value(f)}});
    // Tables without an identity fall back to the first column, whose value differs for each seed
    // that fill is given.
    const auto& first = R::fields().front();
    return Where(QString("WHERE %1 = :k").arg(QString::fromUtf8(first.column)), {{":k", r.value(first)}});
}

template <class R> void roundTrip(QSqlDatabase db) {
    SCOPED_TRACE(R::tableName());
    R row;
    row.Connection = db;
    fill(row, 1);
    // Add must set the identity field for classes that have one, because keyOf(row) finds the
    // stored row by it.
    row.Add();

    R back;
    back.Connection = db;
    ASSERT_TRUE(back.Get(keyOf(row)));
    expectSameFields(row, back);

    fill(back, 3);
    // row still holds the seed-1 values, so this key finds the stored row even where the key
    // column itself is rewritten.
    const Where key = keyOf(row);
    back.Update(key);
    R again;
    again.Connection = db;
    // keyOf(back) uses the new values, so finding the row by it proves that the key column was
    // updated too.
    ASSERT_TRUE(again.Get(keyOf(back)));
    expectSameFields(back, again);

    R clone;
    again.Clone(clone);
    expectSameFields(again, clone);
    // Clone copies the field values but leaves the copy without a connection.
    EXPECT_FALSE(clone.Connection.isValid()) << "Clone must not hand over the connection";

    again.Delete(keyOf(again));
    R none;
    none.Connection = db;
    EXPECT_FALSE(none.Get(keyOf(again)));

    // Lists: add two, read them back, update both with one condition, delete.
    RowList<R> list;
    list.Connection = db;
    fill(*list.AddItem(), 5);
    fill(*list.AddItem(), 7);
    // DBAdd stores every item of the list.
    list.DBAdd();
    RowList<R> read;
    read.Connection = db;
    read.AddItem(); // stale item that DBGet must drop
    // Reads the whole table, which holds only these two rows after the delete above; the test
    // expects them back in insertion order.
    read.DBGet();
    ASSERT_EQ(read.Count(), 2);
    expectSameFields(*list[0], *read[0]);
    expectSameFields(*list[1], *read[1]);

    // DBUpdate writes each item in turn through the same condition, so the one matching row ends
    // up with read[1]'s values.
    read.DBUpdate(keyOf(*list[0]));
    R updated;
    updated.Connection = db;
    ASSERT_TRUE(updated.Get(keyOf(*read[1])));
    expectSameFields(*read[1], updated); // the last item's values remain

    // Clearing needs an explicit always-true condition because an empty one is refused.
    read.DBDelete(Where("WHERE 1 = 1"));
    read.DBGet();
    EXPECT_EQ(read.Count(), 0);
}

} // namespace

class Rows : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(Rows);

TEST_P(Rows, EveryClassRoundTripsItsFields) {
    TestDb t(GetParam());
    // Clears the delivered maxbh rows so that the list count of 2 in roundTrip holds for maxbh
    // too.
    t.exec("DELETE FROM maxbh");
    roundTrip<Tdanjia>(t.db());
    roundTrip<Tmc>(t.db());
    roundTrip<TCHUKU>(t.db());
    roundTrip<TKucun>(t.db());
    roundTrip<Tyskyue>(t.db());
    roundTrip<Tyfkyue>(t.db());
    roundTrip<Tfukuan>(t.db());
    roundTrip<Tkucunmx>(t.db());
    roundTrip<Tmaxbh>(t.db());
}

TEST_P(Rows, GetWithoutRowLeavesTheFieldsAlone) {
    TestDb t(GetParam());
    TKucun k;
    k.Connection = t.db();
    k.ID = 77;
    k.BM = "keep";
    k.qmkucun = 3.5;
    EXPECT_FALSE(k.Get(Where("WHERE ID = :id", {{":id", 12345}})));
    EXPECT_EQ(k.ID, 77);
    EXPECT_EQ(k.BM, "keep");
    EXPECT_EQ(k.qmkucun, 3.5);
}

TEST_P(Rows, GetTakesTheFirstOfSeveralRows) {
    TestDb t(GetParam());
    t.exec("INSERT INTO danjia (dw, bm, dj) VALUES ('c1', 'g1', 1.5), ('c1', 'g2', 2.5)");
    Tdanjia d;
    d.Connection = t.db();
    // C1 finds the stored c1 without case. The ORDER BY inside the condition decides which of the
    // two rows Get takes.
    ASSERT_TRUE(d.Get(Where("WHERE dw = :dw ORDER BY bm", {{":dw", "C1"}})));
    EXPECT_EQ(d.bm, "g1");
    EXPECT_EQ(d.dj, 1.5);
}

TEST_P(Rows, FailingStatementsCarryTheOperationPrefix) {
    TestDb t(GetParam());
    t.exec("DROP TABLE kucunmx");
    Tkucunmx mx;
    mx.Connection = t.db();
    // With the table dropped, each statement fails; Get with no argument still runs one.
    expectRefusedWithPrefix({
        {"向表kucunmx新增数据时出错: ", [&] { mx.Add(); }},
        {"从表kucunmx读取数据出错: ", [&] { mx.Get(); }},
        {"在表kucunmx中更新数据时出错: ", [&] { mx.Update(Where("WHERE id = 1")); }},
        {"从表kucunmx中删除数据时出错: ", [&] { mx.Delete(Where("WHERE id = 1")); }},
    });
}

TEST_P(Rows, EmptyConditionNeverTouchesEveryRow) {
    TestDb t(GetParam());
    t.exec("INSERT INTO danjia (dw, bm, dj) VALUES ('c1', 'g1', 1.5), ('c2', 'g2', 2.5)");
    Tdanjia d;
    d.Connection = t.db();
    d.dj = 9;
    // Empty and blank conditions both raise DbError, and the count below confirms that no row took
    // dj 9.
    EXPECT_THROW(d.Update(Where()), DbError);
    EXPECT_THROW(d.Delete(Where("  ")), DbError);
    Tdanjias list;
    list.Connection = t.db();
    // One item gives DBUpdate something to write.
    list.AddItem();
    EXPECT_THROW(list.DBUpdate(Where()), DbError);
    EXPECT_THROW(list.DBDelete(Where()), DbError);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM danjia WHERE dj < 9").toInt(), 2);
}

TEST_P(Rows, ValuesWithQuotesAreBoundNotPasted) {
    TestDb t(GetParam());
    Tyskyue y;
    y.Connection = t.db();
    y.dwdm = "O'Brien";
    y.je = 10;
    y.Add();
    Tyskyue back;
    back.Connection = t.db();
    ASSERT_TRUE(back.Get(Where("WHERE dwdm = :c", {{":c", "O'Brien"}})));
    EXPECT_EQ(back.dwdm, "O'Brien");
    // With a second row a pasted value would select something; bound, it selects nothing.
    y.dwdm = "Zhang";
    y.Add();
    // Pasted between quotes, each text would reach the stored row or comment out the rest of the
    // condition. Bound, each one matches no dwdm at all.
    for (const char* hostile : {"x' OR '1'='1", "x' OR dwdm = 'Zhang", "Zhang' --"}) {
        Tyskyue other;
        other.Connection = t.db();
        EXPECT_FALSE(other.Get(Where("WHERE dwdm = :c", {{":c", hostile}}))) << hostile;
        // A failed Get leaves dwdm at its default empty value.
        EXPECT_EQ(other.dwdm, "") << hostile;
    }
}

TEST_P(Rows, DecimalColumnsStoreFourPlacesOnBothEngines) {
    TestDb t(GetParam());
    Tmc g;
    g.Connection = t.db();
    g.bm = "1";
    // The test expects four decimal places on both engines: 2.75716 reads back as 2.7572, 1.00005
    // as 1.0001 and -0.33333333 as -0.3333.
    g.dj0 = 2.75716;
    g.dj1 = 1.00005;
    g.dj2 = -0.33333333;
    g.Add();
    Tmc back;
    back.Connection = t.db();
    ASSERT_TRUE(back.Get(Where("WHERE bm = '1'")));
    EXPECT_EQ(back.dj0, 2.7572);
    EXPECT_EQ(back.dj1, 1.0001);
    EXPECT_EQ(back.dj2, -0.3333);
    back.dj3 = 4.00004;
    back.Update(Where("WHERE bm = '1'"));
    // Update rounds the same way, so 4.00004 is stored as exactly 4.0.
    EXPECT_EQ(t.scalar("SELECT dj3 FROM mc WHERE bm = '1'").toDouble(), 4.0);
}

TEST(RowLists, InsertPastTheEndIsAnError) {
    RowList<Tyskyue> list;
    list.Add(std::make_unique<Tyskyue>());
    // Insert accepts positions 0 to Count(). On a one-item list, 3 and -1 fall outside that range
    // and throw std::out_of_range.
    EXPECT_THROW(list.Insert(3, std::make_unique<Tyskyue>()), std::out_of_range);
    EXPECT_THROW(list.Insert(-1, std::make_unique<Tyskyue>()), std::out_of_range);
    list.Insert(1, std::make_unique<Tyskyue>()); // at the end is fine
    EXPECT_EQ(list.Count(), 2);
}

TEST_P(Rows, UnsetTextsAreEmptyAndUnsetClosingDateIsOpen) {
    TestDb t(GetParam());
    Tfukuan f;
    f.Connection = t.db();
    f.DW = "s1";
    f.JE = 100;
    f.FS = QString::fromUtf8("现金");
    f.rq = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
    f.CZY = "00";
    // The unset DH is stored as empty text, while the unset jzrq is stored as NULL, which
    // openRecordCondition must treat as open.
    f.Add();
    EXPECT_EQ(t.scalar("SELECT count(*) FROM fukuan WHERE DH = ''").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM fukuan WHERE jzrq IS NULL").toInt(), 1);
    EXPECT_EQ(t.scalar("SELECT count(*) FROM fukuan WHERE " + openRecordCondition(t.db(), "jzrq")).toInt(),
              1);

    // NULL columns read as empty text, zero and the zero date.
    t.exec("INSERT INTO fukuan (DW) VALUES ('s2')");
    Tfukuan n;
    n.Connection = t.db();
    // JE starts at 5, so reading back 0 shows that the NULL was converted rather than skipped.
    n.JE = 5;
    ASSERT_TRUE(n.Get(Where("WHERE DW = 's2'")));
    EXPECT_EQ(n.JE, 0);
    EXPECT_TRUE(n.FS.isEmpty());
    EXPECT_FALSE(n.rq.isValid());
}

TEST_P(Rows, ConditionPlaceholdersMustNotShadowFields) {
    TestDb t(GetParam());
    Tdanjia d;
    d.Connection = t.db();
    // A condition that uses :f_0, a name the test treats as one of the field placeholders, is
    // refused with std::invalid_argument.
    EXPECT_THROW(d.Update(Where("WHERE id = :f_0", {{":f_0", 1}})), std::invalid_argument);
}
