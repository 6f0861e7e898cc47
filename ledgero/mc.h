#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tmc : public RowBase<Tmc> {
public:
    int ID = 0;
    QString ywhuiyuan;
    QString hw;
    QString mcfl;
    QString bm;
    QString mc;
    QString gg;
    QString tm;
    QString dw;
    QString cd;
    double kcxx = 0;
    double kcsx = 0;
    double DJFD = 0;
    double dj0 = 0;
    double dj1 = 0;
    double dj2 = 0;
    double dj3 = 0;
    QString zjm;
    QString pzwh;
    QString xz;
    QString xgsj;

    // Writes the field `xz` (the pick mark) into the rows the condition selects; an empty condition
    // marks every goods row, which is how the goods picker clears all marks.
    void Update_xz(const Where& where);

    static const char* tableName() { return "mc"; }
    static const char* tableWord() { return "mc"; }
    static const std::vector<FieldDef<Tmc>>& fields();
};

using Tmcs = RowList<Tmc>;

} // namespace ledgero
