#include "ledgero/dialect.h"

#include <QSqlError>

namespace ledgero::dialect {

QString stockLockSql(Engine engine) {
    if (engine == Engine::SQLite)
        return QString();
    // 0x766f726e ("vorn") names the lock's kind; the schema names the books.
    return "SELECT pg_advisory_xact_lock(1987015278, hashtext(current_schema()))";
}

QString readSnapshotSql(Engine engine) {
    if (engine == Engine::SQLite)
        return "BEGIN";
    return "START TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY";
}

} // namespace ledgero::dialect

namespace ledgero {

void takeStockLock(QSqlDatabase& db) {
    const QString sql = dialect::stockLockSql(engineOf(db));
    if (!sql.isEmpty())
        run(db, Sql(sql, {}), "LOCK: ");
}

ReadSnapshot::ReadSnapshot(QSqlDatabase& db) : db_(db) {
    run(db_, Sql(dialect::readSnapshotSql(engineOf(db_)), {}), "BEGIN: ");
    active_ = true;
}

ReadSnapshot::~ReadSnapshot() {
    if (active_)
        db_.rollback();
}

void ReadSnapshot::commit() {
    active_ = false;
    if (!db_.commit()) {
        const QString text = db_.lastError().text();
        db_.rollback();
        throw DbError(text);
    }
}

} // namespace ledgero
