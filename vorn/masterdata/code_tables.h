#pragma once
// The small code tables maintained in the code-table windows: customers, suppliers, the two kinds
// of handler, storage locations and goods categories. Their lists, checks and writes, with every
// value bound and table names taken only from the members below.
#include "ledgero/dbutil.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

namespace vorn::masterdata {

enum class CodeTable { Customers, Suppliers, OutboundHandlers, InboundHandlers, Locations, Categories };

struct ListColumn {
    const char* field;
    const char* title;
};

// What tells the members apart.
struct CodeTableMember {
    CodeTable which;
    const char* className;
    const char* table;
    const char* caption;
    bool hasCode;             // code edit "编码"
    bool hasMnemonic;         // mnemonic edit "助记码"
    bool hasFixedPrice;       // the customers' "单独保存单价" (dxdj)
    const char* emptyMessage; // refusal of an empty entry
    const char* duplicateMessage;
    int codeWidth; // the code edit's limit
    const char* nameLabel;
    std::vector<ListColumn> columns;
};

const CodeTableMember& codeTableMember(CodeTable which);

// The member's list, ordered by code.
ledgero::Sql codeTableListSql(const CodeTableMember& m);

// The entry fields of a row, as flags.
enum CodeEntryField : unsigned { NameField = 1, MnemonicField = 2, CodeField = 4, FixedPriceField = 8 };

// The entries of one row as typed; `id` empty for a new row.
struct CodeRowEntry {
    QString id;
    QString name;
    QString mnemonic;
    QString code;
    QString fixedPrice; // customers: the dmsf code
    // Fields of a stored row that the clerk left as they were opened: an update leaves their
    // columns alone, so NULLs, letter case and values longer than the boxes take stay as stored.
    unsigned untouched = 0;
};

// Why an entry may not be saved, and the entry field that holds what is refused.
struct CodeRowRefusal {
    QString message;
    CodeEntryField field;
};

// The refusal of an entry before anything is written, or nothing when it may be saved: an empty
// field (tested as typed, so blanks pass for the name and mnemonic); for a code new to its row, one
// of blanks only, one that looks like another row's code, or one with leading or trailing blanks.
// A row saved with the code it has (letter case aside, as every comparison ignores it) is not checked.
std::optional<CodeRowRefusal> codeRowRefusal(QSqlDatabase& db, const CodeTableMember& m,
                                             const CodeRowEntry& e);

// Updates the row of the entry's id, or inserts a new one; checks first and throws
// std::invalid_argument with the refusal when the entry may not be saved.
void saveCodeRow(QSqlDatabase& db, const CodeTableMember& m, const CodeRowEntry& e);

void deleteCodeRow(QSqlDatabase& db, const CodeTableMember& m, int id);

} // namespace vorn::masterdata
