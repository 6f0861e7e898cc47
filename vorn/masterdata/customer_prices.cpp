/*
 * Builds the customer-price list query with optional customer and goods filters, and changes or
 * deletes one price row by its id.
 */
#include "vorn/masterdata/customer_prices.h"

namespace vorn::masterdata {

using ledgero::Sql;

Sql customerPricesSql(const QString& customerCode, const QString& goodsCode) {
    // "WHERE 1=1" lets each filter below be appended as " AND …" whether or not an earlier one
    // was.
    QString text = "SELECT a.*, b.mc AS dwmc, c.mc, c.gg FROM danjia a\n"
                   " LEFT JOIN chukudanwei b ON a.dw = b.bm\n"
                   " LEFT JOIN mc c ON a.bm = c.bm\n"
                   " WHERE 1=1";
    ledgero::Binds binds;
    // The customer code is used as given and skipped only when empty, while the goods code is
    // trimmed, so a goods code of blanks filters nothing.
    if (!customerCode.isEmpty()) {
        text += " AND a.dw = :dw";
        binds.emplace_back(":dw", customerCode);
    }
    if (!goodsCode.trimmed().isEmpty()) {
        text += " AND a.bm = :bm";
        binds.emplace_back(":bm", goodsCode.trimmed());
    }
    return Sql(text + "\n ORDER BY a.id", binds);
}

void updateCustomerPrice(QSqlDatabase& db, int id, double price) {
    ledgero::run(db, Sql("UPDATE danjia SET dj = :dj WHERE id = :id", {{":dj", price}, {":id", id}}));
}

void deleteCustomerPrice(QSqlDatabase& db, int id) {
    ledgero::run(db, Sql("DELETE FROM danjia WHERE id = :id", {{":id", id}}));
}

} // namespace vorn::masterdata
