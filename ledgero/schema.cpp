#include "ledgero/schema.h"

#include "sigpak/md5.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace ledgero::schema {
namespace {

Column id(const char* n) {
    return {n, Kind::Identity};
}
Column integer(const char* n) {
    return {n, Kind::Integer};
}
Column text(const char* n, int width = 0) {
    return {QString::fromUtf8(n), Kind::Text, width};
}
Column real(const char* n) {
    return {QString::fromUtf8(n), Kind::Float};
}
Column money(const char* n) {
    return {n, Kind::Decimal};
}
Column date(const char* n) {
    return {QString::fromUtf8(n), Kind::DateTime};
}

std::vector<Table> makeTables() {
    Column ywhuiyuan = text("ywhuiyuan", 10);
    ywhuiyuan.trimmed = true;
    return {
        {"mc",
         {id("ID"),         ywhuiyuan,      text("hw", 6),   text("mcfl", 2), text("bm", 18), text("mc", 20),
          text("gg", 30),   text("tm", 16), text("dw", 2),   text("cd", 30),  real("kcxx"),   real("kcsx"),
          money("DJFD"),    money("dj0"),   money("dj1"),    money("dj2"),    money("dj3"),   text("zjm", 18),
          text("pzwh", 60), text("xz", 1),  text("xgsj", 12)}},
        {"kucun",
         {id("ID"), date("RQ"), text("GUIGE"), text("BM"), text("MC"), text("CHANDI"), text("PZWH"),
          real("SHULIANG"), text("DW"), real("DANJIA"), real("JINE"), text("BZ1"), text("BZ2"), text("YXQ"),
          real("qmkucun"), real("qmjine")}},
        {"kucunmx",
         {id("id"), text("bm"), text("mc"), text("gg"), text("tm"), date("rq"), text("dw"), text("danhao"),
          text("zhaiyao"), real("rukushuliang"), real("rukudanjia"), real("rukujine"), real("chukushuliang"),
          real("chukudanjia"), real("chukujine"), real("kucunshuliang"), real("kucundanjia"),
          real("kucunjine"), text("czy")}},
        {"danjia", {text("dw"), text("bm"), real("dj"), id("id")}},
        {"maxbh", {text("biao"), text("lie"), text("maxbm")}},
        {"chuku",
         {id("ID"),     text("hykh"),   text("名称"),    text("名称号"),    text("名称码"), text("CD"),
          date("日期"), real("数量"),   text("DW"),      real("SHOUJIA"),   real("SHOUJE"), real("单价"),
          real("金额"), text("经办人"), text("JBM"),     text("领料单位"),  text("LLM"),    text("PH"),
          text("备注"), text("SE"),     text("NUMBER1"), text("PZWH"),      text("ZCSB"),   text("YXQ"),
          text("PL"),   text("CZY"),    date("jzrq"),    integer("kucunid")}},
        {"ruku",
         {id("ID"),     text("名称"), text("名称码"),  text("名称号"),     text("CD"),     text("DW"),
          real("数量"), real("单价"), real("金额"),    text("PH"),         text("备注"),   text("YXQ"),
          text("zcsb"), text("pzwh"), text("czy"),     integer("kucunid"), text("经办人"), text("来源"),
          text("LYM"),  date("rq"),   text("NUMBER1"), text("JBM"),        text("k"),      date("jzrq")}},
        {"shoukuan",
         {id("id"), text("dan_wei"), real("jin_e"), text("fang_shi"), date("shi_jian"), text("number1"),
          text("czy"), date("jzrq")}},
        {"fukuan",
         {id("ID"), text("DW"), real("JE"), text("FS"), date("rq"), text("DH"), text("CZY"), date("jzrq")}},
        {"yskyue", {id("ID"), date("rq"), text("dwdm"), real("je"), text("CZY")}},
        {"yfkyue", {id("ID"), date("rq"), text("DW"), real("JE"), text("CZY")}},
        {"pdyue",
         {id("id"), date("rq"), text("名称号"), text("名称码"), text("名称"), text("cd"), text("zcsb"),
          text("pzwh"), real("数量"), real("单价"), real("金额"), text("dw"), text("ph"), text("bz"),
          text("yxq"), text("czy"), date("jzrq")}},
        {"pdpkmx", {date("rq"), text("bm"), real("sl"), real("je"), text("czy")}},
        {"chukudanwei", {id("id"), text("mc"), text("bm"), text("zjm"), text("dxdj"), text("XZ", 1)}},
        {"rukudanwei", {id("id"), text("mc"), text("bm"), text("zjm"), text("XZ", 1)}},
        {"chukuren", {id("id"), text("mc"), text("bm"), text("zjm")}},
        {"rukuren", {id("id"), text("mc"), text("bm"), text("zjm")}},
        {"ckmc", {id("id"), text("mc"), text("bm"), text("zjm")}},
        {"mcfl", {id("id"), text("MC"), text("BM")}},
        {"dmsf", {text("bm"), text("mc")}},
        {"dmyw", {text("bm"), text("mc")}},
        {"PASS",
         {text("BM"), text("CZY"), text("DW"), text("PASSWORD1"), text("QX"), text("IME"), text("PIC"),
          text("PicStat")}},
        {"czyqx", {text("czybm"), text("menuname")}},
        {"yskqmyue", {text("dwdm"), real("je"), real("jeqc"), real("jebqz"), real("jebqj"), text("czy")}},
        {"yfkqmyue",
         {text("dw"), real("je"), real("jeqc"), real("jebqz"), real("jebqj"), text("czy"), date("RQ"),
          text("bz")}},
        {"yueqm",
         {text("名称"), text("名称号"), text("名称码"), text("单位"), text("CD"), text("zcsb"), real("数量3"),
          real("金额3")}},
        {"lbmc", {id("id"), text("bm"), text("mc")}},
    };
}

std::vector<View> makeViews() {
    return {
        {"mc_v",
         "SELECT m.ID, m.ywhuiyuan, m.hw, m.mcfl, m.bm, m.mc, m.gg, m.tm, m.dw, m.cd, m.kcxx, m.kcsx, "
         "m.DJFD, "
         "m.dj0, m.dj1, m.dj2, m.dj3, m.zjm, m.pzwh, m.xz, m.xgsj, k.ID AS kucunid, k.qmkucun, k.qmjine, "
         "k.RQ AS rukurq, k.SHULIANG AS rukusl, k.DANJIA AS rukudj, k.BZ1 AS bz1, k.BZ2 AS bz2, k.YXQ AS "
         "yxq, "
         "c.mc AS hw1, f.MC AS mcfl1 "
         "FROM mc m JOIN kucun k ON k.BM = m.bm "
         "LEFT JOIN ckmc c ON c.bm = m.hw LEFT JOIN mcfl f ON f.BM = m.mcfl"},
        {"kucun_v",
         "SELECT m.ID, m.bm, m.mc, m.gg, m.cd, m.dw, m.kcsx, m.kcxx, COALESCE(SUM(k.qmkucun), 0) AS kucun "
         "FROM mc m LEFT JOIN kucun k ON k.BM = m.bm "
         "GROUP BY m.ID, m.bm, m.mc, m.gg, m.cd, m.dw, m.kcsx, m.kcxx"},
    };
}

std::vector<Index> makeIndexes() {
    const auto cols = [](std::initializer_list<const char*> names) {
        QStringList out;
        for (const char* n : names)
            out << QString::fromUtf8(n);
        return out;
    };
    return {
        {"kucunmx_bm_id", "kucunmx", cols({"bm", "id"})},
        {"kucun_bm", "kucun", cols({"BM"})},
        {"chuku_number1", "chuku", cols({"NUMBER1"})},
        // The amount as the last key lets the balances sum a customer's sales from the index alone.
        {"chuku_llm_rq", "chuku", cols({"LLM", "日期", "SHOUJE"})},
        {"ruku_number1", "ruku", cols({"NUMBER1"})},
        {"ruku_lym_rq", "ruku", cols({"LYM", "rq"})},
        {"shoukuan_dw_rq", "shoukuan", cols({"dan_wei", "shi_jian", "jin_e"})},
        {"fukuan_dw_rq", "fukuan", cols({"DW", "rq"})},
        {"danjia_dw_bm", "danjia", cols({"dw", "bm"})},
        // Period queries (profit, payables summary, statements) read the documents of a date range.
        {"chuku_rq", "chuku", cols({"日期"})},
        {"ruku_rq", "ruku", cols({"rq"})},
        {"fukuan_rq", "fukuan", cols({"rq"})},
        {"pdyue_bm", "pdyue", cols({"名称码"})},
        {"pdpkmx_rq", "pdpkmx", cols({"rq"})},
        {"mc_bm", "mc", cols({"bm"})},
        {"mc_zjm", "mc", cols({"zjm"})},
        {"mc_tm", "mc", cols({"tm"})},
        {"mc_xz", "mc", cols({"xz"})},
        {"mc_xgsj", "mc", cols({"xgsj"})},
    };
}

struct IndexDefinition {
    QString name;
    QString table;
    QString key; // what follows "ON table": the method and the key, e.g. "(bm, id)"
    bool trigram = false;

    // The CREATE INDEX statement under `as` (the shipped name by default).
    QString statement(const QString& as = {}, bool concurrently = false) const {
        return QString("CREATE INDEX ") + (concurrently ? "CONCURRENTLY " : "") + (as.isEmpty() ? name : as) +
               " ON " + table + " " + key;
    }
};

// PostgreSQL cannot serve LIKE on citext from a btree index; the goods searches compare lower-cased
// text instead, which these indexes serve: prefixes by text_pattern_ops, "anywhere" by trigrams.
std::vector<IndexDefinition> indexDefinitions(Engine e) {
    std::vector<IndexDefinition> out;
    for (const Index& i : businessIndexes())
        out.push_back({i.name, i.table, "(" + i.columns.join(", ") + ")"});
    if (e == Engine::PostgreSQL) {
        for (const char* column : {"zjm", "tm"})
            out.push_back({QString("mc_%1_prefix").arg(column), "mc",
                           QString("(lower(%1::text) text_pattern_ops)").arg(column)});
        // The goods picker opens on the newest goods first, empty dates last: read in that order from
        // the index, its first page comes without sorting the whole goods table.
        out.push_back({"mc_xgsj_newest", "mc", "(xgsj DESC NULLS LAST)"});
        for (const char* column : {"mc", "tm", "gg"})
            out.push_back({QString("mc_%1_trgm").arg(column), "mc",
                           QString("USING gin (lower(%1::text) gin_trgm_ops)").arg(column), true});
    }
    return out;
}

QString typeName(Engine e, Kind k) {
    const bool pg = e == Engine::PostgreSQL;
    switch (k) {
    case Kind::Identity:
        return pg ? "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"
                  : "INTEGER PRIMARY KEY AUTOINCREMENT";
    case Kind::Integer:
        return pg ? "integer" : "INTEGER";
    case Kind::Text:
        return pg ? "citext" : "TEXT COLLATE NOCASE";
    case Kind::Float:
        return pg ? "double precision" : "REAL";
    case Kind::Decimal:
        return pg ? "numeric(20,4)" : "REAL";
    case Kind::DateTime:
        return pg ? "timestamp" : "TEXT";
    }
    return {};
}

QString sqlLiteral(const QVariant& v) {
    if (v.isNull())
        return "NULL";
    if (v.metaType().id() == QMetaType::QString) {
        QString s = v.toString();
        s.replace("'", "''");
        return "'" + s + "'";
    }
    return v.toString();
}

} // namespace

const Column* Table::column(const QString& n) const {
    for (const Column& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const std::vector<Table>& businessTables() {
    static const std::vector<Table> tables = makeTables();
    return tables;
}

const std::vector<View>& businessViews() {
    static const std::vector<View> views = makeViews();
    return views;
}

const std::vector<Index>& businessIndexes() {
    static const std::vector<Index> indexes = makeIndexes();
    return indexes;
}

QStringList indexStatements(Engine e, bool withTrigrams) {
    QStringList out;
    for (const IndexDefinition& d : indexDefinitions(e))
        if (withTrigrams || !d.trigram)
            out << d.statement();
    return out;
}

const Table* findTable(const std::vector<Table>& tables, const QString& name) {
    for (const Table& t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const Table* findTable(const QString& name) {
    return findTable(businessTables(), name);
}

QString passwordDigest(const QString& password) {
    return sigpak::MD5Print(sigpak::MD5String(password));
}

std::vector<SeedRow> seedRows(const QString& adminPassword) {
    return {
        {"maxbh", {"biao", "lie", "maxbm"}, {QString("mc"), QString("bm"), QString("000000")}},
        {"dmsf", {"bm", "mc"}, {QString("1"), QString::fromUtf8("是")}},
        {"dmsf", {"bm", "mc"}, {QString("0"), QString::fromUtf8("否")}},
        {"dmyw", {"bm", "mc"}, {QString("1"), QString::fromUtf8("有")}},
        {"dmyw", {"bm", "mc"}, {QString("0"), QString::fromUtf8("无")}},
        {"PASS",
         {"BM", "CZY", "DW", "PASSWORD1", "QX", "IME", "PIC", "PicStat"},
         {QString("00"), QString::fromUtf8("系统管理员"), QString::fromUtf8("本公司"),
          passwordDigest(adminPassword), QString(""), QString(""), QString(""), QString("isStretch")}},
    };
}

QString columnDefinition(Engine e, const Column& c) {
    QString def = c.name + " " + typeName(e, c.kind);
    if (c.kind == Kind::Text && c.width > 0) {
        const char* len = e == Engine::PostgreSQL ? "char_length" : "length";
        def += QString(" CHECK (%1(%2) <= %3)").arg(len, c.name).arg(c.width);
    }
    return def;
}

QStringList createStatements(Engine e, const std::vector<Table>& tables, const std::vector<View>& views) {
    QStringList out;
    for (const Table& t : tables) {
        QStringList cols;
        for (const Column& c : t.columns)
            cols << columnDefinition(e, c);
        out << "CREATE TABLE " + t.name + " (\n  " + cols.join(",\n  ") + "\n)";
    }
    for (const View& v : views)
        out << "CREATE VIEW " + v.name + " AS " + v.select;
    return out;
}

namespace {

template <class Body> void inTransaction(QSqlDatabase& db, Body&& body) {
    beginWrite(db);
    try {
        body();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw DbError("COMMIT: " + db.lastError().text());
}

void runCreateStatements(QSqlDatabase& db, const QStringList& statements) {
    for (const QString& stmt : statements)
        run(db, Sql(stmt, {}), "CREATE: ");
}

} // namespace

void createTables(QSqlDatabase& db, const std::vector<Table>& tables) {
    inTransaction(db, [&] { runCreateStatements(db, createStatements(engineOf(db), tables, {})); });
}

namespace {

struct PresentIndex {
    QString description;
    bool valid = true; // PostgreSQL: false for one left by an interrupted concurrent build or drop
};

// The indexes as the database holds them, by lower-case name: SQLite keeps each statement's text; for
// PostgreSQL a plain index (key columns only, ascending, no expression, predicate or uniqueness) is
// described as "table(column,…)", any other index by an empty text.
QHash<QString, PresentIndex> presentIndexes(QSqlDatabase& db) {
    const QString list =
        engineOf(db) == Engine::PostgreSQL
            ? "SELECT ic.relname, CASE WHEN i.indexprs IS NULL AND i.indpred IS NULL AND NOT i.indisunique "
              "AND i.indnkeyatts = i.indnatts AND am.amname = 'btree' "
              "AND NOT EXISTS (SELECT 1 FROM unnest(i.indoption::int2[]) o WHERE o <> 0) "
              "THEN tc.relname || '(' || (SELECT string_agg(a.attname, ',' ORDER BY a.attnum) "
              "FROM pg_attribute a WHERE a.attrelid = i.indexrelid) || ')' ELSE '' END, i.indisvalid "
              "FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid "
              "JOIN pg_class tc ON tc.oid = i.indrelid JOIN pg_am am ON am.oid = ic.relam "
              "WHERE ic.relnamespace = current_schema()::regnamespace"
            : "SELECT name, sql, 1 FROM sqlite_master WHERE type = 'index'";
    QHash<QString, PresentIndex> out;
    QSqlQuery q = run(db, Sql(list, {}));
    while (q.next())
        out.insert(q.value(0).toString().toLower(), {q.value(1).toString(), q.value(2).toBool()});
    return out;
}

// What presentIndexes gives for the shipped definition; empty for PostgreSQL's expression indexes,
// which are compared by their name alone.
QString shippedDescription(Engine e, const IndexDefinition& d) {
    if (e == Engine::SQLite)
        return d.statement();
    for (const Index& i : businessIndexes())
        if (i.name == d.name)
            return i.table.toLower() + "(" + i.columns.join(',').toLower() + ")";
    return {};
}

// Whether pg_trgm is there; outside a transaction it is installed when the server offers it and the
// login may (a refusal there spoils nothing).
bool trigramsAvailable(QSqlDatabase& db, bool mayInstall) {
    if (run(db, Sql("SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm'", {})).next())
        return true;
    if (!mayInstall ||
        !run(db, Sql("SELECT 1 FROM pg_available_extensions WHERE name = 'pg_trgm'", {})).next())
        return false;
    QSqlQuery create(db);
    return create.exec("CREATE EXTENSION IF NOT EXISTS pg_trgm");
}

// The shipped indexes the database lacks, for a database being made in one transaction.
void createMissingIndexes(QSqlDatabase& db) {
    const Engine e = engineOf(db);
    const QHash<QString, PresentIndex> present = presentIndexes(db);
    std::vector<IndexDefinition> missing;
    for (IndexDefinition& d : indexDefinitions(e))
        if (!present.contains(d.name.toLower()))
            missing.push_back(std::move(d));
    const bool wantsTrigrams =
        std::any_of(missing.begin(), missing.end(), [](const IndexDefinition& d) { return d.trigram; });
    const bool trigrams = wantsTrigrams && trigramsAvailable(db, false);
    for (const IndexDefinition& d : missing)
        if (!d.trigram || trigrams)
            run(db, Sql(d.statement(), {}), "CREATE INDEX: ");
}

// A table this size is indexed in a moment, so a missing index on it is built plainly, holding writers off
// the table meanwhile; a bigger one is built concurrently, which waits for every older transaction.
constexpr qint64 kPlainIndexBuildBytes = 8 * 1024 * 1024;

// Each index is seen to on its own: the first refusal is reported once all have been tried.
class FirstError {
public:
    template <class Step> void attempt(Step&& step) {
        try {
            step();
        } catch (const DbError& e) {
            if (message_.isEmpty())
                message_ = e.message();
        }
    }
    void throwIfAny() const {
        if (!message_.isEmpty())
            throw DbError(message_);
    }

private:
    QString message_;
};

// One workstation has the file: an index defined otherwise is dropped and made again in a transaction
// of its own, so the database never lacks it.
void keepSqliteIndexes(QSqlDatabase& db) {
    const QHash<QString, PresentIndex> present = presentIndexes(db);
    FirstError errors;
    for (const IndexDefinition& d : indexDefinitions(Engine::SQLite)) {
        const auto it = present.constFind(d.name.toLower());
        if (it == present.cend())
            errors.attempt([&] { run(db, Sql(d.statement(), {}), "CREATE INDEX: "); });
        else if (it->description != d.statement())
            errors.attempt([&] {
                inTransaction(db, [&] {
                    run(db, Sql("DROP INDEX IF EXISTS " + d.name, {}), "DROP INDEX: ");
                    run(db, Sql(d.statement(), {}), "CREATE INDEX: ");
                });
            });
    }
    errors.throwIfAny();
}

// Other workstations keep working while the indexes are seen to: no step takes a lock that holds up
// their reads or writes, except the short build of a missing index on a small table, and no step waits
// for another connection longer than `lockTimeout`. What cannot be done now is left for a later opening.
class PostgresIndexUpkeep {
public:
    PostgresIndexUpkeep(QSqlDatabase& db, std::chrono::milliseconds lockTimeout) : db_(db) {
        QSqlQuery setting = ledgero::run(db_, Sql("SELECT current_setting('lock_timeout')", {}));
        setting.next();
        lockTimeout_ = setting.value(0).toString();
        setLockTimeout(QString::number(lockTimeout.count()) + "ms");
    }
    ~PostgresIndexUpkeep() {
        QSqlQuery q(db_);
        if (owner_)
            q.exec("SELECT pg_advisory_unlock(hashtext('vorn indexes'), hashtext(current_schema()))");
        try {
            setLockTimeout(lockTimeout_);
        } catch (const DbError&) {
            closeIfLost(db_);
        }
    }
    PostgresIndexUpkeep(const PostgresIndexUpkeep&) = delete;
    PostgresIndexUpkeep& operator=(const PostgresIndexUpkeep&) = delete;

    void keepAll() {
        // Two programs opened at once would each take the other's half-built index for a leftover.
        QSqlQuery lock = ledgero::run(
            db_,
            Sql("SELECT pg_try_advisory_lock(hashtext('vorn indexes'), hashtext(current_schema()))", {}));
        owner_ = lock.next() && lock.value(0).toBool();
        if (!owner_)
            return; // another program is seeing to them now
        const QHash<QString, PresentIndex> present = presentIndexes(db_);
        const std::vector<IndexDefinition> definitions = indexDefinitions(Engine::PostgreSQL);
        const bool wantsTrigrams = std::any_of(definitions.begin(), definitions.end(), [&](const auto& d) {
            const auto it = present.constFind(d.name.toLower());
            return d.trigram && (it == present.cend() || !it->valid);
        });
        FirstError errors;
        bool trigrams = !wantsTrigrams;
        if (wantsTrigrams)
            errors.attempt([&] { trigrams = trigramsAvailable(db_, true); });
        for (const IndexDefinition& d : definitions)
            if (!d.trigram || trigrams)
                errors.attempt([&] { keep(d, present); });
        errors.throwIfAny();
    }

private:
    void setLockTimeout(const QString& value) {
        ledgero::run(db_, Sql("SELECT set_config('lock_timeout', :v, false)", {{":v", value}}));
    }

    // Runs one step in autocommit (CONCURRENTLY refuses a transaction block). False when it had to wait
    // for another connection longer than allowed; the server has then undone what a plain step did, and
    // a concurrent one leaves an invalid index that a later opening drops.
    bool step(const QString& statement) {
        QSqlQuery q(db_);
        if (q.exec(statement))
            return true;
        static const QStringList waitedTooLong{"55P03", "40P01", "57014"}; // lock, deadlock, cancel
        if (waitedTooLong.contains(q.lastError().nativeErrorCode()))
            return false;
        throw DbError(statement.section(' ', 0, 1) + ": " + errorText(q));
    }

    // A plain build holds writers off the table while it reads it: only where that is a moment.
    bool smallTable(const QString& table) {
        QSqlQuery q = ledgero::run(db_, Sql("SELECT pg_relation_size(to_regclass(:t)) <= :limit",
                                            {{":t", table}, {":limit", kPlainIndexBuildBytes}}));
        return q.next() && q.value(0).toBool();
    }

    // The shipped index `d` under its name. An earlier definition stays in use until the shipped one,
    // built beside it under another name, is valid; only then is it dropped and the new one renamed,
    // so the table always has one of them.
    void keep(const IndexDefinition& d, const QHash<QString, PresentIndex>& present) {
        const QString name = d.name.toLower();
        const QString fresh = replacementIndexName(name);
        const QString wanted = shippedDescription(Engine::PostgreSQL, d);
        const auto shipped = [&](const PresentIndex& p) {
            return p.valid && (wanted.isEmpty() || p.description == wanted);
        };
        const auto current = present.constFind(name);
        const auto built = present.constFind(fresh);
        const bool hasCurrent = current != present.cend();
        bool hasFresh = built != present.cend() && !wanted.isEmpty() && shipped(*built);
        if (built != present.cend() && (!hasFresh || (hasCurrent && shipped(*current))) &&
            !step("DROP INDEX CONCURRENTLY IF EXISTS " + fresh))
            return;
        if (hasCurrent && shipped(*current))
            return;
        if (hasCurrent && current->valid) {
            if (!hasFresh && !step(d.statement(fresh, true)))
                return;
            hasFresh = true;
        }
        // An earlier definition, now replaced, or an index an interrupted build or drop left invalid.
        if (hasCurrent && !step("DROP INDEX CONCURRENTLY IF EXISTS " + name))
            return;
        if (hasFresh)
            step("ALTER INDEX " + fresh + " RENAME TO " + name);
        else
            step(d.statement({}, !smallTable(d.table)));
    }

    QSqlDatabase& db_;
    QString lockTimeout_;
    bool owner_ = false;
};

} // namespace

QString replacementIndexName(const QString& name) {
    return name + "_new";
}

void ensureIndexes(QSqlDatabase& db, std::chrono::milliseconds lockTimeout) {
    ensureOpen(db);
    if (engineOf(db) == Engine::PostgreSQL)
        PostgresIndexUpkeep(db, lockTimeout).keepAll();
    else
        keepSqliteIndexes(db);
}

void createDatabase(QSqlDatabase& db, const QString& adminPassword) {
    inTransaction(db, [&] {
        runCreateStatements(db, createStatements(engineOf(db)));
        createMissingIndexes(db);
        for (const SeedRow& r : seedRows(adminPassword)) {
            QStringList marks;
            Binds binds;
            for (int i = 0; i < r.columns.size(); ++i) {
                marks << QString(":v%1").arg(i);
                binds.emplace_back(marks.back(), r.values[i]);
            }
            run(db,
                Sql("INSERT INTO " + r.table + " (" + r.columns.join(", ") + ") VALUES (" + marks.join(", ") +
                        ")",
                    binds),
                "INSERT: ");
        }
    });
}

void createSessionTable(QSqlDatabase& db, const QString& name) {
    static const QStringList workTables = {"yskqmyue", "yfkqmyue", "yueqm"};
    const Table* table = workTables.contains(name, Qt::CaseInsensitive) ? findTable(name) : nullptr;
    if (!table)
        throw std::invalid_argument("not a work table: " + name.toStdString());
    QStringList cols;
    for (const Column& c : table->columns)
        cols << columnDefinition(engineOf(db), c);
    run(db, Sql("CREATE TEMP TABLE IF NOT EXISTS " + table->name + " (" + cols.join(", ") + ")", {}),
        "CREATE TEMP TABLE: ");
}

QString postgresScript(const QString& adminPassword) {
    QString out = "-- Business database of vorn for PostgreSQL; load into an empty database with psql.\n"
                  "SET client_encoding = 'UTF8';\n"
                  "CREATE EXTENSION IF NOT EXISTS citext;\n"
                  "CREATE EXTENSION IF NOT EXISTS pg_trgm;\n\n";
    for (const QString& stmt : createStatements(Engine::PostgreSQL))
        out += stmt + ";\n\n";
    for (const QString& stmt : indexStatements(Engine::PostgreSQL))
        out += stmt + ";\n";
    for (const SeedRow& r : seedRows(adminPassword)) {
        QStringList vals;
        for (const QVariant& v : r.values)
            vals << sqlLiteral(v);
        out +=
            "INSERT INTO " + r.table + " (" + r.columns.join(", ") + ") VALUES (" + vals.join(", ") + ");\n";
    }
    return out;
}

} // namespace ledgero::schema
