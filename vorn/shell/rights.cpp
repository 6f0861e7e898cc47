/*
 * Decides and records which main-menu items an operator may use, from the czyqx rows keyed by
 * operator code. The readers build on one another: grantedMenuNames fetches an operator's stored
 * Names, inSystemMenu walks a menu entry's parent chain, and itemGranted combines both with the
 * administrator rule. operatorMayUseItem and requireItemRight put that decision in front of the
 * database. saveOperatorRights is the one writer: it drops system-menu Names and swaps all of an
 * operator's rows inside one write transaction.
 */
#include "rights.h"

#include "ledgero/dbutil.h"
#include "menu_table.h"

namespace vorn {

QStringList grantedMenuNames(QSqlDatabase& db, const QString& code) {
    QSqlQuery q =
        ledgero::run(db, ledgero::Sql("select menuname from czyqx where czybm = :c", {{":c", code}}));
    QStringList names;
    while (q.next())
        names << q.value(0).toString().trimmed();
    return names;
}

bool inSystemMenu(const QString& itemName) {
    // Climbs from the item through its parents until one is the system menu. When findMenuEntry
    // yields no entry, the loop ends and the answer is false.
    for (const MenuEntry* e = findMenuEntry(itemName.trimmed()); e;
         e = e->parent ? findMenuEntry(e->parent) : nullptr)
        if (qstrcmp(e->name, kSystemMenuName) == 0)
            return true;
    return false;
}

bool itemGranted(const QString& code, const QString& itemName, const QStringList& granted) {
    if (code == kAdministratorCode)
        return true;
    // The system-menu test comes first, so a stored row for an item of 系统维护 never grants anything.
    // The Name is trimmed before the case-insensitive lookup, just as grantedMenuNames trims the
    // stored side.
    return !inSystemMenu(itemName) && granted.contains(itemName.trimmed(), Qt::CaseInsensitive);
}

bool operatorMayUseItem(QSqlDatabase& db, const QString& code, const QString& itemName) {
    if (code.isEmpty())
        return false;
    // The administrator skips the query, since itemGranted returns true for that code before it
    // reads the list.
    return itemGranted(code, itemName,
                       code == kAdministratorCode ? QStringList() : grantedMenuNames(db, code));
}

QString noRightText() {
    return QStringLiteral("您没有使用该功能的权限！");
}

RightRefused::RightRefused() : std::runtime_error(noRightText().toStdString()) {}

void requireAdministrator(const QString& actingOperator) {
    if (actingOperator != kAdministratorCode)
        throw RightRefused();
}

void requireItemRight(QSqlDatabase& db, const QString& actingOperator, const QString& itemName) {
    if (!operatorMayUseItem(db, actingOperator, itemName))
        throw RightRefused();
}

void saveOperatorRights(QSqlDatabase& db, const QString& actingOperator, const QString& code,
                        const QStringList& names) {
    requireAdministrator(actingOperator);
    if (code.isEmpty())
        throw std::invalid_argument("rights need an operator");
    if (code == kAdministratorCode)
        throw std::invalid_argument("the administrator is given no rights rows");
    // Builds one multi-row VALUES list with numbered placeholders. For {"N55", "XTWH", "N12"} it
    // gives "(:c0, :m0), (:c1, :m1)". Numbering follows rows.size() rather than the loop position,
    // so it has no gap where a Name was skipped.
    QStringList rows;
    ledgero::Binds binds;
    for (const QString& name : names) {
        if (inSystemMenu(name))
            continue;
        const QString n = QString::number(rows.size());
        rows << "(:c" + n + ", :m" + n + ")";
        binds.emplace_back(":c" + n, code);
        binds.emplace_back(":m" + n, name);
    }
    // Every check and the list build come before the transaction opens, so a refused or invalid
    // call has nothing to undo. commit is reached only after both the delete and the insert have
    // succeeded.
    ledgero::WriteTransaction t(db);
    // Two administrators saving one operator's rights queue on the operator's row, so one complete
    // save replaces the other instead of mixing with it (SQLite's write transaction queues already).
    if (ledgero::engineOf(db) == ledgero::Engine::PostgreSQL)
        ledgero::run(db, ledgero::Sql("select BM from PASS where BM = :c FOR UPDATE", {{":c", code}}));
    ledgero::run(db, ledgero::Sql("delete from czyqx where czybm = :c", {{":c", code}}));
    // With no storable Name the operator is left with no rows at all, and the insert is skipped
    // because an empty VALUES list is not valid SQL.
    if (!rows.isEmpty())
        ledgero::run(db,
                     ledgero::Sql("insert into czyqx (czybm, menuname) values " + rows.join(", "), binds));
    t.commit();
}

} // namespace vorn
