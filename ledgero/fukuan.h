/*
 * Declares the fukuan table's row type on RowBase with eight column members, numbers starting at
 * zero. Its table name and word are both "fukuan".
 */
#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tfukuan : public RowBase<Tfukuan> {
public:
    int ID = 0;
    QString DW;
    double JE = 0;
    QString FS;
    QDateTime rq;
    QString DH;
    QString CZY;
    QDateTime jzrq;

    static const char* tableName() { return "fukuan"; }
    static const char* tableWord() { return "fukuan"; }
    static const std::vector<FieldDef<Tfukuan>>& fields();
};

using Tfukuans = RowList<Tfukuan>;

} // namespace ledgero
