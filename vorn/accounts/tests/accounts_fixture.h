#pragma once
// Small books for the account tests, written as the outbound and inbound saves and the account
// windows leave them.
//
// Customer C001: opening 500; a cash sale due 300 received 280 (receipts 现金 280 and 优惠 20 under
// its number); a credit sale 450; a credit return −50; receipts entered by hand 现金 200 (operator 01)
// and 支票 100 (operator 02). C002 has nothing at all.
//
// Supplier S01: opening 1000; inbound 200 and 150, a line of 400 marked k and one of 999 already
// closed; payments 现金 300 (with an inbound number), 银行 100 and 优惠 20, and one of 77 already
// closed. S02 has nothing at all.
#include "ledgero/utf8.h"
#include "testdb.h"

#include <QString>

namespace accountstest {

inline void addCustomer(vorntest::TestDb& t, const QString& code, const QString& name,
                        const QString& mnemonic) {
    t.exec("INSERT INTO chukudanwei (mc, bm, zjm, XZ) VALUES (:mc, :bm, :zjm, '0')",
           {{":mc", name}, {":bm", code}, {":zjm", mnemonic}});
}

inline void addSupplier(vorntest::TestDb& t, const QString& code, const QString& name,
                        const QString& mnemonic) {
    t.exec("INSERT INTO rukudanwei (mc, bm, zjm, XZ) VALUES (:mc, :bm, :zjm, '0')",
           {{":mc", name}, {":bm", code}, {":zjm", mnemonic}});
}

// One sale line as the outbound save posts it.
inline void addSale(vorntest::TestDb& t, const QString& customer, double amount, const QString& number,
                    const QString& when) {
    t.exec(u("INSERT INTO chuku (名称, 名称码, 日期, 数量, SHOUJIA, SHOUJE, LLM, NUMBER1, CZY) "
             "VALUES ('Goods', 'G1', :rq, 1, :sj, :je, :llm, :nu, '01')"),
           {{":rq", when}, {":sj", amount}, {":je", amount}, {":llm", customer}, {":nu", number}});
}

// One receipt row; `number` empty for a receipt entered by hand.
inline void addReceipt(vorntest::TestDb& t, const QString& customer, double amount, const QString& method,
                       const QString& when, const QString& number, const QString& operatorCode) {
    t.exec("INSERT INTO shoukuan (dan_wei, jin_e, fang_shi, shi_jian, number1, czy) "
           "VALUES (:dw, :je, :fs, :sj, :nu, :czy)",
           {{":dw", customer},
            {":je", amount},
            {":fs", method},
            {":sj", when},
            {":nu", number.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(number)},
            {":czy", operatorCode}});
}

inline void addCustomerBook(vorntest::TestDb& t) {
    addCustomer(t, "C001", u("东方商行"), "DFSH");
    addCustomer(t, "C002", u("南山药房"), "NSYF");
    t.exec("INSERT INTO yskyue (rq, dwdm, je, CZY) VALUES ('2024-01-01 00:00:00', 'C001', 500, '00')");
    addSale(t, "C001", 300, "ch0000000001", "2024-03-05 10:15:00");
    addReceipt(t, "C001", 280, u("现金"), "2024-03-05 10:15:00", "ch0000000001", "01");
    addReceipt(t, "C001", 20, u("优惠"), "2024-03-05 10:15:00", "ch0000000001", "01");
    addSale(t, "C001", 450, "ch0000000002", "2024-03-06 09:00:00");
    addSale(t, "C001", -50, "ch0000000003", "2024-03-07 16:40:00");
    addReceipt(t, "C001", 200, u("现金"), "2024-03-08 00:00:00", "", "01");
    addReceipt(t, "C001", 100, u("支票"), "2024-03-09 00:00:00", "", "02");
}

// One inbound line as the inbound save posts it; `closed` gives it a closing date.
inline void addPurchase(vorntest::TestDb& t, const QString& supplier, double amount, const QString& k,
                        bool closed = false) {
    t.exec(u("INSERT INTO ruku (名称, 名称码, 数量, 单价, 金额, LYM, rq, NUMBER1, k, jzrq) "
             "VALUES ('Goods', 'G1', 1, :dj, :je, :lym, '2024-02-01 08:00:00', 'r0000000001', :k, :jz)"),
           {{":dj", amount},
            {":je", amount},
            {":lym", supplier},
            {":k", k},
            {":jz", closed ? QVariant("2024-02-29 00:00:00") : QVariant(QMetaType::fromType<QString>())}});
}

inline void addPayment(vorntest::TestDb& t, const QString& supplier, double amount, const QString& method,
                       const QString& when, const QString& number, bool closed = false) {
    t.exec("INSERT INTO fukuan (DW, JE, FS, rq, DH, CZY, jzrq) VALUES (:dw, :je, :fs, :rq, :dh, '01', :jz)",
           {{":dw", supplier},
            {":je", amount},
            {":fs", method},
            {":rq", when},
            {":dh", number},
            {":jz", closed ? QVariant("2024-02-29 00:00:00") : QVariant(QMetaType::fromType<QString>())}});
}

inline void addSupplierBook(vorntest::TestDb& t) {
    addSupplier(t, "S01", u("华北制药"), "HBZY");
    addSupplier(t, "S02", u("西部供销"), "XBGX");
    t.exec("INSERT INTO yfkyue (rq, DW, JE, CZY) VALUES ('2024-01-01 00:00:00', 'S01', 1000, '00')");
    addPurchase(t, "S01", 200, "");
    addPurchase(t, "S01", 150, "");
    addPurchase(t, "S01", 400, "1");
    addPurchase(t, "S01", 999, "", true);
    addPayment(t, "S01", 300, u("现金"), "2024-02-01 08:00:00", "r0000000001");
    addPayment(t, "S01", 100, u("银行"), "2024-02-10 00:00:00", "");
    addPayment(t, "S01", 20, u("优惠"), "2024-02-10 23:59:30", "");
    addPayment(t, "S01", 77, u("现金"), "2024-01-15 00:00:00", "", true);
}

} // namespace accountstest
