#pragma once
// A small purchase: supplier S01 and goods 000001 (purchase price 2.60, barcode 6901), staged RUKU
// lines as the goods pick and the line refresh leave them, and the workstation's inbound range.
#include "ledgero/utf8.h"
#include "sell_test_support.h"
#include "vorn/stock/inbound_save.h"

namespace buytest {

inline void addSupplier(vorntest::TestDb& t) {
    t.exec("INSERT INTO rukudanwei (mc, bm, zjm) VALUES (:mc, 'S01', 'HX')", {{":mc", u("华信医药")}});
}

// A staged line; a return line names the batch it was picked from.
struct InLine {
    double quantity;
    double unitPrice = 2.5;
    QString batchNumber = QString("B7");
    int batch = 0;
    QString barcode = QString("6901");
    QString remark = QString();
    double pickedPrice = 2.6; // the goods' dj0 when the line was picked
};

inline void stageIn(QSqlDatabase& scratch, const InLine& l) {
    ledgero::run(
        scratch,
        ledgero::Sql(u("INSERT INTO RUKU (key, 名称, 名称码, 名称号, CD, DW, 数量, 单价, 金额, PH, 备注, "
                       "YXQ, zcsb, pzwh, ycbj, czy, kucunid) VALUES ('ASPL', :mc, '000001', '0.3g', :cd, "
                       ":dw, :q, :dj, :je, :ph, :bz, '2026-12', :tm, 'PZ1', :ycbj, '01', :id)"),
                     {{":mc", u("阿司匹林")},
                      {":cd", u("北京")},
                      {":dw", u("盒")},
                      {":q", l.quantity},
                      {":dj", l.unitPrice},
                      {":je", vorn::stock::inboundLineAmount(l.quantity, l.unitPrice)},
                      {":ph", l.batchNumber},
                      {":bz", l.remark},
                      {":tm", l.barcode},
                      {":ycbj", l.pickedPrice},
                      {":id", l.batch == 0 ? QVariant() : QVariant(l.batch)}}));
}

// The workstation of the sale tests with an inbound range whose current number is 0000000003.
class InboundStation : public selltest::Workstation {
public:
    InboundStation() {
        selltest::writeOptions(folder,
                               {{"ruqsh", "0000000001"}, {"rujsh", "0000000050"}, {"rudq", "0000000003"}});
    }
    int stagedInbound() { return selltest::stagedCount(scratch, "RUKU"); }
};

using selltest::refuseCommitsInserting;

inline vorn::stock::InboundHeader cashReceipt() {
    vorn::stock::InboundHeader h;
    h.date = QDateTime(QDate(2024, 4, 2), QTime(10, 30, 0));
    h.number = "0000000003";
    h.supplierCode = "S01";
    h.supplierName = u("华信医药");
    h.handler = u("李四");
    h.operatorCode = "01";
    h.priceStamp = "202404020800";
    h.payment = vorn::stock::InboundPayment::Cash;
    return h;
}

} // namespace buytest
