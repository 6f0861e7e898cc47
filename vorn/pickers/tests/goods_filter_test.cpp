/*
 * Tests the goods-list SQL builders goodsPickerSql, goodsFilterSql and goodsPickSql against the
 * rows from addSampleGoods. It also tests GoodsFilter, which ties edits and check boxes to the
 * shared VORN_DATA->QMC list, and pickFieldFromOption. Most tests are case tables: each case sets
 * filter values, runs the built statement and compares the codes returned. Results are sorted
 * except where row order is under test. Quotes, "%" and "_" are checked to match as plain
 * characters.
 */
#include "picker_test_support.h"
#include "shell_fixture.h"
#include "vorn/pickers/goods_filter.h"
#include "vorn/pickers/goods_filter_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace vorn;
using namespace pickertest;

namespace {

// Keeps duplicates, so goods listed once per batch appear once per batch.
QStringList codes(vorntest::TestDb& t, const ledgero::Sql& sql, const QString& field = "bm") {
    QSqlQuery q = ledgero::run(t.db(), sql);
    QStringList out;
    while (q.next())
        out << q.value(field).toString();
    return out;
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

} // namespace

class GoodsLists : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(GoodsLists);

TEST_P(GoodsLists, PickerFilterMatchesLiterallyAndByPosition) {
    vorntest::TestDb t(GetParam());
    addSampleGoods(t);
    struct Case {
        const char* what;
        GoodsPickerFilter filter;
        QStringList expected;
    };
    // Builds a default filter and lets the case's lambda set the fields it tests.
    const auto f = [](auto set) {
        GoodsPickerFilter filter;
        set(filter);
        return filter;
    };
    const std::vector<Case> cases = {
        {"no filter lists every unmarked row", {}, {"001", "002", "003", "004"}},
        {"mnemonic from the first character only", f([](auto& x) { x.mnemonic = "AM"; }), {"001"}},
        {"mnemonic in any letter case", f([](auto& x) { x.mnemonic = "am"; }), {"001"}},
        {"name anywhere", f([](auto& x) { x.name = "AMXL"; }), {"002"}},
        {"name in any letter case", f([](auto& x) { x.name = "brien"; }), {"003"}},
        {"a quote is a character", f([](auto& x) { x.name = "'"; }), {"003"}},
        {"a percent sign is a character", f([](auto& x) { x.gg = "%"; }), {"002"}},
        {"an underscore is a character", f([](auto& x) { x.gg = "_"; }), {"003"}},
        {"barcode anywhere", f([](auto& x) { x.barcode = "69"; }), {"001", "002", "003", "004"}},
        {"blank filters are ignored", f([](auto& x) { x.name = "  "; }), {"001", "002", "003", "004"}},
        {"category and location codes",
         f([](auto& x) {
             x.category = "01";
             x.location = "A1";
         }),
         {"001", "003"}},
        {"stock mode lists batches", f([](auto& x) { x.stockMode = true; }), {"001", "001", "002"}},
        {"in stock only",
         f([](auto& x) {
             x.stockMode = true;
             x.inStockOnly = true;
         }),
         {"001", "002"}},
        {"in stock applies in stock mode only",
         f([](auto& x) { x.inStockOnly = true; }),
         {"001", "002", "003", "004"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(codes(t, goodsPickerSql(t.engine(), c.filter))), c.expected) << c.what;

    GoodsPickerFilter inStock;
    inStock.stockMode = true;
    inStock.inStockOnly = true;
    inStock.name = u("阿莫");
    // bz1 shows that only batch P1 of the named goods is kept.
    EXPECT_EQ(codes(t, goodsPickerSql(t.engine(), inStock), "bz1"), QStringList{"P1"})
        << "the empty batch is left out";
}

TEST_P(GoodsLists, PickerSortsByTheChosenKeysLastDescending) {
    vorntest::TestDb t(GetParam());
    addSampleGoods(t);
    // Only the last key sorts descending. "mcfl,mc.gg" sorts mcfl ascending with empty first, then
    // gg descending. ",mc.gg" skips the empty key, so gg is last and descending.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"xgsj", {"003", "002", "001", "004"}},
        {"mc.ID", {"004", "003", "002", "001"}},
        {"mcfl,mc.gg", {"004", "003", "001", "002"}}, // category ascending, empty first
        {",mc.gg", {"003", "004", "002", "001"}},     // an empty key is skipped
    };
    for (const auto& [sort, expected] : cases) {
        GoodsPickerFilter f;
        f.sort = sort;
        EXPECT_EQ(codes(t, goodsPickerSql(t.engine(), f)), expected) << sort.toStdString();
    }
    GoodsPickerFilter bad;
    // A sort text with a statement separator is refused with an exception instead of being built
    // into the statement.
    bad.sort = "mc.mc; DROP TABLE mc";
    EXPECT_THROW(goodsPickerSql(t.engine(), bad), std::invalid_argument);
}

TEST_P(GoodsLists, GoodsFilterOfEachWindow) {
    vorntest::TestDb t(GetParam());
    addSampleGoods(t);
    struct Case {
        const char* what;
        GoodsFilterKind kind;
        GoodsFilterValues values;
        QStringList expected;
    };
    const auto v = [](auto set) {
        GoodsFilterValues values;
        set(values);
        return values;
    };
    const auto form = GoodsFilterKind::GoodsForm;
    const auto stock = GoodsFilterKind::BatchStockQuery;
    const auto batch = GoodsFilterKind::BatchClassification;
    // The mnemonic " am " is trimmed and matched as a prefix. The BatchClassification barcode must
    // start with "69", which leaves out 003, while BatchStockQuery finds "69" anywhere.
    const std::vector<Case> cases = {
        {"no filter", form, {}, {"001", "002", "003", "004"}},
        {"mnemonic prefix", stock, v([](auto& x) { x.mnemonic = " am "; }), {"001"}},
        {"barcode anywhere", stock, v([](auto& x) { x.barcode = "69"; }), {"001", "002", "003", "004"}},
        {"classification barcode from the start",
         batch,
         v([](auto& x) { x.barcode = "69"; }),
         {"001", "002", "004"}},
        {"name with a quote", form, v([](auto& x) { x.name = "o'b"; }), {"003"}},
        {"gg with a percent sign", form, v([](auto& x) { x.gg = "10%"; }), {"002"}},
        {"category", form, v([](auto& x) { x.category = "02"; }), {"002"}},
        {"location", stock, v([](auto& x) { x.location = "A1"; }), {"001", "003"}},
        {"only blank location", batch, v([](auto& x) { x.blankLocation = true; }), {"004"}},
        {"only blank category", batch, v([](auto& x) { x.blankCategory = true; }), {"004"}},
        {"only blank member flag",
         batch,
         v([](auto& x) { x.blankMemberFlag = true; }),
         {"002", "003", "004"}},
        {"member flag", batch, v([](auto& x) { x.memberFlag = "1"; }), {"001"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(codes(t, goodsFilterSql(t.engine(), c.kind, c.values))), c.expected) << c.what;

    QSqlQuery q =
        ledgero::run(t.db(), goodsFilterSql(t.engine(), form, v([](auto& x) { x.name = u("阿莫"); })));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value("mcfl1").toString(), u("片剂"));
    EXPECT_EQ(q.value("hw1").toString(), u("一号架"));
    EXPECT_EQ(q.value("ywhuiyuan1").toString(), u("有"));
    // The fourth argument is a sort key; it changes no row count.
    EXPECT_EQ(codes(t, goodsFilterSql(t.engine(), stock, {}, "mc.mc")).size(), 4);
}

TEST_P(GoodsLists, TypeAheadLooksInTheChosenField) {
    vorntest::TestDb t(GetParam());
    addSampleGoods(t);
    struct Case {
        const char* what;
        GoodsPickKind kind;
        bool returnTicked, inStock;
        PickField field;
        const char* key;
        QStringList expected;
    };
    // Inbound finds the marked goods 005 that the picker leaves out. Outbound, and inbound with
    // returnTicked, read batches, so 001 appears twice.
    const std::vector<Case> cases = {
        {"name contains", GoodsPickKind::Stocktake, false, false, PickField::Name, "AMXL", {"002"}},
        {"mnemonic contains",
         GoodsPickKind::Stocktake,
         false,
         false,
         PickField::Mnemonic,
         "AM",
         {"001", "002"}},
        {"marked goods are found too",
         GoodsPickKind::Inbound,
         false,
         false,
         PickField::Barcode,
         "6905",
         {"005"}},
        {"gg with a percent sign", GoodsPickKind::Inbound, false, false, PickField::Gg, "10%", {"002"}},
        {"empty key matches all",
         GoodsPickKind::Inbound,
         false,
         false,
         PickField::Name,
         "",
         {"001", "002", "003", "004", "005"}},
        {"outbound reads batches",
         GoodsPickKind::Outbound,
         false,
         false,
         PickField::Mnemonic,
         "AM",
         {"001", "001", "002"}},
        {"outbound in stock",
         GoodsPickKind::Outbound,
         false,
         true,
         PickField::Mnemonic,
         "AM",
         {"001", "002"}},
        {"inbound return reads batches",
         GoodsPickKind::Inbound,
         true,
         false,
         PickField::Name,
         "阿莫",
         {"001", "001"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            sorted(codes(t, goodsPickSql(t.engine(), c.kind, c.returnTicked, c.inStock, c.field, u(c.key)))),
            c.expected)
            << c.what;
    QSqlQuery q = ledgero::run(
        t.db(), goodsPickSql(t.engine(), GoodsPickKind::Stocktake, false, false, PickField::Name, "OBT"));
    // A search on the Name field does not look at mnemonics.
    EXPECT_FALSE(q.next()) << "the name field ignores mnemonics";
}

TEST_P(GoodsLists, FilterControlsRebuildTheSharedList) {
    vorntest::ShellFixture f(GetParam());
    addSampleGoods(f.db());
    QWidget window;
    auto* name = new QLineEdit(&window);
    auto* mnemonic = new QLineEdit(&window);
    auto* category = new QComboBox(&window);
    auto* categoryAll = new QCheckBox(&window);
    auto* blankLocation = new QCheckBox(&window);
    GoodsFilterControls controls;
    controls.name = name;
    controls.mnemonic = mnemonic;
    controls.category = category;
    controls.categoryAll = categoryAll;
    controls.blankLocation = blankLocation;
    // Construction ticks categoryAll and disables the category combo, which then holds two
    // entries.
    GoodsFilter filter(GoodsFilterKind::BatchClassification, controls, &window);
    EXPECT_TRUE(categoryAll->isChecked());
    EXPECT_FALSE(category->isEnabled());
    EXPECT_EQ(category->count(), 2);
    const auto listed = [] { return sorted(column(vorn::VORN_DATA->QMC)); };

    filter.rebuild();
    EXPECT_EQ(listed(), (QStringList{"001", "002", "003", "004"}));
    // Edits rebuild the list as they change. The mnemonic is upper-cased as it is typed.
    mnemonic->setText("am");
    EXPECT_EQ(mnemonic->text(), "AM");
    EXPECT_EQ(listed(), QStringList{"001"});
    mnemonic->clear();
    categoryAll->click();
    EXPECT_TRUE(category->isEnabled());
    category->setCurrentIndex(category->findData("02", Qt::UserRole));
    EXPECT_EQ(listed(), QStringList{"002"});
    // Re-ticking categoryAll clears the category value, and all four goods return.
    categoryAll->click();
    EXPECT_EQ(filter.values().category, "");
    EXPECT_EQ(listed().size(), 4);
    blankLocation->setChecked(true);
    EXPECT_EQ(listed(), QStringList{"004"});

    name->setText("x");
    // clearEdits empties the edits and the list without rebuilding it.
    filter.clearEdits();
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(listed(), QStringList{}) << "emptied on closing, without a rebuild";
}

TEST(GoodsPickOption, SelectKeyNamesTheField) {
    // A missing or unknown option falls back to Name, and blanks around a number are ignored.
    EXPECT_EQ(pickFieldFromOption(std::nullopt), PickField::Name);
    EXPECT_EQ(pickFieldFromOption(QString("1")), PickField::Name);
    EXPECT_EQ(pickFieldFromOption(QString("2")), PickField::Mnemonic);
    EXPECT_EQ(pickFieldFromOption(QString(" 3 ")), PickField::Barcode);
    EXPECT_EQ(pickFieldFromOption(QString("4")), PickField::Gg);
    EXPECT_EQ(pickFieldFromOption(QString("x")), PickField::Name);
}
