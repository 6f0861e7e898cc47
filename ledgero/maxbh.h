#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tmaxbh : public RowBase<Tmaxbh> {
public:
    QString biao;
    QString lie;
    QString maxbm;

    static const char* tableName() { return "maxbh"; }
    static const char* tableWord() { return "maxbh"; }
    static const std::vector<FieldDef<Tmaxbh>>& fields();
};

using Tmaxbhs = RowList<Tmaxbh>;

} // namespace ledgero
