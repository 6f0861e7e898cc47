#include "vorn/masterdata/classification.h"

#include "ledgero/dbutil.h"
#include "ledgero/schema.h"

namespace vorn::masterdata {

int writeClassification(QSqlDatabase& db, ClassificationField field, const QString& code) {
    // The column comes from this fixed list, never from the caller's text.
    const char* column = "hw";
    switch (field) {
    case ClassificationField::Location:
        break;
    case ClassificationField::Category:
        column = "mcfl";
        break;
    case ClassificationField::MemberFlag:
        column = "ywhuiyuan";
        break;
    }
    // Without this connection's own pick list the name would reach the shared table.
    ledgero::schema::createSessionTable(db, "yueqm");
    ledgero::WriteTransaction transaction(db);
    QSqlQuery written = ledgero::run(
        db, ledgero::Sql(QString("UPDATE mc SET %1 = :code WHERE bm IN (SELECT ").arg(column) +
                             QString::fromUtf8("名称码") + " FROM yueqm)",
                         {{":code", ledgero::textValue(
                                        field == ClassificationField::MemberFlag ? code.trimmed() : code)}}));
    const int rows = written.numRowsAffected();
    ledgero::run(db, ledgero::Sql("UPDATE mc SET xz = '0'"));
    ledgero::run(db, ledgero::Sql("DELETE FROM yueqm"));
    transaction.commit();
    return rows;
}

} // namespace vorn::masterdata
