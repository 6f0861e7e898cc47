#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tyfkyue : public RowBase<Tyfkyue> {
public:
    int ID = 0;
    QDateTime rq;
    QString DW;
    double JE = 0;
    QString CZY;

    static const char* tableName() { return "yfkyue"; }
    static const char* tableWord() { return "yfkyue"; }
    static const std::vector<FieldDef<Tyfkyue>>& fields();
};

using Tyfkyues = RowList<Tyfkyue>;

} // namespace ledgero
