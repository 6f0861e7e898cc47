/*
 * Tests PickGoodsByKey and PickGoodsInGrid against the sample goods, once for each engine name
 * VORN_ENGINE_SUITE passes to ShellFixture. Each test writes the "select" option, which picks the
 * field the key is searched in, and opens a Staging object on the window's line table. A
 * PickerAnswer counts and answers every showing of the picker. The result's taken, notFound,
 * refused, cancelled and nextColumn are checked together with what the pick wrote into the staged
 * line, read back from the table. A line only comes into being through the maker from
 * Staging::newLine, so row counts show whether a pick staged anything.
 */
#include "ledgero/scratch.h"
#include "picker_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/goods_pick.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/shell/config.h"
#include "vorn/shell/modal.h"
#include "vorn/widgets/datagrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorn;
using namespace pickertest;
using vorntest::ShellFixture;

namespace {

// Runs `sql` with no bindings and returns the first column of the first row, or an invalid
// QVariant when the query yields no row.
QVariant scalarOf(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q = ledgero::run(db, ledgero::Sql(sql, {}));
    return q.next() ? q.value(0) : QVariant();
}

// The workstation's staging table of one entry window, as its line grid holds it.
class Staging {
public:
    // Each instance takes the next number from the shared counter (staging_1, staging_2, ...), so
    // several Staging objects can be alive at once, as in the inbound test, without their
    // connection names clashing. The database file lives in this instance's own temporary
    // directory.
    explicit Staging(const QString& table) : name_(QString("staging_%1").arg(++counter())) {
        db_ = ledgero::connectSqlite(name_, dir_.filePath("vornfz.db"), ledgero::SqliteJournal::Rollback);
        ledgero::scratch::createScratchDatabase(db_);
        model_ = std::make_unique<QSqlTableModel>(nullptr, db_);
        model_->setTable(table);
        // rows() and stored() query the table rather than the model, so they see a staged line
        // only once it has been submitted.
        model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
        model_->select();
    }
    // The model and every QSqlDatabase handle are released before removeDatabase, because Qt warns
    // when a connection that is still referenced is removed.
    ~Staging() {
        model_.reset();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlTableModel* model() { return model_.get(); }
    // A new line, appended only when the pick asks for it.
    StagingLineMaker newLine() {
        // The maker appends an empty row at the end of the model and wraps it in a TableModelLine.
        // Nothing is inserted unless the pick calls it, which is why a failed pick leaves rows()
        // at 0.
        return [this] {
            const int row = model_->rowCount();
            model_->insertRow(row);
            return std::make_unique<TableModelLine>(model_.get(), row);
        };
    }
    // Counts the rows in the table itself, so rows inserted in the model but not submitted are not
    // counted.
    int rows() { return scalarOf(db_, "SELECT count(*) FROM " + model_->tableName()).toInt(); }
    // Meant for a table holding one line; with more than one, it returns the value from whichever
    // row the engine yields first.
    QVariant stored(const QString& column) {
        return scalarOf(db_, "SELECT " + column + " FROM " + model_->tableName());
    }

private:
    // A function-local static shared by all Staging objects for the life of the process, so
    // connection names never repeat across tests.
    static int& counter() {
        static int n = 0;
        return n;
    }
    // Constructed before name_ and db_, so the constructor body can already place the database
    // file in it. It is destroyed last, after the destructor has removed the connection.
    QTemporaryDir dir_;
    QString name_;
    QSqlDatabase db_;
    std::unique_ptr<QSqlTableModel> model_;
};

// Counts the picker's showings and answers them; `choose` runs while it is shown.
struct PickerAnswer {
    int shown = 0;
    // Filled before show() and choose, so it holds what the pick put into the filters, not what
    // activation or the test changed afterwards.
    QStringList edits; // the four filter edits as the pick left them
    int result = QDialog::Rejected;
    std::function<void(TFORMSELECT&)> choose;
    // Declared last so that shown, edits, result and choose are initialised before the lambda that
    // captures `this` is installed.
    ScopedModalHook hook{[this](QDialog& d) {
        // The reference cast throws std::bad_cast if any other dialog is passed to the hook while
        // a PickerAnswer is alive.
        auto& picker = dynamic_cast<TFORMSELECT&>(d);
        ++shown;
        edits =
            QStringList{picker.edmc->text(), picker.edzjm->text(), picker.edtm->text(), picker.edgg->text()};
        picker.show(); // activation: the list follows the picker's own filters
        if (choose)
            choose(picker);
        // Hidden again before the answer is returned, so the kept picker is hidden when the next
        // pick shows it.
        picker.hide();
        return result;
    }};
};

// The customer "C01" and operator "07" are fixed here. The outbound test checks that czy receives
// "07", and it blanks the customer to see the pick refused.
GoodsPickRequest request(GoodsPickKind kind, const QString& key) {
    GoodsPickRequest r;
    r.kind = kind;
    r.key = key;
    r.customerCode = "C01";
    r.operatorCode = "07";
    return r;
}

} // namespace

class GoodsPick : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(GoodsPick);

TEST_P(GoodsPick, StocktakeTakesTheOnlyMatchWithoutThePicker) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    // With select 2 the key is searched in the mnemonic. Among the sample goods only 004 (WSSC)
    // contains "wssc" in any letter case, so the line is taken without a showing.
    writeOption(f.folder(), "select", "2");
    Staging yue("YUE");
    PickerAnswer answer;
    const GoodsPickResult r = PickGoodsByKey(request(GoodsPickKind::Stocktake, "wssc"), yue.newLine());
    EXPECT_EQ(answer.shown, 0);
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(r.nextColumn, 4);
    ASSERT_EQ(yue.rows(), 1);
    // Values for 004 come from addGoods: cd and pzwh are its code with a prefix, the price and
    // ycbj are its dj0 of 40, and zcsb holds its barcode 6903.
    const std::vector<std::pair<QString, QVariant>> expected = {
        {u("名称"), u("维生素C")}, {u("名称码"), "004"}, {u("名称号"), "100mg"},
        {"cd", "cd004"},           {"dw", u("盒")},      {u("单价"), 40.0},
        {"pzwh", "pz004"},         {"zcsb", "6903"},     {"ycbj", 40.0}};
    for (const auto& [column, value] : expected)
        EXPECT_EQ(yue.stored(column), value) << column.toStdString();
}

TEST_P(GoodsPick, StocktakeShowsThePickerForSeveralAndTakesNothingFromAnEmptyList) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    writeOption(f.folder(), "select", "2");
    Staging yue("YUE");
    {
        // The clerk narrows the list to nothing in the picker and confirms: the line stays as it is.
        PickerAnswer answer;
        answer.result = QDialog::Accepted;
        // Typing into the mnemonic filter rebuilds the list (see the picker tests), so "ZZZ"
        // leaves no row when the hook returns Accepted.
        answer.choose = [](TFORMSELECT& picker) { picker.edzjm->setText("ZZZ"); };
        const GoodsPickResult r = PickGoodsByKey(request(GoodsPickKind::Stocktake, "AM"), yue.newLine());
        EXPECT_EQ(answer.shown, 1);
        EXPECT_FALSE(r.taken) << "OK on an empty list takes nothing";
        EXPECT_EQ(r.nextColumn, -1) << "without goods the line does not move on to its quantity";
        EXPECT_EQ(yue.rows(), 0);
    }
    PickerAnswer answer;
    answer.result = QDialog::Accepted;
    QStringList offered;
    // column() reads the bm of each row of VORN_DATA->QMC while the picker is on show, that is,
    // the list the clerk would see.
    answer.choose = [&](TFORMSELECT&) { offered = column(VORN_DATA->QMC); };
    const GoodsPickResult r = PickGoodsByKey(request(GoodsPickKind::Stocktake, "AM"), yue.newLine());
    EXPECT_EQ(answer.shown, 1) << "AMXL and FFAM both contain the key";
    EXPECT_EQ(answer.edits, (QStringList{"", "AM", "", ""})) << "the key goes to the field select names";
    EXPECT_EQ(offered, QStringList{"001"}) << "the picker lists by its own rule: mnemonic from the start";
    // With 001 the only listed row, accepting takes it.
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(yue.stored(u("名称码")), "001");
}

// Whatever the field searched, a key that finds no goods is told, naming the key, and nothing else
// happens: no picker, no line, no move.
TEST_P(GoodsPick, AKeyThatFindsNoGoodsIsToldNamingIt) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    struct Case {
        GoodsPickKind kind;
        const char* table;
        const char* select;
        const char* key;
        const char* told;
    };
    // Select 1 to 4 search the name, mnemonic, barcode and specification. The key is told in upper
    // case ("wssc" as "WSSC", "5mg" as "5MG"). Outbound searches count only goods that have a
    // batch with stock: 004 and 003 have no batch at all.
    const Case cases[] = {
        // A mnemonic searched by name finds nothing.
        {GoodsPickKind::Inbound, "RUKU", "1", "wssc", "没有找到名称含“WSSC”的物品"},
        {GoodsPickKind::Inbound, "RUKU", "2", "KQS", "没有找到助记码含“KQS”的物品"},
        {GoodsPickKind::Inbound, "RUKU", "3", "7777", "没有找到条码含“7777”的物品"},
        {GoodsPickKind::Outbound, "CHUKU", "1", "维生素", "没有找到名称含“维生素”的有库存的物品"},
        // Goods without stock are no batch to sell from.
        {GoodsPickKind::Outbound, "CHUKU", "2", "OBT", "没有找到助记码含“OBT”的有库存的物品"},
        {GoodsPickKind::Stocktake, "YUE", "4", "5mg", "没有找到规格含“5MG”的物品"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.select) + " " + c.key);
        writeOption(f.folder(), "select", c.select);
        // A fresh staging table and cleared messages for each case, so the single message and the
        // zero row count belong to that case alone.
        Staging staging(c.table);
        PickerAnswer answer;
        f.messages().clear();
        const GoodsPickResult r = PickGoodsByKey(request(c.kind, c.key), staging.newLine());
        EXPECT_TRUE(r.notFound);
        EXPECT_EQ(f.messages().texts(), QStringList{u(c.told)});
        // Every message the case raised must be an error, and with one text expected there is
        // exactly one.
        for (const Message& m : f.messages().messages())
            EXPECT_EQ(m.kind, MessageKind::Error);
        EXPECT_EQ(answer.shown, 0);
        EXPECT_FALSE(r.taken);
        EXPECT_EQ(r.nextColumn, -1);
        EXPECT_EQ(staging.rows(), 0);
    }
}

TEST_P(GoodsPick, OutboundStagesTheBatchWithThePriceRule) {
    ShellFixture f(GetParam());
    // "阿莫" is found only in the name of 001, whose batches are P1 with 5 in stock and P0 with
    // none.
    addSampleGoods(f.db()); // no select key: the name is searched
    Staging chuku("CHUKU");
    {
        PickerAnswer answer;
        GoodsPickRequest noCustomer = request(GoodsPickKind::Outbound, u("阿莫"));
        // A customer code of a single space counts as none. The pick is refused with a message
        // before any picker or line is involved.
        noCustomer.customerCode = " ";
        const GoodsPickResult r = PickGoodsByKey(noCustomer, chuku.newLine());
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(f.messages().texts(), QStringList{u("收货单位不能为空,必须选择，不能直接输入!")});
        EXPECT_EQ(answer.shown, 0);
    }
    PickerAnswer answer;
    GoodsPickRequest sale = request(GoodsPickKind::Outbound, u("阿莫"));
    // The sale price is taken from dj3, which addGoods sets to dj0 + 1, so 11 for 001. With a
    // quantity of 1, shouje is 11, and 金额 is the 10 unit price times 1.
    sale.salePrice = [](const QSqlRecord& g) { return std::optional<double>(g.value("dj3").toDouble()); };
    const GoodsPickResult r = PickGoodsByKey(sale, chuku.newLine());
    EXPECT_EQ(answer.shown, 0) << "only one batch has stock";
    // The outbound pick leaves the shared picker in stock mode, with its stock-only box enabled
    // and ticked.
    EXPECT_EQ(goodsPicker().StockMode, 1);
    EXPECT_TRUE(goodsPicker().cbnot0->isEnabled());
    EXPECT_TRUE(goodsPicker().cbnot0->isChecked());
    EXPECT_EQ(r.nextColumn, 4);
    const QVariant batch = f.db().scalar("SELECT ID FROM kucun WHERE BZ1 = 'P1'");
    const std::vector<std::pair<QString, QVariant>> expected = {{u("名称"), u("阿莫西林")},
                                                                {u("名称码"), "001"},
                                                                {u("名称号"), "0.25g"},
                                                                {"cd", "cd001"},
                                                                {"dw", u("盒")},
                                                                {u("单价"), 10.0},
                                                                {u("数量"), 1.0},
                                                                {"shoujia", 11.0},
                                                                {"pzwh", "pz001"},
                                                                {"zcsb", "6901"},
                                                                {"kcxx", 2.0},
                                                                {"czy", "07"},
                                                                {"kucunid", batch.toInt()},
                                                                {"shouje", 11.0},
                                                                {u("金额"), 10.0},
                                                                {"ph", "P1"}};
    // Compared as text, so the stored value's QVariant type need not match the expected one.
    for (const auto& [column, value] : expected)
        EXPECT_EQ(chuku.stored(column).toString(), value.toString()) << column.toStdString();

    // A return also lists 001's empty P0 batch, so two batches show. answer.result is still
    // Rejected, so the pick reports cancelled and stages nothing.
    GoodsPickRequest giveBack = request(GoodsPickKind::Outbound, u("阿莫"));
    giveBack.returnTicked = true;
    const GoodsPickResult back = PickGoodsByKey(giveBack, chuku.newLine());
    EXPECT_EQ(answer.shown, 1) << "a return lists the empty batch too";
    EXPECT_EQ(answer.edits, (QStringList{u("阿莫"), "", "", ""}));
    EXPECT_FALSE(goodsPicker().cbnot0->isChecked());
    EXPECT_TRUE(back.cancelled);
    EXPECT_EQ(back.nextColumn, -1);

    // "nothing" finds no goods. The picker is not shown again, and the table still holds only the
    // first sale's line.
    const GoodsPickResult none = PickGoodsByKey(request(GoodsPickKind::Outbound, "nothing"), chuku.newLine());
    EXPECT_EQ(answer.shown, 1);
    EXPECT_TRUE(none.notFound);
    EXPECT_FALSE(none.taken);
    EXPECT_EQ(none.nextColumn, -1) << "no row: the grid stays";
    EXPECT_EQ(chuku.rows(), 1);
}

TEST_P(GoodsPick, InboundTakesGoodsOrTheReturnedBatch) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    // Select 3 searches the barcode, and 6902 belongs to 002 only.
    writeOption(f.folder(), "select", "3");
    Staging ruku("RUKU");
    PickerAnswer answer;
    const GoodsPickResult r = PickGoodsByKey(request(GoodsPickKind::Inbound, "6902"), ruku.newLine());
    EXPECT_EQ(answer.shown, 0);
    EXPECT_EQ(r.nextColumn, 5);
    EXPECT_EQ(goodsPicker().StockMode, 0);
    EXPECT_FALSE(goodsPicker().cbnot0->isEnabled());
    EXPECT_EQ(ruku.stored(u("名称码")), "002");
    EXPECT_EQ(ruku.stored(u("金额")).toDouble(), 20.0);
    EXPECT_EQ(ruku.stored("ycbj").toDouble(), 20.0);
    EXPECT_EQ(ruku.stored("CD"), "cd002");
    // An inbound purchase fills the line from the goods alone, so kucunid stays NULL.
    EXPECT_TRUE(ruku.stored("kucunid").isNull()) << "a purchase has no batch yet";

    // Select 4 searches the specification. If "%" were a wildcard, 004's "100mg" would match too,
    // the picker would show and the Rejected answer would take nothing. So taking 002 shows that
    // "%" is matched as itself.
    writeOption(f.folder(), "select", "4");
    const GoodsPickResult percent = PickGoodsByKey(request(GoodsPickKind::Inbound, "10%"), ruku.newLine());
    EXPECT_EQ(percent.goods.value("bm").toString(), "002") << "'%' is a character, not a wildcard";

    writeOption(f.folder(), "select", "3");
    answer.result = QDialog::Accepted;
    // 6901 is 001's barcode and 001 has two batches. The picker shows, and Accepted takes its
    // current row, the P1 batch, whose id goes into kucunid.
    GoodsPickRequest giveBack = request(GoodsPickKind::Inbound, "6901");
    giveBack.returnTicked = true;
    // A separate table, so the return's line is the only row that stored() reads.
    Staging returned("RUKU");
    const GoodsPickResult back = PickGoodsByKey(giveBack, returned.newLine());
    EXPECT_EQ(answer.shown, 1) << "two batches match";
    EXPECT_TRUE(goodsPicker().cbnot0->isChecked());
    EXPECT_EQ(back.goods.value("bz1").toString(), "P1") << "the picker lists batches in stock";
    EXPECT_EQ(returned.stored("kucunid"), f.db().scalar("SELECT ID FROM kucun WHERE BZ1 = 'P1'"));
}

TEST_P(GoodsPick, GridPickReadsTheKeyColumnAndMovesOn) {
    ShellFixture f(GetParam());
    addSampleGoods(f.db());
    writeOption(f.folder(), "select", "2");
    Staging yue("YUE");
    QSqlTableModel* model = yue.model();
    model->insertRow(0);
    model->setData(model->index(0, model->fieldIndex("key")), "wssc");
    // Submitted, so the row exists in the table for the pick to fill and for stored() to read.
    ASSERT_TRUE(model->submitAll());
    DataGrid grid;
    grid.setModel(model);
    grid.setCurrentIndex(model->index(0, 0));
    PickerAnswer answer;
    // The request carries no key: the pick reads it from the key column of the grid's current row
    // and fills that same row instead of appending one.
    const GoodsPickResult r = PickGoodsInGrid(&grid, request(GoodsPickKind::Stocktake, {}));
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(answer.shown, 0);
    EXPECT_EQ(yue.stored(u("名称")), u("维生素C"));
    EXPECT_EQ(yue.rows(), 1) << "the line itself was filled";
    // After a take, the grid's current cell moves to the column that nextColumn reports.
    EXPECT_EQ(grid.currentIndex().column(), 4);
}
