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

    // Is there an opening-balance row that the condition selects?
    bool isexist(const Where& where) { return exists(where); }
    // Replaces date, amount and operator of the customer's opening-balance row (key `dwdm`).
    void Updateorderdwdm();

    static const char* tableName() { return "yskyue"; }
    static const char* tableWord() { return "yskyue"; }
    static const std::vector<FieldDef<Tyskyue>>& fields();
};

using Tyskyues = RowList<Tyskyue>;

} // namespace ledgero
