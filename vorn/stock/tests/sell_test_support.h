#pragma once
// A small sale: goods 000001 (cost 2.60, retail 4.00) with batches A (10 left, worth 25.00) and
// B (8 left, worth 24.00), customer C001, and a workstation folder with its scratch table and range.
#include "ledgero/dbutil.h"
#include "ledgero/scratch.h"
#include "testdb.h"
#include "vorn/shell/config.h"
#include "vorn/stock/outbound_save.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

namespace selltest {

inline QString u(const char* s) {
    return QString::fromUtf8(s);
}

inline int addBatch(vorntest::TestDb& t, const QString& bm, double left, double value, const QString& bz1) {
    return t
        .scalar("INSERT INTO kucun (BM, MC, SHULIANG, JINE, qmkucun, qmjine, BZ1) "
                "VALUES (:bm, :mc, :q, :v, :q2, :v2, :bz1) RETURNING ID",
                {{":bm", bm},
                 {":mc", u("阿司匹林")},
                 {":q", left},
                 {":v", value},
                 {":q2", left},
                 {":v2", value},
                 {":bz1", bz1}})
        .toInt();
}

struct Sample {
    int batchA = 0, batchB = 0;
};

inline Sample addSample(vorntest::TestDb& t) {
    t.exec("INSERT INTO mc (bm, mc, gg, cd, dw, tm, pzwh, kcxx, dj0, dj1, dj2, dj3, ywhuiyuan, xz) "
           "VALUES ('000001', :mc, '0.3g', :cd, :dw, '6901', 'PZ1', 2, 2.6, 3.5, 3.8, 4, '1', '0')",
           {{":mc", u("阿司匹林")}, {":cd", u("北京")}, {":dw", u("盒")}});
    t.exec("INSERT INTO chukudanwei (mc, bm, zjm, dxdj) VALUES (:mc, 'C001', 'DF', '0'), (:mc2, 'C002', "
           "'TJ', '1')",
           {{":mc", u("东方药店")}, {":mc2", u("特价诊所")}});
    return {addBatch(t, "000001", 10, 25, "A"), addBatch(t, "000001", 8, 24, "B")};
}

// A staged line as the goods pick and the row refresh leave it.
struct StagedLine {
    int batch;
    double quantity;
    double unitCost = 2.6;
    double salePrice = 4;
    QString remark = QString();
};

inline void stage(QSqlDatabase& scratch, const StagedLine& l) {
    const vorn::stock::LineAmounts a = vorn::stock::lineAmounts(l.quantity, l.unitCost, l.salePrice);
    ledgero::run(scratch,
                 ledgero::Sql(u("INSERT INTO CHUKU (名称, 名称码, 名称号, cd, dw, 数量, 单价, 金额, shoujia, "
                                "shouje, 备注, zcsb, pzwh, kcxx, czy, kucunid, ph) VALUES (:mc, '000001', "
                                "'0.3g', :cd, :dw, :q, :dj, :je, :sj, :se, :bz, '6901', 'PZ1', 2, '01', :id, "
                                "'A')"),
                              {{":mc", u("阿司匹林")},
                               {":cd", u("北京")},
                               {":dw", u("盒")},
                               {":q", l.quantity},
                               {":dj", l.unitCost},
                               {":je", a.cost},
                               {":sj", l.salePrice},
                               {":se", a.sale},
                               {":bz", l.remark},
                               {":id", l.batch}}));
}

// The workstation: a program folder holding vorn.ini with an outbound range, and a scratch database.
class Workstation {
public:
    Workstation() {
        folder = dir.path() + "/";
        scratch = QSqlDatabase::addDatabase("QSQLITE", "scratch_" + QUuid::createUuid().toString());
        scratch.setDatabaseName(dir.filePath("vornfz.db"));
        scratch.open();
        ledgero::scratch::createScratchDatabase(scratch);
        setRange("0000000001", "0000000100", "0000000007");
    }
    ~Workstation() {
        const QString name = scratch.connectionName();
        scratch.close();
        scratch = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    void setRange(const QString& first, const QString& last, const QString& current) {
        vorn::writeOption(folder, "chuqsh", first);
        vorn::writeOption(folder, "chujsh", last);
        vorn::writeOption(folder, "chudq", current);
    }
    QString option(const QString& key) const { return vorn::readOption(folder, key).value_or("<missing>"); }
    int stagedLines() {
        QSqlQuery q = ledgero::run(scratch, ledgero::Sql("SELECT COUNT(*) FROM CHUKU", {}));
        return q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir dir;
    QString folder;
    QSqlDatabase scratch;
};

inline vorn::stock::OutboundHeader cashHeader() {
    vorn::stock::OutboundHeader h;
    h.date = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0));
    h.number = "0000000007";
    h.customerCode = "C001";
    h.customerName = u("东方药店");
    h.handler = u("王五");
    h.operatorCode = "01";
    h.settlement = vorn::stock::Settlement::Cash;
    return h;
}

} // namespace selltest
