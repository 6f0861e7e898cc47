/*
 * Tests the stocktake workflow across each database engine the suite is instantiated for. The
 * workflow covers entering counted lines into the YUE scratch buffer, posting them as open pdyue
 * rows, listing and totalling them, correcting them, analysing pdpkmx by day and location, and
 * exporting to print and Excel. StocktakeFixture seeds buffer lines, goods and count rows, and
 * reads back what was stored. Window tests drive the forms by keys and clicks, answering pickers
 * through ScopedModalHook and reading user messages from the fixture. Every test runs with the
 * clock pinned to kCountTime, so each stored count time can be compared exactly.
 */
#include "ledgero/newfunc.h"
#include "ledgero/schema.h"
#include "ledgero/utf8.h"
#include "masterdata_test_support.h"
#include "painted_text.h"
#include "vorn/masterdata/count_windows.h"
#include "vorn/masterdata/stocktake.h"
#include "vorn/masterdata/stocktake_buffer.h"
#include "vorn/masterdata/stocktake_entry.h"
#include "vorn/masterdata/windows.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/reports/tests/preview_catcher.h"
#include "vorn/shell/application.h"
#include "vorn/shell/config.h"
#include "vorn/shell/main_window.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/typed_input.h"
#include "vorn/shell/window_registry.h"
#include "vorn/widgets/appendrowproxy.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/nullabledateedit.h"
#include "xlsx_peek.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace vorn;
using namespace vorn::masterdata;
using mdtest::MasterDataFixture;
using reporttest::PreviewCatcher;
using reporttest::shipTemplate;
using vorntest::sheetCells;
using vorntest::zipEntry;

namespace {

// Fixed count time that SetUp installs as the clock, so rq values written by a save equal this
// value and the print can be checked against it to the second.
const QDateTime kCountTime(QDate(2024, 5, 6), QTime(7, 8, 9));

// Master-data fixture extended with the YUE buffer table and grants for clerks 01 and 07, plus
// helpers that write buffer lines and pdyue counts and read them back as text.
class StocktakeFixture : public MasterDataFixture {
public:
    explicit StocktakeFixture(const std::string& engine) : MasterDataFixture(engine) {
        // The buffer lives in the scratch database, not in the main one, so the posting code must
        // read from one connection and write to the other.
        ledgero::schema::createTables(scratch(), {*ledgero::scratch::findStagingTable("YUE")});
        for (const char* clerk : {"01", "07"})
            grant(clerk, {"N52", "N2"});
    }
    // A buffer line as the entry leaves it; a null quantity is a line whose quantity was never typed.
    void addLine(const QString& code, const QVariant& quantity, double price, const QString& remark = {}) {
        // The amount column is inserted as 0, so any amount later found in pdyue was worked out by
        // the posting from quantity and price.
        QSqlQuery q(scratch());
        q.prepare(
            u("INSERT INTO YUE (名称码, 名称, 数量, 单价, 金额, 备注) VALUES (:bm, :mc, :sl, :dj, 0, :bz)"));
        q.bindValue(":bm", code);
        q.bindValue(":mc", "N" + code);
        q.bindValue(":sl", quantity);
        q.bindValue(":dj", price);
        q.bindValue(":bz", remark);
        EXPECT_TRUE(q.exec());
    }
    // Returns -1 when the count query yields no row, which no assertion expects, so a broken query
    // shows up as a mismatch rather than as zero lines.
    int lines() {
        QSqlQuery q(scratch());
        q.exec("SELECT count(*) FROM YUE");
        return q.next() ? q.value(0).toInt() : -1;
    }
    // An open count row (or a closed one with `closed`).
    void addCount(const QString& code, double quantity, double price, const QString& czy = "01",
                  bool closed = false) {
        // amount is quantity × price, unrounded (for example 2 × 1.5 = 3). An open row has jzrq
        // null, typed as a string null; a closed row gets kCountTime as jzrq.
        db().exec(
            u("INSERT INTO pdyue (rq, 名称码, 数量, 单价, 金额, czy, jzrq) VALUES (:rq, :bm, :sl, :dj, :je, "
              ":czy, :jz)"),
            {{":rq", ledgero::dateValue(kCountTime)},
             {":bm", code},
             {":sl", quantity},
             {":dj", price},
             {":je", quantity * price},
             {":czy", czy},
             {":jz", closed ? ledgero::dateValue(kCountTime) : QVariant(QMetaType::fromType<QString>())}});
    }
    // Aspirin (001) and Balm (002) with three open counts: 2 × 1.5 and 1 × 10 of Aspirin, 4 × 2.5 of
    // Balm by operator 07.
    void addOpenCounts() {
        addGoods("001", "Aspirin");
        addGoods("002", "Balm");
        addCount("001", 2, 1.5);
        addCount("002", 4, 2.5, "07");
        addCount("001", 1, 10);
    }
    // One line per pdyue row in id order, so rows come out in insertion order as "code quantity
    // amount czy bz", with numbers in plain form; an empty remark leaves a trailing space.
    QStringList counts() {
        QStringList out;
        QSqlQuery q = ledgero::run(
            db().db(), ledgero::Sql(u("SELECT 名称码, 数量, 金额, czy, bz FROM pdyue ORDER BY id"), {}));
        while (q.next())
            out << QString("%1 %2 %3 %4 %5")
                       .arg(q.value(0).toString(), numberDisplay(q.value(1).toDouble(), NumberKind::Plain),
                            numberDisplay(q.value(2).toDouble(), NumberKind::Plain), q.value(3).toString(),
                            q.value(4).toString());
        return out;
    }
};

// Display text of column c for every row, top to bottom; used to compare a model column with an
// expected list.
QStringList column(const QAbstractItemModel& m, int c) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, c).data().toString();
    return out;
}

// Sum of a named field across all rows of the model; a null value adds 0.
double sumOf(const QSqlQueryModel& m, const QString& field) {
    double sum = 0;
    for (int r = 0; r < m.rowCount(); ++r)
        sum += m.record(r).value(field).toDouble();
    return sum;
}

} // namespace

// Parameterised on the engine name handed to each fixture; the clock is pinned per test and reset
// afterwards, so later tests see the real time.
class Stocktake : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        masterdata::registerWindows();
        ledgero::setClock([] { return kCountTime; });
    }
    void TearDown() override { ledgero::setClock({}); }
};
VORN_ENGINE_SUITE(Stocktake);

// countLineAmount rounds to four decimals: 3 × 1.23456 = 3.70368 becomes 3.7037, and a zero
// quantity gives 0.
TEST(StocktakeAmount, ShownAtFourDecimals) {
    EXPECT_DOUBLE_EQ(countLineAmount(3, 1.23456), 3.7037);
    EXPECT_DOUBLE_EQ(countLineAmount(2, 3.5), 7);
    EXPECT_DOUBLE_EQ(countLineAmount(0, 9.99), 0);
}

TEST_P(Stocktake, SaveStoresNonZeroLinesInOneGoAndEmptiesTheBufferAfterwards) {
    StocktakeFixture f(GetParam());
    f.addLine("001", 3.0, 1.23456, u("一号架"));
    f.addLine("002", 0.0, 5);
    f.addLine("003", QVariant(QMetaType::fromType<double>()), 5); // quantity never typed
    f.addLine("001", 3.0, 1.23456, u("一号架"));                  // the same count twice stays twice
    const StocktakePosting posting = postStocktake(f.db().db(), f.scratch(), kCountTime, "07");
    EXPECT_EQ(posting.rows, 2);
    EXPECT_TRUE(posting.bufferFault.isEmpty());
    EXPECT_EQ(f.counts(), (QStringList{u("001 3 3.70368 07 一号架"), u("001 3 3.70368 07 一号架")}))
        << "the amount is stored unrounded, the remark as bz";
    EXPECT_EQ(f.lines(), 0);
    EXPECT_EQ(ledgero::readDate(f.db().scalar("SELECT max(rq) FROM pdyue")), kCountTime);
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM pdyue WHERE jzrq IS NULL").toInt(), 2) << "open rows";
}

TEST_P(Stocktake, AFailedSaveStoresNothingAndKeepsTheBuffer) {
    // Rebuilds pdyue from its own schema columns plus a CHECK on cd. The first buffer line then
    // inserts and the second fails, which shows whether the posting rolls back the first row.
    StocktakeFixture f(GetParam());
    // pdyue as it is, refusing one origin, so the second of two lines fails.
    const ledgero::schema::Table* pdyue = ledgero::schema::findTable("pdyue");
    QStringList columns;
    for (const ledgero::schema::Column& c : pdyue->columns)
        columns << ledgero::schema::columnDefinition(ledgero::engineOf(f.db().db()), c);
    f.db().exec("DROP TABLE pdyue");
    f.db().exec("CREATE TABLE pdyue (" + columns.join(", ") + ", CHECK (cd <> 'BAD'))");
    f.addLine("001", 1.0, 2);
    f.addLine("002", 1.0, 2);
    QSqlQuery bad(f.scratch());
    bad.exec(u("UPDATE YUE SET cd = 'BAD' WHERE 名称码 = '002'"));
    // The failure surfaces as a DbError; pdyue stays empty and both buffer lines remain in YUE.
    EXPECT_THROW(postStocktake(f.db().db(), f.scratch(), kCountTime, "07"), ledgero::DbError);
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM pdyue").toInt(), 0) << "all lines or none";
    EXPECT_EQ(f.lines(), 2) << "the clerk corrects and saves again";
}

TEST_P(Stocktake, OpenCountsAreListedAndTotalledAllOrByGoods) {
    StocktakeFixture f(GetParam());
    f.addOpenCounts();
    // A closed row with large numbers; if it were listed, the totals checks below would fail.
    f.addCount("001", 100, 100, "01", true); // closed: never listed
    struct Case {
        QString goods;
        QStringList codes;
    };
    // An empty filter lists all three open rows in id order. "001" gives its two rows, and " 002 "
    // is expected to match 002, so surrounding spaces are ignored. The quoted OR text matches
    // nothing, so it is not spliced into the SQL as a condition.
    const std::vector<Case> cases = {
        {"", {"001", "002", "001"}}, {"001", {"001", "001"}}, {" 002 ", {"002"}}, {"001' OR '1'='1", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goods.toStdString());
        QSqlQueryModel list;
        requeryModel(&list, f.db().db(), countQuerySql(f.db().db(), c.goods));
        EXPECT_EQ(column(list, list.record().indexOf(u("名称码"))), c.codes);
        QSqlQueryModel correction;
        // The correction query must list exactly the same rows as the plain list for each filter.
        requeryModel(&correction, f.db().db(), countCorrectionSql(f.db().db(), c.goods));
        EXPECT_EQ(correction.rowCount(), list.rowCount());
        QSqlQuery totals = ledgero::run(f.db().db(), countTotalsSql(f.db().db(), c.goods));
        ASSERT_TRUE(totals.next());
        // With no matching rows the totals query still returns one row, whose first value is null
        // as an SQL sum over nothing is; otherwise its quantity and amount must equal the sums of
        // the listed rows.
        if (c.codes.isEmpty()) {
            EXPECT_TRUE(totals.value(0).isNull());
        } else {
            EXPECT_DOUBLE_EQ(totals.value(0).toDouble(), sumOf(list, u("数量")));
            EXPECT_DOUBLE_EQ(totals.value(1).toDouble(), sumOf(list, u("金额")));
        }
    }
}

TEST_P(Stocktake, AnalysisListsTheChosenDayAndLocation) {
    StocktakeFixture f(GetParam());
    f.addGoods("001", "Aspirin"); // location A1
    f.addGoods("002", "Balm");
    f.db().exec("UPDATE mc SET hw = 'B2' WHERE bm = '002'");
    const QDateTime other(QDate(2024, 5, 7), QTime(0, 0));
    // Rows at the start of the count day and at 23:59:59 on it both belong to that day; the third
    // row falls on the next day.
    f.db().exec("INSERT INTO pdpkmx (rq, bm, sl, je, czy) VALUES (:d1, '001', 1, 10, '01'), "
                "(:d2, '002', 2, 20, '01'), (:d3, '001', 3, 30, '01')",
                {{":d1", ledgero::dateValue(kCountTime)},
                 {":d2", ledgero::dateValue(QDateTime(kCountTime.date(), QTime(23, 59, 59)))},
                 {":d3", ledgero::dateValue(other)}});
    // Each case is a day, a location (empty for all), and the goods names expected. Location B2
    // keeps only Balm, and a day with no pdpkmx rows lists nothing.
    const std::vector<std::tuple<QDate, QString, QStringList>> cases = {
        {kCountTime.date(), "", {"Aspirin", "Balm"}},
        {kCountTime.date(), "B2", {"Balm"}},
        {other.date(), "", {"Aspirin"}},
        {QDate(2024, 5, 5), "", {}}};
    for (const auto& [day, location, names] : cases) {
        QSqlQueryModel m;
        requeryModel(&m, f.db().db(), countAnalysisSql(day, location));
        QStringList got = column(m, m.record().indexOf("mc"));
        // Sorted because the analysis is not expected to return goods in a given order.
        got.sort();
        EXPECT_EQ(got, names) << day.toString().toStdString() << location.toStdString();
    }
}

// The count day is typed after Tab in any form the date fields take. A text naming no day is refused,
// the day shown before stays, and 确定 analyses the day shown.
TEST_P(Stocktake, AnalysisTakesTheCountDayTypedAfterTab) {
    StocktakeFixture f(GetParam());
    f.addGoods("001", "Aspirin");
    f.db().exec("INSERT INTO pdpkmx (rq, bm, sl, je, czy) VALUES (:d1, '001', 1, 10, '01'), "
                "(:d2, '001', 3, 30, '01')",
                {{":d1", ledgero::dateValue(kCountTime)},
                 {":d2", ledgero::dateValue(QDateTime(QDate(2024, 5, 7), QTime(0, 0)))}});
    // The analysis window is driven by keys: Backtab from cbhwqb must land on rq, the text is
    // typed, Tab leaves the field, and Space presses Button1.
    Tform_pdfx w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    struct Case {
        const char* typed;
        bool refused;
        QStringList counted;
    };
    // A refused text keeps the day shown before. 2024-02-30 follows the 05.07 case and so still
    // analyses the 3 counted that day; 0000-01-01 follows 20240506 and so analyses the 1.
    const Case cases[] = {{"2024/5/6", false, {"1"}},
                          {"2024.05.07", false, {"3"}},
                          {"2024-02-30", true, {"3"}},
                          {"20240506", false, {"1"}},
                          {"0000-01-01", true, {"1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.messages().clear();
        w.cbhwqb->setFocus();
        vorntest::press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w.rq));
        vorntest::type(c.typed);
        vorntest::press(Qt::Key_Tab);
        w.Button1->setFocus();
        vorntest::press(Qt::Key_Space);
        // The success message always appears; a refused date puts its refusal, naming the typed
        // text, ahead of it.
        QStringList said{u("分析成功！")};
        if (c.refused)
            said.prepend(u("'%1' 不是有效的日期").arg(c.typed));
        EXPECT_EQ(f.messages().texts(), said);
        EXPECT_EQ(column(*w.aqpk, w.aqpk->record().indexOf("sl")), c.counted);
    }
}

// Logging in as 07 makes 07 the expected czy of the stored counts.
TEST_P(Stocktake, EntryShowsFourDecimalsStoresTheProductAndDropsZeroLines) {
    StocktakeFixture f(GetParam());
    f.login("07");
    f.addGoods("001", "AMOXIL");
    Tformyue w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("盘点库存录入"));
    // Checks that the buffer model keeps Qt's model contract while lines are appended and edited;
    // breaches are reported as warnings.
    QAbstractItemModelTester tester(w.buffer(), QAbstractItemModelTester::FailureReportingMode::Warning);

    // Saving an empty buffer is refused with a message and writes nothing.
    w.BUSAVE->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("没有要保存的内容")});
    f.messages().clear();

    QAbstractItemModel* grid = w.DBGridEh1->model();
    // A new line gets its goods first, picked by their key.
    const auto type = [&](int row, int column, const QString& text) {
        // Typing into the row just past the end first appends a line, sets its key to "AM" and
        // picks goods for it, so every line has goods before a number is typed.
        if (row == grid->rowCount()) {
            w.DBGridEh1->appendRow(StocktakeBufferModel::Key);
            grid->setData(grid->index(row, StocktakeBufferModel::Key), "AM");
            w.pickGoods();
        }
        w.DBGridEh1->setCurrentIndex(grid->index(row, column));
        return grid->setData(grid->index(row, column), text);
    };
    EXPECT_TRUE(type(0, StocktakeBufferModel::Quantity, "3"));
    EXPECT_TRUE(type(0, StocktakeBufferModel::Price, "1.23456"));
    // The amount is worked out when another cell of the line becomes current, so the test moves
    // there and lets events run before reading 3.7037.
    w.DBGridEh1->setCurrentIndex(grid->index(0, StocktakeBufferModel::Amount));
    QApplication::processEvents();
    EXPECT_EQ(grid->index(0, StocktakeBufferModel::Amount).data().toString(), "3.7037");
    EXPECT_TRUE(type(1, StocktakeBufferModel::Quantity, "0"));
    EXPECT_TRUE(type(1, StocktakeBufferModel::Price, "9"));
    // setData returns false for text that is not a number, and the refusal message is shown.
    EXPECT_FALSE(type(2, StocktakeBufferModel::Quantity, "abc"));
    EXPECT_EQ(f.messages().texts(), QStringList{u("非法数值")})
        << "a typed text that is no number is refused";
    f.messages().clear();

    // Closing with unsaved lines is refused with a message, and the window stays visible.
    w.close();
    EXPECT_TRUE(w.isVisible()) << "lines not saved keep the window open";
    EXPECT_EQ(f.messages().texts(), QStringList{u("数据没有保存!")});
    f.messages().clear();

    // Of the three lines, the one with quantity 0 is dropped and the third, whose quantity was
    // refused, is not stored either, so one row is written with the unrounded 3.70368.
    w.BUSAVE->click();
    EXPECT_TRUE(f.messages().texts().isEmpty());
    EXPECT_EQ(f.db().scalar(u("SELECT count(*) FROM pdyue")).toInt(), 1) << "the line of 0 is not stored";
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 金额 FROM pdyue")).toDouble(), 3.70368);
    EXPECT_EQ(f.db().scalar("SELECT czy FROM pdyue").toString(), "07");
    EXPECT_EQ(w.buffer()->rowCount(), 0);

    // A second save from the same window carries the same count time.
    EXPECT_TRUE(type(0, StocktakeBufferModel::Quantity, "1"));
    w.BUSAVE->click();
    // Both saves carry the same rq because the clock is pinned; the check expects one distinct
    // count time across both saves.
    EXPECT_EQ(f.db().scalar("SELECT count(DISTINCT rq) FROM pdyue").toInt(), 1);
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM pdyue").toInt(), 2);

    EXPECT_TRUE(type(0, StocktakeBufferModel::Quantity, "5"));
    // Cancel empties the buffer, after which closing is no longer refused.
    w.BUCANCEL->click();
    EXPECT_EQ(f.lines(), 0);
    w.close();
    EXPECT_FALSE(w.isVisible());
}

TEST_P(Stocktake, EnterInTheKeyColumnPicksGoodsWithoutStockToo) {
    StocktakeFixture f(GetParam());
    f.addGoods("001", "AMOXIL");
    f.addGoods("002", "AMPICIL"); // no stock batch
    f.addBatch("001", 5);
    // Leaves the shared goods picker in a non-zero stock mode, so the test shows that the entry
    // resets it to 0 before the picker is shown.
    goodsPicker().StockMode = 1; // as the outbound pick leaves it
    Tformyue w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.DBGridEh1->setFocus();
    ASSERT_EQ(w.DBGridEh1->model()->rowCount(), 1) << "an empty entry grid offers a line";

    int shown = 0;
    // Replaces the modal picker with this callback. It checks the stock mode, rebuilds the list as
    // showing the picker would, and chooses 002, which has no stock batch, before accepting.
    ScopedModalHook hook([&](QDialog& d) {
        auto& picker = dynamic_cast<TFORMSELECT&>(d);
        ++shown;
        EXPECT_EQ(picker.StockMode, 0);
        picker.RebuildList(); // as showing the picker does
        QStringList offered;
        for (int r = 0; r < VORN_DATA->QMC->rowCount(); ++r)
            offered << VORN_DATA->QMC->record(r).value("bm").toString();
        EXPECT_TRUE(offered.contains("002")) << "goods without stock can be counted";
        picker.setCurrentRow(int(offered.indexOf("002")));
        return int(QDialog::Accepted);
    });
    w.DBGridEh1->setCurrentIndex(w.DBGridEh1->model()->index(0, StocktakeBufferModel::Key));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
    // Return in the key cell opens the picker once. The chosen goods fill the line's 名称码, and the
    // cursor moves on to the quantity column.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(w.buffer()->rowCount(), 1);
    EXPECT_EQ(w.buffer()->field(0, u("名称码")).toString(), "002");
    EXPECT_EQ(w.DBGridEh1->currentIndex().column(), int(StocktakeBufferModel::Quantity));
    w.BUCANCEL->click();
}

// A key that finds no goods is told, naming it, and the clerk stays in the key cell with it selected:
// no picker, no line moving on to its quantity.
TEST_P(Stocktake, AKeyThatFindsNoGoodsIsToldAndKeptInItsCell) {
    StocktakeFixture f(GetParam());
    f.addGoods("001", "AMOXIL");
    // Writes the "select" option read by the entry; under it, the no-goods message below is the
    // one the test expects.
    writeOption(f.folder(), "select", "2");
    Tformyue w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.DBGridEh1->setFocus();
    int shown = 0;
    // Counts any picker shown; none is expected, since no goods match the key.
    ScopedModalHook hook([&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    // Keys go to whatever holds the focus, so the first key opens the key cell's editor on the
    // grid.
    for (const char* c = "KQS"; *c; ++c)
        QTest::keyClick(QApplication::focusWidget(), *c);
    f.messages().clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(f.messages().texts(), QStringList{u("没有找到助记码含“KQS”的物品")});
    EXPECT_EQ(shown, 0);
    // The refused text stays in the key cell's editor, selected, and the line gets no goods code.
    EXPECT_TRUE(vorntest::backInRefusedCell(
        *w.DBGridEh1, w.DBGridEh1->model()->index(0, StocktakeBufferModel::Key), "KQS"));
    EXPECT_TRUE(w.buffer()->field(0, u("名称码")).toString().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    w.BUCANCEL->click();
}

// A line whose goods were never chosen, its key finding none or never typed, may still get a quantity
// and a price: it is counted in no sum, and the save refuses it naming its row and its key, storing
// nothing. Without that line the count is saved.
TEST_P(Stocktake, ALineWithoutGoodsIsCountedInNoSumAndTheSaveNamesIt) {
    StocktakeFixture f(GetParam());
    f.login("07");
    f.addGoods("001", "AMOXIL");
    struct Case {
        const char* key; // typed on the second line; none typed when empty
        QString refusal;
    };
    // The refusal names the row, counted from 1. The key is added in brackets only when one was
    // typed.
    const Case cases[] = {{"KQS", u("保存失败: 第2行(挑选码 KQS)没有选中物品,请重新挑选物品或删除该行")},
                          {"", u("保存失败: 第2行没有选中物品,请重新挑选物品或删除该行")}};
    const auto enter = [](const char* text) {
        vorntest::type(text);
        vorntest::press(Qt::Key_Return);
        QApplication::processEvents();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Tformyue w;
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.DBGridEh1->setFocus();
        QAbstractItemModel* grid = w.DBGridEh1->model();
        // With one goods matching "AM" the line is filled without a picker and the cursor goes to
        // the quantity.
        enter("AM"); // the only goods: taken at once
        ASSERT_EQ(w.DBGridEh1->currentIndex().column(), int(StocktakeBufferModel::Quantity));
        enter("3");
        enter("1.5");
        // Down from the last line appends a second line and lands on its key column.
        vorntest::press(Qt::Key_Down);
        ASSERT_EQ(w.DBGridEh1->currentIndex(), grid->index(1, StocktakeBufferModel::Key)) << "a new line";
        if (*c.key) {
            f.messages().clear();
            enter(c.key);
            EXPECT_EQ(f.messages().texts(), QStringList{u("没有找到名称含“%1”的物品").arg(c.key)});
            vorntest::press(Qt::Key_Escape);
        }
        // The clerk goes on regardless: a quantity and a price on that line.
        w.DBGridEh1->setCurrentIndex(grid->index(1, StocktakeBufferModel::Quantity));
        enter("5");
        enter("2");
        ASSERT_EQ(w.buffer()->rowCount(), 2);
        EXPECT_TRUE(w.buffer()->field(1, u("名称码")).toString().isEmpty());
        // Footer sums skip the line without goods: quantity 3 and amount 3 × 1.5 = 4.5 come from
        // the first line alone, and the second line's 5 × 2 = 10 is not added.
        w.DBGridEh1->refreshFooter();
        const QVariantList sums = w.DBGridEh1->footerValues();
        EXPECT_DOUBLE_EQ(sums.at(StocktakeBufferModel::Quantity).toDouble(), 3);
        EXPECT_DOUBLE_EQ(sums.at(StocktakeBufferModel::Amount).toDouble(), 4.5);

        f.messages().clear();
        // The save refuses the whole buffer: no pdyue row is written and both lines stay in YUE.
        w.BUSAVE->click();
        EXPECT_EQ(f.messages().texts(), QStringList{c.refusal});
        EXPECT_EQ(f.counts(), QStringList{});
        EXPECT_EQ(f.lines(), 2) << "the lines stay to be corrected";

        // With the current index on the second line, N2 is triggered; after that the save succeeds
        // and stores only the first count, with an empty remark.
        w.DBGridEh1->setCurrentIndex(grid->index(1, StocktakeBufferModel::Key));
        w.N2->trigger();
        f.messages().clear();
        w.BUSAVE->click();
        EXPECT_TRUE(f.messages().texts().isEmpty());
        EXPECT_EQ(f.counts(), QStringList{u("001 3 4.5 07 ")});
        // Clears pdyue so the next case starts from no counts.
        f.db().exec("DELETE FROM pdyue");
    }
}

TEST_P(Stocktake, TypedQuantityAndPriceKeepEveryDigit) {
    StocktakeFixture f(GetParam());
    f.login("07");
    f.addGoods("001", "AMOXIL");
    Tformyue w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.DBGridEh1->setFocus();
    // Accepts the picker on its first row whenever one is shown, so the entry never blocks on a
    // dialog.
    ScopedModalHook picker([](QDialog& d) {
        dynamic_cast<TFORMSELECT&>(d).setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    const auto type = [](const char* text) {
        for (const char* p = text; *p; ++p)
            QTest::keyClick(QApplication::focusWidget(), *p);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    type("AM");
    ASSERT_EQ(w.buffer()->rowCount(), 1);
    ASSERT_EQ(w.DBGridEh1->currentIndex().column(), int(StocktakeBufferModel::Quantity));
    type("3");
    type("1.23456");
    QApplication::processEvents();
    // The buffer keeps the typed price unrounded, and its cell shows four decimals (1.2346) like
    // the amount cell (3.7037).
    EXPECT_DOUBLE_EQ(w.buffer()->field(0, u("单价")).toDouble(), 1.23456);
    const QModelIndex amount = w.DBGridEh1->model()->index(0, StocktakeBufferModel::Amount);
    const auto* delegate = qobject_cast<GridDelegate*>(w.DBGridEh1->itemDelegateForIndex(amount));
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->cellText(amount), "3.7037");
    // The price typed shows as its amount does, not rounded to cents beside it.
    EXPECT_EQ(delegate->cellText(w.DBGridEh1->model()->index(0, StocktakeBufferModel::Price)), "1.2346");

    w.BUSAVE->click();
    // The stored price keeps every digit, and the stored amount is the unrounded product.
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 单价 FROM pdyue")).toDouble(), 1.23456);
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 金额 FROM pdyue")).toDouble(), 3.70368);
}

TEST_P(Stocktake, CorrectionChecksEveryNumberBeforeSaving) {
    StocktakeFixture f(GetParam());
    f.login("01");
    f.addGoods("001", "Aspirin");
    f.addCount("001", 2, 1.5);
    f.addCount("001", 4, 2);
    TFORM_SJxg_YUE w;
    w.show();
    // The correction list stays empty until Button3 runs the query.
    EXPECT_EQ(w.AQ_YUE->rowCount(), 0) << "empty until 查询";
    w.Button3->click();
    ASSERT_EQ(w.AQ_YUE->rowCount(), 2);

    // Button5 and Button4 are clicked with no row taken; the only message is the one saying there
    // is nothing to save.
    w.Button5->click();
    w.Button4->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("没有要保存的内容")}) << "删除 without a row does nothing";
    f.messages().clear();

    w.dbchukuDblClick(0);
    EXPECT_EQ(w.EDMC->text(), "Aspirin");
    EXPECT_EQ(w.EDSL->text(), "2");
    const int id = w.EDID->text().toInt();
    // A second double-click while a row is taken is refused with a message, and the taken row's id
    // is kept.
    w.dbchukuDblClick(1);
    EXPECT_EQ(f.messages().texts(), QStringList{u("数据没有保存")});
    EXPECT_EQ(w.EDID->text().toInt(), id);
    f.messages().clear();

    w.EDSL->setText("2");
    w.EDDJ->setText("3.5");
    // EDSLExit works the amount out from the fields: 2 × 3.5 = 7. An unparsable price is reported
    // and left as typed, and the quantity is not touched.
    w.EDSLExit();
    EXPECT_EQ(w.EDJE->text(), "7");
    w.EDDJ->setText("abc");
    w.EDSLExit();
    EXPECT_EQ(f.messages().texts(), QStringList{u("非法数值")});
    EXPECT_EQ(w.EDDJ->text(), "abc") << "kept for the clerk to correct";
    EXPECT_EQ(w.EDSL->text(), "2") << "the quantity typed stays";
    f.messages().clear();

    // Each amount that does not parse is refused on save, including an empty field and exponent
    // notation. The stored amount stays the original 2 × 1.5 = 3.
    for (const char* bad : {"abc", "", "1e3"}) {
        w.EDSL->setText("2");
        w.EDDJ->setText("3.5");
        w.EDJE->setText(bad);
        w.Button4->click();
        EXPECT_EQ(f.messages().texts(), QStringList{u("非法数值")}) << bad;
        f.messages().clear();
    }
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 金额 FROM pdyue WHERE id = :id"), {{":id", id}}).toDouble(), 3);

    // A typed amount is stored as typed (7.25), not replaced by quantity × price. A successful
    // save also clears EDID, which releases the row.
    w.EDJE->setText("7.25");
    w.Button4->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("保存完毕")});
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 金额 FROM pdyue WHERE id = :id"), {{":id", id}}).toDouble(),
                     7.25);
    EXPECT_DOUBLE_EQ(f.db().scalar(u("SELECT 单价 FROM pdyue WHERE id = :id"), {{":id", id}}).toDouble(),
                     3.5);
    EXPECT_TRUE(w.EDID->text().isEmpty());
    f.messages().clear();

    w.dbchukuDblClick(0);
    // The fixture answers the next question No: Button5 keeps the row, and close is refused while
    // it is taken. Answering Yes deletes it and clears EDID, so the window can close.
    f.messages().answerNext(false);
    w.Button5->click();
    EXPECT_EQ(w.AQ_YUE->rowCount(), 2) << "No keeps the row";
    w.close();
    EXPECT_TRUE(w.isVisible()) << "a taken row keeps the window open";
    f.messages().answerNext(true);
    w.Button5->click();
    EXPECT_EQ(w.AQ_YUE->rowCount(), 1);
    EXPECT_TRUE(w.EDID->text().isEmpty());
    w.close();
    EXPECT_FALSE(w.isVisible());
}

// A count corrected by keyboard, Tab from field to field and Space on 保存: a field passed through stores
// what it held, every digit, and the amount is worked out again only when the quantity or the price
// changed.
TEST_P(Stocktake, ACorrectionTabbedThroughStoresWhatEachFieldHeld) {
    StocktakeFixture f(GetParam());
    f.login("01");
    f.addGoods("001", "Aspirin");
    struct Case {
        const char* what;
        const char* quantity; // typed into the field, or nullptr to pass through it
        const char* price;
        const char* amount;
        const char* stored; // 数量 单价 金额
    };
    // Starting from 7 × 1.23456 = 8.64192 stored unrounded: passing through leaves all three
    // values. Typing 8 recomputes the amount rounded to four decimals, 9.87648 to 9.8765, and
    // price 1.5 gives 10.5. A typed amount is kept, and retyping the same 7 leaves 8.64192
    // unchanged.
    const Case cases[] = {
        {"nothing typed", nullptr, nullptr, nullptr, "7 1.23456 8.64192"},
        {"a quantity", "8", nullptr, nullptr, "8 1.23456 9.8765"},
        {"a price", nullptr, "1.5", nullptr, "7 1.5 10.5"},
        {"an amount", nullptr, nullptr, "8.65", "7 1.23456 8.65"},
        {"the same quantity again", "7", nullptr, nullptr, "7 1.23456 8.64192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.db().exec("DELETE FROM pdyue");
        f.addCount("001", 7, 1.23456); // as the entry stores it: 金额 8.64192, not rounded
        TFORM_SJxg_YUE w;
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.Button3->click();
        w.dbchukuDblClick(0);
        w.EDSL->setFocus();
        // A null entry tabs through the field untouched; otherwise the field's text is selected
        // and replaced key by key before Tab. After three fields the focus must be on Button4.
        for (const char* typed : {c.quantity, c.price, c.amount}) {
            if (typed) {
                static_cast<QLineEdit*>(QApplication::focusWidget())->selectAll();
                for (const char* p = typed; *p; ++p)
                    QTest::keyClick(QApplication::focusWidget(), *p);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
        }
        ASSERT_EQ(QApplication::focusWidget(), w.Button4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(f.messages().texts(), QStringList{u("保存完毕")});
        f.messages().clear();
        QSqlQuery q = ledgero::run(f.db().db(), ledgero::Sql(u("SELECT 数量, 单价, 金额 FROM pdyue"), {}));
        ASSERT_TRUE(q.next());
        // Values read back are formatted with numberText and compared with the expected text for
        // quantity, price and amount.
        EXPECT_EQ(QStringList({numberText(q.value(0).toDouble()), numberText(q.value(1).toDouble()),
                               numberText(q.value(2).toDouble())})
                      .join(" "),
                  c.stored);
    }
}

// The count correction takes only what the grids take: a text below typed into a count's quantity,
// price or amount is refused with "非法数值" and nothing of it is stored. In the entry, a quantity
// and a price that fit but whose amount does not are refused before the first count row is written.
TEST_P(Stocktake, TypedNumbersTheColumnsCannotHoldAreRefusedAndNothingIsStored) {
    StocktakeFixture f(GetParam());
    f.login("07");
    f.addGoods("001", "AMOXIL");
    f.addCount("001", 2, 1.5);
    const QStringList before = f.counts();
    // Texts no grid column takes, each typed into every correction field while the other two hold
    // valid numbers.
    const char* hostile[] = {"inf", "-inf", "nan", "1e308", "123456789012345678901234567890", "abc"};
    // Each key to whatever holds the focus: the first one opens a cell's editor.
    const auto typeInto = [](const char* text) {
        for (const char* p = text; *p; ++p)
            QTest::keyClick(QApplication::focusWidget(), *p);
    };

    TFORM_SJxg_YUE correction;
    correction.show();
    QApplication::setActiveWindow(&correction);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&correction));
    correction.Button3->click();
    correction.dbchukuDblClick(0);
    for (QLineEdit* field : {correction.EDSL, correction.EDDJ, correction.EDJE})
        for (const char* typed : hostile) {
            SCOPED_TRACE(field->objectName().toStdString() + " " + typed);
            correction.EDSL->setText("2");
            correction.EDDJ->setText("1.5");
            correction.EDJE->setText("3");
            field->setFocus();
            field->selectAll();
            typeInto(typed);
            f.messages().clear();
            // The expected message depends on isPlainDecimal: plain digit strings get
            // numberRefusal's text, and anything else gets the plain refusal. In every case pdyue
            // stays as before.
            correction.Button4Click();
            // A number too large is told why; any other text is "非法数值".
            EXPECT_EQ(f.messages().texts(),
                      QStringList{isPlainDecimal(typed) ? numberRefusal(typed) : u("非法数值")});
            EXPECT_EQ(f.counts(), before);
        }

    Tformyue entry;
    entry.show();
    QApplication::setActiveWindow(&entry);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&entry));
    entry.DBGridEh1->setFocus();
    ScopedModalHook picker([](QDialog& d) {
        dynamic_cast<TFORMSELECT&>(d).setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    const auto enter = [&](const char* text) {
        typeInto(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
    };
    enter("AM");
    ASSERT_EQ(entry.buffer()->rowCount(), 1);
    ASSERT_EQ(entry.DBGridEh1->currentIndex().column(), int(StocktakeBufferModel::Quantity));
    // Each number fits on its own, but 99999999 × 999999999 is about 1.0e17, past 10 to the 16th,
    // so the line's amount cannot be stored.
    enter("99999999");
    enter("999999999");
    f.messages().clear();
    // The save runs through deliverReportingExceptions. The refusal, naming the goods and the
    // amount column, is then expected among the messages; nothing is written and the line stays in
    // the buffer.
    deliverReportingExceptions([&] {
        entry.BUSAVEClick();
        return true;
    });
    EXPECT_EQ(f.messages().texts(), QStringList{u("AMOXIL 金额 超出可保存的范围：数值须小于 10 的 16 次方")});
    EXPECT_EQ(f.counts(), before);
    EXPECT_EQ(f.lines(), 1) << "the line stays to be corrected";
}

TEST_P(Stocktake, QueryTotalsMatchTheListAndTheSheetFillsFromRowFour) {
    StocktakeFixture f(GetParam());
    f.addOpenCounts();
    TFORM_SJCX_YUE w;
    w.show();
    w.Button3->click();
    ASSERT_EQ(w.AQ_YUE->rowCount(), 3);
    // Totals of the three open counts: quantity 2 + 4 + 1 = 7 and amount 3 + 10 + 10 = 23, shown
    // as money at four decimals.
    EXPECT_EQ(w.EDSL->text(), numberText(sumOf(*w.AQ_YUE, u("数量"))));
    EXPECT_EQ(w.EDJE->text(), numberDisplay(sumOf(*w.AQ_YUE, u("金额")), NumberKind::FineMoney));
    EXPECT_EQ(w.EDJE->text(), "23.0000");
    EXPECT_EQ(w.AQ_YUE->record(1).value("czymc").toString(), "") << "07 is no operator";

    QTemporaryDir dir;
    const QString path = dir.filePath("yue.xlsx");
    ASSERT_TRUE(w.writeSheet(path));
    // The workbook must hold a sheet named YUE; the title is in A1 and the column headers in row
    // 3.
    EXPECT_TRUE(zipEntry(path, "xl/workbook.xml").contains("name=\"YUE\""));
    const std::map<QString, QString> cells = sheetCells(path);
    EXPECT_EQ(cells.at("A1"), u("s:盘点库存"));
    EXPECT_EQ(cells.at("C3"), u("s:编码"));
    // Data rows start at row 4, one per listed record in list order. Codes are written as strings,
    // so leading zeros survive, and A7 is absent because there are only three rows.
    for (int r = 0; r < 3; ++r) {
        const QString row = QString::number(r + 4);
        const QSqlRecord rec = w.AQ_YUE->record(r);
        EXPECT_EQ(cells.at("A" + row), "n:" + rec.value("id").toString());
        EXPECT_EQ(cells.at("C" + row), "s:" + rec.value(u("名称码")).toString()) << "codes stay text";
        EXPECT_EQ(cells.at("F" + row), "n:" + numberText(rec.value(u("金额")).toDouble()));
        EXPECT_EQ(cells.at("G" + row), "s:" + rec.value("mc").toString());
    }
    EXPECT_EQ(cells.count("A7"), 0u);

    // With a goods chosen only its rows, and the totals still those of the list.
    w.SMC->setText("Aspirin");
    w.SBM->setText("001");
    w.Button3->click();
    EXPECT_EQ(w.AQ_YUE->rowCount(), 2);
    EXPECT_EQ(w.EDSL->text(), "3");
    w.SMC->clear();
    EXPECT_TRUE(w.SBM->text().isEmpty());
}

// 3 × 1.23456 is stored as 3.70368: price and amount both read at four decimals wherever the line is
// shown, so the line reads 3 × 1.2346 = 3.7037 and not 3 × 1.23.
TEST_P(Stocktake, PriceShowsTheFourDecimalsOfItsAmountOnScreenInPrintAndInExcel) {
    StocktakeFixture f(GetParam());
    f.login("01");
    const auto shown = [](const QString& html, const char* number) {
        return html.contains(QString("<td align=\"right\">%1</td>").arg(number));
    };

    Tformyue entry;
    entry.show();
    // A buffer line with an empty key, loaded into the open entry by reloading its buffer.
    f.addLine("", 3, 1.23456);
    entry.buffer()->reload();
    ASSERT_EQ(entry.buffer()->rowCount(), 1);
    // Entering another column of the line works its amount out.
    QAbstractItemModel* lines = entry.DBGridEh1->model();
    // Moving from the quantity to the amount cell makes the entry work out 3 × 1.23456 = 3.70368,
    // shown as 3.7037 beside the price 1.2346.
    entry.DBGridEh1->setCurrentIndex(lines->index(0, StocktakeBufferModel::Quantity));
    entry.DBGridEh1->setCurrentIndex(lines->index(0, StocktakeBufferModel::Amount));
    QApplication::processEvents();
    const QString entered = entry.DBGridEh1->toHtml();
    EXPECT_TRUE(shown(entered, "1.2346")) << entered.toStdString();
    EXPECT_TRUE(shown(entered, "3.7037")) << entered.toStdString();
    entry.BUCANCEL->click();

    f.addGoods("001", "Aspirin");
    f.addCount("001", 3, 1.23456);
    TFORM_SJxg_YUE correction;
    // The correction window is queried without being shown; its grid HTML is still expected to
    // carry the four-decimal price and amount.
    correction.Button3->click();
    const QString corrected = correction.dbchuku->toHtml();
    EXPECT_TRUE(shown(corrected, "1.2346")) << corrected.toStdString();
    EXPECT_TRUE(shown(corrected, "3.7037")) << corrected.toStdString();

    TFORM_SJCX_YUE query;
    query.show();
    query.Button3->click();
    const QString listed = query.dbchuku->toHtml();
    EXPECT_TRUE(shown(listed, "1.2346")) << listed.toStdString();
    EXPECT_EQ(query.EDJE->text(), "3.7037");

    // Ships the YUE print template into the fixture folder. PreviewCatcher records the preview
    // that bprn produces, which must show the count time to the second.
    shipTemplate(f.folder(), "YUE");
    PreviewCatcher preview;
    query.bprn->click();
    ASSERT_EQ(preview.shown, 1);
    for (const char* number : {"3", "1.2346", "3.7037"})
        EXPECT_TRUE(shown(preview.html, number)) << number << preview.html.toStdString();
    EXPECT_TRUE(preview.html.contains("2024-05-06 07:08:09"));

    QTemporaryDir dir;
    const QString path = dir.filePath("yue.xlsx");
    ASSERT_TRUE(query.writeSheet(path));
    const std::map<QString, QString> cells = sheetCells(path);
    // Row 4 is the only data row; column E holds the price and column F the amount, both as
    // numbers at four decimals.
    EXPECT_EQ(cells.at("E4"), "n:1.2346");
    EXPECT_EQ(cells.at("F4"), "n:3.7037");
}

// Count totals show whole however narrow the window is made, a shortfall with its sign.
TEST_P(Stocktake, CountTotalsShowWholeInANarrowedWindow) {
    StocktakeFixture f(GetParam());
    f.addGoods("001", "Aspirin");
    f.addGoods("002", "Ibuprofen");
    // Totals with fifteen integer digits and a negative quantity, so the four-decimal amount text
    // is long and, for 002, carries a minus sign.
    f.addCount("001", 1, 246913578024680.0);
    f.addCount("002", -1, 123456789012.34);
    TFORM_SJCX_YUE query;
    query.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&query));
    const struct {
        const char* code;
        const char* quantity;
        const char* amount;
    } cases[] = {{"001", "1", "246913578024680.0000"}, {"002", "-1", "-123456789012.3400"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        query.SBM->setText(c.code);
        query.Button3->click();
        // A window narrowed as far as it goes.
        query.resize(1, query.height());
        QTest::qWait(0);
        EXPECT_EQ(query.EDSL->text(), c.quantity);
        EXPECT_EQ(query.EDJE->text(), c.amount);
        EXPECT_TRUE(vorntest::paintedWhole(query, *query.EDSL, c.quantity));
        EXPECT_TRUE(vorntest::paintedWhole(query, *query.EDJE, c.amount));
        fprintf(stderr, "DBG width %d needs %d font %s\n", query.EDJE->width(),
                query.EDJE->fontMetrics().horizontalAdvance(c.amount),
                qPrintable(query.EDJE->font().toString()));
    }
}

TEST_P(Stocktake, TheWindowsOpenFromTheHiddenStocktakeMenu) {
    StocktakeFixture f(GetParam());
    // Each stocktake menu item must have a registered window.
    for (const char* item : {"N52", "N2", "NSJCX_YUE", "N53", "N18"}) {
        SCOPED_TRACE(item);
        EXPECT_TRUE(hasWindow(item));
    }
    f.main().openMenuWindow("N53");
    f.main().openMenuWindow("NSJCX_YUE");
    // Finds an open MDI subwindow whose widget class name ends with the given name, or returns
    // null.
    const auto open = [&f](const char* className) {
        for (QMdiSubWindow* sub : f.main().background()->subWindowList())
            if (QString(sub->widget()->metaObject()->className()).endsWith(className))
                return sub->widget();
        return static_cast<QWidget*>(nullptr);
    };
    auto* analysis = qobject_cast<Tform_pdfx*>(open("Tform_pdfx"));
    ASSERT_NE(analysis, nullptr);
    EXPECT_EQ(analysis->objectName(), "form_pdfx");
    // The analysis window opens with cbhwqb checked and hw disabled; running it on an empty pdpkmx
    // still reports success and lists no rows.
    EXPECT_TRUE(analysis->cbhwqb->isChecked());
    EXPECT_FALSE(analysis->hw->isEnabled());
    analysis->Button1->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("分析成功！")});
    EXPECT_EQ(analysis->dbgridpk->model()->rowCount(), 0);
    EXPECT_NE(open("TFORM_SJCX_YUE"), nullptr);
    // The N1 branch is checked only when the main window has that action; when present it must
    // stay hidden.
    if (QAction* branch = f.main().menuAction("N1"))
        EXPECT_FALSE(branch->isVisible()) << "the stocktake submenu stays hidden";
}
