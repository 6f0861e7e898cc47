/*
 * Gives each engine its SQL for the stock lock and read snapshots, and handles the PostgreSQL
 * advisory hold on the books. On SQLite the hold functions succeed without any query. On
 * PostgreSQL tryBooksHold retries a try-lock function. ReadSnapshot opens its transaction through
 * run() and rolls it back on destruction unless commit() ran first.
 */
#include "ledgero/dialect.h"

#include <QSqlError>
#include <QThread>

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

namespace {

bool tryBooksHold(QSqlDatabase& db, const char* function) {
    if (engineOf(db) != Engine::PostgreSQL)
        return true;
    // The key is formatted into the text, so the statement has no binds, and run() executes it
    // directly instead of preparing it.
    const Sql sql(QString("SELECT %1(%2)").arg(function).arg(kBooksHoldKey), {});
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q = run(db, sql, "LOCK: ");
        if (q.next() && q.value(0).toBool())
            return true;
        // Attempts 0 through 20 make 21 tries with 100 ms sleeps between them, about two seconds
        // before giving up.
        if (attempt == 20)
            return false;
        QThread::msleep(100);
    }
}

} // namespace

bool holdBooksShared(QSqlDatabase& db) {
    return tryBooksHold(db, "pg_try_advisory_lock_shared");
}

bool holdBooksAlone(QSqlDatabase& db) {
    return tryBooksHold(db, "pg_try_advisory_lock");
}

int otherBooksHolders(QSqlDatabase& db) {
    if (engineOf(db) != Engine::PostgreSQL)
        return 0;
    // A bigint key shows as its high and low 32 bits, with objsubid 1.
    QSqlQuery q = run(db,
                      Sql(QString("SELECT count(DISTINCT pid) FROM pg_locks WHERE locktype = 'advisory' "
                                  "AND database = (SELECT oid FROM pg_database WHERE datname = "
                                  "current_database()) AND classid = %1 AND objid = %2 AND objsubid = 1 "
                                  "AND granted AND pid <> pg_backend_pid()")
                              .arg(kBooksHoldKey >> 32)
                              .arg(kBooksHoldKey & 0xffffffff),
                          {}),
                      "LOCK: ");
    return q.next() ? q.value(0).toInt() : 0;
}

void takeStockLock(QSqlDatabase& db) {
    // An empty statement means the engine needs no lock, so nothing runs.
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
    // This is cleared before the commit, so after a failed commit has been rolled back here, the
    // destructor does not roll back again.
    active_ = false;
    if (!db_.commit()) {
        const QString text = db_.lastError().text();
        db_.rollback();
        throw DbError(text);
    }
}

} // namespace ledgero
