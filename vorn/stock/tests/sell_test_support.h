#pragma once
// A small sale: goods 000001 (cost 2.60, retail 4.00) with batches A (10 left, worth 25.00) and
// B (8 left, worth 24.00), customer C001, and a workstation folder with its scratch table and range.
#include "ledgero/dbutil.h"
#include "ledgero/newfunc.h"
#include "ledgero/scratch.h"
#include "ledgero/utf8.h"
#include "testdb.h"
#include "vorn/shell/config.h"
#include "vorn/stock/outbound_save.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <initializer_list>
#include <utility>
#include <vector>

namespace selltest {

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

// How many lines staging table `table` (a fixed name) holds.
inline int stagedCount(QSqlDatabase& scratch, const char* table) {
    QSqlQuery q = ledgero::run(scratch, ledgero::Sql(QString("SELECT COUNT(*) FROM ") + table, {}));
    return q.next() ? q.value(0).toInt() : -1;
}

// The shell fixture's scratch file holds a stand-in table; the document windows need the real
// staging tables.
inline void useRealStagingTables(QSqlDatabase& scratch) {
    ledgero::run(scratch, ledgero::Sql("DROP TABLE CHUKU", {}));
    ledgero::scratch::createScratchDatabase(scratch);
}

// While `keep` holds, staging table `table` (a fixed name) cannot be emptied: the lines stay as a
// program that died right after its commit leaves them.
inline void keepStagedLines(QSqlDatabase& scratch, const char* table, bool keep) {
    if (keep)
        ledgero::run(scratch, ledgero::Sql(QString("CREATE TRIGGER keep_staged BEFORE DELETE ON %1 "
                                                   "BEGIN SELECT RAISE(ABORT, 'died'); END")
                                               .arg(table),
                                           {}));
    else
        ledgero::run(scratch, ledgero::Sql("DROP TRIGGER keep_staged", {}));
}

inline void writeOptions(const QString& folder,
                         std::initializer_list<std::pair<const char*, const char*>> options) {
    for (const auto& [key, value] : options)
        vorn::writeOption(folder, key, value);
}

// Makes every commit fail that inserted into `table` (a fixed name): a check deferred to the commit.
inline void refuseCommitsInserting(vorntest::TestDb& t, const QString& table) {
    if (t.engine() == ledgero::Engine::PostgreSQL) {
        t.exec("CREATE FUNCTION refuse_line() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN RAISE EXCEPTION 'refused at commit'; END $$");
        t.exec("CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON " + table +
               " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_line()");
    } else {
        t.exec("CREATE TABLE parent_x (id INTEGER PRIMARY KEY)");
        t.exec("CREATE TABLE child_x (pid INTEGER REFERENCES parent_x(id) DEFERRABLE INITIALLY DEFERRED)");
        t.exec("CREATE TRIGGER refuse_at_commit AFTER INSERT ON " + table +
               " BEGIN INSERT INTO child_x VALUES (1); END");
        t.exec("PRAGMA foreign_keys = ON");
    }
}

// Makes every insert into `table` (chuku or ruku) fail whose 备注 is "fail": a save of such lines fails
// inside its transaction, saying "marked to fail".
inline void failLinesMarked(vorntest::TestDb& t, const QString& table) {
    if (t.engine() == ledgero::Engine::PostgreSQL) {
        t.exec(
            u("CREATE OR REPLACE FUNCTION fail_marked() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
              "IF NEW.\"备注\" = 'fail' THEN RAISE EXCEPTION 'marked to fail'; END IF; RETURN NEW; END $$"));
        t.exec("CREATE TRIGGER fail_marked_" + table + " BEFORE INSERT ON " + table +
               " FOR EACH ROW EXECUTE FUNCTION fail_marked()");
    } else {
        t.exec(u("CREATE TRIGGER fail_marked_%1 BEFORE INSERT ON %1 WHEN NEW.备注 = 'fail' "
                 "BEGIN SELECT RAISE(ABORT, 'marked to fail'); END")
                   .arg(table));
    }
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
    int stagedLines() { return stagedCount(scratch, "CHUKU"); }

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

// What a clerk types into a document's date box and the moment it stands for; an invalid moment for
// a text the box refuses, which leaves the moment shown before.
struct TypedDocumentDate {
    const char* typed;
    QDateTime moment;
};
inline std::vector<TypedDocumentDate> typedDocumentDates() {
    const QDate day(2026, 3, 5);
    return {{"2026-03-05", QDateTime(day, QTime(0, 0))},
            {"2026/3/5", QDateTime(day, QTime(0, 0))},
            {"2026.03.05", QDateTime(day, QTime(0, 0))},
            {"20260305", QDateTime(day, QTime(0, 0))},
            {"2026-03-05 10:30", QDateTime(day, QTime(10, 30))},
            {"2026/3/5 8:05:09", QDateTime(day, QTime(8, 5, 9))},
            {"2026-13-01", {}},
            {"2026-02-30", {}},
            {"0000-01-01", {}}};
}

// The clock stands at `now` while this lives.
struct FixedClock {
    explicit FixedClock(const QDateTime& now) {
        ledgero::setClock([now] { return now; });
    }
    ~FixedClock() { ledgero::setClock({}); }
};

} // namespace selltest
