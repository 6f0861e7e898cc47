/*
 * Declares the CHUKU table's row type on RowBase, one member per column. tableName and tableWord
 * both give "CHUKU", and fields() supplies the column list.
 */
#pragma once
#include "ledgero/rowbase.h"

namespace ledgero {

class TCHUKU : public RowBase<TCHUKU> {
public:
    int ID = 0;
    QString hykh;
    QString 名称;
    QString 名称号;
    QString 名称码;
    QString CD;
    QDateTime 日期;
    // Numeric members start at zero and the QDateTime members start invalid, so a default-built
    // row holds defined values.
    double 数量 = 0;
    QString DW;
    double SHOUJIA = 0;
    double SHOUJE = 0;
    double 单价 = 0;
    double 金额 = 0;
    QString 经办人;
    QString JBM;
    QString 领料单位;
    QString LLM;
    QString PH;
    QString 备注;
    QString SE;
    QString NUMBER1;
    QString PZWH;
    QString ZCSB;
    QString YXQ;
    QString PL;
    QString CZY;
    QDateTime jzrq;

    static const char* tableName() { return "CHUKU"; }
    static const char* tableWord() { return "CHUKU"; }
    static const std::vector<FieldDef<TCHUKU>>& fields();
};

using TCHUKUs = RowList<TCHUKU>;

} // namespace ledgero
