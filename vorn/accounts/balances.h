#pragma once
// Receivable and payable balances over the whole history: the partners chosen into this
// connection's work table get opening + sales (purchases) − receipts (payments).
#include "ledgero/dbutil.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

namespace vorn::accounts {

enum class BalanceKind {
    Receivable, // customers, yskqmyue keyed by dwdm
    Payable,    // suppliers, yfkqmyue keyed by dw
};

// The work table's name and its partner-code column.
QString balanceWorkTable(BalanceKind kind);
QString balanceCodeColumn(BalanceKind kind);

// Gives this connection its own work table (a temporary one), so that other workstations neither
// see nor empty its rows. The balance windows get it from their two-list selection when it opens;
// code that computes without a window calls this first.
void prepareBalanceWorkTable(QSqlDatabase& db, BalanceKind kind);

// The partners not yet in the work table (单位, 单位编码); `keyword` narrows to names or mnemonics
// containing it.
ledgero::Sql balanceCandidatesSql(BalanceKind kind, const QString& keyword = {});

// The chosen partners with their figures: 单位, 期初, 销售 or 进货, 收款 or 付款, 金额 (the balance),
// 操作员, 单位编码. `nonZeroOnly` leaves out balances of 0 (the "金额<>0" filter).
ledgero::Sql balanceResultSql(BalanceKind kind, bool nonZeroOnly);
// The field names of the result, as the report gets them.
QStringList balanceResultFields(BalanceKind kind);

// Recomputes every work-table row from scratch: all sums reset, then summed again from the opening
// balances, the documents and the settlements, and each balance rounded to cents. `status` hears the
// step being summed.
void computeBalances(QSqlDatabase& db, BalanceKind kind,
                     const std::function<void(const QString&)>& status = {});

} // namespace vorn::accounts
