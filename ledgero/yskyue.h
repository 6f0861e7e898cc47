#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tyskyue : public RowBase<Tyskyue> {
public:
    int ID = 0;
    QDateTime rq;
    QString dwdm;
    double je = 0;
    QString CZY;

    static const char* tableName() { return "yskyue"; }
    static const char* tableWord() { return "yskyue"; }
    static const std::vector<FieldDef<Tyskyue>>& fields();
};

using Tyskyues = RowList<Tyskyue>;

} // namespace ledgero
