#pragma once
// Which main-menu items an operator may use.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace vorn {

// The Name of the menu "系统维护": it and everything below it belong to the administrator alone.
inline constexpr const char* kSystemMenuName = "XTWH";
// The administrator's code: may use every item and is never given rights rows.
inline constexpr const char* kAdministratorCode = "00";

// The menu Names granted to `code`, trimmed as stored.
QStringList grantedMenuNames(QSqlDatabase& db, const QString& code);

// True for "系统维护" and every item below it (any letter case).
bool inSystemMenu(const QString& itemName);

// Operator "00" may use everything; anyone else exactly the granted Names, compared without case,
// never an item of "系统维护".
bool itemGranted(const QString& code, const QString& itemName, const QStringList& granted);

// Replaces every rights row of `code` by one row per Name, in one transaction; Names of "系统维护"
// are not stored. Throws std::invalid_argument, writing nothing, for no operator or the administrator.
void saveOperatorRights(QSqlDatabase& db, const QString& code, const QStringList& names);

} // namespace vorn
