#pragma once
// A shell fixture whose scratch database holds the goods buffer, and a few goods, stock and partner
// rows for the master data windows.
#include "ledgero/scratch.h"
#include "ledgero/utf8.h"
#include "shell_fixture.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace mdtest {

class MasterDataFixture : public vorntest::ShellFixture {
public:
    explicit MasterDataFixture(const std::string& engine) : ShellFixture(engine) {
        ledgero::schema::createTables(vorn::VORN_DATA->AC_VORNFZ,
                                      {*ledgero::scratch::findStagingTable("MC")});
    }

    // A goods row; the category, location and member-price code name rows of their tables.
    void addGoods(const QString& bm, const QString& mc, const QVariant& xz = QString("0")) {
        db().exec(
            "INSERT INTO mc (bm, mc, zjm, gg, dw, cd, mcfl, hw, ywhuiyuan, dj0, dj1, dj2, dj3, DJFD, "
            "kcxx, kcsx, tm, pzwh, xz, xgsj) VALUES (:bm, :mc, :zjm, 'G', :dw, 'CD', '01', 'A1', '1', 10, "
            "11, 12, 13, 0, 1, 9, :tm, 'PZ', :xz, '202401010000')",
            {{":bm", bm}, {":mc", mc}, {":zjm", "Z" + bm}, {":dw", u("盒")}, {":tm", "T" + bm}, {":xz", xz}});
    }
    void addCodeNames() {
        db().exec("INSERT INTO mcfl (MC, BM) VALUES (:a, '01'), (:b, '02')",
                  {{":a", u("片剂")}, {":b", u("针剂")}});
        db().exec("INSERT INTO ckmc (mc, bm, zjm) VALUES (:a, 'A1', 'YHJ')", {{":a", u("一号架")}});
    }
    void addBatch(const QString& bm, double qmkucun) {
        db().exec("INSERT INTO kucun (BM, qmkucun, SHULIANG) VALUES (:bm, :q, :q2)",
                  {{":bm", bm}, {":q", qmkucun}, {":q2", qmkucun}});
    }
    QSqlDatabase& scratch() { return vorn::VORN_DATA->AC_VORNFZ; }
    int bufferRows() {
        QSqlQuery q(scratch());
        q.exec("SELECT count(*) FROM MC");
        return q.next() ? q.value(0).toInt() : -1;
    }
    // The codes of the shared goods list, in order.
    QStringList listedGoods() {
        QStringList out;
        for (int r = 0; r < vorn::VORN_DATA->QMC->rowCount(); ++r)
            out << vorn::VORN_DATA->QMC->record(r).value("bm").toString();
        return out;
    }
};

} // namespace mdtest
