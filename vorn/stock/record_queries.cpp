/*
 * Builds the parameterized statements for the outbound (chuku) and inbound (ruku) record queries.
 * recordCondition turns a RecordFilter into conditions joined by AND with named binds.
 * withCondition splices that filter into a statement as a WHERE line between a head and a tail, so
 * the list, the groupings and the totals all share one filter. The two kinds differ in table, date
 * column, partner column and how the number matches. The remaining functions supply the padding,
 * lookup and receipt statements the windows use.
 */
#include "vorn/stock/record_queries.h"
#include "ledgero/utf8.h"

#include "vorn/pickers/supplier_box.h"
#include "vorn/stock/query_support.h"

#include <QSqlQuery>

namespace vorn::stock {
using ledgero::Sql;

namespace {

// Collects each condition together with its bind. Each condition is wrapped in parentheses so that
// no operator inside it can mix with the joining AND.
class Conditions {
public:
    void add(const QString& condition, const QString& name, const QVariant& value) {
        if (!text_.isEmpty())
            text_ += " AND ";
        text_ += "(" + condition + ")";
        binds_.emplace_back(name, value);
    }
    Sql sql() const { return Sql(text_, binds_); }

private:
    QString text_;
    ledgero::Binds binds_;
};

QString table(RecordKind kind) {
    return kind == RecordKind::Outbound ? "chuku" : "ruku";
}

// Outbound lines keep their date under a Chinese column name and inbound lines under rq. Every
// date condition and the list ordering go through this.
QString dateColumn(RecordKind kind) {
    return kind == RecordKind::Outbound ? u("日期") : "rq";
}

// `head` followed by the where line when the filter has one, then `tail`.
Sql withCondition(const QString& head, const Sql& condition, const QString& tail = {}) {
    QString text = head;
    // An empty filter adds no WHERE, and head and tail join directly, so each tail starts with its
    // own newline.
    if (!condition.isEmpty())
        text += "\nWHERE " + condition.text;
    return Sql(text + tail, condition.binds);
}

} // namespace

Sql recordCondition(RecordKind kind, const RecordFilter& f) {
    const bool out = kind == RecordKind::Outbound;
    Conditions c;
    const QString code = f.goodsCode.trimmed();
    if (!code.isEmpty())
        c.add(u("名称码 = :goods"), ":goods", code);
    if (f.start.isValid())
        c.add(dateColumn(kind) + " >= :start", ":start", dayStart(f.start));
    if (f.end.isValid())
        // Before the next day, so the lines of the whole end day count.
        c.add(dateColumn(kind) + " < :after", ":after", dayStart(f.end.addDays(1)));
    if (!f.partnerCode.isEmpty())
        c.add(out ? "LLM = :partner" : "LYM = :partner", ":partner", f.partnerCode);
    if (!out) {
        const QString handler = f.handlerName.trimmed();
        if (!handler.isEmpty())
            c.add(u("经办人 = :handler"), ":handler", handler);
        const QString batch = f.batch.trimmed();
        if (!batch.isEmpty())
            c.add(QString("PH LIKE :batch") + ledgero::kLikeEscape, ":batch", ledgero::likeContains(batch));
    }
    const QString number = f.number.trimmed();
    // Outbound numbers match exactly. Inbound numbers match by their end, since the pattern has
    // only a leading %. For example, "123" is padded on leaving the box to "0000000123", giving
    // the pattern "%0000000123".
    if (!number.isEmpty()) {
        if (out)
            c.add("NUMBER1 = :number", ":number", number);
        else
            c.add(QString("NUMBER1 LIKE :number") + ledgero::kLikeEscape, ":number",
                  "%" + ledgero::escapeLike(number));
    }
    return c.sql();
}

Sql recordListSql(RecordKind kind, const RecordFilter& f) {
    // Only the operator's name is taken from PASS: its other columns hold passwords and settings.
    const QString t = table(kind);
    // PASS is left-joined, so a line whose operator code has no PASS row still lists, with czymc
    // null. Ordering by ID after the date keeps lines with the same date in ID order.
    return withCondition("SELECT " + t + ".*, PASS.CZY AS czymc FROM " + t +
                             "\nLEFT JOIN PASS ON PASS.BM = " + t + ".czy",
                         recordCondition(kind, f), "\nORDER BY " + dateColumn(kind) + ", " + t + ".ID");
}

Sql inboundGroupSql(InboundGrouping grouping, const RecordFilter& f) {
    QString head, tail;
    switch (grouping) {
    case InboundGrouping::Supplier:
        // Each grouping fills the list's other columns with empty strings, so the grid and the
        // list template find the field names they expect.
        head = u("SELECT LYM, 来源, SUM(金额) AS 金额, '' AS rq, '' AS 名称, '' AS 名称号, '' AS 名称码, '' "
                 "AS DW, "
                 "'' AS 数量, '' AS 单价, '' AS 经办人, '' AS 备注, '' AS PH FROM ruku");
        tail = u("\nGROUP BY LYM, 来源\nORDER BY 来源");
        break;
    case InboundGrouping::Handler:
        head = u("SELECT JBM, 经办人, SUM(金额) AS 金额, '' AS rq, '' AS 名称, '' AS 名称号, '' AS 名称码, "
                 "'' AS DW, "
                 "'' AS 数量, '' AS 单价, '' AS 来源, '' AS 备注, '' AS PH FROM ruku");
        tail = u("\nGROUP BY JBM, 经办人\nORDER BY 经办人");
        break;
    case InboundGrouping::Goods:
        // Only the goods grouping sums the quantity; the other two blank it.
        head = u("SELECT 名称码, 名称, SUM(金额) AS 金额, '' AS rq, '' AS 经办人, '' AS 名称号, '' AS DW, "
                 "SUM(数量) AS 数量, '' AS 单价, '' AS 来源, '' AS 备注, '' AS PH FROM ruku");
        tail = u("\nGROUP BY 名称码, 名称\nORDER BY 名称");
        break;
    }
    return withCondition(head, recordCondition(RecordKind::Inbound, f), tail);
}

NumberKind lineAmountKind(RecordKind kind) {
    return kind == RecordKind::Inbound ? NumberKind::KeptMoney : NumberKind::Money;
}

RecordTotals recordTotals(QSqlDatabase& db, RecordKind kind, const RecordFilter& f) {
    const QString amount = kind == RecordKind::Outbound ? "SHOUJE" : u("金额");
    QSqlQuery q = ledgero::run(
        db, withCondition(u("SELECT SUM(数量) AS SL, SUM(") + amount + ") AS JE FROM " + table(kind),
                          recordCondition(kind, f)));
    RecordTotals t;
    // An aggregate without GROUP BY returns one row even when nothing matches, with both sums
    // null. Those nulls pass through to totalText as blank totals.
    if (q.next()) {
        t.quantity = q.value(0);
        t.amount = q.value(1);
    }
    return t;
}

QString padInboundNumber(const QString& typed) {
    const QString number = typed.trimmed();
    // For example, "123" becomes "0000000123". Text already ten characters or longer is left
    // unchanged, and empty text stays empty.
    return number.isEmpty() ? number : number.rightJustified(10, '0');
}

Sql lookupSql(LookupTable table, const QString& typed) {
    switch (table) {
    case LookupTable::Customers:
        return Sql("SELECT mc, bm FROM chukudanwei ORDER BY bm, mc", {});
    case LookupTable::Handlers:
        // Both columns are the name, so a handler's key is its name. Null or empty names are left
        // out.
        return Sql("SELECT DISTINCT mc, mc AS name_key FROM rukuren WHERE COALESCE(mc,'') <> '' ORDER BY mc",
                   {});
    case LookupTable::Suppliers:
        break;
    }
    // Suppliers fall through to the shared supplier statement, narrowed by typed.
    return supplierMatchesSql(typed);
}

Sql saleReceiptsSql(const QString& number) {
    // Discount rows are written as "优惠"; older rows spell the method "you_hui".
    return Sql(u("SELECT jin_e AS ssje FROM shoukuan WHERE number1 = :number "
                 "AND COALESCE(fang_shi,'') NOT IN ('you_hui', '优惠') ORDER BY id"),
               {{":number", number}});
}

} // namespace vorn::stock
