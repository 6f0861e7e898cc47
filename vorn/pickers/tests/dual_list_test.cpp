/*
 * Tests DualListSelection, which moves rows between a candidates grid and a chosen grid for goods,
 * customers or suppliers. Rows move through four buttons, a double-click or direct calls.
 * ListWindow supplies the widgets each selection is wired to. The tests check button state, the xz
 * marks set in mc for goods, and the chosen rows kept in a work table per connection. They also
 * check that the chosen rows never touch the shared partner rows, and how candidateSql matches a
 * keyword.
 */
#include "picker_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/pickers/goods_filter.h"
#include "vorn/widgets/datagrid.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vorn;
using namespace pickertest;
using vorntest::ShellFixture;

namespace {

// A window with the two grids and four buttons of a two-list selection.
struct ListWindow {
    // Declared first, because members are built in declaration order and every widget below is
    // parented to it.
    QWidget window;
    DataGrid* candidates = new DataGrid(&window);
    DataGrid* chosen = new DataGrid(&window);
    QPushButton* select = new QPushButton(&window);
    QPushButton* selectAll = new QPushButton(&window);
    QPushButton* remove = new QPushButton(&window);
    QPushButton* removeAll = new QPushButton(&window);
    QProgressBar* progress = new QProgressBar(&window);
    QLabel* status = new QLabel(&window);

    DualListControls controls() {
        // Listed in the order DualListControls expects.
        return {candidates, chosen, select, selectAll, remove, removeAll, progress, status};
    }
};

void putCursor(QTableView* grid, int row) {
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

QStringList sortedColumn(const QSqlQueryModel* m, const QString& field) {
    // Sorted because the candidate query's row order is not under test.
    QStringList l = column(m, field);
    l.sort();
    return l;
}

} // namespace

class DualList : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(DualList);

TEST_P(DualList, GoodsMoveBetweenTheListsAndCarryTheirMarks) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    // Goods 006 has a blank name, used below to check single selection.
    addGoods(f.db(), "006", " ", "KB", "", "", "", "", QString("0"), "202301010000", 0);
    // A leftover work-table row, which open must clear.
    f.db().exec(QString::fromUtf8("INSERT INTO yueqm (名称码) VALUES ('left over')"));
    ListWindow w;
    auto* shown = new FieldColumnModel({{"mc", u("名称")}, {"bm", u("编码")}}, &w.window);
    shown->setSourceModel(VORN_DATA->QMC);
    w.candidates->setModel(shown);
    DualListSelection list(DualListKind::Goods, VORN_DATA->AC_VORNZ, w.controls(), &w.window);
    // The candidates are reloaded into QMC by running the goods filter, so a move rebuilds the
    // candidate list.
    list.setCandidates(VORN_DATA->QMC,
                       [] { BuildGoodsFilter(GoodsFilterKind::BatchStockQuery, {}, "mc.id"); });
    EXPECT_EQ(w.select->text(), ">");
    EXPECT_EQ(w.removeAll->toolTip(), u("删除所有已选名称"));
    EXPECT_FALSE(w.select->isEnabled());
    EXPECT_EQ(list.timer()->interval(), 100);

    // Opening clears every mark and empties the work table, as the checks below show.
    list.open();
    const auto marked = [&] { return f.db().scalar("SELECT count(*) FROM mc WHERE xz = '1'").toInt(); };
    EXPECT_EQ(marked(), 0) << "opening clears every mark";
    EXPECT_EQ(column(VORN_DATA->QMC), (QStringList{"001", "002", "003", "004", "005", "006"}));
    EXPECT_EQ(list.chosenModel()->rowCount(), 0) << "and empties the work table";

    // Row 1 is 002. select stays disabled until updateButtons sees the cursor.
    putCursor(w.candidates, 1);
    list.updateButtons();
    EXPECT_TRUE(w.select->isEnabled());
    w.select->click();
    EXPECT_EQ(column(list.chosenModel(), u("名称码")), QStringList{"002"});
    // The work-table row also takes other fields from the goods row it came from.
    EXPECT_EQ(f.db().scalar(QString::fromUtf8("SELECT 名称号 FROM yueqm")).toString(), u("10%溶液"));
    EXPECT_EQ(f.db().scalar("SELECT xz FROM mc WHERE bm = '002'").toString(), "1");
    EXPECT_EQ(column(VORN_DATA->QMC), (QStringList{"001", "003", "004", "005", "006"}));
    // After 002 leaves, row 1 holds 003.
    EXPECT_EQ(w.candidates->currentIndex().row(), 1) << "the next candidate is under the cursor";
    EXPECT_FALSE(w.select->isEnabled());

    // The candidates are now 001, 003, 004, 005, 006, so row 4 is 006.
    putCursor(w.candidates, 4); // the goods row without a name
    list.selectCurrent();
    EXPECT_EQ(list.chosenModel()->rowCount(), 1);

    putCursor(w.chosen, 0);
    // A double-click on a chosen row moves it back, clears its mark and restores all six
    // candidates.
    emit w.chosen->doubleClicked(w.chosen->currentIndex());
    EXPECT_EQ(list.chosenModel()->rowCount(), 0);
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(VORN_DATA->QMC->rowCount(), 6);

    // Select-all asks first, and the queued No leaves both lists unchanged.
    f.messages().answerNext(false);
    w.selectAll->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("该项操作将耗较长时间,继续码?")});
    EXPECT_EQ(list.chosenModel()->rowCount(), 0) << "No does nothing";
    w.selectAll->click();
    // This time all six move, including 006, and the progress bar ends at 6.
    EXPECT_EQ(list.chosenModel()->rowCount(), 6);
    EXPECT_EQ(marked(), 6);
    EXPECT_EQ(VORN_DATA->QMC->rowCount(), 0);
    EXPECT_EQ(w.progress->value(), 6);
    EXPECT_TRUE(w.status->text().isEmpty());

    w.removeAll->click();
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(list.chosenModel()->rowCount(), 0);
    EXPECT_EQ(VORN_DATA->QMC->rowCount(), 6) << "<< then >> gives the full list back";

    putCursor(w.candidates, 0);
    list.selectCurrent();
    list.finish();
    EXPECT_EQ(marked(), 0) << "closing clears the marks";
}

TEST_P(DualList, CustomersAndSuppliersUseTheirOwnWorkTables) {
    ShellFixture f(GetParam());
    // The XZ values '1', NULL and '0' are taken as a snapshot below, to prove selection never
    // writes them.
    f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, XZ) VALUES ('Alpha', 'C1', 'AL', '1'), "
                "('Beta', 'C2', 'BT', NULL), ('O''Neil%', 'C3', 'ON', '0')");
    f.db().exec("INSERT INTO rukudanwei (mc, bm, zjm, XZ) VALUES ('Supply', 'S1', 'SP', '1')");
    f.db().exec("INSERT INTO yskqmyue (dwdm) VALUES ('old')");

    // The chosen partners are this connection's work table alone: the shared partner rows, and the
    // marks other workstations see in them, are never written.
    const auto marks = [&](const char* table) {
        QSqlQuery q = ledgero::run(
            f.db().db(),
            ledgero::Sql(QString("SELECT bm, COALESCE(XZ, 'null') FROM %1 ORDER BY bm").arg(table), {}));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + "=" + q.value(1).toString();
        return out;
    };
    const QStringList customerMarks = marks("chukudanwei"), supplierMarks = marks("rukudanwei");

    ListWindow w;
    DualListSelection customers(DualListKind::Customers, VORN_DATA->AC_VORNZ, w.controls(), &w.window);
    customers.open();
    EXPECT_EQ(sortedColumn(customers.candidateModel(), u("单位编码")), (QStringList{"C1", "C2", "C3"}));
    EXPECT_EQ(customers.chosenModel()->rowCount(), 0);
    // The candidate order is not fixed, so the grid row of C3 is looked up.
    putCursor(w.candidates, int(column(customers.candidateModel(), u("单位编码")).indexOf("C3")));
    customers.selectCurrent();
    EXPECT_EQ(column(customers.chosenModel(), "dwdm"), QStringList{"C3"});
    EXPECT_EQ(sortedColumn(customers.candidateModel(), u("单位编码")), (QStringList{"C1", "C2"}));
    EXPECT_EQ(marks("chukudanwei"), customerMarks);
    putCursor(w.chosen, 0);
    customers.removeCurrent();
    EXPECT_EQ(customers.chosenModel()->rowCount(), 0);
    EXPECT_EQ(sortedColumn(customers.candidateModel(), u("单位编码")), (QStringList{"C1", "C2", "C3"}));

    ListWindow v;
    // A second window and selection, so that the supplier lists are separate from the customer
    // lists.
    DualListSelection suppliers(DualListKind::Suppliers, VORN_DATA->AC_VORNZ, v.controls(), &v.window);
    suppliers.open();
    suppliers.selectAll();
    EXPECT_EQ(column(suppliers.chosenModel(), "dw"), QStringList{"S1"});
    EXPECT_EQ(suppliers.candidateModel()->rowCount(), 0);
    suppliers.removeAll();
    EXPECT_EQ(suppliers.candidateModel()->rowCount(), 1);
    EXPECT_EQ(marks("chukudanwei"), customerMarks);
    EXPECT_EQ(marks("rukudanwei"), supplierMarks);

    const auto keyword = [&](const QString& k) {
        // candidateSql is run directly. Column 1 holds the code.
        QSqlQuery q =
            ledgero::run(VORN_DATA->AC_VORNZ, DualListSelection::candidateSql(DualListKind::Customers, k));
        QStringList out;
        while (q.next())
            out << q.value(1).toString();
        out.sort();
        return out;
    };
    // "bt" matches BETA's mnemonic in lower case, and "%" and "'" each match only "O'Neil%".
    EXPECT_EQ(keyword("bt"), QStringList{"C2"}) << "mnemonic, any letter case";
    EXPECT_EQ(keyword("%"), QStringList{"C3"}) << "'%' is a character";
    EXPECT_EQ(keyword("'"), QStringList{"C3"});
}

// Each connection builds its own selection and candidate query listing one code, then selects it.
TEST_P(DualList, EachConnectionKeepsItsOwnChosenList) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    QSqlDatabase other = f.db().openAnother();
    for (const char* code : {"001", "002"}) {
        ListWindow w;
        // Code 001 is chosen on the shell's connection and 002 on the second one.
        QSqlDatabase& db = QString(code) == "001" ? VORN_DATA->AC_VORNZ : other;
        DualListSelection list(DualListKind::Goods, db, w.controls(), &w.window);
        auto* candidates = new QSqlQueryModel(&w.window);
        list.setCandidates(candidates, [&, candidates, code] {
            requeryModel(candidates, db,
                         ledgero::Sql("SELECT * FROM mc WHERE bm = :b", {{":b", QString(code)}}));
        });
        list.open();
        w.candidates->setModel(candidates);
        putCursor(w.candidates, 0);
        list.updateButtons();
        w.select->click();
        EXPECT_EQ(column(list.chosenModel(), u("名称码")), QStringList{code});
    }
    // Neither workstation sees the other's choice, and the shared table holds neither.
    const auto chosenOn = [](QSqlDatabase& db) {
        QSqlQuery q = ledgero::run(db, ledgero::Sql(QString::fromUtf8("SELECT 名称码 FROM yueqm"), {}));
        QStringList codes;
        while (q.next())
            codes << q.value(0).toString();
        return codes;
    };
    EXPECT_EQ(chosenOn(VORN_DATA->AC_VORNZ), QStringList{"001"});
    EXPECT_EQ(chosenOn(other), QStringList{"002"});
}
