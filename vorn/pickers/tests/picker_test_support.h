#pragma once
// A handful of goods rows and stock batches for the goods picker and goods list tests.
#include "ledgero/utf8.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace pickertest {

// bm, mc, zjm, gg, tm, mcfl, hw, xz (NULL when empty), xgsj, dj0, ywhuiyuan
inline void addGoods(vorntest::TestDb& t, const QString& bm, const QString& mc, const QString& zjm,
                     const QString& gg, const QString& tm, const QString& mcfl, const QString& hw,
                     const QVariant& xz, const QString& xgsj, double dj0, const QString& yw = QString("")) {
    t.exec(
        "INSERT INTO mc (bm, mc, zjm, gg, tm, mcfl, hw, xz, xgsj, dj0, dj3, ywhuiyuan, cd, dw, pzwh, kcxx) "
        "VALUES (:bm, :mc, :zjm, :gg, :tm, :mcfl, :hw, :xz, :xgsj, :dj0, :dj3, :yw, :cd, :dw, :pzwh, :kcxx)",
        {{":bm", bm},
         {":mc", mc},
         {":zjm", zjm},
         {":gg", gg},
         {":tm", tm},
         {":mcfl", mcfl},
         {":hw", hw},
         {":xz", xz},
         {":xgsj", xgsj},
         {":dj0", dj0},
         {":dj3", dj0 + 1},
         {":yw", yw},
         {":cd", "cd" + bm},
         {":dw", u("盒")},
         {":pzwh", "pz" + bm},
         {":kcxx", 2.0}});
}

inline void addBatch(vorntest::TestDb& t, const QString& bm, double qmkucun, const QString& bz1) {
    t.exec("INSERT INTO kucun (BM, qmkucun, BZ1, SHULIANG) VALUES (:bm, :q, :bz1, :q2)",
           {{":bm", bm}, {":q", qmkucun}, {":bz1", bz1}, {":q2", qmkucun}});
}

// 001..004 free, 005 marked; 004 has neither category nor location; two categories, two locations
// and three stock batches.
inline void addSampleGoods(vorntest::TestDb& t) {
    const QVariant none(QMetaType::fromType<QString>());
    addGoods(t, "001", u("阿莫西林"), "AMXL", "0.25g", "6901", "01", "A1", QString("0"), "202401010000", 10,
             "1");
    addGoods(t, "002", u("复方AMXL片"), "FFAM", u("10%溶液"), "6902", "02", "A2", none, "202402010000", 20);
    addGoods(t, "003", "O'Brien tea", "OBT", "5_x", "1690", "01", "A1", QString("0"), "202403010000", 30);
    addGoods(t, "004", u("维生素C"), "WSSC", "100mg", "6903", "", "", QString("0"), "202312010000", 40);
    addGoods(t, "005", u("已选中"), "YXZ", "1g", "6905", "02", "A2", QString("1"), "202404010000", 50);
    t.exec("INSERT INTO mcfl (MC, BM) VALUES (:a, '01'), (:b, '02')", {{":a", u("片剂")}, {":b", u("针剂")}});
    t.exec("INSERT INTO ckmc (mc, bm) VALUES (:a, 'A1'), (:b, 'A2')",
           {{":a", u("一号架")}, {":b", u("二号架")}});
    addBatch(t, "001", 5, "P1");
    addBatch(t, "001", 0, "P0");
    addBatch(t, "002", 3, "P2");
}

// The values of `field` in the rows of a model, in order.
inline QStringList column(const QSqlQueryModel* m, const QString& field = "bm") {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->record(r).value(field).toString();
    return out;
}

} // namespace pickertest
