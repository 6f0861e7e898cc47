#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tdanjia : public RowBase<Tdanjia> {
public:
    QString dw;
    QString bm;
    double dj = 0;
    int id = 0;

    static const char* tableName() { return "danjia"; }
    static const char* tableWord() { return "danjia"; }
    static const std::vector<FieldDef<Tdanjia>>& fields();
};

using Tdanjias = RowList<Tdanjia>;

} // namespace ledgero
