/*
 * Tests the sale and purchase record queries twice over: first the SQL that lists, totals and
 * groups the rows, and then the two query windows that run it, print it and export it. addRecords
 * puts a small fixed set of rows straight into the database: two operators, four sale lines and
 * three purchase lines. The tests check what each filter keeps, in what order, and what the totals
 * add up to. The window tests hold the clock at one day, catch the preview and the desktop's file
 * opener, and answer the save dialog. The last tests check the menu entries and a maximised window
 * on a small screen.
 */
#include "fixed_clock.h"
#include "query_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/tests/supplier_choice.h"
#include "vorn/reports/report_engine.h"
#include "vorn/shell/messages.h"
#include "vorn/shell/window_registry.h"
#include "vorn/stock/query_windows.h"
#include "vorn/stock/record_queries.h"
#include "vorn/stock/record_query_windows.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/nullabledateedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gridspill/gridspill.h>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::stock;
using namespace querytest;
using vorntest::ShellFixture;
using vorntest::TestDb;

namespace {

// One document line. The same fields feed both tables: partner is the customer code of a sale or
// the supplier code of a purchase, and op is the operator code looked up in PASS. handler and
// batch default to empty, and only addInbound writes batch.
struct Line {
    const char* number;
    QString date;
    const char* goods;
    const char* partner;
    double quantity, amount;
    const char* op;
    QString handler = {}, batch = {};
};

// Derives the other columns from the line: the unit sale price is amount / quantity, the sale
// amount is amount, and 金额 (the cost) is half of it. With G1 at 2 for 20, that gives price 10,
// sale 20 and cost 10. Every caller passes a nonzero quantity, including the negative one of a
// return.
void addOutbound(TestDb& t, const Line& l) {
    t.exec(u("INSERT INTO chuku (NUMBER1, 日期, 名称码, 名称, LLM, 领料单位, 数量, SHOUJIA, SHOUJE, 金额, "
             "CZY, 经办人) "
             "VALUES (:n, :d, :g, :mc, :p, :pn, :q, :sj, :se, :je, :op, :h)"),
           {{":n", l.number},
            {":d", ledgero::dateValue(l.date)},
            {":g", l.goods},
            {":mc", u("货") + l.goods},
            {":p", l.partner},
            {":pn", u("客户") + l.partner},
            {":q", l.quantity},
            {":sj", l.amount / l.quantity},
            {":se", l.amount},
            {":je", l.amount / 2},
            {":op", l.op},
            {":h", l.handler}});
}

// Stores amount as 金额 and amount / quantity as the unit price. So r0000000123 (10 for 100) has a
// unit price of 10. The batch goes into PH for the batch filter.
void addInbound(TestDb& t, const Line& l) {
    t.exec(u("INSERT INTO ruku (NUMBER1, rq, 名称码, 名称, LYM, 来源, 数量, 单价, 金额, czy, 经办人, PH) "
             "VALUES (:n, :d, :g, :mc, :p, :pn, :q, :dj, :je, :op, :h, :ph)"),
           {{":n", l.number},
            {":d", ledgero::dateValue(l.date)},
            {":g", l.goods},
            {":mc", u("货") + l.goods},
            {":p", l.partner},
            {":pn", u("供") + l.partner},
            {":q", l.quantity},
            {":dj", l.amount / l.quantity},
            {":je", l.amount},
            {":op", l.op},
            {":h", l.handler},
            {":ph", l.batch}});
}

// Two operators, four sale lines over three days (one a return) and three inbound lines.
void addRecords(TestDb& t) {
    // Operator names come only from PASS. The queries are expected to join them in as czymc and to
    // leave PASSWORD1 out.
    t.exec(u(
        "INSERT INTO PASS (BM, CZY, PASSWORD1) VALUES ('01', '张三', 'digest1'), ('02', '李四', 'digest2')"));
    addOutbound(t, {"ch0000000001", "2024-03-05 09:00:00", "G1", "C1", 2, 20, "01"});
    // This line is at 23:30 on purpose: a one-day range must still reach it, so the end date
    // covers the whole day.
    addOutbound(t, {"ch0000000001", "2024-03-05 23:30:00", "G2", "C1", 1, 5, "01"});
    addOutbound(t, {"ch0000000002", "2024-03-06 10:00:00", "G1", "C2", 3, 30, "02"});
    // A return dated before the other sales, with negative quantity and amount. It comes first in
    // date order and takes 1 and 10 off every total that includes it.
    addOutbound(t, {"ch0000000003", "2024-03-04 10:00:00", "G1", "C1", -1, -10, "01"});
    // The batch text holds a '%' so a test can check that it is matched as a literal character.
    addInbound(t, {"r0000000123", "2024-03-05 08:00:00", "G1", "S1", 10, 100, "01", u("王五"), "B-2024%1"});
    addInbound(t, {"r0000000124", "2024-03-05 20:00:00", "G2", "S2", 5, 25, "02", u("王五"), "X9"});
    addInbound(t, {"r0000000125", "2024-03-07 10:00:00", "G1", "S1", 2, 20, "01", u("赵六"), "B-2025"});
}

// Runs the list SQL for kind and filter and reads one column of each row as text, in the order the
// query returns them.
QStringList listed(TestDb& t, RecordKind kind, const RecordFilter& f, const char* field) {
    QSqlQuery q = ledgero::run(t.db(), recordListSql(kind, f));
    QStringList out;
    while (q.next())
        out << ledgero::readText(q.record().value(field));
    return out;
}

} // namespace

// Parameterised by the database engine name that TestDb opens.
class RecordQueries : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(RecordQueries);

// Expected totals, case by case. No filter: quantity 2+1+3-1 = 5 and sale amount 20+5+30-10 = 45.
// With the G1 goods filter: 2+3-1 = 4 and 40. The goods are listed by date, so the March 4 return
// comes first.
TEST_P(RecordQueries, OutboundFiltersAndTotals) {
    TestDb t(GetParam());
    addRecords(t);
    const QDate d4(2024, 3, 4), d5(2024, 3, 5);
    struct Case {
        const char* name;
        RecordFilter filter;
        // The goods code of each listed line, in date order.
        QStringList goodsByDate; // 名称码 in list order
        // A null quantity means no row matched, so the totals are expected to be null as well.
        QVariant quantity, amount;
    };
    const Case cases[] = {
        {"no filter", {}, {"G1", "G1", "G2", "G1"}, 5.0, 45.0},
        {"one day, the evening line too", {{}, d5, d5}, {"G1", "G2"}, 3.0, 25.0},
        {"goods", {"G1"}, {"G1", "G1", "G1"}, 4.0, 40.0},
        {"only an end date", {{}, {}, d4}, {"G1"}, -1.0, -10.0},
        {"customer and full number", {{}, {}, {}, "C1", {}, {}, "ch0000000001"}, {"G1", "G2"}, 3.0, 25.0},
        {"number without prefix", {{}, {}, {}, {}, {}, {}, "0000000001"}, {}, {}, {}},
        {"a quote is a character", {"G1' OR '1'='1"}, {}, {}, {}},
    };
    // The amount the totals report is the sale amount (SHOUJE), not the cost in 金额. With no filter
    // the cost would give 22.5 instead of 45.
    for (const Case& c : cases) {
        EXPECT_EQ(listed(t, RecordKind::Outbound, c.filter, u("名称码").toUtf8()), c.goodsByDate) << c.name;
        const RecordTotals totals = recordTotals(t.db(), RecordKind::Outbound, c.filter);
        EXPECT_EQ(totals.quantity.isNull(), c.quantity.isNull()) << c.name;
        EXPECT_DOUBLE_EQ(totals.quantity.toDouble(), c.quantity.toDouble()) << c.name;
        EXPECT_DOUBLE_EQ(totals.amount.toDouble(), c.amount.toDouble()) << c.name << " (sale amounts)";
    }
    // An empty filter adds no condition at all to the query.
    EXPECT_TRUE(recordCondition(RecordKind::Outbound, {}).isEmpty());

    // Filtering on G2 leaves the single line of operator 01. That row shows the operator's name
    // from PASS next to the code.
    QSqlQuery q = ledgero::run(t.db(), recordListSql(RecordKind::Outbound, {"G2"}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.record().value("czymc").toString(), u("张三"));
    EXPECT_EQ(q.record().indexOf("PASSWORD1"), -1) << "nothing of PASS but the name";
    EXPECT_EQ(q.record().value("czy").toString(), "01");
}

// Purchase numbers match on their end: "125" finds r0000000125. A batch filter matches any part of
// PH, with '%' taken as itself. The grouped queries sum 金额 per key: supplier S1 gives 100+20 =
// 120, handler 王五 gives 100+25 = 125, and goods G1 gives 120 with quantity 10+2 = 12.
TEST_P(RecordQueries, InboundFiltersGroupingsAndTotals) {
    TestDb t(GetParam());
    addRecords(t);
    const QDate d5(2024, 3, 5);
    struct Case {
        const char* name;
        RecordFilter filter;
        QStringList numbers;
    };
    const Case cases[] = {
        {"no filter", {}, {"r0000000123", "r0000000124", "r0000000125"}},
        {"one day", {{}, d5, d5}, {"r0000000123", "r0000000124"}},
        {"supplier", {{}, {}, {}, "S1"}, {"r0000000123", "r0000000125"}},
        {"handler by the name the save writes", {{}, {}, {}, {}, u("王五")}, {"r0000000123", "r0000000124"}},
        {"any part of the batch", {{}, {}, {}, {}, {}, "2024"}, {"r0000000123"}},
        {"'%' in a batch is a character", {{}, {}, {}, {}, {}, "%"}, {"r0000000123"}},
        {"number padded as typed", {{}, {}, {}, {}, {}, {}, padInboundNumber(" 124 ")}, {"r0000000124"}},
        {"end of the number", {{}, {}, {}, {}, {}, {}, "125"}, {"r0000000125"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(t, RecordKind::Inbound, c.filter, "NUMBER1"), c.numbers) << c.name;
    // Three digits are padded with zeros to ten. A longer text that already has the prefix is left
    // alone.
    EXPECT_EQ(padInboundNumber("123"), "0000000123");
    EXPECT_EQ(padInboundNumber("r000000012345"), "r000000012345");

    QSqlQuery q = ledgero::run(t.db(), recordListSql(RecordKind::Inbound, {}));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.record().value("czymc").toString(), u("张三"));
    EXPECT_EQ(q.record().indexOf("PASSWORD1"), -1);

    struct Group {
        InboundGrouping grouping;
        const char* keyField;
        QStringList keys;
        QList<double> amounts;
        // Only the goods grouping fills a quantity column. The other groupings give an empty text
        // there.
        QList<double> quantities; // empty: the grouping gives none
    };
    const RecordFilter all;
    for (const Group& g : {Group{InboundGrouping::Supplier, "LYM", {"S1", "S2"}, {120, 25}, {}},
                           Group{InboundGrouping::Handler, "经办人", {u("王五"), u("赵六")}, {125, 20}, {}},
                           Group{InboundGrouping::Goods, "名称码", {"G1", "G2"}, {120, 25}, {12, 5}}}) {
        // Runs over all rows with no filter, and expects one row per key in ascending key order.
        QSqlQuery gq = ledgero::run(t.db(), inboundGroupSql(g.grouping, all));
        QStringList keys;
        QList<double> amounts, quantities;
        while (gq.next()) {
            keys << gq.record().value(u(g.keyField)).toString();
            amounts << gq.record().value(u("金额")).toDouble();
            if (!g.quantities.isEmpty())
                quantities << gq.record().value(u("数量")).toDouble();
            else
                EXPECT_EQ(gq.record().value(u("数量")).toString(), "") << g.keyField;
        }
        EXPECT_EQ(keys, g.keys) << g.keyField;
        EXPECT_EQ(amounts, g.amounts) << g.keyField;
        EXPECT_EQ(quantities, g.quantities) << g.keyField;
    }
    // Totals for supplier S1 alone: quantity 10+2 and amount 100+20.
    const RecordTotals totals = recordTotals(t.db(), RecordKind::Inbound, {{}, {}, {}, "S1"});
    EXPECT_DOUBLE_EQ(totals.quantity.toDouble(), 12);
    EXPECT_DOUBLE_EQ(totals.amount.toDouble(), 120);
}

// Names match any part of mc, and the mnemonic zjm matches without regard to letter case. "nf"
// finds NFSH but not BFYY. "_" is matched literally, so only 南方_商行 is found.
TEST_P(RecordQueries, SupplierListNarrowsByNameOrMnemonic) {
    TestDb t(GetParam());
    t.exec(u("INSERT INTO rukudanwei (mc, bm, zjm) VALUES ('北方药业', 'S1', 'BFYY'), ('南方_商行', 'S2', "
             "'NFSH')"));
    const auto codes = [&](const QString& typed) {
        // Column 1 of the lookup is the code that the test compares.
        QSqlQuery q = ledgero::run(t.db(), lookupSql(LookupTable::Suppliers, typed));
        QStringList out;
        while (q.next())
            out << q.value(1).toString();
        return out;
    };
    EXPECT_EQ(codes(""), (QStringList{"S1", "S2"}));
    EXPECT_EQ(codes(u("方")), (QStringList{"S1", "S2"}));
    EXPECT_EQ(codes("nf"), QStringList{"S2"}) << "mnemonic, any letter case";
    EXPECT_EQ(codes("_"), QStringList{"S2"});
}

class RecordQueryWindows : public ::testing::TestWithParam<std::string> {
protected:
    // The day the windows open on; none of the fixtures' rows fall on it but those dated with it.
    static inline const QDate kToday{2024, 4, 10};
    // Holds the clock at 09:30 on kToday for the whole test, so the windows' default date ranges
    // start and end on that day.
    vorntest::FixedClock clock{QDateTime(kToday, QTime(9, 30))};
};
VORN_ENGINE_SUITE(RecordQueryWindows);

// The window opens on today's range, where only ch0000000009 lies: 4 units for 8.00. With the
// filters cleared, the totals become 5+4 = 9 and 45+8 = 53.00. The delivery note for ch0000000001
// lists as received only the cash 20 and the bank 3. Both discount spellings are left out, and the
// capital amount spells out the sale's 25.
TEST_P(RecordQueryWindows, OutboundListsTotalsPrintsAndReprintsASale) {
    ShellFixture f(GetParam());
    addRecords(f.db());
    f.db().exec(u("INSERT INTO chukudanwei (mc, bm) VALUES ('客户C1', 'C1'), ('客户C2', 'C2')"));
    const QString today = kToday.toString("yyyy-MM-dd");
    addOutbound(f.db(), {"ch0000000009", today + " 08:00:00", "G3", "C2", 4, 8, "02"});
    // The sale ch0000000001 (amount 25): cash 20, a discount of 5 in both spellings, a bank part.
    f.db().exec(u("INSERT INTO shoukuan (dan_wei, jin_e, fang_shi, number1) VALUES "
                  "('C1', 20, '现金', 'ch0000000001'), ('C1', 4, '优惠', 'ch0000000001'), "
                  "('C1', 1, 'you_hui', 'ch0000000001'), ('C1', 3, '银行', 'ch0000000001'), "
                  "('C2', 30, '现金', 'ch0000000002')"));
    // Both spellings of the delivery note name are shipped, since the window looks it up as
    // CHUKUDAN.
    shipTemplate(f.folder(), "chuku");
    shipTemplate(f.folder(), "CHUKUDAN");

    TFORM_SJCX_CHUKU w;
    EXPECT_EQ(w.windowTitle(), u("出库数据查询"));
    w.show();
    EXPECT_EQ(w.rzksrq->date(), kToday);
    EXPECT_EQ(w.rzjsrq->date(), kToday);
    EXPECT_EQ(w.GHDW->count(), 2);
    w.BUTTONCX->click();
    ASSERT_EQ(w.result()->rowCount(), 1) << "opened and queried at once: today's lines";
    EXPECT_EQ(w.EDSL->text(), "4");
    EXPECT_EQ(w.EDJE->text(), "8.00");

    // Button1 clears every filter, including the dates.
    w.Button1->click();
    EXPECT_FALSE(w.rzksrq->date().isValid());
    w.BUTTONCX->click();
    EXPECT_EQ(w.result()->rowCount(), 5);
    EXPECT_EQ(w.EDSL->text(), "9");
    EXPECT_EQ(w.EDJE->text(), "53.00");

    PreviewCatcher preview;
    // Printing a delivery note without a number gives only a message and no preview.
    w.BitBtn1->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("没有输入出库单号码，不能以发货单格式打印")});
    EXPECT_EQ(preview.shown, 0);

    w.bprn->click();
    ASSERT_EQ(preview.shown, 1);
    // The printed list carries operator and customer names, the total over all five lines, and
    // each amount with cents.
    for (const char* shown :
         {"李四", "ch0000000002", "客户C1", "合计金额：53.00", "<td align=\"right\">8.00</td>"})
        EXPECT_TRUE(preview.html.contains(u(shown))) << shown;

    // Customer C1 with a number that belongs to C2 matches nothing. The totals are then left empty
    // rather than zero.
    w.GHDW->setCurrentIndex(w.GHDW->findData("C1"));
    w.CD->setText("ch0000000009");
    w.BUTTONCX->click();
    EXPECT_EQ(w.result()->rowCount(), 0);
    EXPECT_TRUE(w.EDSL->text().isEmpty()) << "no line, no totals";
    w.BitBtn1->click();
    EXPECT_EQ(preview.shown, 1) << "a number with no lines prints nothing";

    w.CD->setText("ch0000000001");
    w.BUTTONCX->click();
    ASSERT_EQ(w.result()->rowCount(), 2);
    ReportData note = w.deliveryNoteData();
    EXPECT_EQ(note.rows().size(), 2);
    EXPECT_EQ(note.rows().first().value(u("名称码")).toString(), "G1");
    QList<double> received;
    for (const ReportRow& r : note.dataset("aqkc"))
        received << r.value("ssje").toDouble();
    EXPECT_EQ(received, (QList<double>{20, 3})) << "the receipts without the discount rows";
    EXPECT_EQ(note.variables.value("chukudanwei").toString(), u("购领单位：客户C1"));
    EXPECT_EQ(note.variables.value("czy").toString(), u("制单：张三"));
    EXPECT_EQ(note.variables.value("hjjedx").toString(), u("合计金额（大写）:贰拾伍元整"));
    w.BitBtn1->click();
    EXPECT_EQ(preview.shown, 2) << "the delivery note";

    // The grid's own export: the titles and the two lines.
    QTemporaryDir dir;
    // Kept alive until the end of the test, so the export's request to open the file goes to this
    // object instead of the desktop.
    UrlCatcher desktop;
    // Must be armed before the export, because the file dialog opens modally inside the export
    // call. answerNext polls every 10 ms until the dialog is showing.
    saveExportAs(dir.filePath("sales.xlsx"));
    ExportToExcelDBGrideh(w.dbchuku);
    // One title row plus the two lines of ch0000000001.
    EXPECT_EQ(sheetRowCount(dir.filePath("sales.xlsx")), 3);
}

TEST_P(RecordQueryWindows, InboundFiltersByHandlerGroupsAndExports) {
    ShellFixture f(GetParam());
    addRecords(f.db());
    f.db().exec(u("INSERT INTO rukudanwei (mc, bm, zjm) VALUES ('供S1', 'S1', 'GS'), ('供S2', 'S2', 'GT')"));
    f.db().exec(u("INSERT INTO rukuren (mc, bm) VALUES ('王五', NULL), ('赵六', NULL)"));
    shipTemplate(f.folder(), "ruku");

    TFORM_SJCX_RUKU w;
    EXPECT_EQ(w.windowTitle(), u("入库数据查询"));
    w.show();
    // Clears the default date range so that all three purchases are in reach.
    w.Button1->click(); // every filter off
    EXPECT_EQ(w.DBSHR->count(), 2);
    w.DBSHR->setCurrentIndex(w.DBSHR->findText(u("王五")));
    w.Button3->click();
    EXPECT_EQ(w.result()->rowCount(), 2);
    // The two lines handled by 王五: 100 + 25.
    EXPECT_EQ(w.EDJE->text(), "125.00");

    w.DBSHR->setCurrentIndex(-1);
    w.dbshdw->lineEdit()->setText("gt");
    // setText alone does not send textEdited, so the edit is signalled by hand to narrow the list
    // as typing would. "gt" then finds supplier S2 by its mnemonic.
    emit w.dbshdw->lineEdit()->textEdited("gt");
    w.supplierLeft();
    EXPECT_EQ(w.dbshdw->currentData().toString(), "S2") << "the supplier the narrowed list stands on";
    EXPECT_EQ(w.dbshdw->currentText(), u("供S2"));
    // An empty box on leaving clears the choice, so no supplier filter is left behind.
    w.dbshdw->lineEdit()->setText("");
    w.supplierLeft();
    EXPECT_EQ(w.dbshdw->currentIndex(), -1);

    w.CD->setText("123");
    // Leaving the number box pads it the same way padInboundNumber does.
    w.CDExit();
    EXPECT_EQ(w.CD->text(), "0000000123");
    w.Button3->click();
    ASSERT_EQ(w.result()->rowCount(), 1);
    EXPECT_EQ(w.EDSL->text(), "10");
    w.CD->clear();

    EXPECT_TRUE(w.GroupBox1->isHidden());
    // Turning grouping on shows the choice of grouping and selects the goods grouping.
    w.CheckBox1->setChecked(true);
    EXPECT_TRUE(w.rb_mc->isChecked());
    EXPECT_FALSE(w.GroupBox1->isHidden());
    w.rb_ghdw->setChecked(true);
    w.Button3->click();
    ASSERT_EQ(w.result()->rowCount(), 2) << "one row per supplier";
    // The handler filter was cleared above, so all three lines count: 100+25+20 = 145.00, although
    // only two grouped rows are listed.
    EXPECT_EQ(w.EDJE->text(), "145.00") << "totals follow the filter, not the grouping";
    PreviewCatcher preview;
    w.bprn->click();
    EXPECT_TRUE(preview.html.contains(u("供S1"))) << "grouped rows print in the same list";

    QTemporaryDir dir;
    UrlCatcher desktop;
    saveExportAs(dir.filePath("purchases.xlsx"));
    ExportToExcelDBGrideh(w.dbchuku);
    // One title row plus the two supplier rows.
    EXPECT_EQ(sheetRowCount(dir.filePath("purchases.xlsx")), 3);

    // Turning grouping off clears every grouping choice, so the plain list of three lines comes
    // back.
    w.CheckBox1->setChecked(false);
    EXPECT_FALSE(w.rb_mc->isChecked() || w.rb_ghdw->isChecked() || w.rb_jbr->isChecked());
    EXPECT_TRUE(w.GroupBox1->isHidden());
    w.Button3->click();
    EXPECT_EQ(w.result()->rowCount(), 3);
}

// A unit price shows the decimals it holds, up to four, in the lists and their prints; amounts keep
// their cents.
TEST_P(RecordQueryWindows, UnitPricesShowTheDecimalsTheyHold) {
    ShellFixture f(GetParam());
    // The line is written with the date text the windows display, so the default range of today
    // finds it.
    const QString today = dateDisplay(kToday);
    // 2 units for 0.25 makes a unit price of 0.125, three decimals. The amount 0.25 shows with its
    // cents.
    addOutbound(f.db(), {"ch0000000009", today + " 08:00:00", "G3", "C2", 2, 0.25, "02"});
    addInbound(f.db(), {"r0000000126", today + " 08:00:00", "G3", "S1", 2, 0.25, "02"});
    shipTemplate(f.folder(), "chuku");
    shipTemplate(f.folder(), "ruku");
    const auto shownRow = [](const QTableView& grid) {
        QStringList out;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            out << vorntest::shownText(grid, 0, c);
        return out;
    };
    PreviewCatcher preview;

    TFORM_SJCX_CHUKU sales;
    sales.show();
    sales.BUTTONCX->click();
    ASSERT_EQ(sales.result()->rowCount(), 1);
    const QStringList sold = shownRow(*sales.dbchuku);
    EXPECT_TRUE(sold.contains("0.125") && sold.contains("0.25")) << sold.join("|").toStdString();
    sales.bprn->click();
    ASSERT_EQ(preview.shown, 1);
    EXPECT_TRUE(preview.html.contains(">0.125<")) << preview.html.toStdString();

    TFORM_SJCX_RUKU purchases;
    purchases.show();
    purchases.Button3->click();
    ASSERT_EQ(purchases.result()->rowCount(), 1);
    const QStringList bought = shownRow(*purchases.dbchuku);
    EXPECT_TRUE(bought.contains("0.125") && bought.contains("0.25")) << bought.join("|").toStdString();
    purchases.bprn->click();
    ASSERT_EQ(preview.shown, 2);
    EXPECT_TRUE(preview.html.contains(">0.125<")) << preview.html.toStdString();
}

// Two suppliers share a name and a mnemonic. Whichever way the picker is driven, the query has to
// use the code chosen, S2, and return only its 7 units for 777.
TEST_P(RecordQueryWindows, InboundQueryIsForTheSupplierChosenAmongNamesakes) {
    ShellFixture f(GetParam());
    f.db().exec(u("INSERT INTO rukudanwei (mc, bm, zjm) VALUES ('同名商行', 'S1', 'TMSH'), "
                  "('同名商行', 'S2', 'TMSH')"));
    addInbound(f.db(), {"r0000000201", "2024-03-05 08:00:00", "G1", "S1", 1, 100, "01"});
    addInbound(f.db(), {"r0000000202", "2024-03-05 09:00:00", "G2", "S2", 7, 777, "01"});
    for (const pickertest::SupplierChoice& c : pickertest::supplierChoices()) {
        SCOPED_TRACE(c.what);
        TFORM_SJCX_RUKU w;
        w.show();
        // The window is made active and the supplier box is given focus, so that the key input the
        // choice sends reaches the box.
        QApplication::setActiveWindow(&w);
        w.Button1->click(); // every filter off
        w.dbshdw->setFocus();
        pickertest::chooseSupplier(w.dbshdw, "S2", "tmsh", c);
        w.Button3->click();
        ASSERT_EQ(w.result()->rowCount(), 1);
        EXPECT_EQ(w.EDJE->text(), "777.00");
        EXPECT_EQ(w.EDSL->text(), "7");
    }
}

// The template is looked up without regard to case. There is one file only, so both spellings
// resolve to the same path.
TEST(ShippedDeliveryNote, BothSpellingsFindOneTemplate) {
    const QString upper = findTemplate(VORN_MODEL_SOURCE_DIR, "CHUKUDAN");
    EXPECT_FALSE(upper.isEmpty());
    EXPECT_EQ(findTemplate(VORN_MODEL_SOURCE_DIR, "chukudan"), upper);
    int spellings = 0;
    for (const QString& file : QDir(VORN_MODEL_SOURCE_DIR).entryList(QDir::Files))
        spellings += file.compare("chukudan.html", Qt::CaseInsensitive) == 0;
    EXPECT_EQ(spellings, 1) << "names compare without case: one file only";
}

// Each of the four menu items is registered and opens a window with its title. Since each item
// opens exactly one window, four sub-windows remain at the end.
TEST_P(RecordQueryWindows, MenuItemsOpenTheirWindows) {
    ShellFixture f(GetParam());
    f.login("00");
    registerQueryWindows();
    struct Item {
        const char* menuItem;
        const char* title;
    };
    for (const Item& i : {Item{"N12", "库存明细帐"}, Item{"MPLKC", "批量库存查询"},
                          Item{"NCKPR", "出库数据查询"}, Item{"N_SJCX_RUKU", "入库数据查询"}}) {
        ASSERT_TRUE(hasWindow(i.menuItem)) << i.menuItem;
        f.main().openMenuWindow(i.menuItem);
        QMdiSubWindow* active = f.main().background()->activeSubWindow();
        ASSERT_NE(active, nullptr) << i.menuItem;
        EXPECT_EQ(active->widget()->windowTitle(), u(i.title)) << i.menuItem;
    }
    EXPECT_EQ(f.main().background()->subWindowList().size(), 4);
}

// N12 is opened first so that another sub-window sits behind the query. The query is then
// maximised in a 1366 by 768 main window.
TEST_P(RecordQueryWindows, MaximisedOnA1366By768ScreenTheQueryShowsItsButtonsAndTotalsAlone) {
    ShellFixture f(GetParam());
    f.login("00");
    f.main().resize(1366, 768);
    f.main().show();
    registerQueryWindows();
    f.main().openMenuWindow("N12");
    f.main().openMenuWindow("NCKPR");
    QMdiArea* area = f.main().background();
    QMdiSubWindow* query = area->activeSubWindow();
    ASSERT_NE(query, nullptr);
    query->showMaximized();
    // Lets the maximise and the layout take effect before the geometry is measured.
    QCoreApplication::processEvents();
    const QRect inside(QPoint(0, 0), area->viewport()->size());
    EXPECT_TRUE(inside.contains(query->geometry()));
    auto* w = qobject_cast<TFORM_SJCX_CHUKU*>(query->widget());
    ASSERT_NE(w, nullptr);
    // The close button and both total boxes have to lie fully inside the visible viewport.
    for (QWidget* shown : std::initializer_list<QWidget*>{w->bclose, w->EDSL, w->EDJE}) {
        const QRect r(shown->mapTo(area->viewport(), QPoint(0, 0)), shown->size());
        EXPECT_TRUE(inside.contains(r)) << shown->objectName().toStdString();
    }
    // Every other visible window must be covered where it lies in the viewport, and the query must
    // be on top of the stacking order.
    for (QMdiSubWindow* other : area->subWindowList())
        if (other != query && other->isVisible())
            EXPECT_TRUE(query->geometry().contains(other->geometry().intersected(inside)) &&
                        area->subWindowList(QMdiArea::StackingOrder).last() == query)
                << "no other window shows through";
}
