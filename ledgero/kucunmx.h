/*
 * Declares the row type of table kucunmx: one plain member per column, numbers starting at zero.
 */
#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class Tkucunmx : public RowBase<Tkucunmx> {
public:
    int id = 0;
    QString bm;
    QString mc;
    QString gg;
    QString tm;
    QDateTime rq;
    QString dw;
    QString danhao;
    QString zhaiyao;
    double rukushuliang = 0;
    double rukudanjia = 0;
    double rukujine = 0;
    double chukushuliang = 0;
    double chukudanjia = 0;
    double chukujine = 0;
    double kucunshuliang = 0;
    double kucundanjia = 0;
    double kucunjine = 0;
    QString czy;

    // Both the table name and the table word are kucunmx.
    static const char* tableName() { return "kucunmx"; }
    static const char* tableWord() { return "kucunmx"; }
    static const std::vector<FieldDef<Tkucunmx>>& fields();
};

using Tkucunmxs = RowList<Tkucunmx>;

} // namespace ledgero
