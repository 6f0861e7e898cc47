// The hot paths of a busy shop, each timed beside its floor: the least work that gives the same answer,
// written by hand on the same engine. Usage:
//   vorn_bench --engine=sqlite|postgresql --folder=DIR [--pg="host=… user=… dbname=…"] [--make-data
//   --scale=F] [--smoke] [--opening] [Google Benchmark flags]
// --opening runs only P6 (PostgreSQL), on a database of its own that it makes when absent.
// DIR is a program folder of its own (vorn.ini, data/); --make-data fills its database first unless it
// holds data made at the same scale. --smoke makes tiny data in a temporary folder (PostgreSQL: a new
// database beside the one VORN_TEST_PG names) and runs every benchmark once.
#include "bench/datagen.h"
#include "ledgero/dbutil.h"
#include "ledgero/schema.h"
#include "ledgero/scratch.h"
#include "ledgero/utf8.h"
#include "vorn/accounts/balances.h"
#include "vorn/app/startup.h"
#include "vorn/app/windows.h"
#include "vorn/pickers/goods_filter.h"
#include "vorn/pickers/goods_picker.h"
#include "vorn/shell/application.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/login.h"
#include "vorn/shell/messages.h"
#include "vorn/stock/number_range.h"
#include "vorn/stock/outbound_save.h"
#include "vorn/stock/stock_ledger.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <thread>

using ledgero::Sql;
using vorn::VORN_DATA;

namespace {

// Holds the command-line settings that main parses before anything else runs. Every other function
// reads them through the global `options` below, and the child processes get only folder and
// engine.
struct Options {
    // Only the exact text "postgresql" selects PostgreSQL. prepareFolder and makeData treat any
    // other value as SQLite.
    QString engine = "sqlite";
    // main makes this an absolute path ending in "/", because every path here is built by plain
    // concatenation, such as folder + "data/vornbench.db".
    QString folder;
    // pgValue reads it by splitting on spaces, so a value runs only up to the next space.
    QString pg; // libpq-style key=value text
    // Set only in child processes started by runChild. "startup", "empty" and "memory" each choose
    // a child mode in main; empty means this is the parent.
    QString child;
    bool makeData = false;
    bool smoke = false;
    bool opening = false;
    // Multiplies the generated volumes. It is also written into the made-at-scale marker, so a
    // rerun at the same scale keeps the data. --smoke forces 0.001.
    double scale = 1.0;
};
Options options;

// Returns the text after the first '=' of the first space-separated part whose key matches, so
// "host=db port=5433" gives "5433" for "port". A missing key gives an empty string, which callers
// treat as "not given".
QString pgValue(const QString& key) {
    for (const QString& part : options.pg.split(' ', Qt::SkipEmptyParts))
        if (part.section('=', 0, 0) == key)
            return part.section('=', 1);
    return {};
}

// Never returns. std::exit ends the whole process even when called from the seller thread, so
// callers use it as an abort and need no error path after it.
void fail(const QString& text) {
    std::fprintf(stderr, "vorn_bench: %s\n", text.toLocal8Bit().constData());
    std::exit(1);
}

// The program folder: vorn.ini naming the bench database, the scratch files.
void prepareFolder() {
    // mkpath also succeeds when the folder already exists, so a kept folder is reused without
    // complaint.
    QDir().mkpath(options.folder + "data");
    QDir().mkpath(options.folder + "backup");
    QDir().mkpath(options.folder + "model");
    const QString ini = options.folder + "vorn.ini";
    const bool pg = options.engine == "postgresql";
    // Rewritten on every run, so the ini always matches the engine and --pg of this run.
    vorn::iniWrite(ini, "sqlserver", "vorn_driver", pg ? "postgresql" : "sqlite");
    // With host=db and port=5433 this writes "db:5433". Without a port it writes just the host,
    // and SQLite gets an empty server.
    vorn::iniWrite(ini, "sqlserver", "vorn_server",
                   pg ? pgValue("host") + (pgValue("port").isEmpty() ? "" : ":" + pgValue("port")) : "");
    vorn::iniWrite(ini, "sqlserver", "vorn_db", pg ? pgValue("dbname") : "vornbench");
    vorn::iniWrite(ini, "sqlserver", "vorn_user", pg ? pgValue("user") : "sa");
    vorn::iniWrite(ini, "sqlserver", "vorn_password", pg ? pgValue("password") : "");
    // A pristine scratch database is built once under backup/ and copied over data/ on every run,
    // so each run starts from an empty scratch file without rebuilding it.
    const QString clean = options.folder + "backup/" + ledgero::scratch::kScratchFile;
    if (!QFile::exists(clean)) {
        {
            QSqlDatabase db =
                ledgero::connectSqlite("bench_scratch", clean, ledgero::SqliteJournal::Rollback);
            ledgero::scratch::createScratchDatabase(db);
            db.close();
        }
        QSqlDatabase::removeDatabase("bench_scratch");
    }
    // QFile::copy does not overwrite an existing file, so the old scratch copy has to go first.
    QFile::remove(options.folder + "data/" + ledgero::scratch::kScratchFile);
    QFile::copy(clean, options.folder + "data/" + ledgero::scratch::kScratchFile);
    // The sales of earlier runs stay in the kept data, so the range carries on where they left it.
    if (!vorn::readOption(options.folder, "chudq")) {
        vorn::writeOption(options.folder, "chuqsh", vornbench::kFirstFreeNumber);
        vorn::writeOption(options.folder, "chujsh", "9999999999");
        vorn::writeOption(options.folder, "chudq", vornbench::kFirstFreeNumber);
    }
}

// Passed to makeDatabase as its progress callback. It names each stage on stderr, keeping stdout
// clear for the benchmark report.
void progress(const char* what) {
    std::fprintf(stderr, "  making %s\n", what);
}

void makeData() {
    // The marker holds the scale as QByteArray::number writes it, such as "0.5". A run with
    // --scale=0.5 finds equal text and keeps the data, while any other scale, or a marker that
    // cannot be read, rebuilds.
    const QString marker = options.folder + "data/made-at-scale";
    QFile m(marker);
    if (m.open(QIODevice::ReadOnly) && m.readAll().trimmed() == QByteArray::number(options.scale))
        return;
    m.close();
    // The marker is removed before building and written back only after success, so an interrupted
    // build forces a full rebuild next time.
    QFile::remove(marker);
    QElapsedTimer timer;
    timer.start();
    std::fprintf(stderr, "Making the %s data at scale %g\n", qPrintable(options.engine), options.scale);
    QSqlDatabase db;
    if (options.engine == "postgresql") {
        {
            // Connects to the "postgres" maintenance database, because PostgreSQL will not drop
            // the database a session is connected to.
            QSqlDatabase admin =
                ledgero::addPostgres("bench_admin", {pgValue("host"), pgValue("port").toInt(), "postgres",
                                                     pgValue("user"), pgValue("password")});
            if (!admin.open())
                fail(admin.lastError().text());
            // WITH (FORCE) ends other sessions on the old database first. A failed drop is
            // ignored, but a failed CREATE stops the run.
            QSqlQuery(admin).exec("DROP DATABASE IF EXISTS " + pgValue("dbname") + " WITH (FORCE)");
            QSqlQuery create(admin);
            if (!create.exec("CREATE DATABASE " + pgValue("dbname")))
                fail(create.lastError().text());
            admin.close();
        }
        QSqlDatabase::removeDatabase("bench_admin");
        db = ledgero::addPostgres("bench_make", {pgValue("host"), pgValue("port").toInt(), pgValue("dbname"),
                                                 pgValue("user"), pgValue("password")});
        if (!db.open())
            fail(db.lastError().text());
    } else {
        const QString path = options.folder + "data/vornbench.db";
        // Also removes the -wal and -shm files. A stale write-ahead log left beside a fresh file
        // could otherwise be applied to it.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
        db = ledgero::connectSqlite("bench_make", path, ledgero::SqliteJournal::Wal);
    }
    try {
        // Any exception from generation ends the run with its message, and no marker is written.
        vornbench::makeDatabase(db, vornbench::volumesAt(options.scale), 24, progress);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
    }
    // The close, the release of the handle and removeDatabase have to come in this order, as in
    // the other connection scopes here.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench_make");
    // The marker is written only now, after every table has been made.
    if (m.open(QIODevice::WriteOnly))
        m.write(QByteArray::number(options.scale));
    std::fprintf(stderr, "Made in %.0f s\n", timer.elapsed() / 1000.0);
}

// Everything the benchmarks share: the data module on the folder's database, the workstation's
// number range, the goods of the 100-line sale.
struct Shop {
    // Owns the data module. Its AC_VORNZ connection is the shop database and AC_VORNFZ is the
    // workstation scratch database that P1 stages into.
    std::unique_ptr<vorn::TVORN_DATA> data;
    QSqlDatabase& db() { return data->AC_VORNZ; }
    ledgero::Engine engine() { return ledgero::engineOf(data->AC_VORNZ); }
    // One goods row of the sale. batch is the smallest kucun ID of that goods and cost is its dj0.
    // P1 sells 2 of each at cost times 1.3.
    struct Line {
        QString code, name, gg;
        int batch;
        double cost;
    };
    std::vector<Line> lines;
    // The goods whose stock ledger P4 reads: the one halfway through the goods codes.
    QString ledgerGoods;
    // Counts floor documents in this process. It is the suffix that keeps two P1_floor numbers
    // made in the same millisecond apart.
    int floorDocuments = 0;
};
// Built by openShop after the data exists and deleted at the end of main. Every benchmark except
// P5, memory and P6 reaches the database through it.
Shop* shop = nullptr;

void openShop() {
    shop = new Shop;
    shop->data = std::make_unique<vorn::TVORN_DATA>(options.folder);
    // Program code called later, such as the goods picker and P3b's VORN_DATA->QMC, reads this
    // global rather than taking the module as an argument.
    VORN_DATA = shop->data.get();
    if (!shop->data->openConnections())
        fail("cannot open the bench database: " + shop->data->AC_VORNZ.lastError().text());
    // A hundred goods spread over the table, each with its first batch.
    QSqlQuery count = ledgero::run(shop->db(), Sql("SELECT COUNT(*) FROM mc", {}));
    count.next();
    const int total = count.value(0).toInt();
    // finish releases the result so the connection is free before the prepared query below runs on
    // it.
    count.finish();
    QSqlQuery q(shop->db());
    // The join keeps only goods that have a kucun row, and MIN(k.ID) picks the earliest batch. A
    // goods without stock gives no row and stops the run.
    ledgero::prepare(q, Sql("SELECT m.mc, m.gg, m.dj0, MIN(k.ID) FROM mc m JOIN kucun k ON k.BM = m.bm "
                            "WHERE m.bm = :bm GROUP BY m.mc, m.gg, m.dj0",
                            {}));
    for (int i = 0; i < 100; ++i) {
        // The lines are evenly spaced over the table. With 100000 goods the step is 1000, giving
        // goods 0, 1000, …, 99000. Below 100 goods the step is 0 and all 100 lines name goods 0.
        const QString code = vornbench::goodsCode(i * (total / 100));
        q.bindValue(":bm", code);
        ledgero::exec(q);
        if (!q.next())
            fail("no goods " + code);
        shop->lines.push_back(
            {code, q.value(0).toString(), q.value(1).toString(), q.value(3).toInt(), q.value(2).toDouble()});
    }
    // With 100000 goods this is goodsCode(50000).
    shop->ledgerGoods = vornbench::goodsCode(total / 2);
}

// P1: a 100-line cash sale --------------------------------------------------------------------------

// Stages the sale's lines on the workstation; returns what the customer owes, paid in cash.
double stageSale() {
    // Staging goes to the scratch database only. The shop database is untouched until postOutbound
    // is called.
    QSqlDatabase& scratch = shop->data->AC_VORNFZ;
    // Clears the previous iteration's staged lines before the transaction opens, so every sale
    // starts from exactly these 100 lines.
    ledgero::run(scratch, Sql("DELETE FROM CHUKU", {}));
    ledgero::WriteTransaction tx(scratch);
    QSqlQuery q(scratch);
    ledgero::prepare(
        q, Sql(u("INSERT INTO CHUKU (名称, 名称码, 名称号, cd, dw, 数量, 单价, 金额, shoujia, shouje, "
                 "zcsb, pzwh, kcxx, czy, kucunid, ph) VALUES (:mc, :bm, :gg, :cd, :dw, 2, :dj, "
                 ":je, :sj, :se, '', '', 0, '01', :id, 'L0')"),
               {}));
    // The amount due is the sum of the lines' sale amounts. Each line is quantity 2 at a sale
    // price of cost times 1.3: cost 10 gives price 13.
    double due = 0;
    for (const Shop::Line& l : shop->lines) {
        const vorn::stock::LineAmounts a = vorn::stock::lineAmounts(2, l.cost, l.cost * 1.3);
        due += a.sale;
        q.bindValue(":mc", l.name);
        q.bindValue(":bm", l.code);
        q.bindValue(":gg", l.gg);
        q.bindValue(":cd", u("北京"));
        q.bindValue(":dw", u("盒"));
        q.bindValue(":dj", l.cost);
        q.bindValue(":je", a.cost);
        q.bindValue(":sj", l.cost * 1.3);
        q.bindValue(":se", a.sale);
        q.bindValue(":id", l.batch);
        ledgero::exec(q);
    }
    tx.commit();
    // Rounds to cents: 1234.5678 becomes 123456.78, rounds to 123457 and comes back as 1234.57.
    return std::round(due * 100) / 100;
}

void P1_ours(benchmark::State& state) {
    // Built once outside the loop, so successive sales draw numbers from one range object.
    vorn::stock::NumberRange numbers(options.folder, vorn::stock::DocumentKind::Outbound);
    for (auto _ : state) {
        // Staging and header filling fall outside the measured time, so only postOutbound is
        // timed.
        state.PauseTiming();
        const double due = stageSale();
        vorn::stock::OutboundHeader h;
        h.date = QDateTime::currentDateTime();
        h.number = numbers.currentInRange();
        h.customerCode = vornbench::customerCode(0);
        h.customerName = u("客户1药店");
        h.operatorCode = "01";
        h.handler = u("张三");
        h.settlement = vorn::stock::Settlement::Cash;
        state.ResumeTiming();
        const auto posting = vorn::stock::postOutbound(shop->db(), shop->data->AC_VORNFZ, h, due, numbers);
        benchmark::DoNotOptimize(posting.due);
    }
}

// Everything happens inside the timed loop, statement preparation included: draw the batch, reread
// the stock, write the sale line and ledger row, then one receipt, all in one transaction.
void P1_floor(benchmark::State& state) {
    QSqlDatabase& db = shop->db();
    for (auto _ : state) {
        // Unique across runs on the kept data.
        const QString number =
            QString("fl%1%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++shop->floorDocuments);
        const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
        ledgero::WriteTransaction tx(db);
        QSqlQuery used(db), draw(db), stock(db), line(db), ledger(db), receipt(db);
        // A clash with an existing document number stops the whole run rather than writing a
        // duplicate.
        ledgero::prepare(used, Sql("SELECT 1 FROM chuku WHERE NUMBER1 = :n LIMIT 1", {{":n", number}}));
        ledgero::exec(used);
        if (used.next())
            fail("floor number in use");
        ledgero::prepare(
            draw, Sql("UPDATE kucun SET qmkucun = qmkucun - :q, qmjine = qmjine - :v WHERE ID = :id", {}));
        // Sums every batch of the goods after this line's draw. The ledger row therefore records
        // the quantity and value left after the sale.
        ledgero::prepare(stock, Sql("SELECT SUM(qmkucun), SUM(qmjine) FROM kucun WHERE BM = :bm", {}));
        ledgero::prepare(
            line, Sql(u("INSERT INTO chuku (名称, 名称码, 名称号, 日期, 数量, SHOUJIA, SHOUJE, 单价, 金额, "
                        "LLM, 领料单位, NUMBER1, CZY, kucunid) VALUES (:mc, :bm, :gg, :rq, :q, :sj, :se, "
                        ":dj, :je, :llm, :dw, :n, '01', :id)"),
                      {}));
        ledgero::prepare(ledger,
                         Sql("INSERT INTO kucunmx (bm, mc, gg, rq, danhao, zhaiyao, chukushuliang, "
                             "chukudanjia, chukujine, kucunshuliang, kucundanjia, kucunjine, czy) VALUES "
                             "(:bm, :mc, :gg, :rq, :n, :zy, :q, :dj, :je, :ks, :kd, :kj, '01')",
                             {}));
        double due = 0;
        for (const Shop::Line& l : shop->lines) {
            const vorn::stock::LineAmounts a = vorn::stock::lineAmounts(2, l.cost, l.cost * 1.3);
            due += a.sale;
            draw.bindValue(":q", 2.0);
            draw.bindValue(":v", a.cost);
            draw.bindValue(":id", l.batch);
            ledgero::exec(draw);
            stock.bindValue(":bm", l.code);
            ledgero::exec(stock);
            // An aggregate with no GROUP BY always returns one row. When the goods has no batches
            // the sums are NULL and read as 0.
            stock.next();
            const double left = stock.value(0).toDouble(), worth = stock.value(1).toDouble();
            stock.finish();
            // Binds each named value through the pair list. Every placeholder of the statement
            // appears in it.
            for (const auto& [k, v] : ledgero::Binds{{":mc", l.name},
                                                     {":bm", l.code},
                                                     {":gg", l.gg},
                                                     {":rq", now},
                                                     {":q", 2.0},
                                                     {":sj", l.cost * 1.3},
                                                     {":se", a.sale},
                                                     {":dj", l.cost},
                                                     {":je", a.cost},
                                                     {":llm", vornbench::customerCode(0)},
                                                     {":dw", u("客户1药店")},
                                                     {":n", number},
                                                     {":id", l.batch}})
                line.bindValue(k, v);
            ledgero::exec(line);
            for (const auto& [k, v] : ledgero::Binds{{":bm", l.code},
                                                     {":mc", l.name},
                                                     {":gg", l.gg},
                                                     {":rq", now},
                                                     {":n", number},
                                                     {":zy", u("销售")},
                                                     {":q", 2.0},
                                                     {":dj", l.cost},
                                                     {":je", a.cost},
                                                     {":ks", left},
                                                     {":kd", l.cost},
                                                     {":kj", worth}})
                ledger.bindValue(k, v);
            ledgero::exec(ledger);
        }
        // Prepared after the loop because the receipt carries the sale's total, which is known
        // only once every line has been summed.
        ledgero::prepare(receipt,
                         Sql("INSERT INTO shoukuan (dan_wei, jin_e, fang_shi, shi_jian, number1, czy) "
                             "VALUES (:dw, :je, :fs, :rq, :n, '01')",
                             {{":dw", vornbench::customerCode(0)},
                              {":je", due},
                              {":fs", u("现金")},
                              {":rq", now},
                              {":n", number}}));
        ledgero::exec(receipt);
        // The 100 draws, 100 sale lines, 100 ledger rows and the receipt are committed together.
        tx.commit();
    }
}

// P2: receivable balances of all customers ------------------------------------------------------------

void chooseAllCustomers() {
    // Runs once before the timed loop. The work table is filled with every customer code under
    // operator '01', so computeBalances covers all customers.
    vorn::accounts::prepareBalanceWorkTable(shop->db(), vorn::accounts::BalanceKind::Receivable);
    ledgero::run(shop->db(), Sql("DELETE FROM yskqmyue", {}));
    ledgero::run(shop->db(), Sql("INSERT INTO yskqmyue (dwdm, czy) SELECT bm, '01' FROM chukudanwei", {}));
}

void P2_ours(benchmark::State& state) {
    chooseAllCustomers();
    // Only the balance computation is timed. The chosen customer set stays the same across
    // iterations.
    for (auto _ : state)
        vorn::accounts::computeBalances(shop->db(), vorn::accounts::BalanceKind::Receivable);
}

// Reads the three per-customer sums, from sales lines, yskyue and receipts, and adds them into one
// figure. These are the grouped totals a receivable balance is built from.
void P2_floor(benchmark::State& state) {
    for (auto _ : state) {
        double total = 0;
        for (const char* sum : {"SELECT llm, SUM(shouje) FROM chuku GROUP BY llm",
                                "SELECT dwdm, SUM(je) FROM yskyue GROUP BY dwdm",
                                "SELECT dan_wei, SUM(jin_e) FROM shoukuan GROUP BY dan_wei"}) {
            QSqlQuery q = ledgero::run(shop->db(), Sql(sum, {}));
            while (q.next())
                total += q.value(1).toDouble();
        }
        benchmark::DoNotOptimize(total);
    }
}

// P3: the goods picker's search, mnemonic "AM" and name "西林" ------------------------------------------

int readAll(QSqlQuery& q) {
    int rows = 0;
    // The column count is taken once from the result's record and reused for every row.
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++rows;
    }
    return rows;
}

void P3_ours(benchmark::State& state) {
    vorn::GoodsPickerFilter f;
    f.mnemonic = "AM";
    f.name = u("西林");
    f.sort = "xgsj";
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q = ledgero::run(shop->db(), vorn::goodsPickerSql(shop->engine(), f));
        rows = readAll(q);
    }
    // Reports the row count of the last iteration. Every iteration runs the same query on
    // unchanged data.
    state.counters["rows"] = rows;
}

void P3_floor(benchmark::State& state) {
    const bool pg = shop->engine() == ledgero::Engine::PostgreSQL;
    const QString text =
        pg ? u("SELECT * FROM mc WHERE lower(zjm::text) ~>=~ 'am' AND lower(zjm::text) ~<~ 'an' AND "
               "lower(mc::text) LIKE '%西林%' AND COALESCE(xz,'') <> '1' ORDER BY xgsj DESC NULLS LAST")
           : u("SELECT * FROM mc WHERE zjm >= 'AM' AND zjm < 'AN' AND mc LIKE '%西林%' AND COALESCE(xz,'') "
               "<> '1' "
               "ORDER BY xgsj DESC NULLS LAST");
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q = ledgero::run(shop->db(), Sql(text, {}));
        rows = readAll(q);
    }
    state.counters["rows"] = rows;
}

// P3b: opening the goods picker: its marks reset and its list shown --------------------------------------

void P3b_ours(benchmark::State& state) {
    // The picker window is made once. Each iteration times only FormActivate, the picker's
    // opening.
    vorn::makeGoodsPicker();
    vorn::TFORMSELECT& picker = vorn::goodsPicker();
    for (auto _ : state) {
        state.PauseTiming();
        // A few goods marked by a pick since the last opening.
        ledgero::run(
            shop->db(),
            Sql("UPDATE mc SET xz = '1' WHERE bm IN (:a, :b, :c)",
                {{":a", shop->lines[1].code}, {":b", shop->lines[2].code}, {":c", shop->lines[3].code}}));
        state.ResumeTiming();
        picker.FormActivate();
        // Reads the row count of QMC so that the list's contents are used after the opening.
        benchmark::DoNotOptimize(VORN_DATA->QMC->rowCount());
    }
}

// P4: the stock ledger of one goods item ------------------------------------------------------------------

const QDate kLedgerStart(2023, 1, 1);

void P4_ours(benchmark::State& state) {
    int rows = 0;
    for (auto _ : state)
        rows =
            int(vorn::stock::queryLedger(shop->db(), shop->ledgerGoods, kLedgerStart, QDate(), "01").size());
    state.counters["rows"] = rows;
}

void P4_floor(benchmark::State& state) {
    int rows = 0;
    for (auto _ : state) {
        // The opening balance is the newest kucunmx row before the start, by id. The movements are
        // then every row from the start on, in id order.
        QSqlQuery opening = ledgero::run(
            shop->db(),
            Sql("SELECT kucunshuliang, kucundanjia, kucunjine FROM kucunmx WHERE bm = :bm AND rq < :s "
                "ORDER BY id DESC LIMIT 1",
                {{":bm", shop->ledgerGoods}, {":s", "2023-01-01 00:00:00"}}));
        opening.next();
        QSqlQuery q =
            ledgero::run(shop->db(), Sql("SELECT * FROM kucunmx WHERE bm = :bm AND rq >= :s ORDER BY id",
                                         {{":bm", shop->ledgerGoods}, {":s", "2023-01-01 00:00:00"}}));
        // rows counts the opening as one row whether or not the first query found one.
        rows = 1 + readAll(q);
    }
    state.counters["rows"] = rows;
}

// P6: the program opened on an earlier build's database while another workstation sells ---------------
// A database of its own beside the shop's: 2,000,000 sales lines (times the scale) whose customer index
// has an earlier build's definition, so the opening replaces it. The figure is the longest a sale line of
// another connection waited meanwhile; the time is the opening's.

QSqlDatabase openingConnection(const QString& name) {
    // Each call opens a new named connection to dbname + "_opening": dbname=shop gives
    // shop_opening. The caller has to remove the connection name afterwards.
    QSqlDatabase db =
        ledgero::addPostgres(name, {pgValue("host"), pgValue("port").toInt(), pgValue("dbname") + "_opening",
                                    pgValue("user"), pgValue("password")});
    if (!db.open())
        fail(db.lastError().text());
    return db;
}

void makeOpeningData() {
    // Scale 0.5 gives 1,000,000 lines. Scale 0.0001 would give 200, so the floor of 2000 applies.
    const int lines = std::max(2000, int(std::lround(2'000'000 * options.scale)));
    {
        QSqlDatabase admin =
            ledgero::addPostgres("p6_admin", {pgValue("host"), pgValue("port").toInt(), "postgres",
                                              pgValue("user"), pgValue("password")});
        if (!admin.open())
            fail(admin.lastError().text());
        QSqlQuery exists(admin);
        exists.exec("SELECT 1 FROM pg_database WHERE datname = '" + pgValue("dbname") + "_opening'");
        bool kept = exists.next();
        if (kept) {
            {
                QSqlDatabase db = openingConnection("p6_count");
                QSqlQuery count(db);
                // Counts the generated lines only, leaving out the seller's 'p6' rows; IS DISTINCT
                // FROM also counts rows whose NUMBER1 is NULL. The database is kept only when the
                // count equals lines exactly, so a different scale rebuilds it.
                kept = count.exec("SELECT count(*) FROM chuku WHERE NUMBER1 IS DISTINCT FROM 'p6'") &&
                       count.next() && count.value(0).toInt() == lines;
            }
            QSqlDatabase::removeDatabase("p6_count");
        }
        if (!kept) {
            std::fprintf(stderr, "Making %d sales lines for P6\n", lines);
            QSqlQuery(admin).exec("DROP DATABASE IF EXISTS " + pgValue("dbname") + "_opening WITH (FORCE)");
            QSqlQuery create(admin);
            if (!create.exec("CREATE DATABASE " + pgValue("dbname") + "_opening"))
                fail(create.lastError().text());
        }
        admin.close();
        // On the kept path the function returns inside the admin scope, so the handle is released
        // here first. removeDatabase then finds no live handle.
        if (kept) {
            admin = QSqlDatabase();
            QSqlDatabase::removeDatabase("p6_admin");
            return;
        }
    }
    QSqlDatabase::removeDatabase("p6_admin");
    {
        QSqlDatabase db = openingConnection("p6_make");
        // Every table is kept small except the sales lines, so the opening's time is spent mostly
        // on the sales table.
        vornbench::Volumes v;
        v.goods = 1000;
        v.batchesPerGoods = 1;
        v.customers = 1000;
        v.suppliers = 10;
        v.outboundLines = lines;
        v.receipts = 100;
        v.ledgerRows = 1000;
        try {
            vornbench::makeDatabase(db, v, 24, progress);
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        }
    }
    QSqlDatabase::removeDatabase("p6_make");
}

// Another workstation posting sale lines one by one, each in its own transaction, until stopped.
class Seller {
public:
    // thread_ is declared after every atomic, so the flags and counters are initialized before
    // sell starts. The constructor then waits for the first sale or a failure, so the timing
    // starts with the seller already posting.
    Seller() : thread_([this] { sell(); }) {
        while (sales_ == 0 && !failed_)
            std::this_thread::yield();
    }
    ~Seller() { stop(); }
    // The joinable check lets stop run twice without harm, as it does when P6_opening stops the
    // seller and the destructor then stops it again.
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    double longestMs() const { return longestMs_; }
    int sales() const { return sales_; }

private:
    void sell() {
        {
            // The connection is made inside the seller thread because a Qt SQL connection is used
            // in the thread that created it. The fixed name allows one Seller at a time.
            QSqlDatabase db = openingConnection("p6_seller");
            QSqlQuery q(db);
            // Prepared once with fixed values, so every sale is the same one-line insert. The 'p6'
            // mark lets each iteration's setup delete them.
            ledgero::prepare(q, Sql(u("INSERT INTO chuku (名称码, LLM, 日期, 数量, SHOUJE, NUMBER1) VALUES "
                                      "(:bm, :llm, :rq, 1, 12.5, 'p6')"),
                                    {{":bm", vornbench::goodsCode(0)},
                                     {":llm", vornbench::customerCode(0)},
                                     {":rq", QString("2026-12-14 10:00:00")}}));
            while (!stop_) {
                QElapsedTimer t;
                t.start();
                if (!q.exec()) {
                    std::fprintf(stderr, "P6 sale refused: %s\n", qPrintable(q.lastError().text()));
                    // Also ends the constructor's wait, so a refused first sale does not hang the
                    // benchmark.
                    failed_ = true;
                    break;
                }
                // The load followed by a store is enough because only this thread writes
                // longestMs_. It keeps the slowest single insert in milliseconds.
                longestMs_ = std::max(longestMs_.load(), t.nsecsElapsed() / 1e6);
                ++sales_;
            }
        }
        QSqlDatabase::removeDatabase("p6_seller");
    }

    std::atomic<bool> stop_{false}, failed_{false};
    // Read from the benchmark thread after stop has joined this thread.
    std::atomic<double> longestMs_{0};
    std::atomic<int> sales_{0};
    std::thread thread_;
};

// `longTransaction`: a report reading the sales lines at one snapshot stays open through the opening.
void P6_opening(benchmark::State& state, bool longTransaction) {
    double longest = 0;
    int sales = 0;
    {
        // The setup and report connections live across all iterations. The opener is new each
        // time, as a fresh program start would be.
        QSqlDatabase setup = openingConnection("p6_setup");
        QSqlDatabase report = openingConnection("p6_report");
        for (auto _ : state) {
            state.PauseTiming();
            // Puts back the earlier build's index under its old name and removes any new one. It
            // also deletes earlier seller lines, so every opening faces the same table.
            for (const char* statement :
                 {"DROP INDEX IF EXISTS chuku_llm_rq_new", "DROP INDEX IF EXISTS chuku_llm_rq",
                  "CREATE INDEX chuku_llm_rq ON chuku (LLM, 日期)", "DELETE FROM chuku WHERE NUMBER1 = 'p6'"})
                ledgero::run(setup, Sql(u(statement), {}));
            if (longTransaction) {
                // In PostgreSQL a REPEATABLE READ snapshot is taken at the first query, so the
                // count fixes it. It stays held until the ROLLBACK after the opening.
                ledgero::run(report, Sql("BEGIN ISOLATION LEVEL REPEATABLE READ", {}));
                ledgero::run(report, Sql("SELECT count(*) FROM chuku WHERE LLM = 'C00001'", {}));
            }
            // Constructed while paused, and it returns only once the seller has made its first
            // sale.
            auto seller = std::make_unique<Seller>();
            state.ResumeTiming();
            {
                QSqlDatabase opener = openingConnection("p6_opener");
                // Index errors are printed and the opening still counts as finished, matching
                // start-up.
                try { // as the program's start-up, which goes on without the indexes
                    ledgero::schema::ensureIndexes(opener);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "P6 indexes not made: %s\n", e.what());
                }
            }
            QSqlDatabase::removeDatabase("p6_opener");
            state.PauseTiming();
            seller->stop();
            // Keeps the worst wait over all iterations and sums the sales.
            longest = std::max(longest, seller->longestMs());
            sales += seller->sales();
            if (longTransaction)
                ledgero::run(report, Sql("ROLLBACK", {}));
            state.ResumeTiming();
        }
    }
    QSqlDatabase::removeDatabase("p6_setup");
    QSqlDatabase::removeDatabase("p6_report");
    state.counters["longest_wait_ms"] = longest;
    state.counters["sales"] = sales;
}

// The same sales with nothing opening, for as long as an opening took: what the machine itself costs.
void P6_floor(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        Seller seller;
        // Sells for a fixed 20 seconds, whatever the measured opening took.
        std::this_thread::sleep_for(std::chrono::seconds(20));
        seller.stop();
        longest = std::max(longest, seller.longestMs());
    }
    state.counters["longest_wait_ms"] = longest;
}

void registerOpeningBenchmarks() {
    // Each P6 benchmark runs once, in real milliseconds. The floor is registered first, so it runs
    // before the openings.
    benchmark::RegisterBenchmark("P6_opening_earlier_indexes/floor", P6_floor)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    for (bool longTransaction : {false, true})
        benchmark::RegisterBenchmark(
            longTransaction ? "P6_opening_earlier_indexes_long_transaction/ours"
                            : "P6_opening_earlier_indexes/ours",
            [longTransaction](benchmark::State& s) { P6_opening(s, longTransaction); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
}

// P5 and memory: processes of their own -------------------------------------------------------------------

qint64 runChild(const QString& child) {
    QProcess p;
    // Starts this same executable with --child, passing only folder and engine. The child
    // therefore works from the vorn.ini that prepareFolder wrote.
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({"--child=" + child, "--folder=" + options.folder, "--engine=" + options.engine});
    // The child's stderr goes straight through while stdout is captured, because stdout carries
    // the child's single number.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A runtime folder of this run's own, so another run's program never holds the one-instance lock.
    static QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    p.setProcessEnvironment(env);
    p.start();
    // Waits up to 600000 ms, ten minutes. A timeout or a non-zero exit stops the run.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        fail("child " + child + " failed");
    // Only the memory child prints a number. For the others the empty output converts to 0.
    return p.readAllStandardOutput().trimmed().toLongLong();
}

void P5_ours(benchmark::State& state) {
    // The time includes launching the process and the program's whole start-up to its login.
    for (auto _ : state)
        runChild("startup");
}

void P5_floor(benchmark::State& state) {
    // The floor child shows a single empty window and quits, giving the cost of a bare Qt process.
    for (auto _ : state)
        runChild("empty");
}

void Memory_picker(benchmark::State& state) {
    qint64 kb = 0;
    for (auto _ : state)
        kb = runChild("memory");
    // kilobytes to megabytes: 204800 gives 200.
    state.counters["peak_MB"] = double(kb) / 1024.0;
}

long peakKb() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    // ru_maxrss is the process's peak resident size, in kilobytes on Linux.
    return r.ru_maxrss;
}

// The program's own start-up up to its login dialog, which is then closed (leaving through the login).
int childStartup(vorn::Application& app) {
    // The translation and the window registry have to be in place before runVorn builds any
    // window.
    vorn::installChineseTranslation(app);
    vorn::registerWindows();
    struct AtLogin : QObject {
        // Installed on the application, so it sees events of every object. It returns false so
        // that every event still reaches its target.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (auto* login = qobject_cast<vorn::TPASSWORD*>(o); login && e->type() == QEvent::Show) {
                seen = true;
                // The click is queued with a zero timer so that it runs after the show event has
                // finished rather than inside it.
                QTimer::singleShot(0, login, [login] { login->Button2Click(); });
            }
            return false;
        }
        bool seen = false;
    } atLogin;
    app.installEventFilter(&atLogin);
    const int code = vorn::runVorn(app, options.folder, vorn::StartupOptions{0});
    // Without this check, a start-up that failed early would be timed as if it had reached its
    // login.
    if (!atLogin.seen)
        fail("the start-up ended before its login dialog");
    return code;
}

int childEmpty(QApplication& app) {
    QWidget w;
    w.resize(400, 300);
    // The quit is queued before exec, so the loop starts, shows the window and then quits on its
    // first pass.
    QTimer::singleShot(0, &app, [&app] { app.quit(); });
    w.show();
    return app.exec();
}

// The goods picker over the whole goods list, opened and scrolled a page, as a clerk holds it.
int childMemory() {
    vorn::TVORN_DATA data(options.folder);
    VORN_DATA = &data;
    if (!data.openConnections())
        fail("cannot open the bench database");
    // Loads the whole goods list first, so the peak includes the list a clerk's picker works over.
    data.openGoodsList();
    vorn::makeGoodsPicker();
    vorn::TFORMSELECT& picker = vorn::goodsPicker();
    picker.FormActivate();
    picker.show();
    // Lets the picker lay out and paint before the scroll and before the peak is read.
    QApplication::processEvents();
    if (auto* grid = picker.findChild<QTableView*>("dbmc")) {
        // Scrolls the picker grid 50 scroll-bar steps down from where it stands, then processes
        // events so that the newly visible rows are fetched and drawn.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() + 50);
        QApplication::processEvents();
    }
    // The parent reads this line through runChild. It is the only output the child writes to
    // stdout.
    std::printf("%ld\n", peakKb());
    picker.hide();
    // Cleared before data goes out of scope, so the global never points at a destroyed module.
    VORN_DATA = nullptr;
    return 0;
}

void registerBenchmarks() {
    const bool smoke = options.smoke;
    // --smoke overrides every iteration count with 1, so each benchmark runs once.
    const auto add = [smoke](const char* name, void (*fn)(benchmark::State&), int iterations) {
        auto* b = benchmark::RegisterBenchmark(name, fn);
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(smoke ? 1 : iterations);
    };
    add("P1_sale_100_lines/ours", P1_ours, 20);
    add("P1_sale_100_lines/floor", P1_floor, 20);
    // P2 runs 3 iterations where most run 20, because each computation covers every customer.
    add("P2_receivable_balances/ours", P2_ours, 3);
    add("P2_receivable_balances/floor", P2_floor, 3);
    add("P3_picker_search/ours", P3_ours, 20);
    add("P3_picker_search/floor", P3_floor, 20);
    add("P3b_picker_opening/ours", P3b_ours, 20);
    add("P4_stock_ledger/ours", P4_ours, 20);
    add("P4_stock_ledger/floor", P4_floor, 20);
    add("P5_startup_to_login/ours", P5_ours, 5);
    add("P5_startup_to_login/floor", P5_floor, 5);
    add("Memory_picker_100k_goods/ours", Memory_picker, 1);
}

// --smoke on PostgreSQL: a database of its own beside the one VORN_TEST_PG names, dropped at the end.
struct SmokeDatabase {
    QString name;
    // An empty name means no smoke database was made, as with SQLite or when no smoke run was
    // asked for. The drop happens on a maintenance connection, and its errors are ignored.
    ~SmokeDatabase() {
        if (name.isEmpty())
            return;
        {
            QSqlDatabase admin =
                ledgero::addPostgres("bench_drop", {pgValue("host"), pgValue("port").toInt(), "postgres",
                                                    pgValue("user"), pgValue("password")});
            if (admin.open())
                QSqlQuery(admin).exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            admin.close();
        }
        QSqlDatabase::removeDatabase("bench_drop");
    }
};

} // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform unless one is set, so the children's windows open without
    // a display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Keeps argv[0] and every argument not handled here. Both the application and Google Benchmark
    // take their own flags from this list.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith("--engine="))
            options.engine = a.section('=', 1);
        else if (a.startsWith("--folder="))
            options.folder = QDir(a.section('=', 1)).absolutePath() + "/";
        else if (a.startsWith("--pg="))
            options.pg = a.section('=', 1);
        else if (a.startsWith("--child="))
            options.child = a.section('=', 1);
        else if (a.startsWith("--scale="))
            options.scale = a.section('=', 1).toDouble();
        else if (a == "--make-data")
            options.makeData = true;
        else if (a == "--smoke")
            options.smoke = true;
        else if (a == "--opening")
            options.opening = true;
        else
            rest.push_back(argv[i]);
    }
    // The application is given restCount by reference and may remove its own flags. benchArgc
    // below starts from what is left.
    int restCount = int(rest.size());
    vorn::Application app(restCount, rest.data());
    // Child modes return before any benchmark is set up. The parent has already prepared the
    // folder they use.
    if (options.child == "startup")
        return childStartup(app);
    if (options.child == "empty")
        return childEmpty(app);
    if (options.child == "memory")
        return childMemory();

    // The opening benchmarks skip the folder and the shop entirely and work only on the _opening
    // database.
    if (options.opening) {
        if (options.engine != "postgresql" || pgValue("dbname").isEmpty())
            fail("--opening needs --engine=postgresql and --pg=\"host=… user=… dbname=…\"");
        makeOpeningData();
        registerOpeningBenchmarks();
        int benchArgc = restCount;
        benchmark::Initialize(&benchArgc, rest.data());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    QTemporaryDir smokeDir;
    // Declared after smokeDir, so at return it is destroyed first and the database is dropped
    // before the temporary folder goes.
    SmokeDatabase smokeDb;
    if (options.smoke) {
        options.folder = smokeDir.path() + "/";
        options.scale = 0.001;
        options.makeData = true;
        if (options.engine == "postgresql") {
            options.pg = qEnvironmentVariable("VORN_TEST_PG");
            if (options.pg.isEmpty()) {
                std::printf("no PostgreSQL (VORN_TEST_PG): nothing to run\n");
                return 0;
            }
            // The process id keeps parallel smoke runs apart: pid 4242 gives
            // vorn_bench_smoke_4242.
            smokeDb.name = QString("vorn_bench_smoke_%1").arg(QCoreApplication::applicationPid());
            QStringList parts;
            for (const QString& part : options.pg.split(' ', Qt::SkipEmptyParts))
                parts << (part.startsWith("dbname=") ? "dbname=" + smokeDb.name : part);
            options.pg = parts.join(' ');
            if (!options.pg.contains("dbname="))
                options.pg += " dbname=" + smokeDb.name;
        }
    }
    // Checked after the smoke setup, because --smoke supplies its own folder and database.
    if (options.folder.isEmpty())
        fail("--folder=DIR is missing");
    if (options.engine == "postgresql" && pgValue("dbname").isEmpty())
        fail("--pg=\"host=… user=… dbname=…\" is missing");
    // prepareFolder has to come first, because it writes the vorn.ini that the data module and the
    // children read. The data is then made before openShop queries it.
    prepareFolder();
    if (options.makeData)
        makeData();

    openShop();
    registerBenchmarks();
    int benchArgc = restCount;
    benchmark::Initialize(&benchArgc, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deleted before main returns, while the application object still exists, so the data module
    // closes its connections first.
    delete shop;
    shop = nullptr;
    return 0;
}
