/*
 * Checks FieldColumnModel, a proxy that shows a fixed list of columns, each named by a source
 * field with a header and an optional foreground color. It is tested over a source query model
 * that is requeried with different fields. With Fatal reporting, QAbstractItemModelTester aborts
 * on any breach of the model contract during those requeries.
 */
#include "testdb.h"
#include "vorn/pickers/field_columns.h"
#include "vorn/shell/data_module.h"

#include <QAbstractItemModelTester>
#include <QSqlQueryModel>
#include <gtest/gtest.h>

using namespace vorn;

class FieldColumns : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(FieldColumns);

TEST_P(FieldColumns, ColumnsFollowTheFieldsOfEachStatement) {
    vorntest::TestDb t(GetParam());
    t.exec("INSERT INTO mc (bm, mc, gg) VALUES ('001', 'Tea', '1kg'), ('002', 'Rice', '5kg')");
    QSqlQueryModel source;
    // GG is given upper-case against the lower-case gg field, and only the first column has a
    // color.
    FieldColumnModel model({{"GG", "规格", QColor(Qt::blue)}, {"kucunid", "批次"}, {"mc", "名称"}});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSourceModel(&source);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 3);

    // This statement lacks kucunid, and ORDER BY bm puts Rice, 5kg in row 1.
    requeryModel(&source, t.db(), ledgero::Sql("SELECT mc, gg FROM mc ORDER BY bm", {}));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, 0).data().toString(), "5kg") << "fields are found in any letter case";
    EXPECT_FALSE(model.index(1, 1).data().isValid()) << "a field the statement lacks stays empty";
    EXPECT_EQ(model.index(0, 2).data().toString(), "Tea");
    EXPECT_EQ(model.index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("名称"));
    EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);

    // Now kucunid is present (7) and mc is missing. columnOf still finds "MC" in column 2,
    // whatever the source holds.
    requeryModel(&source, t.db(),
                 ledgero::Sql("SELECT 7 AS kucunid, bm FROM mc WHERE bm = :b", {{":b", "002"}}));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 1).data().toInt(), 7);
    EXPECT_FALSE(model.index(0, 2).data().isValid());
    EXPECT_EQ(model.columnOf("MC"), 2);
}
