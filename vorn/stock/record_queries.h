#pragma once
// The statements of the outbound and inbound record queries: the filter over posted lines, the list
// with the operator's name, the inbound groupings, the totals and the receipts of one sale.
#include "ledgero/dbutil.h"
#include "vorn/widgets/numberformat.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace vorn::stock {

enum class RecordKind { Outbound, Inbound };
// How a line's 金额 shows: a sale's is kept at cents; a purchase's is kept to four decimals and shows
// the decimals it holds.
NumberKind lineAmountKind(RecordKind kind);

// The filter controls; an empty text or invalid date leaves its condition out.
struct RecordFilter {
    QString goodsCode;
    QDate start, end;    // the end day counts as a whole
    QString partnerCode; // customer (outbound) or supplier (inbound)
    QString handlerName; // inbound: the handler's name, as the inbound save writes it
    QString batch;       // inbound: any part of the batch number
    QString number;      // outbound: the full number; inbound: the end of the number
};

// The conditions joined by AND, without the word WHERE; empty when no control is filled.
ledgero::Sql recordCondition(RecordKind kind, const RecordFilter& f);

// The lines with the operator's name as czymc, by date.
ledgero::Sql recordListSql(RecordKind kind, const RecordFilter& f);

enum class InboundGrouping { Supplier, Handler, Goods };
// The inbound amounts per group (per goods item also the quantity), in the list's columns.
ledgero::Sql inboundGroupSql(InboundGrouping grouping, const RecordFilter& f);

// Quantity and amount (the sale amount for outbound lines) of every line the filter selects; null
// when no line matches.
struct RecordTotals {
    QVariant quantity;
    QVariant amount;
};
RecordTotals recordTotals(QSqlDatabase& db, RecordKind kind, const RecordFilter& f);

// An inbound number typed without its prefix: padded with leading zeros to ten characters.
QString padInboundNumber(const QString& typed);

// The rows of the windows' lookup boxes: the name shown and the key kept. Handlers are keyed by name,
// since the inbound save writes the handler's name into its lines. Suppliers can be narrowed to names
// or mnemonics containing `typed`.
enum class LookupTable { Customers, Suppliers, Handlers };
ledgero::Sql lookupSql(LookupTable table, const QString& typed = {});

// The receipts of sale `number` without its discount rows, as field ssje.
ledgero::Sql saleReceiptsSql(const QString& number);

} // namespace vorn::stock
