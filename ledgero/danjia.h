#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tdanjia : public RowBase<Tdanjia> {
public:
    QString dw;
    QString bm;
    double dj = 0;
    int id = 0;

    // Does the condition select a price row (a customer's price for a goods item)?
    bool isexists(const Where& where) { return exists(where); }

    static const char* tableName() { return "danjia"; }
    static const char* tableWord() { return "danjia"; }
    static const std::vector<FieldDef<Tdanjia>>& fields();
};

using Tdanjias = RowList<Tdanjia>;

} // namespace ledgero
