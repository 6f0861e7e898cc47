#include "rights.h"

#include "ledgero/dbutil.h"

namespace vorn {

QStringList grantedMenuNames(QSqlDatabase& db, const QString& code) {
    QSqlQuery q =
        ledgero::run(db, ledgero::Sql("select menuname from czyqx where czybm = :c", {{":c", code}}));
    QStringList names;
    while (q.next())
        names << q.value(0).toString().trimmed();
    return names;
}

bool itemGranted(const QString& code, const QString& itemName, const QStringList& granted) {
    if (code == "00")
        return true;
    return granted.contains(itemName.trimmed(), Qt::CaseInsensitive);
}

} // namespace vorn
