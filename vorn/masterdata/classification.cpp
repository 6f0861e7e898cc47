#include "vorn/masterdata/classification.h"

#include "ledgero/dbutil.h"
#include "ledgero/dialect.h"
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
    // Goods rows are locked in one order for everyone: a second classification or a document save
    // waits here for this one instead of meeting its row locks the other way round.
    ledgero::takeStockLock(db);
    // The picked goods get the value and lose their mark in one statement; goods this workstation
    // did not pick keep their marks and stay unlocked.
    QSqlQuery written = ledgero::run(
        db, ledgero::Sql(QString("UPDATE mc SET %1 = :code, xz = '0' WHERE bm IN (SELECT ").arg(column) +
                             QString::fromUtf8("名称码") + " FROM yueqm)",
                         {{":code", ledgero::textValue(
                                        field == ClassificationField::MemberFlag ? code.trimmed() : code)}}));
    const int rows = written.numRowsAffected();
    ledgero::run(db, ledgero::Sql("DELETE FROM yueqm"));
    transaction.commit();
    return rows;
}

} // namespace vorn::masterdata
