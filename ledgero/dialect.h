#pragma once
// The one place where SQL differs between the two engines beyond column types: what a statement
// must say on PostgreSQL that SQLite says otherwise, or does not need.
#include "ledgero/dbutil.h"

#include <QSqlDatabase>
#include <QString>

namespace ledgero::dialect {

// The statement that takes the stock lock inside a write transaction; empty where the engine needs
// none. On PostgreSQL a transaction-level advisory lock, released by the commit or the rollback and
// keyed by the schema, so two sets of books on one server do not wait on each other. SQLite's
// immediate transaction already lets one writer in at a time.
QString stockLockSql(Engine engine);

// The statement that begins a transaction whose reads all see the database at one moment. On
// PostgreSQL a read-only REPEATABLE READ transaction (it may still write the connection's TEMP
// tables). On SQLite a deferred BEGIN: the first read fixes the moment, and no write lock is taken,
// so saves on other connections go on meanwhile.
QString readSnapshotSql(Engine engine);

} // namespace ledgero::dialect

namespace ledgero {

// Every save that moves stock takes this lock first in its write transaction, so such saves run one
// after another: none reads a batch or a goods item's stock that another is changing, none waits on
// another's row locks in a different order, and a number checked as unused stays unused until the
// commit. A save lasts tens of milliseconds, far shorter than any wait a shop would notice.
void takeStockLock(QSqlDatabase& db);

// A figure built by several statements reads the books through this guard, so a document committed
// by another workstation halfway through is seen by all of the statements or by none. Only the
// connection's TEMP tables may be written meanwhile, and the work tables must exist before it
// begins. It ends when it goes out of scope (rolled back) or with commit(), which keeps what was
// written to the TEMP tables. Keep it short: no dialog opens while it stands.
class ReadSnapshot {
public:
    // Throws DbError when the transaction cannot begin.
    explicit ReadSnapshot(QSqlDatabase& db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    // Throws DbError when the commit fails (everything is rolled back then).
    void commit();

private:
    QSqlDatabase db_;
    bool active_ = false;
};

} // namespace ledgero
