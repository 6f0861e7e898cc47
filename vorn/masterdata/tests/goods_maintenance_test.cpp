/*
 * Tests goods maintenance: typedNumber's parsing, the GoodsBuffer that holds goods rows while they
 * are added or modified, deleteGoodsWithoutStock, and the Tformmczj window built on them. The
 * buffer takes new codes from the maxbh counter. It checks every row before save and writes them
 * all with one stamp. The window moves an item from the goods list into the buffer with 修改,
 * marking it xz '1' and hiding it until 保存 or 取消 brings it back. Other tests drive the grid with
 * real key presses to show that cells opened and left change no stored value, and that too-large
 * prices are refused. The last tests open the window from the goods picker, the menu and a tool
 * button.
 */
#include "ledgero/newfunc.h"
#include "ledgero/utf8.h"
#include "masterdata_test_support.h"
#include "vorn/masterdata/goods_buffer.h"
#include "vorn/masterdata/goods_buffer_model.h"
#include "vorn/masterdata/goods_maintenance.h"
#include "vorn/masterdata/windows.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/shell/modal.h"
#include "vorn/shell/typed_input.h"
#include "vorn/widgets/datagrid.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::masterdata;
using mdtest::MasterDataFixture;
using vorntest::press;
using vorntest::type;

namespace {

// The maxbh row for table mc, column bm, is the code counter. Set to 0000000123, the next new code
// is 0000000124.
void setCounter(MasterDataFixture& f, const QString& value) {
    f.db().exec("UPDATE maxbh SET maxbm = :v WHERE biao = 'mc' AND lie = 'bm'", {{":v", value}});
}

// Types `text` into a buffer cell as the grid's editor would hand it over.
bool typeInto(GoodsBufferModel& m, int row, const char* field, const QString& text) {
    // columnOf maps the field name to its model column. The bool is setData's verdict, false when
    // the model refuses the text.
    return m.setData(m.index(row, m.columnOf(field)), text, Qt::EditRole);
}

// Returns the display text, which shows a category or a location by its name rather than its
// stored code.
QString bufferText(GoodsBufferModel& m, int row, const char* field) {
    return m.index(row, m.columnOf(field)).data().toString();
}

void showActive(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Every stored column of every goods row, numbers as their exact text and NULL as NULL; the save's
// stamp and the buffer mark aside.
std::string storedGoods(MasterDataFixture& f) {
    // Numbers go through numberText so every digit is compared. Column names are lowered so the
    // result does not depend on the case the driver reports them in.
    static const QStringList numbers{"kcxx", "kcsx", "djfd", "dj0", "dj1", "dj2", "dj3"};
    QStringList rows;
    // Ordering by code keeps the rows in one order, so two snapshots compare as plain strings.
    QSqlQuery q = ledgero::run(f.db().db(), ledgero::Sql("SELECT * FROM mc ORDER BY bm", {}));
    while (q.next()) {
        const QSqlRecord r = q.record();
        QStringList fields;
        for (int i = 0; i < r.count(); ++i) {
            const QString name = r.fieldName(i).toLower();
            if (name == "xgsj" || name == "xz")
                continue;
            const QVariant v = r.value(i);
            fields << name + "=" +
                          (v.isNull()               ? QString("NULL")
                           : numbers.contains(name) ? numberText(v.toDouble())
                                                    : "'" + v.toString() + "'");
        }
        rows << fields.join("|");
    }
    return rows.join("\n").toStdString();
}

// Takes every listed goods item into the buffer with 修改, the list's first row each time.
void takeAllGoods(Tformmczj& w) {
    // Each 修改 hides the taken item from the list, so the list shrinks by one per pass and the loop
    // ends once it is empty.
    while (w.dbmc->model()->rowCount() > 0) {
        w.dbmc->setCurrentIndex(w.dbmc->model()->index(0, 0));
        w.bdel->click();
    }
}

} // namespace

// Only plain decimals are taken, blanks around them allowed. Exponent forms, empty text, commas,
// trailing letters, a second point and overflow such as 1e999 all give nullopt.
TEST(TypedNumber, TakesNumbersOnly) {
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"12.5", 12.5},          {" -3 ", -3.0},          {"0", 0.0},
        {"1e3", std::nullopt},   {"abc", std::nullopt},   {"", std::nullopt},
        {"12,5x", std::nullopt}, {"1e999", std::nullopt}, {"12.5.1", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(typedNumber(QString::fromUtf8(text)), expected) << text;
}

class GoodsMaintenance : public ::testing::TestWithParam<std::string> {
protected:
    // The clock is fixed so every save stamps the same xgsj text, 202405060708, which the tests
    // query for. TearDown restores the default clock.
    void SetUp() override {
        masterdata::registerWindows();
        ledgero::setClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8)); });
    }
    void TearDown() override { ledgero::setClock({}); }
};
VORN_ENGINE_SUITE(GoodsMaintenance);

// addNew takes counter + 1 and switches to Add mode. cancel empties the buffer and returns to
// Modify, but the counter has already moved on, so the next code is 125.
TEST_P(GoodsMaintenance, NewCodesComeFromTheCounterAndAMissingCounterAddsNothing) {
    MasterDataFixture f(GetParam());
    setCounter(f, "0000000123");
    GoodsBuffer buffer(f.scratch(), f.db().db());
    EXPECT_EQ(buffer.addNew(), std::optional<QString>("0000000124"));
    EXPECT_EQ(buffer.mode(), BufferMode::Add);
    buffer.cancel();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.mode(), BufferMode::Modify);
    EXPECT_EQ(buffer.addNew(), std::optional<QString>("0000000125")) << "a cancelled code is not given again";
    buffer.cancel();

    // With no counter row, addNew gives nullopt and leaves the buffer empty and in Modify mode.
    f.db().exec("DELETE FROM maxbh");
    EXPECT_EQ(buffer.addNew(), std::nullopt);
    EXPECT_TRUE(buffer.empty()) << "no goods item with an empty code";
    EXPECT_EQ(buffer.mode(), BufferMode::Modify);
}

TEST_P(GoodsMaintenance, EveryBufferRowIsCheckedBeforeSaving) {
    MasterDataFixture f(GetParam());
    f.addGoods("001", "First");
    f.addGoods("002", "Second");
    GoodsBuffer buffer(f.scratch(), f.db().db());
    const std::optional<BufferRefusal> none = buffer.refusal();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->message, u("单位不能为空")) << "an empty buffer";

    // The unit is checked only for emptiness, so a single blank passes.
    f.db().exec("UPDATE mc SET dw = ' '"); // a blank unit passes
    for (const char* code : {"001", "002"}) {
        QSqlQuery q =
            ledgero::run(f.db().db(), ledgero::Sql("SELECT * FROM mc WHERE bm = :bm", {{":bm", code}}));
        ASSERT_TRUE(q.next());
        buffer.take(q.record());
    }
    EXPECT_EQ(buffer.refusal(), std::nullopt);
    struct Case {
        const char* field;
        int row;
        const char* message;
    };
    const std::vector<Case> cases = {{"dw", 1, "单位不能为空"},
                                     {"zjm", 1, "助记码不能为空"},
                                     {"mc", 1, "名称不能为空"},
                                     {"mcfl", 1, "名称类别不能为空"},
                                     {"mcfl", 0, "名称类别不能为空"}};
    // Each case empties one field on one row. The refusal must name that row index and the field's
    // message, and save must throw invalid_argument. The old value is then restored so the next
    // case starts valid.
    for (const Case& c : cases) {
        const std::vector<QSqlRecord> rows = buffer.rows();
        const int id = rows[size_t(c.row)].value("ID").toInt();
        const QVariant kept = rows[size_t(c.row)].value(c.field);
        buffer.setField(id, c.field, QString(""));
        const std::optional<BufferRefusal> r = buffer.refusal();
        ASSERT_TRUE(r) << c.field;
        EXPECT_EQ(r->row, c.row) << c.field;
        EXPECT_EQ(r->message, u(c.message)) << c.field;
        EXPECT_THROW(buffer.save("202405060708"), std::invalid_argument);
        buffer.setField(id, c.field, kept);
    }
    // No refused save wrote any row, since none carries the fixed stamp.
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mc WHERE xgsj = '202405060708'").toInt(), 0);
}

TEST_P(GoodsMaintenance, DeletesOnlyGoodsWithoutStock) {
    MasterDataFixture f(GetParam());
    struct Case {
        const char* code;
        std::vector<double> batches;
        bool deleted;
    };
    // Stock is the total of the batches: 2 and -2 total zero, so 002 is deleted like 001 with no
    // batches and 004 with zeros, while 0.5 keeps 003.
    const std::vector<Case> cases = {
        {"001", {}, true}, {"002", {2, -2}, true}, {"003", {0.5}, false}, {"004", {0, 0}, true}};
    for (const Case& c : cases) {
        f.addGoods(c.code, "Goods");
        for (double q : c.batches)
            f.addBatch(c.code, q);
        EXPECT_EQ(deleteGoodsWithoutStock(f.db().db(), c.code), c.deleted) << c.code;
        EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mc WHERE bm = :bm", {{":bm", c.code}}).toInt(),
                  c.deleted ? 0 : 1)
            << c.code;
    }
}

TEST_P(GoodsMaintenance, AddingTakesTheNextCodesAndRefusesASecondStart) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.addCodeNames();
    f.addGoods("001", "First");
    setCounter(f, "0000000123");
    Tformmczj w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("货物名称维护"));
    GoodsBufferModel& buffer = *w.bufferModel();
    // Fatal mode aborts the test on any inconsistency the model reports while rows are added and
    // removed.
    QAbstractItemModelTester tester(&buffer, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // BitBtn1 starts an add with code 0000000124. Pressing 修改 and then BitBtn1 again, still in Add
    // mode, gives the two unsaved-work messages and leaves the single row.
    w.BitBtn1->click();
    ASSERT_EQ(buffer.rowCount(), 1);
    EXPECT_EQ(buffer.record(0).value("bm").toString(), "0000000124");
    EXPECT_EQ(w.bufferMode(), BufferMode::Add);
    w.bdel->click();
    w.BitBtn1->click();
    EXPECT_EQ(f.messages().texts(),
              (QStringList{u("当在处于增加状态,还没有保存数据!"), u("原来的修改没有保存!")}));
    EXPECT_EQ(buffer.rowCount(), 1);

    // BitBtn2 cancels and empties the buffer. The cancelled 124 is not reused, so the next add
    // gets 125.
    w.BitBtn2->click();
    EXPECT_EQ(buffer.rowCount(), 0);
    w.BitBtn1->click();
    EXPECT_EQ(buffer.record(0).value("bm").toString(), "0000000125");

    // The new item, filled in the grid, is added on saving.
    EXPECT_TRUE(typeInto(buffer, 0, "mc", "O'Neil"));
    EXPECT_TRUE(typeInto(buffer, 0, "zjm", "ON"));
    EXPECT_TRUE(typeInto(buffer, 0, "dw", u("盒")));
    EXPECT_TRUE(typeInto(buffer, 0, "mcfl", "02"));
    EXPECT_TRUE(typeInto(buffer, 0, "dj1", "12.5"));
    // The category is stored as its code 02 but shown by the name that addCodeNames registers.
    EXPECT_EQ(bufferText(buffer, 0, "mcfl"), u("针剂")) << "the category is shown by name";
    // 保存 empties the buffer and returns to Modify mode. The stored row keeps the quote in its
    // name, gets the fixed stamp and has its xz mark set to '0'.
    w.bsele->click();
    EXPECT_EQ(buffer.rowCount(), 0);
    EXPECT_EQ(w.bufferMode(), BufferMode::Modify);
    EXPECT_EQ(f.db()
                  .scalar("SELECT mc || '/' || mcfl || '/' || xgsj || '/' || COALESCE(xz, '') FROM mc "
                          "WHERE bm = '0000000125'")
                  .toString(),
              "O'Neil/02/202405060708/0");
    EXPECT_DOUBLE_EQ(f.db().scalar("SELECT dj1 FROM mc WHERE bm = '0000000125'").toDouble(), 12.5);
    EXPECT_TRUE(f.listedGoods().contains("0000000125"));
}

TEST_P(GoodsMaintenance, ModifyHidesTheItemUntilSavedAndTheCloseGuardAsks) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.addCodeNames();
    for (const char* code : {"001", "002", "003"})
        f.addGoods(code, QString("Goods ") + code, QString("1")); // marks left over from elsewhere
    Tformmczj w;
    w.show();
    EXPECT_EQ(f.listedGoods(), (QStringList{"001", "002", "003"})) << "showing clears every mark";

    // Taking 002 marks it '1' and hides it. The cursor keeps row number 1, which is now 003, so
    // the second 修改 takes 003.
    w.dbmc->setCurrentIndex(w.dbmc->model()->index(1, 0));
    w.bdel->click();
    EXPECT_EQ(f.listedGoods(), (QStringList{"001", "003"}));
    EXPECT_EQ(f.db().scalar("SELECT xz FROM mc WHERE bm = '002'").toString(), "1");
    EXPECT_EQ(w.dbmc->currentIndex().row(), 1) << "the cursor stays on the same row number";
    w.bdel->click();
    GoodsBufferModel& buffer = *w.bufferModel();
    ASSERT_EQ(buffer.rowCount(), 2);
    EXPECT_EQ(bufferText(buffer, 0, "hw"), u("一号架"));

    // The close guard refuses while the buffer holds rows.
    EXPECT_FALSE(w.closeQuery());
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(f.messages().texts(), (QStringList{u("您刚才修改后未保存，请击<保存>或<取消>"),
                                                 u("您刚才修改后未保存，请击<保存>或<取消>")}));
    f.messages().clear();

    // Typed values: a text that is no number is refused; a quote in a name is kept.
    EXPECT_FALSE(typeInto(buffer, 0, "dj1", "abc"));
    EXPECT_EQ(f.messages().texts(), QStringList{u("金卡会员价：'abc' 不是有效的浮点数值")});
    EXPECT_EQ(bufferText(buffer, 0, "dj1"), "11");
    EXPECT_TRUE(typeInto(buffer, 0, "mc", "O'Neil"));
    EXPECT_TRUE(typeInto(buffer, 0, "dj1", "12.5"));
    // An empty text is taken for kcxx and stored as 0.
    EXPECT_TRUE(typeInto(buffer, 1, "kcxx", ""));
    w.bsele->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("金卡会员价：'abc' 不是有效的浮点数值")})
        << "saved without a refusal";
    EXPECT_EQ(f.db().scalar("SELECT mc FROM mc WHERE bm = '002'").toString(), "O'Neil");
    EXPECT_DOUBLE_EQ(f.db().scalar("SELECT dj1 FROM mc WHERE bm = '002'").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(f.db().scalar("SELECT kcxx FROM mc WHERE bm = '003'").toDouble(), 0);
    // Both saved rows carry the stamp and the cleared mark, and all three items are listed again.
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mc WHERE xgsj = '202405060708' AND xz = '0'").toInt(), 2);
    EXPECT_EQ(f.listedGoods(), (QStringList{"001", "002", "003"}));

    // 取消 drops the changes; then the window may close and clears the marks again.
    w.dbmc->setCurrentIndex(w.dbmc->model()->index(0, 0));
    w.bdel->click();
    typeInto(buffer, 0, "mc", "Lost");
    w.BitBtn2->click();
    EXPECT_EQ(f.db().scalar("SELECT mc FROM mc WHERE bm = '001'").toString(), "Goods 001");
    EXPECT_EQ(f.listedGoods(), (QStringList{"001", "002", "003"}));
    w.Edit1->setText("GOODS");
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(w.Edit1->text().isEmpty());
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM mc WHERE xz = '1'").toInt(), 0);
}

TEST_P(GoodsMaintenance, CellsOpenedAndLeftChangeNoStoredValue) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.addCodeNames();
    f.db().exec("INSERT INTO ckmc (mc, bm, zjm) VALUES (:b, 'b2', 'EHJ'), (:k, 'K1 ', 'KY')",
                {{":b", u("二号架")}, {":k", u("库一")}});
    for (const char* code : {"001", "002", "003"})
        f.addGoods(code, QString("Goods ") + code);
    // Digits a 15-digit display would lose; a location code spelt in another case.
    f.db().exec("UPDATE mc SET hw = 'B2', dj0 = 123456789012.3456, dj1 = 1234567890123456, "
                "kcxx = 0.12345678901234568, kcsx = 1234567.123456789 WHERE bm = '001'");
    // A location and a category since deleted from their tables; small numbers shown without exponent.
    f.db().exec("UPDATE mc SET hw = 'ZZ', mcfl = 'X9', kcxx = 0.00005, dj2 = 0.0001 WHERE bm = '002'");
    // A location code that ends in a blank, as its table holds it.
    f.db().exec("UPDATE mc SET hw = 'K1 ' WHERE bm = '003'");
    // Columns an import left NULL.
    f.addGoods("004", "Goods 004");
    f.db().exec("UPDATE mc SET ywhuiyuan = NULL, hw = NULL, gg = NULL, tm = NULL, cd = NULL, pzwh = NULL, "
                "kcxx = NULL, kcsx = NULL, DJFD = NULL, dj0 = NULL, dj1 = NULL, dj2 = NULL, dj3 = NULL "
                "WHERE bm = '004'");
    const std::string before = storedGoods(f);

    Tformmczj w;
    showActive(w);
    QStringList listedLocations;
    for (int r = 0; r < VORN_DATA->QMC->rowCount(); ++r)
        listedLocations << VORN_DATA->QMC->record(r).value("hw1").toString();
    // The list shows location names: B2 finds 二号架 whatever the case of its code, 'K1 ' finds 库一
    // with its trailing blank, and a code missing from ckmc (ZZ) or a NULL code shows empty.
    EXPECT_EQ(listedLocations, (QStringList{u("二号架"), "", u("库一"), ""}));
    takeAllGoods(w);
    GoodsBufferModel& buffer = *w.bufferModel();
    ASSERT_EQ(buffer.rowCount(), 4);
    EXPECT_EQ(bufferText(buffer, 0, "hw"), u("二号架")) << "the buffer shows what the goods list shows";
    EXPECT_EQ(bufferText(buffer, 2, "hw"), u("库一"));

    // Every cell opened and left with Tab, the clerk choosing and typing nothing.
    w.DBGrid1->setCurrentIndex(buffer.index(0, 0));
    ASSERT_EQ(QApplication::focusWidget(), w.DBGrid1);
    press(Qt::Key_F2);
    QStringList opened;
    for (int row = 0; row < buffer.rowCount(); ++row) {
        for (int column = 0; column < buffer.columnCount(); ++column) {
            SCOPED_TRACE(buffer.fieldOf(column).toStdString() + " of row " + std::to_string(row));
            QWidget* editor = QApplication::focusWidget();
            ASSERT_NE(editor, nullptr);
            ASSERT_NE(editor, w.DBGrid1) << "the cell's editor is open";
            ASSERT_EQ(w.DBGrid1->currentIndex(), buffer.index(row, column));
            // Editor texts of the first two rows, 001 and 002, are collected to prove that long
            // and tiny numbers open with all their digits and without an exponent.
            if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && row < 2)
                opened << edit->text();
            press(Qt::Key_Tab);
        }
    }
    EXPECT_TRUE(opened.contains("123456789012.3456")) << opened.join(" ").toStdString();
    EXPECT_TRUE(opened.contains("0.12345678901234568"));
    EXPECT_TRUE(opened.contains("1234567.123456789"));
    EXPECT_TRUE(opened.contains("0.00005"));
    if (QApplication::focusWidget() != w.DBGrid1)
        press(Qt::Key_Escape); // Tab on the last cell opens it again
    ASSERT_EQ(QApplication::focusWidget(), w.DBGrid1);
    w.bsele->click();
    EXPECT_TRUE(f.messages().texts().isEmpty()) << f.messages().texts().join("\n").toStdString();
    EXPECT_EQ(buffer.rowCount(), 0) << "saved";
    // Saving every untouched cell, NULLs and unknown codes included, leaves every stored column as
    // it was.
    EXPECT_EQ(storedGoods(f), before);

    // A location chosen from the list is stored as its table holds it, so the list shows it.
    w.dbmc->setCurrentIndex(w.dbmc->model()->index(1, 0));
    w.bdel->click();
    const QModelIndex location = buffer.index(0, buffer.columnOf("hw"));
    w.DBGrid1->setCurrentIndex(location);
    press(Qt::Key_F2);
    auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentIndex(), -1) << "a code the list lacks shows no row";
    for (int i = 0; i < box->count() && box->currentText() != u("库一"); ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(box->currentText(), u("库一"));
    press(Qt::Key_Tab);
    QTest::mouseClick(w.bsele, Qt::LeftButton);
    // The location is stored as its table holds it, trailing blank kept, so the goods list now
    // shows 库一 for 002.
    EXPECT_EQ(f.db().scalar("SELECT hw FROM mc WHERE bm = '002'").toString().toStdString(), "K1 ");
    listedLocations.clear();
    for (int r = 0; r < VORN_DATA->QMC->rowCount(); ++r)
        listedLocations << VORN_DATA->QMC->record(r).value("hw1").toString();
    EXPECT_EQ(listedLocations, (QStringList{u("二号架"), u("库一"), u("库一"), ""}));
}

TEST_P(GoodsMaintenance, PricesTooLargeToStoreAreRefusedBeforeAnythingIsWritten) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.addCodeNames();
    f.addGoods("001", "Goods");
    Tformmczj w;
    showActive(w);
    takeAllGoods(w);
    GoodsBufferModel& buffer = *w.bufferModel();
    ASSERT_EQ(buffer.rowCount(), 1);
    const QModelIndex price = buffer.index(0, buffer.columnOf("dj0"));
    // Ctrl+A selects the whole cell text so typing replaces it. Tab commits, and Escape closes the
    // next cell's editor that Tab opened, returning focus to the grid.
    const auto typeIntoPrice = [&](const QString& text) {
        w.DBGrid1->setCurrentIndex(price);
        press(Qt::Key_F2);
        press(Qt::Key_A, Qt::ControlModifier);
        type(text.toLatin1().constData());
        press(Qt::Key_Tab);
        press(Qt::Key_Escape); // the next cell's editor, opened by Tab
        ASSERT_EQ(QApplication::focusWidget(), w.DBGrid1);
    };
    const QString tooLarge = u("超出可保存的范围");
    // 1e16 and 1e17, twenty nines, 1e308 and 1e309 (beyond double range) all get one message,
    // labelled 进价： and containing 超出可保存的范围, and the cell keeps 10.
    for (const QString& text : {QString("100000000000000000"), QString("10000000000000000"), QString(20, '9'),
                                "1" + QString(308, '0'), "1" + QString(309, '0')}) {
        SCOPED_TRACE(text.left(24).toStdString());
        f.messages().clear();
        typeIntoPrice(text);
        ASSERT_EQ(f.messages().texts().size(), 1);
        EXPECT_TRUE(f.messages().texts()[0].startsWith(u("进价："))) << f.messages().texts()[0].toStdString();
        EXPECT_TRUE(f.messages().texts()[0].contains(tooLarge));
        EXPECT_EQ(bufferText(buffer, 0, "dj0"), "10") << "the stored price stays";
    }
    f.messages().clear();
    typeIntoPrice("abc");
    EXPECT_EQ(f.messages().texts(), QStringList{u("进价：'abc' 不是有效的浮点数值")});
    f.messages().clear();

    // The largest price that fits is taken and stored with every digit.
    typeIntoPrice("1234567890123456");
    w.bsele->click();
    EXPECT_TRUE(f.messages().texts().isEmpty());
    EXPECT_EQ(numberText(f.db().scalar("SELECT dj0 FROM mc WHERE bm = '001'").toDouble()),
              "1234567890123456");
    EXPECT_EQ(f.listedGoods(), QStringList{"001"});
}

TEST_P(GoodsMaintenance, DeleteFromTheListIsRefusedWhileStockRemains) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.addGoods("001", "Stocked");
    f.addGoods("002", "Empty");
    f.addBatch("001", 3);
    f.addBatch("002", 0);
    Tformmczj w;
    w.show();
    w.dbmc->setCurrentIndex(w.dbmc->model()->index(0, 0));
    // N1 deletes the current list item. Goods with stock 3 get one Notice refusing the delete.
    w.N1->trigger();
    ASSERT_EQ(f.messages().texts(), QStringList{u("库存不为0，无法删除！")});
    EXPECT_EQ(f.messages().messages()[0].kind, MessageKind::Notice);
    // 002's only batch is 0, so it is deleted silently and the message count stays at one.
    w.dbmc->setCurrentIndex(w.dbmc->model()->index(1, 0));
    w.N1->trigger();
    EXPECT_EQ(f.messages().texts().size(), 1) << "deleted without a question";
    EXPECT_EQ(f.listedGoods(), QStringList{"001"});
}

TEST_P(GoodsMaintenance, TheGoodsPickerOpensItUnderF8) {
    MasterDataFixture f(GetParam());
    f.login("00");
    f.addGoods("001", "Goods");
    int opened = 0;
    // Runs in place of the modal loop: after a 修改 the close is refused while the buffer holds a
    // row, and after 取消 it is allowed. That leaves the single unsaved-work message checked below.
    ScopedModalHook hook([&](QDialog& d) {
        auto* w = dynamic_cast<Tformmczj*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w)
            return int(QDialog::Rejected);
        ++opened;
        w->show();
        w->bdel->click();
        EXPECT_FALSE(w->close()) << "the buffer holds a row";
        w->BitBtn2->click();
        EXPECT_TRUE(w->close());
        return w->result();
    });
    TFORMSELECT& picker = goodsPicker();
    picker.show();
    // BitBtn1Click on the goods picker opens the maintenance window modally, as the F8 key in the
    // test's name does.
    picker.BitBtn1Click();
    picker.hide();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f.messages().texts(), QStringList{u("您刚才修改后未保存，请击<保存>或<取消>")});
}

TEST_P(GoodsMaintenance, TheMenuItemAndItsToolButtonOpenItModally) {
    MasterDataFixture f(GetParam());
    f.login("00");
    int opened = 0;
    ScopedModalHook hook([&](QDialog& d) {
        EXPECT_NE(dynamic_cast<Tformmczj*>(&d), nullptr);
        ++opened;
        return int(QDialog::Rejected);
    });
    // The menu action sjcsh_mc and the tool button ToolButton5 each open the window modally once.
    f.main().menuAction("sjcsh_mc")->trigger();
    f.main().findChild<QAction*>("ToolButton5")->trigger();
    EXPECT_EQ(opened, 2);
}
