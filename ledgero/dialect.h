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

} // namespace ledgero::dialect

namespace ledgero {

// Every save that moves stock takes this lock first in its write transaction, so such saves run one
// after another: none reads a batch or a goods item's stock that another is changing, none waits on
// another's row locks in a different order, and a number checked as unused stays unused until the
// commit. A save lasts tens of milliseconds, far shorter than any wait a shop would notice.
void takeStockLock(QSqlDatabase& db);

} // namespace ledgero
