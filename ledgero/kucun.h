#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class TKucun : public RowBase<TKucun> {
public:
    int ID = 0;
    QDateTime RQ;
    QString GUIGE;
    QString BM;
    QString MC;
    QString CHANDI;
    QString PZWH;
    double SHULIANG = 0;
    QString DW;
    double DANJIA = 0;
    double JINE = 0;
    QString BZ1;
    QString BZ2;
    QString YXQ;
    double qmkucun = 0;
    double qmjine = 0;

    static const char* tableName() { return "Kucun"; }
    static const char* tableWord() { return "Kucun"; }
    static const std::vector<FieldDef<TKucun>>& fields();
};

using TKucuns = RowList<TKucun>;

} // namespace ledgero
