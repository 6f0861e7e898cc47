#pragma once
// Which main-menu items an operator may use.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace vorn {

// The menu Names granted to `code`, trimmed as stored.
QStringList grantedMenuNames(QSqlDatabase& db, const QString& code);

// Operator "00" may use everything; anyone else exactly the granted Names, compared without case.
bool itemGranted(const QString& code, const QString& itemName, const QStringList& granted);

} // namespace vorn
