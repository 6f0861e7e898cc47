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

// Whether `code` may use main-menu item `itemName` now, as the rights rows stand; nobody (an empty
// code) may use anything.
bool operatorMayUseItem(QSqlDatabase& db, const QString& code, const QString& itemName);

// What an operator is told when he asks for work his rights do not allow.
QString noRightText();

// Thrown, before anything is done, by the work of "系统维护" for anyone but the administrator.
class RightRefused : public std::runtime_error {
public:
    RightRefused();
};

// The work of "系统维护" asks who is logged in when it is done, not when its window opened: a window
// stays open across a new login. Throws RightRefused unless `actingOperator` is the administrator.
void requireAdministrator(const QString& actingOperator);

// The work of a window that the menu opens asks who is logged in when it is done, not when the window
// opened: a window stays open across a new login. Throws RightRefused unless `actingOperator` may
// use `itemName`.
void requireItemRight(QSqlDatabase& db, const QString& actingOperator, const QString& itemName);

// Replaces every rights row of `code` by one row per Name, in one transaction; Names of "系统维护"
// are not stored. Throws RightRefused unless `actingOperator` is the administrator, and
// std::invalid_argument for no operator or the administrator, writing nothing.
void saveOperatorRights(QSqlDatabase& db, const QString& actingOperator, const QString& code,
                        const QStringList& names);

} // namespace vorn
