#pragma once
// Empties a staging or work table: every row of it is deleted.
#include <QSqlDatabase>
#include <QString>

namespace vorn {

// Deletes every row of table `name` on `db`. The name must be one of the business tables or of the
// workstation's staging tables (CHUKU, RUKU, MC, YUE), compared without case; any other name throws
// std::invalid_argument before anything runs. A known table missing from `db` throws ledgero::DbError.
void ClearTable(const QString& name, QSqlDatabase& db);

// The table's own spelling when `name` is a table ClearTable may empty; empty otherwise.
QString clearableTable(const QString& name);

} // namespace vorn
