/*
 * Builds a fresh database filled with a made-up, reproducible shop history for the benchmarks.
 * makeDatabase switches the engine to unsynchronised writes, creates the schema and drops its
 * secondary indexes. It then fills each group of tables in its own write transaction through
 * BulkInsert, which gathers rows into multi-row prepared INSERT statements. The goods made first
 * stay in memory, so batches, outbound lines and ledger rows reuse their names, specs and costs. A
 * single seeded mt19937 drives every random choice, so the same seed and volumes give the same
 * rows, as long as the order of calls stays the same.
 */
#include "bench/datagen.h"
#include "ledgero/utf8.h"

#include "ledgero/dbutil.h"
#include "ledgero/schema.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vornbench {
using ledgero::Sql;

namespace {

// Rounds to the nearest cent, e.g. 7.77 × 1.3 = 10.101 → round(1010.1) = 1010 → 10.1.
double cents(double v) {
    return std::round(v * 100) / 100;
}

// Rows go in many to a statement, the statement prepared once per table.
class BulkInsert {
public:
    // Rows per statement are 30000 divided by the column count, capped at 500 and at least 1,
    // which keeps each statement at or below 30000 placeholders; for the 20-column mc table 1500
    // becomes 500. full_ is prepared once for exactly that many rows.
    BulkInsert(QSqlDatabase& db, const QString& table, const QStringList& columns)
        : db_(db), table_(table), columns_(columns),
          perStatement_(std::max(1, std::min(500, 30000 / int(columns.size())))), full_(db) {
        prepareFor(full_, perStatement_);
    }
    // Each row must hold one value per column in column order, since flush binds positions
    // consecutively; a full buffer goes out through the reused full_ statement.
    void add(QVariantList row) {
        rows_.push_back(std::move(row));
        if (int(rows_.size()) == perStatement_)
            flush(full_);
    }
    // The remainder, fewer rows than perStatement_, needs a statement sized to it. With 1050 rows
    // at 500 per statement, add sends two full statements and finish sends 50 rows. Rows added
    // without a final finish are never written.
    void finish() {
        if (rows_.empty())
            return;
        QSqlQuery rest(db_);
        prepareFor(rest, int(rows_.size()));
        flush(rest);
    }

private:
    // Produces "INSERT INTO t (a,b) VALUES (?,?),(?,?)…" with `rows` placeholder groups.
    void prepareFor(QSqlQuery& q, int rows) {
        const QString one = "(" + QStringList(columns_.size(), "?").join(",") + ")";
        ledgero::prepare(q,
                         Sql("INSERT INTO " + table_ + " (" + columns_.join(",") + ") VALUES " +
                                 QStringList(rows, one).join(","),
                             {}),
                         "INSERT " + table_ + ": ");
    }
    // Positions run across rows, so row r, column c binds at r × columns + c. The buffer is
    // cleared afterwards, so the next batch rebinds the same full_ statement.
    void flush(QSqlQuery& q) {
        int i = 0;
        for (const QVariantList& row : rows_)
            for (const QVariant& v : row)
                q.bindValue(i++, v);
        ledgero::exec(q, "INSERT " + table_ + ": ");
        rows_.clear();
    }

    QSqlDatabase& db_;
    QString table_;
    QStringList columns_;
    int perStatement_;
    QSqlQuery full_;
    std::vector<QVariantList> rows_;
};

// fill runs inside one write transaction, and commit is reached only if fill returns normally.
template <class Fill> void inOneTransaction(QSqlDatabase& db, Fill&& fill) {
    ledgero::WriteTransaction tx(db);
    fill();
    tx.commit();
}

// A piece of a made-up goods name with its initials; stem + middle + form gives the name, and
// their initials joined give zjm.
struct NamePiece {
    const char* text;
    const char* initials;
};
constexpr NamePiece kStems[] = {{"阿莫", "AM"},    {"头孢", "TB"},    {"布洛", "BL"}, {"维生素", "WSS"},
                                {"葡萄糖", "PTT"}, {"板蓝根", "BLG"}, {"感冒", "GM"}, {"复方", "FF"},
                                {"氨苄", "AB"},    {"青霉素", "QMS"}, {"甘草", "GC"}, {"红霉素", "HMS"},
                                {"克拉", "KL"},    {"罗红", "LH"},    {"阿奇", "AQ"}, {"双黄连", "SHL"}};
// The empty middle gives names made of stem + form only.
constexpr NamePiece kMiddles[] = {{"西林", "XL"}, {"芬", "F"}, {"霉素", "MS"}, {"清热", "QR"},
                                  {"", ""},       {"地", "D"}, {"沙星", "SX"}, {"钙", "G"},
                                  {"灵", "L"},    {"宁", "N"}, {"康", "K"},    {"舒", "S"},
                                  {"泰", "T"},    {"安", "A"}, {"维", "W"}};
constexpr NamePiece kForms[] = {{"胶囊", "JN"},    {"片", "P"},    {"颗粒", "KL"},    {"口服液", "KFY"},
                                {"注射液", "ZSY"}, {"软膏", "RG"}, {"滴眼液", "DYY"}, {"糖浆", "TJ"}};

QString dateText(const QDateTime& base, qint64 seconds) {
    return base.addSecs(seconds).toString("yyyy-MM-dd HH:mm:ss");
}

// The names are collected and the query finished before any DROP runs, so no drop happens while
// the SELECT is still open. Primary-key indexes (named *_pkey) are left on PostgreSQL; on SQLite,
// `sql IS NOT NULL` skips the indexes SQLite makes itself.
void dropIndexes(QSqlDatabase& db) {
    const bool pg = ledgero::engineOf(db) == ledgero::Engine::PostgreSQL;
    QStringList names;
    QSqlQuery q = ledgero::run(
        db, Sql(pg ? "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND indexname NOT "
                     "LIKE '%_pkey'"
                   : "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
                {}));
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    for (const QString& n : names)
        ledgero::run(db, Sql("DROP INDEX " + n, {}));
}

} // namespace

// Each count is the default times fraction, rounded, but never below its floor. At fraction 0.001,
// goods is 100 → 150 and ledgerRows is 5000. batchesPerGoods and linesPerDocument keep their
// defaults.
Volumes volumesAt(double fraction) {
    const auto part = [fraction](int full, int least) {
        return std::max(least, int(std::lround(full * fraction)));
    };
    Volumes v;
    const Volumes full;
    v.goods = part(full.goods, 150);
    v.customers = part(full.customers, 5);
    v.suppliers = part(full.suppliers, 3);
    v.outboundLines = part(full.outboundLines, 200);
    v.receipts = part(full.receipts, 50);
    v.ledgerRows = part(full.ledgerRows, 1000);
    return v;
}

// Index 0 gives "000001" (six digits, zero-padded); customerCode(0) gives "C00001".
QString goodsCode(int index) {
    return QString("%1").arg(index + 1, 6, 10, QChar('0'));
}

QString customerCode(int index) {
    return QString("C%1").arg(index + 1, 5, 10, QChar('0'));
}

void makeDatabase(QSqlDatabase& db, const Volumes& v, std::uint32_t seed, void (*progress)(const char*)) {
    const auto say = [progress](const char* what) {
        if (progress)
            progress(what);
    };
    const bool pg = ledgero::engineOf(db) == ledgero::Engine::PostgreSQL;
    ledgero::ensureOpen(db);
    if (pg) {
        ledgero::run(db, Sql("CREATE EXTENSION IF NOT EXISTS citext", {}));
        ledgero::run(db, Sql("CREATE EXTENSION IF NOT EXISTS pg_trgm", {}));
        ledgero::run(db, Sql("SET synchronous_commit = off", {}));
    } else {
        ledgero::run(db, Sql("PRAGMA synchronous = OFF", {}));
    }
    say("schema");
    ledgero::schema::createDatabase(db, "123456");
    dropIndexes(db);

    std::mt19937 rng(seed);
    // Gives 0..n-1 by modulo. Every table draws from this one generator in a fixed order, which is
    // what makes a seed repeatable.
    const auto pick = [&rng](int n) { return int(rng() % std::uint32_t(n)); };
    const QDateTime base(QDate(2020, 1, 1), QTime(8, 0));
    // Six 365-day years in seconds from 2020-01-01 08:00; every generated date falls within it.
    const qint64 span = 6LL * 365 * 24 * 3600;

    struct Goods {
        QString name, gg, tm;
        double cost;
    };
    // Filled by the goods pass and read by every later pass by goods index.
    std::vector<Goods> goods(size_t(v.goods));
    say("goods");
    inOneTransaction(db, [&] {
        BulkInsert mc(db, "mc",
                      {"bm",  "mc",  "gg",  "tm",  "dw",   "cd", "zjm",  "kcxx", "kcsx", "DJFD",
                       "dj0", "dj1", "dj2", "dj3", "pzwh", "xz", "xgsj", "hw",   "mcfl", "ywhuiyuan"});
        for (int i = 0; i < v.goods; ++i) {
            const NamePiece& a = kStems[pick(std::size(kStems))];
            const NamePiece& b = kMiddles[pick(std::size(kMiddles))];
            const NamePiece& c = kForms[pick(std::size(kForms))];
            Goods& g = goods[size_t(i)];
            g.name = u(a.text) + u(b.text) + u(c.text);
            // E.g. picks 0 and 0 give "50mg*6"; strengths run 50..500 mg and counts 6..48.
            g.gg = QString("%1mg*%2").arg(50 * (1 + pick(10))).arg(6 * (1 + pick(8)));
            // "69" plus 11 digits, so i = 0 gives the 13-character "6900000000001".
            g.tm = QString("69%1").arg(i + 1, 11, 10, QChar('0'));
            // Cost ranges 1.00..50.99.
            g.cost = cents(1 + pick(5000) / 100.0);
            // dj0 is the cost and dj1..dj3 are 1.3, 1.4 and 1.5 times it. xgsj steps ten minutes
            // per goods. hw and mcfl pick codes 01..05 and 01..09, matching the warehouses and
            // categories inserted below.
            mc.add({goodsCode(i),
                    g.name,
                    g.gg,
                    g.tm,
                    u("盒"),
                    u("北京"),
                    QString::fromLatin1(a.initials) + b.initials + c.initials,
                    0.0,
                    0.0,
                    0.0,
                    g.cost,
                    cents(g.cost * 1.3),
                    cents(g.cost * 1.4),
                    cents(g.cost * 1.5),
                    QString("H2000%1").arg(i, 4, 10, QChar('0')),
                    QString("0"),
                    base.addSecs(qint64(i) * 600).toString("yyyyMMddHHmm"),
                    QString("0%1").arg(1 + pick(5)),
                    QString("0%1").arg(1 + pick(9)),
                    QString("0")});
        }
        mc.finish();
        BulkInsert ckmc(db, "ckmc", {"mc", "bm", "zjm"});
        for (int i = 1; i <= 5; ++i)
            ckmc.add({u("%1号库").arg(i), QString("0%1").arg(i), QString("%1HK").arg(i)});
        ckmc.finish();
        BulkInsert mcfl(db, "mcfl", {"MC", "BM"});
        for (int i = 1; i <= 9; ++i)
            mcfl.add({u("类别%1").arg(i), QString("0%1").arg(i)});
        mcfl.finish();
    });

    say("batches");
    inOneTransaction(db, [&] {
        BulkInsert kucun(db, "kucun",
                         {"RQ", "GUIGE", "BM", "MC", "CHANDI", "PZWH", "SHULIANG", "DW", "DANJIA", "JINE",
                          "BZ1", "YXQ", "qmkucun", "qmjine"});
        // Batches go in goods by goods. The kucunid computed for outbound lines counts on batch
        // ids following this order from 1, so goods gi, batch b is gi × batchesPerGoods + b + 1.
        for (int i = 0; i < v.goods; ++i)
            for (int b = 0; b < v.batchesPerGoods; ++b) {
                const Goods& g = goods[size_t(i)];
                // Plenty left, so the benchmarks' sales never empty a batch.
                const double left = 100000;
                // The date is a random whole minute within the span.
                kucun.add({dateText(base, pick(int(span / 60)) * 60LL), g.gg, goodsCode(i), g.name, u("北京"),
                           QString("PZ%1").arg(i), left, u("盒"), g.cost, cents(left * g.cost),
                           QString("L%1").arg(b), QString("2027-12"), left, cents(left * g.cost)});
            }
        kucun.finish();
    });

    say("customers");
    inOneTransaction(db, [&] {
        BulkInsert customers(db, "chukudanwei", {"mc", "bm", "zjm", "dxdj", "XZ"});
        BulkInsert openings(db, "yskyue", {"rq", "dwdm", "je", "CZY"});
        for (int i = 0; i < v.customers; ++i) {
            customers.add({u("客户%1药店").arg(i + 1), customerCode(i), QString("KH%1").arg(i + 1),
                           QString("0"), QString("0")});
            // Each customer gets an opening balance of 0..9999.9 dated at the base.
            openings.add({dateText(base, 0), customerCode(i), cents(pick(100000) / 10.0), QString("01")});
        }
        customers.finish();
        openings.finish();
        BulkInsert suppliers(db, "rukudanwei", {"mc", "bm", "zjm", "XZ"});
        for (int i = 0; i < v.suppliers; ++i)
            suppliers.add({u("供应商%1").arg(i + 1), QString("S%1").arg(i + 1, 4, 10, QChar('0')),
                           QString("GYS%1").arg(i + 1), QString("0")});
        suppliers.finish();
    });

    say("outbound lines");
    inOneTransaction(db, [&] {
        BulkInsert chuku(db, "chuku",
                         {"名称", "名称码", "名称号", "CD", "日期", "数量", "DW", "SHOUJIA", "SHOUJE", "单价",
                          "金额", "经办人", "领料单位", "LLM", "NUMBER1", "CZY", "kucunid", "PH"});
        // Ceiling division: 205 lines at 10 per document give 21 documents, the last holding 5
        // lines. Document dates spread evenly over the span by index, and d = 0 gets number
        // ch0000000001.
        const int documents = (v.outboundLines + v.linesPerDocument - 1) / v.linesPerDocument;
        int line = 0;
        for (int d = 0; d < documents && line < v.outboundLines; ++d) {
            const int customer = pick(v.customers);
            const QString when = dateText(base, span * d / documents);
            const QString number = QString("ch%1").arg(d + 1, 10, 10, QChar('0'));
            // The shared line counter stops at outboundLines, so only the last document can be
            // short.
            for (int l = 0; l < v.linesPerDocument && line < v.outboundLines; ++l, ++line) {
                const int gi = pick(v.goods);
                const Goods& g = goods[size_t(gi)];
                const double q = 1 + pick(10);
                const double price = cents(g.cost * 1.3);
                // Sells at cost × 1.3 for 1..10 units, drawing from one of this goods' batches.
                chuku.add({g.name, goodsCode(gi), g.gg, u("北京"), when, q, u("盒"), price, cents(q * price),
                           g.cost, cents(q * g.cost), u("张三"), u("客户%1药店").arg(customer + 1),
                           customerCode(customer), number, QString("01"),
                           gi * v.batchesPerGoods + 1 + pick(v.batchesPerGoods), QString("L0")});
            }
        }
        chuku.finish();
    });

    say("receipts");
    inOneTransaction(db, [&] {
        BulkInsert shoukuan(db, "shoukuan", {"dan_wei", "jin_e", "fang_shi", "shi_jian", "number1", "czy"});
        for (int i = 0; i < v.receipts; ++i)
            shoukuan.add({customerCode(pick(v.customers)), cents(pick(500000) / 100.0), u("现金"),
                          dateText(base, span * i / v.receipts),
                          QString("ch%1").arg(i + 1, 10, 10, QChar('0')), QString("01")});
        shoukuan.finish();
    });

    say("stock ledger");
    inOneTransaction(db, [&] {
        BulkInsert ledger(db, "kucunmx",
                          {"bm", "mc", "gg", "tm", "rq", "dw", "danhao", "zhaiyao", "rukushuliang",
                           "rukudanjia", "rukujine", "chukushuliang", "chukudanjia", "chukujine",
                           "kucunshuliang", "kucundanjia", "kucunjine", "czy"});
        // Running quantity per goods. Every row starts from 0 and adds or removes 1..20 units.
        std::vector<double> onHand(size_t(v.goods), 0);
        for (int r = 0; r < v.ledgerRows; ++r) {
            const int gi = pick(v.goods);
            const Goods& g = goods[size_t(gi)];
            // A row is an inbound one whenever stock is below 20, otherwise one time in three. An
            // outbound row therefore starts from at least 20 and removes at most 20, so the
            // balance never goes below 0.
            const bool in = onHand[size_t(gi)] < 20 || pick(3) == 0;
            const double q = 1 + pick(20);
            onHand[size_t(gi)] += in ? q : -q;
            const double left = onHand[size_t(gi)];
            // danhao is "rk" or "ch" plus the 10-digit row number. kucunshuliang is the balance
            // after this row.
            ledger.add({goodsCode(gi), g.name, g.gg, g.tm, dateText(base, span * r / v.ledgerRows), u("盒"),
                        QString("%1%2").arg(in ? "rk" : "ch").arg(r + 1, 10, 10, QChar('0')),
                        in ? u("入库") : u("销售"), in ? q : 0.0, in ? g.cost : 0.0,
                        in ? cents(q * g.cost) : 0.0, in ? 0.0 : q, in ? 0.0 : g.cost,
                        in ? 0.0 : cents(q * g.cost), left, g.cost, cents(left * g.cost), QString("01")});
        }
        ledger.finish();
    });

    say("indexes");
    ledgero::schema::ensureIndexes(db);
    if (pg) {
        say("statistics");
        // Runs after all the fill transactions have committed.
        ledgero::run(db, Sql("VACUUM ANALYZE", {}));
    }
}

} // namespace vornbench
