#pragma once
// Customer-specific unit prices (danjia): listed by customer and goods, changed and deleted. The
// rows themselves come from the outbound save.
#include "ledgero/dbutil.h"

#include <QSqlDatabase>
#include <QString>

namespace vorn::masterdata {

// Every price row with the customer's name and the goods name and model (规格); only the
// customer's and only the goods item's rows when their code is given (blank codes filter nothing).
ledgero::Sql customerPricesSql(const QString& customerCode, const QString& goodsCode);

void updateCustomerPrice(QSqlDatabase& db, int id, double price);
void deleteCustomerPrice(QSqlDatabase& db, int id);

} // namespace vorn::masterdata
