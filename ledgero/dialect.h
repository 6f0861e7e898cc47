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

// Every program that works on the books keeps a shared hold on them for as long as its business
// connection is open, and a restore takes the hold alone: so a restore never runs under a working
// program and no program connects halfway through one. On PostgreSQL the hold is a session-level
// advisory lock of this key (every login may take it and see who holds it in pg_locks), which goes
// with its session, a crashed program's too. On SQLite the lock each connection keeps on the
// database file plays the part, so there is nothing to take.
inline constexpr qint64 kBooksHoldKey = (qint64(0x766f726e) << 32) | 1;

// What a program that finds a restore holding the books says instead of connecting.
inline constexpr const char* kRestoreRunningText = "正在恢复数据库，请等恢复完成后再打开本程序。";

// Takes the shared hold on an open business connection. A program that has only just gone may still
// hold it for a moment, so it tries for about two seconds; false while a restore holds it. Throws
// DbError when the statement fails.
bool holdBooksShared(QSqlDatabase& db);

// Takes the hold alone for a restore, trying as long as holdBooksShared does; false while another
// connection holds it. Kept until the connection closes. Throws DbError when the statement fails.
bool holdBooksAlone(QSqlDatabase& db);

// How many other connections hold the books (PostgreSQL; 0 on SQLite). Throws DbError.
int otherBooksHolders(QSqlDatabase& db);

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
