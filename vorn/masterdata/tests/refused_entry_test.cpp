// A value the clerk types and a master data window refuses is corrected where it was typed: after the
// box the clerk is back in the field, or in the grid's cell with its editor open, the refused text
// selected; what is typed next replaces it and is what the window stores.
#include "ledgero/utf8.h"
#include "masterdata_test_support.h"
#include "vorn/masterdata/code_table_window.h"
#include "vorn/masterdata/count_windows.h"
#include "vorn/masterdata/customer_prices_window.h"
#include "vorn/masterdata/goods_buffer_model.h"
#include "vorn/masterdata/goods_maintenance.h"
#include "vorn/masterdata/stocktake_buffer.h"
#include "vorn/masterdata/stocktake_entry.h"
#include "vorn/masterdata/windows.h"
#include "vorn/widgets/datagrid.h"
#include "vorn/widgets/numberformat.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::masterdata;
using mdtest::MasterDataFixture;
using vorntest::press;
using vorntest::type;

namespace {

// Shows the window, makes it the active one and waits for that; the caller gets ownership back,
// and a failed wait is recorded without stopping the case.
template <class W> std::unique_ptr<W> shownActive(std::unique_ptr<W> w) {
    w->show();
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
}

// A field the clerk has clicked into, its text selected.
void clickInto(QLineEdit* field) {
    // The mouse focus reason stands for the clerk's click, and selectAll makes the first typed
    // character replace whatever the field held.
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
}

// The grid's cell the clerk has moved to; the first key typed opens its editor.
void moveTo(DataGrid* grid, const QModelIndex& cell) {
    // The grid takes the focus before its current index is set, so the keys typed next reach the
    // grid at this cell and open its editor there.
    grid->setFocus(Qt::MouseFocusReason);
    grid->setCurrentIndex(cell);
}

// One case's window, kept alive by `window` for the whole case; either `grid` with `cell` or
// `field` is set, and the test picks its check by whether `grid` is non-null.
struct Window {
    std::unique_ptr<QWidget> window;
    DataGrid* grid = nullptr; // the text goes into this grid's cell
    QModelIndex cell;
    QWidget* field = nullptr;   // ... or into this field
    std::function<void()> take; // what hands the typed text over: Enter, Tab or 保存
    std::function<void()> save; // what stores it afterwards; none when `take` does
};

// `refused` is typed first and must raise exactly `message`; `corrected` is then typed over it,
// and `storedSql` reads back the single value that must equal `stored`.
struct Case {
    const char* name;
    std::function<Window(MasterDataFixture&)> open; // the window at the field the clerk types into
    const char* refused;
    QString message;
    const char* corrected;
    const char* storedSql;
    const char* stored;
};

} // namespace

class RefusedEntries : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { masterdata::registerWindows(); }
};
VORN_ENGINE_SUITE(RefusedEntries);

// Each case runs on a fresh fixture for the engine named by GetParam(): type the refused value,
// hand it over, check the box and where the focus is, type the correction, hand over and save,
// then read the table.
TEST_P(RefusedEntries, AreCorrectedWhereTheyWereTypedAndTheCorrectionIsStored) {
    const Case cases[] = {
        {"货物名称维护, the lower grid's 进价",
         [](MasterDataFixture& f) {
             f.addGoods("001", "Aspirin");
             auto w = shownActive(std::make_unique<Tformmczj>());
             w->bdel->click(); // 修改: the goods item goes into the lower grid
             GoodsBufferModel& buffer = *w->bufferModel();
             Window out;
             out.grid = w->DBGrid1;
             // Row 0 is the goods item 修改 put into the lower grid; the column is looked up by the
             // field name dj0 rather than fixed.
             out.cell = buffer.index(0, buffer.columnOf("dj0"));
             moveTo(out.grid, out.cell);
             // Return commits the cell editor; the goods reach mc only when 保存 is clicked through
             // `save`.
             out.take = [] { press(Qt::Key_Return); };
             out.save = [bsele = w->bsele] { bsele->click(); };
             out.window = std::move(w);
             return out;
         },
         "1.23456", u("进价：'1.23456' 超出可保存的精度：最多 4 位小数"), "1.2346",
         "SELECT dj0 FROM mc WHERE bm = '001'", "1.2346"},
        {"盘点数据录入, a line's 数量",
         [](MasterDataFixture& f) {
             f.addGoods("001", "Aspirin");
             auto w = shownActive(std::make_unique<Tformyue>());
             // A line the goods pick left, waiting for its count.
             ledgero::run(f.scratch(),
                          ledgero::Sql(u("INSERT INTO YUE (名称码, 名称, 数量, 单价, 金额) VALUES "
                                         "('001', 'Aspirin', 0, 2, 0)"),
                                       {}));
             // The row went into the scratch YUE table behind the model's back, so the buffer is
             // reloaded to show it as row 0.
             w->buffer()->reload();
             Window out;
             out.grid = w->DBGridEh1;
             out.cell = w->DBGridEh1->model()->index(0, StocktakeBufferModel::Quantity);
             moveTo(out.grid, out.cell);
             out.take = [] { press(Qt::Key_Return); };
             out.save = [save = w->BUSAVE] { save->click(); };
             out.window = std::move(w);
             return out;
         },
         "100000000000000.01", numberRefusal("100000000000000.01"), "12.5", "SELECT 数量 FROM pdyue", "12.5"},
        {"盘点库存修改, 单价",
         [](MasterDataFixture& f) {
             f.addGoods("001", "Aspirin");
             f.db().exec(u("INSERT INTO pdyue (rq, 名称码, 数量, 单价, 金额, czy) VALUES "
                           "('2024-05-06 07:08:00', '001', 2, 3, 6, '00')"));
             auto w = shownActive(std::make_unique<TFORM_SJxg_YUE>());
             // The double click on row 0 picks the one pdyue row inserted above, whose 单价 the case
             // then edits in EDDJ.
             w->Button3->click();
             w->dbchukuDblClick(0);
             clickInto(w->EDDJ);
             Window out;
             out.field = w->EDDJ;
             // Leaving the field with Tab is what checks the typed 单价 here.
             out.take = [] { press(Qt::Key_Tab); };
             out.save = [save = w->Button4] { save->click(); };
             out.window = std::move(w);
             return out;
         },
         "1,5", u("非法数值"), "1.5", "SELECT 单价 FROM pdyue", "1.5"},
        {"购货单位特定单价修改, 单价",
         [](MasterDataFixture& f) {
             f.addGoods("001", "Aspirin");
             f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES ('Alpha', 'C1', 'A', '1')");
             f.db().exec("INSERT INTO danjia (dw, bm, dj) VALUES ('C1', '001', 1.5)");
             auto w = shownActive(std::make_unique<Tform_dwdj>());
             w->Button2->click();
             w->DBGridEh1DblClick(0);
             clickInto(w->eddj);
             Window out;
             out.field = w->eddj;
             // Clicking save both checks and stores the price, so this case has no separate
             // `save`.
             out.take = [save = w->Button4] { save->click(); };
             out.window = std::move(w);
             return out;
         },
         "1.23456", u("单价：'1.23456' 超出可保存的精度：最多 4 位小数"), "1.2346", "SELECT dj FROM danjia",
         "1.2346"},
        {"购领单位维护, a new customer's 编码",
         [](MasterDataFixture& f) {
             f.db().exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES ('Alpha', 'C1', 'A', '1')");
             auto w = shownActive(std::make_unique<CodeTableWindow>(CodeTable::Customers));
             // Name and mnemonic are filled in, so the code in edbm is the only thing the window
             // can refuse; C1 repeats the row inserted above.
             w->edmc->setText("Beta");
             w->edzjm->setText("B");
             clickInto(w->edbm);
             Window out;
             out.field = w->edbm;
             out.take = [save = w->bsave] { save->click(); };
             out.window = std::move(w);
             return out;
         },
         "C1", u("单位编码重复！"), "C2", "SELECT bm FROM chukudanwei WHERE mc = 'Beta'", "C2"},
        {"货位名称维护, a new location's 编码",
         [](MasterDataFixture& f) {
             // addCodeNames gives the location table the row A1, which the refused code repeats.
             f.addCodeNames();
             auto w = shownActive(std::make_unique<CodeTableWindow>(CodeTable::Locations));
             w->edmc->setText("Shelf");
             w->edzjm->setText("S");
             clickInto(w->edbm);
             Window out;
             out.field = w->edbm;
             out.take = [save = w->bsave] { save->click(); };
             out.window = std::move(w);
             return out;
         },
         "A1", u("编码重复！"), "B2", "SELECT bm FROM ckmc WHERE mc = 'Shelf'", "B2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MasterDataFixture f(GetParam());
        f.login("00");
        // The stocktake case writes into YUE from its `open`, so the staging table must exist in
        // the scratch database before `open` runs.
        ledgero::schema::createTables(f.scratch(), {*ledgero::scratch::findStagingTable("YUE")});
        Window w = c.open(f);
        // A fatal failure inside `open` ends the test before keys are typed into a window that may
        // not be there.
        if (HasFatalFailure())
            return;
        type(c.refused);
        // Cleared first, so the comparison below sees only what this hand-over raised.
        f.messages().clear();
        w.take();
        // The refusal must be the one and only message.
        EXPECT_EQ(f.messages().texts(), QStringList{c.message});
        if (w.grid)
            EXPECT_TRUE(vorntest::backInRefusedCell(*w.grid, w.cell, c.refused));
        else
            EXPECT_TRUE(vorntest::backInRefused(w.field, c.refused));
        // The clerk types the correction at once, over the refused text.
        type(c.corrected);
        // Other messages from the correction or the save may appear; only the refusal must be
        // absent from them.
        f.messages().clear();
        w.take();
        if (w.save)
            w.save();
        EXPECT_TRUE(f.messages().texts().filter(c.message).isEmpty())
            << f.messages().texts().join("|").toStdString();
        const QVariant stored = f.db().scalar(c.storedSql);
        // Plain decimals are read as a double and formatted with numberText, so "1.2346" matches
        // however the engine returns the number; codes such as "C2" are compared as text.
        EXPECT_EQ(isPlainDecimal(c.stored) ? numberText(stored.toDouble()) : stored.toString(), c.stored);
    }
}
