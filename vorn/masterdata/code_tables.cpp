/*
 * Describes each code-table member once and answers its list query, its save check, its write and
 * its delete. codeTableMember hands out entries of a static vector indexed by the CodeTable value,
 * so makeMembers must list the members in the enum's order. saveCodeRow runs codeRowRefusal first
 * and then writes only the columns writtenColumns gives for the member, skipping untouched ones on
 * an update. Table names come only from the member's table string, and every value goes in as a
 * bind.
 */
#include "vorn/masterdata/code_tables.h"

#include "ledgero/schema.h"

#include <QStringList>
#include <algorithm>
#include <stdexcept>

namespace vorn::masterdata {
namespace {

using ledgero::Sql;

// A goods row keeps its category code in mc.mcfl, so longer category codes could never be chosen.
int goodsCategoryWidth() {
    // A missing goods table, a missing mcfl column or a width that is not positive all fall back
    // to a width of 2.
    const ledgero::schema::Table* goods = ledgero::schema::findTable("mc");
    const ledgero::schema::Column* column = goods ? goods->column("mcfl") : nullptr;
    return column && column->width > 0 ? column->width : 2;
}

const char* const kEmptyAll = "名称、助记码、编码均不可为空！";
const char* const kEdgeBlanks = "编码前后不可有空格！";

// Each entry is positional in CodeTableMember's order: which, class name, table, caption, hasCode,
// hasMnemonic, hasFixedPrice, empty message, duplicate message, code width, name label, list
// columns. The handlers have no code, so their duplicate message is empty and their width is 0.
std::vector<CodeTableMember> makeMembers() {
    // partner is shared by suppliers and locations, and handler by both kinds of handler.
    const std::vector<ListColumn> partner{{"MC", "名称"}, {"ZJM", "助记码"}, {"bm", "编码"}};
    const std::vector<ListColumn> handler{{"MC", "名称"}, {"ZJM", "助记码"}};
    return {
        {CodeTable::Customers,
         "Tformchukudanwei",
         "chukudanwei",
         "购领单位维护",
         true,
         true,
         true,
         kEmptyAll,
         "单位编码重复！",
         6,
         "单位",
         {{"MC", "名称"}, {"ZJM", "助记码"}, {"dxdj1", "定向单价"}, {"bm", "编码"}}},
        {CodeTable::Suppliers, "Tformrukudanwei", "rukudanwei", "入库单位维护", true, true, false, kEmptyAll,
         "编码重复！", 6, "单位", partner},
        {CodeTable::OutboundHandlers, "Tformchukuren", "chukuren", "出库经办人维护", false, true, false,
         kEmptyAll, "", 0, "单位", handler},
        {CodeTable::InboundHandlers, "Tformrukuren", "rukuren", "入库经办人维护", false, true, false,
         kEmptyAll, "", 0, "单位", handler},
        {CodeTable::Locations, "Tformhwmc", "ckmc", "货位名称维护", true, true, false, kEmptyAll,
         "编码重复！", 6, "名称", partner},
        {CodeTable::Categories,
         "Tform_mcfl",
         "mcfl",
         "名称分类",
         true,
         false,
         false,
         "名称、编码不可为空",
         "编码重复！",
         goodsCategoryWidth(),
         "名称",
         {{"MC", "MC"}, {"bm", "bm"}}},
    };
}

// The member's table string, read as Latin-1, is the only text spliced into the SQL below.
QString table(const CodeTableMember& m) {
    return QString::fromLatin1(m.table);
}

struct EntryColumn {
    QString column;
    QString value;
    unsigned field;
};

// The written columns and their values, in the order the entry is checked.
std::vector<EntryColumn> writtenColumns(const CodeTableMember& m, const CodeRowEntry& e) {
    // The name always comes first. Because codeRowRefusal reports the first empty field in this
    // order, a customer with both name and code empty is told about the name. The bind mark is the
    // lowercased column, so "BM" binds as ":bm".
    std::vector<EntryColumn> columns{{"MC", e.name, NameField}};
    if (m.hasCode)
        columns.push_back({"BM", e.code, CodeField});
    if (m.hasMnemonic)
        columns.push_back({"ZJM", e.mnemonic, MnemonicField});
    if (m.hasFixedPrice)
        columns.push_back({"dxdj", e.fixedPrice, FixedPriceField});
    return columns;
}

// What a new code is compared by against the stored ones: full-width and half-width forms folded
// (NFKC), surrounding blanks dropped, letter case ignored.
QString codeLookAlikeKey(const QString& code) {
    // Example: "ＡＢ１ " and "ab1" both give "ab1": NFKC turns the full-width letters into ASCII,
    // trimmed drops the blank and case folding lowercases.
    return code.normalized(QString::NormalizationForm_KC).trimmed().toCaseFolded();
}

int rowId(const CodeRowEntry& e) {
    bool ok = false;
    // The text is trimmed first, so " 12" gives 12. Callers test for an empty id before calling,
    // since an empty id also throws.
    const int id = e.id.trimmed().toInt(&ok);
    if (!ok)
        throw std::invalid_argument("not a row id: " + e.id.toStdString());
    return id;
}

} // namespace

const CodeTableMember& codeTableMember(CodeTable which) {
    // Built on the first call; at() throws std::out_of_range for a value past the sixth member.
    static const std::vector<CodeTableMember> members = makeMembers();
    return members.at(static_cast<size_t>(which));
}

Sql codeTableListSql(const CodeTableMember& m) {
    switch (m.which) {
    case CodeTable::Customers:
        // Customers join dmsf to show the flag's name as dxdj1, the list column, while keeping the
        // dxdj code itself for editing.
        return Sql("SELECT a.id, a.mc, a.bm, a.zjm, dmsf.mc AS dxdj1, a.dxdj FROM chukudanwei a"
                   " LEFT JOIN dmsf ON dmsf.bm = a.dxdj ORDER BY a.bm",
                   {});
    case CodeTable::InboundHandlers:
        return Sql("SELECT a.id, a.mc, a.zjm FROM rukuren a ORDER BY a.bm", {});
    case CodeTable::Categories:
        return Sql("SELECT id, MC, BM FROM mcfl ORDER BY id", {});
    default:
        // Suppliers, outbound handlers and locations all select id, mc, bm and zjm.
        return Sql("SELECT a.id, a.mc, a.bm, a.zjm FROM " + table(m) + " a ORDER BY a.bm", {});
    }
}

std::optional<CodeRowRefusal> codeRowRefusal(QSqlDatabase& db, const CodeTableMember& m,
                                             const CodeRowEntry& e) {
    // The emptiness test is on the value as typed, and the fixed price is exempt, so a name of
    // only blanks passes here.
    for (const EntryColumn& c : writtenColumns(m, e))
        if (c.field != FixedPriceField && c.value.isEmpty())
            return CodeRowRefusal{QString::fromUtf8(m.emptyMessage), CodeEntryField(c.field)};
    if (!m.hasCode)
        return std::nullopt;
    // A new row gets -1, so every stored row counts as another row.
    const int id = e.id.isEmpty() ? -1 : rowId(e);
    QSqlQuery q = ledgero::run(db, Sql("SELECT id, bm FROM " + table(m), {}));
    std::vector<QString> others;
    while (q.next()) {
        const QString stored = ledgero::readText(q.value(1));
        // On the entry's own row, a stored code that equals the entry apart from letter case
        // returns at once, before the key checks. For example, stored "a01 " with entry "A01 " is
        // accepted even with its edge blanks.
        if (q.value(0).toInt() != id)
            others.push_back(codeLookAlikeKey(stored));
        else if (QString::compare(stored, e.code, Qt::CaseInsensitive) == 0)
            return std::nullopt; // the row keeps its code, however it came to be stored
    }
    // A code is one value wherever documents and queries compare it, so a new one must not differ
    // from a stored one only by blanks, letter case or full-width forms.
    const QString key = codeLookAlikeKey(e.code);
    if (key.isEmpty())
        return CodeRowRefusal{QString::fromUtf8(m.emptyMessage), CodeField};
    // The duplicate test comes before the blank test, so "A01 " against a stored "a01" gets the
    // duplicate message.
    if (std::find(others.begin(), others.end(), key) != others.end())
        return CodeRowRefusal{QString::fromUtf8(m.duplicateMessage), CodeField};
    if (e.code != e.code.trimmed())
        return CodeRowRefusal{QString::fromUtf8(kEdgeBlanks), CodeField};
    return std::nullopt;
}

void saveCodeRow(QSqlDatabase& db, const CodeTableMember& m, const CodeRowEntry& e) {
    // The refusal message becomes the exception text.
    if (const std::optional<CodeRowRefusal> refusal = codeRowRefusal(db, m, e))
        throw std::invalid_argument(refusal->message.toStdString());
    QStringList names, marks, sets;
    ledgero::Binds binds;
    const bool isNew = e.id.isEmpty();
    for (const EntryColumn& c : writtenColumns(m, e)) {
        // Only an update skips untouched fields; an insert writes every column of the member.
        if (!isNew && (e.untouched & c.field))
            continue;
        const QString mark = ":" + c.column.toLower();
        names << c.column;
        marks << mark;
        sets << c.column + " = " + mark;
        binds.emplace_back(mark, ledgero::textValue(c.value));
    }
    if (isNew) {
        ledgero::run(db, Sql("INSERT INTO " + table(m) + " (" + names.join(", ") + ") VALUES (" +
                                 marks.join(", ") + ")",
                             binds));
        return;
    }
    // A non-numeric id throws here, before anything is written.
    const int id = rowId(e);
    // When every field was left untouched, no UPDATE is issued.
    if (sets.isEmpty())
        return;
    binds.emplace_back(":id", id);
    ledgero::run(db, Sql("UPDATE " + table(m) + " SET " + sets.join(", ") + " WHERE id = :id", binds));
}

void deleteCodeRow(QSqlDatabase& db, const CodeTableMember& m, int id) {
    ledgero::run(db, Sql("DELETE FROM " + table(m) + " WHERE id = :id", {{":id", id}}));
}

} // namespace vorn::masterdata
