/*
 * Maps a requested table name to a known table, taken from the schema's tables or the fixed list
 * of staging tables, and deletes every row of it. The name in the SQL is always the resolved
 * spelling; an unknown name throws before any statement runs.
 */
#include "vorn/reports/clear_table.h"

#include "ledgero/dbutil.h"
#include "ledgero/schema.h"

#include <QStringList>
#include <stdexcept>

namespace vorn {

QString clearableTable(const QString& name) {
    if (const ledgero::schema::Table* table = ledgero::schema::findTable(name))
        return table->name;
    // Checked after the schema lookup, so a name found in both keeps the schema's spelling.
    static const QStringList staging{"CHUKU", "RUKU", "MC", "YUE"};
    for (const QString& table : staging)
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return QString();
}

void ClearTable(const QString& name, QSqlDatabase& db) {
    // The statement takes the name from the lists above, never the caller's text.
    const QString table = clearableTable(name);
    if (table.isEmpty())
        throw std::invalid_argument(QStringLiteral("不能清空未知的表: %1").arg(name).toStdString());
    ledgero::run(db, ledgero::Sql("DELETE  FROM " + table, {}));
}

} // namespace vorn
