#pragma once
// Operators and their passwords: the plain work behind the login, password and operator windows.
#include <QSqlDatabase>
#include <QString>
#include <stdexcept>
#include <vector>

namespace vorn {

struct OperatorRow {
    QString code, name, company, digest;
};

// Operators as the login list shows them: highest code first.
std::vector<OperatorRow> loginOperators(QSqlDatabase& db);
// Operators as the operator window lists them.
std::vector<OperatorRow> allOperators(QSqlDatabase& db);

// The text whose digest the login compares: an empty entry counts as six blanks.
QString loginEntryText(const QString& entry);

// 32 lower-case hex MD5 of the GBK bytes of `password`.
QString passwordDigest(const QString& password);

// Passwords are limited to 8 bytes of code page 936.
bool passwordFits(const QString& password);

struct OperatorContext {
    QString name, company, ime, picture, pictureStyle;
};
OperatorContext loadOperatorContext(QSqlDatabase& db, const QString& code);

void setPasswordDigest(QSqlDatabase& db, const QString& code, const QString& digest);

// The operator's workstation preferences: the input method's name, and the background picture's
// full path with its placement ("isTiled", "isStretch" or "isCenter").
void setOperatorIme(QSqlDatabase& db, const QString& code, const QString& ime);
void setOperatorBackground(QSqlDatabase& db, const QString& code, const QString& picture,
                           const QString& placement);

// Every operator code is taken: the next one would wrap round to the administrator's.
class OperatorCodesUsedUp : public std::runtime_error {
public:
    OperatorCodesUsedUp() : std::runtime_error("操作员编码已用完，不能再增加操作员！") {}
};

// Adds an operator under the next code after the highest one, inheriting the last row's company
// name; the password is the configured initial one. Returns the new code; throws
// OperatorCodesUsedUp, storing nothing, when no code is left. Administrator's work: throws
// RightRefused (rights.h), storing nothing, for any other `actingOperator`.
QString addOperator(QSqlDatabase& db, const QString& actingOperator, const QString& name,
                    const QString& initialPassword);

// Removes an operator and its rights in one transaction; administrator's work as addOperator.
void deleteOperator(QSqlDatabase& db, const QString& actingOperator, const QString& code);

} // namespace vorn
