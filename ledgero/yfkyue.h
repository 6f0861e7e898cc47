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

    // Is there an opening-balance row that the condition selects?
    bool isexist(const Where& where) { return exists(where); }
    // Replaces date, amount and operator of the supplier's opening-balance row (key `DW`).
    void Updateorderdw();

    static const char* tableName() { return "yfkyue"; }
    static const char* tableWord() { return "yfkyue"; }
    static const std::vector<FieldDef<Tyfkyue>>& fields();
};

using Tyfkyues = RowList<Tyfkyue>;

} // namespace ledgero
