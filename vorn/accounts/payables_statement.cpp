#include "vorn/accounts/payables_statement.h"
#include "ledgero/utf8.h"

#include "ledgero/dialect.h"
#include "vorn/accounts/balances.h"

#include <QSqlQuery>

namespace vorn::accounts {
using ledgero::Binds;
using ledgero::Sql;

namespace {

const QString kOpening = u("期初");
const QString kTotal = u("本期合计");
const QString kClosing = u("期末应付款");

// The two closing rows carry this date, so they sort after every movement.
QVariant closingDate() {
    return ledgero::dateValue(QDateTime(QDate(9999, 1, 1), QTime(0, 0)));
}

// The statement's own rows: the payables query's rows always name their supplier.
const char* kOwnRows = " dw IS NULL";

} // namespace

void buildSupplierStatement(QSqlDatabase& db, const QString& supplier, const QDate& start,
                            const std::function<void()>& betweenReads) {
    prepareBalanceWorkTable(db, BalanceKind::Payable);
    const bool bounded = start.isValid();
    const QVariant from = ledgero::dateValue(start.startOfDay());
    const auto nextRead = [&betweenReads] {
        if (betweenReads)
            betweenReads();
    };

    // A cash purchase posted meanwhile brings its line and its payment together: the statement
    // reads both from the same moment, or a supplier paid in full would seem to owe the line.
    ledgero::ReadSnapshot snapshot(db);
    ledgero::run(db, Sql(QString("DELETE FROM yfkqmyue WHERE") + kOwnRows, {}));

    // Opening: the opening payable, plus inbound lines and minus payments before the start.
    QString opening = "INSERT INTO yfkqmyue (jebqz, bz) SELECT "
                      "COALESCE((SELECT SUM(je) FROM yfkyue WHERE dw = :s1), 0)";
    Binds binds{{":s1", supplier}, {":bz", kOpening}};
    if (bounded) {
        opening += u(" + COALESCE((SELECT SUM(金额) FROM ruku WHERE lym = :s2 AND rq < :d2 "
                     "AND COALESCE(k,'') = ''), 0)"
                     " - COALESCE((SELECT SUM(je) FROM fukuan WHERE dw = :s3 AND rq < :d3), 0)");
        binds.insert(binds.end(), {{":s2", supplier}, {":d2", from}, {":s3", supplier}, {":d3", from}});
    }
    ledgero::run(db, Sql(opening + ", :bz", binds));
    nextRead();

    const QString since = bounded ? " AND rq >= :d" : "";
    Binds sinceBinds{{":s", supplier}};
    if (bounded)
        sinceBinds.emplace_back(":d", from);
    // Payments count whatever their closing date; inbound lines only without the exclusion mark.
    ledgero::run(
        db, Sql("INSERT INTO yfkqmyue (RQ, bz, jebqj) SELECT rq, fs, je FROM fukuan WHERE dw = :s" + since,
                sinceBinds));
    nextRead();
    const auto num = [&db](const char* column) { return ledgero::numberTextSql(db, u(column)); };
    ledgero::run(
        db, Sql(u("INSERT INTO yfkqmyue (RQ, bz, jebqz) SELECT rq, "
                  "COALESCE(名称,'') || '/' || COALESCE(名称号,'') || '/' || COALESCE(cd,'') || ':' || ") +
                    num("数量") + " || '*' || " + num("单价") +
                    u(", 金额 FROM ruku WHERE lym = :s AND COALESCE(k,'') = ''") + since,
                sinceBinds));

    double owed = 0, paid = 0;
    {
        QSqlQuery q = ledgero::run(
            db, Sql(QString("SELECT SUM(jebqz), SUM(jebqj) FROM yfkqmyue WHERE") + kOwnRows, {}));
        if (q.next()) {
            owed = ledgero::decimal4(ledgero::readDouble(q.value(0)));
            paid = ledgero::decimal4(ledgero::readDouble(q.value(1)));
        }
    }
    const QString closing = "INSERT INTO yfkqmyue (RQ, bz, jebqz, jebqj) VALUES (:rq, :bz, :z, :j)";
    ledgero::run(db, Sql(closing, {{":rq", closingDate()}, {":bz", kTotal}, {":z", owed}, {":j", paid}}));
    ledgero::run(db, Sql(closing, {{":rq", closingDate()},
                                   {":bz", kClosing},
                                   {":z", ledgero::decimal4(owed - paid)},
                                   {":j", 0.0}}));
    snapshot.commit();
}

Sql supplierStatementSql() {
    // NULL dates sort first on SQLite and last on PostgreSQL, so the opening row is put first by
    // hand; on one day payments come before inbound lines, and 期末应付款 closes the list.
    return Sql(QString("SELECT RQ AS rq, bz AS bz, jebqz AS jebqz, jebqj AS jebqj FROM yfkqmyue WHERE") +
                   kOwnRows +
                   " ORDER BY CASE WHEN RQ IS NULL THEN 0 ELSE 1 END, RQ, "
                   "CASE WHEN RQ = :far AND bz = :closing THEN 2 WHEN jebqz IS NULL THEN 0 ELSE 1 END",
               {{":far", closingDate()}, {":closing", kClosing}});
}

StatementTotals supplierStatementTotals(QSqlDatabase& db) {
    QSqlQuery q = ledgero::run(db, Sql(QString("SELECT SUM(jebqz), SUM(jebqj) FROM yfkqmyue WHERE") +
                                           kOwnRows + " AND (RQ IS NULL OR RQ < :far)",
                                       {{":far", closingDate()}}));
    StatementTotals t;
    if (q.next()) {
        t.owed = ledgero::decimal4(ledgero::readDouble(q.value(0)));
        t.paid = ledgero::decimal4(ledgero::readDouble(q.value(1)));
    }
    return t;
}

Sql payablesSummarySql(const QDate& from, const QDate& to) {
    // One condition per source table, each with its own placeholders.
    Binds binds;
    const auto range = [&](const QString& suffix) {
        QString where;
        if (from.isValid()) {
            where += " AND rq >= :f" + suffix;
            binds.emplace_back(":f" + suffix, ledgero::dateValue(from.startOfDay()));
        }
        if (to.isValid()) {
            where += " AND rq < :t" + suffix;
            binds.emplace_back(":t" + suffix, ledgero::dateValue(to.addDays(1).startOfDay()));
        }
        return where;
    };
    const QString inboundRange = range("1");
    const QString paymentRange = range("2");
    const QString text =
        u("SELECT r.bm AS 单位编码, r.mc AS 单位, i.rujine AS 入库金额, p.xj AS 现金付款, p.yh AS 银行付款, "
          "COALESCE(p.xj, 0) + COALESCE(p.yh, 0) AS 付款合计, p.yhui AS 优惠, "
          "COALESCE(i.rujine, 0) - COALESCE(p.xj, 0) - COALESCE(p.yh, 0) - COALESCE(p.yhui, 0) AS 本月应付 "
          "FROM rukudanwei r "
          "LEFT JOIN (SELECT lym AS dw, SUM(金额) AS rujine FROM ruku WHERE 1=1") +
        inboundRange +
        u(" GROUP BY lym) i ON i.dw = r.bm "
          "LEFT JOIN (SELECT dw, SUM(CASE WHEN fs = '现金' THEN je END) AS xj, "
          "SUM(CASE WHEN fs = '银行' THEN je END) AS yh, SUM(CASE WHEN fs = '优惠' THEN je END) AS yhui "
          "FROM fukuan WHERE fs IN ('现金', '银行', '优惠')") +
        paymentRange +
        " GROUP BY dw) p ON p.dw = r.bm "
        "WHERE i.rujine <> 0 OR p.xj <> 0 OR p.yh <> 0 OR p.yhui <> 0 ORDER BY r.mc, r.bm";
    return Sql(text, binds);
}

} // namespace vorn::accounts
