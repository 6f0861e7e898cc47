#pragma once
// The batch classification's write: one value into one field of every goods item in this
// connection's pick list yueqm.
#include <QSqlDatabase>
#include <QString>

namespace vorn::masterdata {

enum class ClassificationField {
    Location,   // mc.hw, from ckmc
    Category,   // mc.mcfl, from mcfl
    MemberFlag, // mc.ywhuiyuan, from dmyw
};

// In one transaction: writes `code` into the field of the goods items in the pick list, clears their
// marks and empties the pick list. Returns the number of goods rows written; throws
// ledgero::DbError, leaving goods, marks and pick list as they were.
int writeClassification(QSqlDatabase& db, ClassificationField field, const QString& code);

} // namespace vorn::masterdata
