#include "ledgero/dialect.h"

namespace ledgero::dialect {

QString stockLockSql(Engine engine) {
    if (engine == Engine::SQLite)
        return QString();
    // 0x766f726e ("vorn") names the lock's kind; the schema names the books.
    return "SELECT pg_advisory_xact_lock(1987015278, hashtext(current_schema()))";
}

} // namespace ledgero::dialect

namespace ledgero {

void takeStockLock(QSqlDatabase& db) {
    const QString sql = dialect::stockLockSql(engineOf(db));
    if (!sql.isEmpty())
        run(db, Sql(sql, {}), "LOCK: ");
}

} // namespace ledgero
