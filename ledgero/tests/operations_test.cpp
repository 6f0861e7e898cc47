/*
 * Tests the row classes' special operations: price and opening-balance lookups, pick marks, stock
 * sums, zero checks and batch draw-downs. Each test builds a TestDb from the engine name parameter
 * and points a row object's Connection at it. It seeds rows with plain SQL and reads stored values
 * back with scalar queries. The two helpers insert a kucun batch and read one batch column. The
 * last test drops every table, so that each operation fails with its own error prefix, checked
 * through expectRefusedWithPrefix.
 */
#include "ledgero/danjia.h"
#include "ledgero/kucun.h"
#include "ledgero/maxbh.h"
#include "ledgero/mc.h"
#include "ledgero/yfkyue.h"
#include "ledgero/yskyue.h"
#include "refusal.h"
#include "testdb.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ledgero;
using vorntest::TestDb;

namespace {

// Inserts one kucun batch and returns the new ID through RETURNING. qty is a QVariant so that a
// NULL quantity can be stored. The received JINE is always ten times the received SHULIANG: a
// received 8 stores JINE 80.
int addBatch(TestDb& t, const QString& bm, const QVariant& qty, double value, double received = 0) {
    return t
        .scalar("INSERT INTO kucun (BM, qmkucun, qmjine, SHULIANG, JINE) VALUES (:bm, :q, :j, :s, :r) "
                "RETURNING ID",
                {{":bm", bm}, {":q", qty}, {":j", value}, {":s", received}, {":r", received * 10}})
        .toInt();
}

// The column name is pasted into the text and only the ID is bound, so callers pass literal column
// names only.
double batchValue(TestDb& t, const char* column, int id) {
    return t.scalar(QString("SELECT %1 FROM kucun WHERE ID = :id").arg(column), {{":id", id}}).toDouble();
}

} // namespace

// Parameterised by the engine name that each test hands to TestDb.
class Operations : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(Operations);

TEST_P(Operations, PriceRowExistsOnlyForItsCustomerAndGoods) {
    TestDb t(GetParam());
    t.exec("INSERT INTO danjia (dw, bm, dj) VALUES ('c1', 'g1', 9.5)");
    Tdanjia d;
    d.Connection = t.db();
    const auto has = [&](const char* dw, const char* bm) {
        // Both codes are bound, so the quoted text in the last check is compared as one literal
        // code and finds no row.
        return d.isexists(Where("WHERE dw = :dw AND bm = :bm", {{":dw", dw}, {":bm", bm}}));
    };
    EXPECT_TRUE(has("c1", "g1"));
    EXPECT_TRUE(has("C1", "G1")) << "codes compare without case";
    EXPECT_FALSE(has("c1", "g2"));
    EXPECT_FALSE(has("c1' OR '1'='1", "g1"));
}

TEST_P(Operations, PickMarksAreWrittenForTheSelectedGoodsOrForAll) {
    TestDb t(GetParam());
    t.exec("INSERT INTO mc (bm, xz) VALUES ('g1', '1'), ('g2', '1'), ('g3', '1')");
    Tmc m;
    m.Connection = t.db();
    // Update_xz writes the object's xz into every mc row the condition selects.
    m.xz = "0";
    m.Update_xz(Where("WHERE bm = :bm", {{":bm", "g2"}}));
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc WHERE xz = '0'").toInt(), 1);
    // A condition that always holds also reaches the two rows still marked 1.
    m.Update_xz(Where("WHERE 1 = 1"));
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc WHERE xz = '0'").toInt(), 3);
    m.xz = "1";
    // An empty Where is accepted here and marks every row, whereas the generic Update and Delete
    // refuse it.
    m.Update_xz(Where());
    EXPECT_EQ(t.scalar("SELECT count(*) FROM mc WHERE xz = '1'").toInt(), 3)
        << "no condition marks every goods row";
}

TEST_P(Operations, StockOfGoodsSumsItsBatches) {
    TestDb t(GetParam());
    addBatch(t, "g1", 3, 30);
    // Codes compare without case, so G1 adds to g1: 3 + 5 gives qmkucun 8 and 30 + 50 gives qmjine
    // 80.
    addBatch(t, "G1", 5, 50);
    addBatch(t, "g2", 7, 70);
    // A NULL quantity makes g3's SUM NULL, which getkucun must turn into 0.
    addBatch(t, "g3", QVariant(QMetaType(QMetaType::Double)), 0);
    addBatch(t, "o'b", 2, 4);
    TKucun k;
    k.Connection = t.db();
    ASSERT_TRUE(k.getkucun("g1"));
    EXPECT_DOUBLE_EQ(k.qmkucun, 8);
    EXPECT_DOUBLE_EQ(k.qmjine, 80);
    // Lowered because the code read back may carry either batch's spelling.
    EXPECT_EQ(k.BM.toLower(), "g1");

    ASSERT_TRUE(k.getkucun("g3"));
    EXPECT_EQ(k.qmkucun, 0) << "a NULL sum reads as 0";

    ASSERT_TRUE(k.getkucun("o'b")) << "the code is bound, not pasted between quotes";
    EXPECT_DOUBLE_EQ(k.qmkucun, 2);

    // Sentinel values show that a code with no batch returns false and leaves the fields
    // untouched.
    k.qmkucun = 1.5;
    k.qmjine = 2.5;
    EXPECT_FALSE(k.getkucun("none"));
    EXPECT_EQ(k.qmkucun, 1.5);
    EXPECT_EQ(k.qmjine, 2.5);
}

TEST_P(Operations, StockWithoutCodeIsRefusedBeforeAnyStatement) {
    TKucun k; // no connection at all: any statement would fail differently
    try {
        k.getkucun("");
        FAIL() << "no error";
    } catch (const DbError& e) {
        // The expected message ends in a space, and the comparison is exact.
        EXPECT_EQ(e.message(), QString::fromUtf8("没有提供编码 "));
    }
}

TEST_P(Operations, ZeroStockDecidesOnRoundedSum) {
    // Each case lists g1's batch quantities and whether is0 should report zero. No batch, or a
    // NULL quantity, gives a zero sum. 0.1 + 0.2 - 0.3 leaves a tiny double residue that counts as
    // zero only because the sum is rounded, while a single cent does not count as zero.
    const struct {
        const char* name;
        std::vector<QVariant> batches;
        bool zero;
    } cases[] = {
        {"no batch", {}, true},
        {"2 and -2", {2.0, -2.0}, true},
        {"0.5", {0.5}, false},
        {"NULL", {QVariant(QMetaType(QMetaType::Double))}, true},
        {"double residue", {0.1, 0.2, -0.3}, true},
        {"one cent", {0.01}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database per case keeps earlier cases' batches out of the sum.
        TestDb t(GetParam());
        for (const QVariant& q : c.batches)
            addBatch(t, "g1", q, 0);
        // A batch of another code checks that is0 sums only the code set in BM.
        addBatch(t, "other", 4, 0);
        TKucun k;
        k.Connection = t.db();
        // is0 takes its code from the BM field, not from an argument.
        k.BM = "g1";
        EXPECT_EQ(k.is0(), c.zero);
    }
}

TEST_P(Operations, DrawDownWritesRemainingQuantityAndValue) {
    TestDb t(GetParam());
    const int id = addBatch(t, "g1", 10, 100);
    const int other = addBatch(t, "g1", 4, 40);
    TKucun k;
    k.Connection = t.db();
    // Get fills every field, the ID included, and Updatekucun uses that ID to pick the row.
    ASSERT_TRUE(k.Get(Where("WHERE ID = :id", {{":id", id}})));
    k.qmkucun -= 3;
    k.qmjine -= 30.25;
    k.Updatekucun();
    // 10 less 3 leaves 7 and 100 less 30.25 leaves 69.75, while the other batch of the same code
    // keeps its 4.
    EXPECT_DOUBLE_EQ(batchValue(t, "qmkucun", id), 7);
    EXPECT_DOUBLE_EQ(batchValue(t, "qmjine", id), 69.75);
    EXPECT_DOUBLE_EQ(batchValue(t, "qmkucun", other), 4);

    // Without a read the values are written as they stand.
    TKucun fresh;
    fresh.Connection = t.db();
    // Only ID is set. With no Get before it, the quantity and value are written exactly as given.
    fresh.ID = other;
    fresh.qmkucun = 1;
    fresh.qmjine = 2;
    fresh.Updatekucun();
    EXPECT_DOUBLE_EQ(batchValue(t, "qmkucun", other), 1);
    EXPECT_DOUBLE_EQ(batchValue(t, "qmjine", other), 2);
    EXPECT_DOUBLE_EQ(batchValue(t, "SHULIANG", other), 0)
        << "the draw-down leaves the received amounts alone";
}

// Two objects read the same batch over separate connections before either writes. The test expects
// each Updatekucun to apply its own change to what is stored, so both draws land: 10 - 3 - 2 = 5
// and 100 - 30 - 20 = 50.
TEST_P(Operations, InterleavedDrawDownsOnTwoWorkstationsAreBothKept) {
    TestDb t(GetParam());
    const int id = addBatch(t, "g1", 10, 100);
    TKucun a, b;
    a.Connection = t.db();
    // openAnother gives a second connection to the same database, standing for another
    // workstation.
    b.Connection = t.openAnother();
    const Where batch("WHERE ID = :id", {{":id", id}});
    ASSERT_TRUE(a.Get(batch));
    ASSERT_TRUE(b.Get(batch));
    a.qmkucun -= 3;
    a.qmjine -= 30;
    a.Updatekucun();
    b.qmkucun -= 2;
    b.qmjine -= 20;
    b.Updatekucun();
    EXPECT_DOUBLE_EQ(batchValue(t, "qmkucun", id), 5);
    EXPECT_DOUBLE_EQ(batchValue(t, "qmjine", id), 50);
    EXPECT_DOUBLE_EQ(b.qmkucun, 5) << "after the write the object holds what is stored";
    EXPECT_DOUBLE_EQ(b.qmjine, 50);

    // The object moves on from what it wrote: a second draw-down on the same read is not doubled.
    b.qmkucun -= 1;
    b.qmjine -= 10;
    // b now holds 5 and 50, so taking 1 and 10 must store 4 and 40 rather than replay the earlier
    // draw of 2 and 20.
    b.Updatekucun();
    EXPECT_DOUBLE_EQ(batchValue(t, "qmkucun", id), 4);
    EXPECT_DOUBLE_EQ(batchValue(t, "qmjine", id), 40);
}

TEST_P(Operations, ReturnAgainstBatchWritesRemainingAndReceived) {
    TestDb t(GetParam());
    // Starts with 6 remaining and 8 received, so JINE starts at 80.
    const int id = addBatch(t, "g1", 6, 60, 8);
    const int other = addBatch(t, "g1", 1, 1, 1);
    TKucun k;
    k.Connection = t.db();
    ASSERT_TRUE(k.Get(Where("WHERE ID = :id", {{":id", id}})));
    EXPECT_DOUBLE_EQ(k.SHULIANG, 8);
    k.SHULIANG += -2;
    k.JINE += -20;
    k.qmkucun += -2;
    k.qmjine += -20;
    // Updatekucunruku writes both pairs. Received goes 8 - 2 = 6 and 80 - 20 = 60, and remaining
    // goes 6 - 2 = 4 and 60 - 20 = 40.
    k.Updatekucunruku();
    EXPECT_DOUBLE_EQ(batchValue(t, "SHULIANG", id), 6);
    EXPECT_DOUBLE_EQ(batchValue(t, "JINE", id), 60);
    EXPECT_DOUBLE_EQ(batchValue(t, "qmkucun", id), 4);
    EXPECT_DOUBLE_EQ(batchValue(t, "qmjine", id), 40);
    EXPECT_DOUBLE_EQ(batchValue(t, "SHULIANG", other), 1);

    // A batch that no longer exists: nothing changes, no error.
    t.exec("DELETE FROM kucun WHERE ID = :id", {{":id", id}});
    k.qmkucun = 99;
    EXPECT_NO_THROW(k.Updatekucunruku());
    EXPECT_NO_THROW(k.Updatekucun());
    EXPECT_EQ(t.scalar("SELECT count(*) FROM kucun").toInt(), 1);
    EXPECT_DOUBLE_EQ(batchValue(t, "qmkucun", other), 1);
}

TEST_P(Operations, OpeningReceivableIsFoundAndReplacedByCustomer) {
    TestDb t(GetParam());
    // Two customers' opening receivables; the shared date is bound through dateValue.
    t.exec("INSERT INTO yskyue (rq, dwdm, je, CZY) VALUES (:d, 'c1', 10, '01'), (:d, 'c2', 20, '01')",
           {{":d", dateValue(QString("20240101"))}});
    Tyskyue y;
    y.Connection = t.db();
    EXPECT_TRUE(y.isexist(Where("WHERE dwdm = :c", {{":c", "c1"}})));
    EXPECT_FALSE(y.isexist(Where("WHERE dwdm = :c", {{":c", "c9"}})));
    y.dwdm = "c1";
    y.rq = QDateTime(QDate(2024, 6, 30), QTime(8, 15));
    y.je = 123.45;
    y.CZY = "02";
    // Updateorderdwdm rewrites date, amount and CZY on the row whose dwdm equals the object's, so
    // c2 keeps 20.
    y.Updateorderdwdm();
    Tyskyue back;
    back.Connection = t.db();
    // A separate object reads the row back, checking that the time of day survives as well as the
    // date.
    ASSERT_TRUE(back.Get(Where("WHERE dwdm = 'c1'")));
    EXPECT_EQ(back.rq, y.rq);
    EXPECT_DOUBLE_EQ(back.je, 123.45);
    EXPECT_EQ(back.CZY, "02");
    EXPECT_DOUBLE_EQ(t.scalar("SELECT je FROM yskyue WHERE dwdm = 'c2'").toDouble(), 20);
}

TEST_P(Operations, OpeningPayableIsFoundAndReplacedBySupplier) {
    TestDb t(GetParam());
    t.exec("INSERT INTO yfkyue (rq, DW, JE, CZY) VALUES (:d, 's1', 10, '01'), (:d, 's2', 20, '01')",
           {{":d", dateValue(QString("20240101"))}});
    Tyfkyue y;
    y.Connection = t.db();
    // Supplier codes compare without case, so S1 finds s1.
    EXPECT_TRUE(y.isexist(Where("WHERE DW = :s", {{":s", "S1"}})));
    EXPECT_FALSE(y.isexist(Where("WHERE DW = :s", {{":s", "s9"}})));
    y.DW = "s1";
    y.rq = QDateTime(QDate(2024, 7, 1), QTime(0, 0));
    y.JE = -5.5;
    y.CZY = "03";
    // Updateorderdw keys on DW in the same way, and a negative amount must round-trip.
    y.Updateorderdw();
    Tyfkyue back;
    back.Connection = t.db();
    ASSERT_TRUE(back.Get(Where("WHERE DW = 's1'")));
    EXPECT_EQ(back.rq, y.rq);
    EXPECT_DOUBLE_EQ(back.JE, -5.5);
    EXPECT_EQ(back.CZY, "03");
    EXPECT_DOUBLE_EQ(t.scalar("SELECT JE FROM yfkyue WHERE DW = 's2'").toDouble(), 20);
}

TEST_P(Operations, RefusedStatementsCarryTheOperationPrefix) {
    TestDb t(GetParam());
    // PostgreSQL refuses to drop a table that views depend on unless CASCADE is given; SQLite
    // takes the plain statement.
    const QString cascade = t.engine() == Engine::PostgreSQL ? " CASCADE" : "";
    for (const char* table : {"danjia", "mc", "kucun", "yskyue", "yfkyue", "maxbh"})
        t.exec(QString("DROP TABLE %1").arg(table) + cascade);
    Tdanjia d;
    Tmc m;
    TKucun k;
    Tyskyue ys;
    Tyfkyue yf;
    Tmaxbh mx;
    d.Connection = m.Connection = k.Connection = ys.Connection = yf.Connection = mx.Connection = t.db();
    // biao and lie name the delivered maxbh row, so only the dropped tables make getbm and
    // updatebm fail.
    mx.biao = "mc";
    mx.lie = "bm";
    // Fields are filled so that every write has values to send, and qmkucun is checked afterwards.
    k.ID = 1;
    k.BM = "g1";
    k.qmkucun = 4;
    const Where any("WHERE 1 = 1");
    // Each call must raise DbError whose message starts with the listed prefix and carries
    // database text after it. The kucun operations spell the table Kucun in their prefix.
    expectRefusedWithPrefix({
        {"从表danjia读取数据出错: ", [&] { d.isexists(any); }},
        {"在表mc中更新数据时出错: ", [&] { m.Update_xz(any); }},
        {"从表Kucun读取数据出错: ", [&] { k.getkucun("g1"); }},
        {"从表Kucun读取数据出错: ", [&] { k.is0(); }},
        {"在表Kucun中更新数据时出错: ", [&] { k.Updatekucun(); }},
        {"在表Kucun中更新数据时出错: ", [&] { k.Updatekucunruku(); }},
        {"从表yskyue读取数据出错: ", [&] { ys.isexist(any); }},
        {"在表yskyue中更新数据时出错: ", [&] { ys.Updateorderdwdm(); }},
        {"从表yfkyue读取数据出错: ", [&] { yf.isexist(any); }},
        {"在表yfkyue中更新数据时出错: ", [&] { yf.Updateorderdw(); }},
        {"从表maxbh读取数据出错: ", [&] { mx.getbm(); }},
        {"在表maxbh中更新数据时出错: ", [&] { mx.updatebm(); }},
    });
    EXPECT_EQ(k.qmkucun, 4) << "a refused statement leaves the fields alone";
}
