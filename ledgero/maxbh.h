#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tmaxbh : public RowBase<Tmaxbh> {
public:
    QString biao;
    QString lie;
    QString maxbm;

    // Takes the next code of the counter (biao, lie): true with the new code in maxbm (and the key as
    // stored in biao, lie); false when there is no such counter, nothing written. Two workstations
    // never receive the same code. A counter that would wrap round to zeros is an error, nothing stored.
    bool getbm();
    // Writes maxbm into the counter row of (biao, lie).
    void updatebm();

    static const char* tableName() { return "maxbh"; }
    static const char* tableWord() { return "maxbh"; }
    static const std::vector<FieldDef<Tmaxbh>>& fields();
};

using Tmaxbhs = RowList<Tmaxbh>;

} // namespace ledgero
