/*
 * Describes the work tables kept in a local SQLite scratch database and the file layout used for
 * export, and copies a staged line into a server table. Staging and export tables are plain
 * schema::Table lists, created through schema::createTables. addMissingColumns brings an older
 * scratch file up to the current staging columns. CopyStagingLine runs each staged field through
 * serverValue, which converts it to the matching server column's kind, then issues a single INSERT
 * and returns the new identity value.
 */
#include "ledgero/scratch.h"

#include "ledgero/rowbase.h"

#include <QSqlField>
#include <cmath>

namespace ledgero::scratch {
namespace {

using schema::Column;
using schema::Kind;
using schema::Table;

// Short aliases so the table literals below stay on one line per few columns.
constexpr Kind kText = Kind::Text, kReal = Kind::Float, kMoney = Kind::Decimal, kDate = Kind::DateTime,
               kInt = Kind::Integer, kId = Kind::Identity;

// Only MC gives text widths; the other staging columns are unbounded text.
std::vector<Table> makeStagingTables() {
    std::vector<Table> tables = {
        {"CHUKU",
         {{"key", kText},      {"名称", kText},   {"名称码", kText},  {"名称号", kText}, {"cd", kText},
          {"dw", kText},       {"数量", kReal},   {"单价", kReal},    {"金额", kReal},   {"shoujia", kReal},
          {"shouje", kReal},   {"备注", kText},   {"zcsb", kText},    {"pzwh", kText},   {"kcxx", kReal},
          {"czy", kText},      {"kucunid", kInt}, {"ph", kText},      {"日期", kDate},   {"经办人", kText},
          {"领料单位", kText}, {"LLM", kText},    {"NUMBER1", kText}, {"hykh", kText},   {"ID", kId},
          {"DQKC", kReal},     {"dqje", kReal}}},
        {"RUKU", {{"key", kText},  {"名称", kText},    {"名称码", kText}, {"名称号", kText}, {"CD", kText},
                  {"DW", kText},   {"数量", kReal},    {"单价", kReal},   {"金额", kReal},   {"PH", kText},
                  {"备注", kText}, {"YXQ", kText},     {"zcsb", kText},   {"pzwh", kText},   {"ycbj", kReal},
                  {"czy", kText},  {"kucunid", kInt},  {"经办人", kText}, {"来源", kText},   {"LYM", kText},
                  {"rq", kDate},   {"NUMBER1", kText}, {"ID", kId}}},
        {"MC", {{"ID", kId},        {"bm", kText, 18},   {"mc", kText, 20},
                {"gg", kText, 30},  {"PZWH", kText, 60}, {"tm", kText, 16},
                {"dw", kText, 2},   {"XZ", kText, 1},    {"cd", kText, 30},
                {"kcxx", kReal},    {"kcsx", kReal},     {"DJFD", kMoney},
                {"dj0", kMoney},    {"dj1", kMoney},     {"dj2", kMoney},
                {"dj3", kMoney},    {"zjm", kText, 18},  {"XGSJ", kText, 12},
                {"mcfl", kText, 2}, {"hw", kText, 6},    {"ywhuiyuan", kText, 10}}},
        {"YUE",
         {{"key", kText},
          {"名称", kText},
          {"名称码", kText},
          {"名称号", kText},
          {"cd", kText},
          {"dw", kText},
          {"数量", kReal},
          {"单价", kReal},
          {"金额", kReal},
          {"备注", kText},
          {"yxq", kText},
          {"ph", kText},
          {"bz", kText},
          {"pzwh", kText},
          {"zcsb", kText},
          {"ycbj", kReal},
          {"rq", kDate}}},
    };
    // The document tables also keep the number each line was staged for (see kStagedNumberColumn).
    for (Table& t : tables)
        if (t.name == "CHUKU" || t.name == "RUKU")
            t.columns.push_back({kStagedNumberColumn, kText});
    return tables;
}

} // namespace

// Built once on first call; the returned reference stays valid for the life of the program.
const std::vector<Table>& stagingTables() {
    static const std::vector<Table> tables = makeStagingTables();
    return tables;
}

// Searches the staging list, not the business tables that schema::findTable(name) uses.
const Table* findStagingTable(const QString& name) {
    return schema::findTable(stagingTables(), name);
}

std::vector<Table> exportTables() {
    std::vector<Table> out;
    for (const Table& t : schema::businessTables()) {
        Table copy{t.name, {}};
        // Each column is taken by value, so turning Identity into Integer changes only the copy
        // and never the shared business schema.
        for (Column c : t.columns) {
            if (isExportExcluded(t.name, c.name))
                continue;
            // The file keeps the server's identity values as they are, so references between tables
            // (chuku.kucunid) still hold after an import.
            if (c.kind == Kind::Identity)
                c.kind = Kind::Integer;
            copy.columns.push_back(c);
        }
        out.push_back(std::move(copy));
    }
    return out;
}

// Only PASS.PASSWORD1 is excluded, matched without case, so "pass"/"Password1" counts too.
bool isExportExcluded(const QString& table, const QString& column) {
    return table.compare("PASS", Qt::CaseInsensitive) == 0 &&
           column.compare("PASSWORD1", Qt::CaseInsensitive) == 0;
}

void createScratchDatabase(QSqlDatabase& db) {
    schema::createTables(db, stagingTables());
}

void createExportTemplate(QSqlDatabase& db) {
    // The file keeps prices as their decimal text: a REAL column would round a PostgreSQL numeric
    // of more than 15 digits.
    std::vector<Table> tables = exportTables();
    for (Table& t : tables)
        for (Column& c : t.columns)
            if (c.kind == Kind::Decimal)
                c = {c.name, Kind::Text};
    schema::createTables(db, tables);
}

int addMissingColumns(QSqlDatabase& db) {
    int added = 0;
    for (const Table& t : stagingTables()) {
        // For a table the file lacks, the record is empty, so the ID check below skips it; YUE has
        // no ID column and is never completed.
        const QSqlRecord present = db.record(t.name);
        // Only tables that carry their row number ID are completed; any other table is left alone.
        if (present.indexOf("ID") < 0)
            continue;
        for (const Column& c : t.columns) {
            // Identity columns are never added afterwards, only ordinary ones the file lacks; e.g.
            // a CHUKU without the staged-number column gets one ALTER and the count becomes 1.
            if (c.kind == Kind::Identity || present.indexOf(c.name) >= 0)
                continue;
            run(db,
                Sql("ALTER TABLE " + t.name + " ADD COLUMN " + schema::columnDefinition(Engine::SQLite, c),
                    {}));
            ++added;
        }
    }
    return added;
}

// The staged-number column is the workstation's own bookkeeping; the server tables have no such column.
const QStringList& outboundSkipList() {
    // Matched case-sensitively by CopyStagingLine; 名称 is skipped here but CopyStagingLine still
    // writes it from the line.
    static const QStringList skip{
        "ID", "DQKC", "dqje", "kcxx", QString::fromUtf8("名称"), "key", kStagedNumberColumn};
    return skip;
}

const QStringList& inboundSkipList() {
    static const QStringList skip{"ID", "key", "ycbj", kStagedNumberColumn};
    return skip;
}

} // namespace ledgero::scratch

namespace ledgero {
namespace {

using schema::Column;
using schema::Kind;

// Only these stored types count as numbers; a QString such as "12" goes through text parsing
// instead.
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A staged value as the server column's kind, as the server would convert the value's text.
QVariant serverValue(const Column& c, const QVariant& v, bool trim, const QString& errorPrefix) {
    // Null becomes empty text; trimming affects only this text form, not a number already held in
    // v.
    const QString text = v.isNull() ? QString("") : trim ? v.toString().trimmed() : v.toString();
    const auto refuse = [&](const char* what) {
        return DbError(errorPrefix + QString::fromUtf8(what).arg(c.name, text));
    };
    switch (c.kind) {
    case Kind::Identity:
        throw refuse("标识列%1不能写入: %2");
    case Kind::Text:
        return textValue(text);
    case Kind::Float:
    case Kind::Decimal:
    case Kind::Integer: {
        // Blank text yields 0, not NULL: "" gives 0, " 3.5 " gives 3.5, and for an Integer column
        // "4" gives 4 while 3.5 is refused.
        double number = 0;
        if (isNumber(v)) {
            number = v.toDouble();
        } else if (!text.trimmed().isEmpty()) {
            bool ok = false;
            number = text.trimmed().toDouble(&ok);
            if (!ok)
                throw refuse("列%1的值“%2”不是数字");
        }
        if (c.kind != Kind::Integer)
            return number;
        // A value with a fractional part cannot be stored as an integer, so it is refused rather
        // than truncated.
        if (number != std::trunc(number))
            throw refuse("列%1的值“%2”不是整数");
        return static_cast<qlonglong>(number);
    }
    case Kind::DateTime: {
        // Date values already in date form skip text parsing; blank text gives an invalid
        // QDateTime for dateValue.
        if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
            return dateValue(readDate(v));
        if (text.trimmed().isEmpty())
            return dateValue(QDateTime());
        const QDateTime dt = parseDateText(text);
        if (!dt.isValid())
            throw refuse("列%1的值“%2”不是日期");
        return dateValue(dt);
    }
    }
    return {};
}

} // namespace

// Skip is matched case-sensitively, while column lookup and `untrimmed` ignore case. Returns the
// identity of the inserted row, or 0 when the table has no identity column or nothing comes back.
int CopyStagingLine(QSqlDatabase& server, const QSqlRecord& line, const QString& serverTable,
                    const QStringList& skip, bool trimValues, PreparedStatements* statements,
                    const QStringList& untrimmed) {
    const schema::Table* table = schema::findTable(serverTable);
    if (!table)
        throw DbError(QString::fromUtf8("没有这个表: ") + serverTable);
    const QString prefix = ErrorPrefixes(table->name).add;
    const QString name = QString::fromUtf8("名称");

    QStringList columns, marks;
    Binds binds;
    const auto add = [&](const Column& c, const QVariant& value) {
        columns << c.name;
        // The mark number is read before the bind is added, so placeholders run :v0, :v1, … in
        // column order.
        marks << QString(":v%1").arg(binds.size());
        binds.emplace_back(marks.back(), value);
    };
    bool nameWritten = false;
    for (int i = 0; i < line.count(); ++i) {
        const QString staged = line.fieldName(i);
        if (skip.contains(staged, Qt::CaseSensitive))
            continue;
        const Column* c = table->column(staged);
        if (!c)
            throw DbError(prefix + QString::fromUtf8("表%1中没有列%2").arg(table->name, staged));
        const bool trim = trimValues && !untrimmed.contains(staged, Qt::CaseInsensitive);
        add(*c, serverValue(*c, line.value(i), trim, prefix));
        nameWritten = nameWritten || c->name.compare(name, Qt::CaseInsensitive) == 0;
    }
    // The new row always starts from the line's name, even where the caller skips that column.
    const Column* nameColumn = table->column(name);
    // Appended last and never trimmed; it is written only if the line actually has a 名称 field.
    if (!nameWritten && nameColumn && line.indexOf(name) >= 0)
        add(*nameColumn, serverValue(*nameColumn, line.value(name), false, prefix));

    const Column* identity = nullptr;
    // When several columns are Identity, the last one is returned.
    for (const Column& c : table->columns)
        if (c.kind == Kind::Identity)
            identity = &c;
    QString text = "INSERT INTO " + table->name +
                   (columns.isEmpty() ? QString(" DEFAULT VALUES")
                                      : " (" + columns.join(", ") + ") VALUES (" + marks.join(", ") + ")");
    if (identity)
        text += " RETURNING " + identity->name;
    // `own` holds the query when no prepared-statement cache is given, so `q` still refers to a
    // live object.
    QSqlQuery own;
    QSqlQuery& q = statements ? statements->run(Sql(text, binds), prefix)
                              : (own = run(server, Sql(text, binds), prefix));
    return identity && q.next() ? q.value(0).toInt() : 0;
}

} // namespace ledgero
