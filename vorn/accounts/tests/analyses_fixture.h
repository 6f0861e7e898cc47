#pragma once
// The books of the statement, summary and analysis tests.
//
// Supplier S01: opening 1000; inbound 2024-02-10 螺丝/M6/上海 100 × 2 = 200, 2024-03-05 螺母/M6/苏州
// 50 × 3 = 150 and 2024-03-08 a line of 400 marked k; payments 02-20 现金 300, 03-06 银行 100 and
// 03-10 优惠 20. S03 only has a 支票 payment and an inbound line of 0 whose name holds a quote.
//
// Sales: G1 on 03-01 10 × 12 (cost 90, customer C1, handler H1), on 03-02 late in the day 5 × 11
// (cost 45, C2) and a return −2 × 12 (cost −18, C1); G2 on 03-03 4 × 8 below its cost 40 (C1).
#include "accounts_fixture.h"

namespace accountstest {

inline void addInboundLine(vorntest::TestDb& t, const QString& supplier, const QString& when,
                           const QString& name, const QString& model, const QString& origin, double quantity,
                           double price, const QString& k = {}) {
    t.exec(u("INSERT INTO ruku (名称, 名称码, 名称号, CD, 数量, 单价, 金额, LYM, rq, k) "
             "VALUES (:mc, 'G1', :gg, :cd, :sl, :dj, :je, :lym, :rq, :k)"),
           {{":mc", name},
            {":gg", model},
            {":cd", origin},
            {":sl", quantity},
            {":dj", price},
            {":je", quantity * price},
            {":lym", supplier},
            {":rq", when},
            {":k", k}});
}

inline void addStatementBook(vorntest::TestDb& t) {
    addSupplier(t, "S01", u("华北制药"), "HBZY");
    addSupplier(t, "S02", u("西部供销"), "XBGX");
    addSupplier(t, "S03", u("东港五金"), "DGWJ");
    t.exec("INSERT INTO yfkyue (rq, DW, JE, CZY) VALUES ('2024-01-01 00:00:00', 'S01', 1000, '00')");
    addInboundLine(t, "S01", "2024-02-10 09:00:00", u("螺丝"), "M6", u("上海"), 100, 2);
    addInboundLine(t, "S01", "2024-03-05 10:00:00", u("螺母"), "M6", u("苏州"), 50, 3);
    addInboundLine(t, "S01", "2024-03-08 11:00:00", u("垫片"), "M6", u("苏州"), 100, 4, "1");
    addPayment(t, "S01", 300, u("现金"), "2024-02-20 15:00:00", "");
    addPayment(t, "S01", 100, u("银行"), "2024-03-06 00:00:00", "");
    addPayment(t, "S01", 20, u("优惠"), "2024-03-10 00:00:00", "");
    addPayment(t, "S03", 5, u("支票"), "2024-03-12 00:00:00", "");
    addInboundLine(t, "S03", "2024-03-12 00:00:00", u("O'Ring"), "", "", 0, 1.5);
}

// A sale line as the sale stores it: the handler's name in 经办人.
inline void addSaleLine(vorntest::TestDb& t, const QString& goods, const QString& when, double quantity,
                        double price, double cost, const QString& customer, const QString& handler) {
    t.exec(u("INSERT INTO chuku (名称, 名称码, 名称号, DW, CD, 日期, 数量, SHOUJIA, SHOUJE, 单价, 金额, LLM, "
             "经办人) "
             "VALUES (:mc, :bm, 'M6', 'PC', :cd, :rq, :sl, :sj, :je, :dj, :cb, :llm, :jbr)"),
           {{":mc", goods == "G1" ? u("螺丝") : u("螺母")},
            {":bm", goods},
            {":cd", u("上海")},
            {":rq", when},
            {":sl", quantity},
            {":sj", price},
            {":je", quantity * price},
            {":dj", cost / quantity},
            {":cb", cost},
            {":llm", customer},
            {":jbr", handler}});
}

inline void addSalesBook(vorntest::TestDb& t) {
    addCustomer(t, "C1", u("东方商行"), "DFSH");
    addCustomer(t, "C2", u("南山药房"), "NSYF");
    t.exec(u("INSERT INTO chukuren (mc, bm, zjm) VALUES ('张三', 'H1', 'ZS'), ('李四', 'H2', 'LS')"));
    addSaleLine(t, "G1", "2024-03-01 10:00:00", 10, 12, 90, "C1", u("张三"));
    addSaleLine(t, "G1", "2024-03-02 18:30:00", 5, 11, 45, "C2", u("李四"));
    addSaleLine(t, "G1", "2024-03-02 19:00:00", -2, 12, -18, "C1", "");
    addSaleLine(t, "G2", "2024-03-03 09:00:00", 4, 8, 40, "C1", "");
}

// A goods item with its stock limits and one stock batch holding `stock`.
inline void addStockedGoods(vorntest::TestDb& t, const QString& code, double upper, double lower,
                            double stock) {
    t.exec("INSERT INTO mc (bm, mc, gg, cd, dw, kcsx, kcxx, dj0, dj1, dj2, dj3) "
           "VALUES (:bm, :mc, 'M6', 'SH', 'PC', :sx, :xx, 1, 2, 3, 4)",
           {{":bm", code}, {":mc", "Goods " + code}, {":sx", upper}, {":xx", lower}});
    t.exec("INSERT INTO kucun (BM, MC, qmkucun) VALUES (:bm, :mc, :q)",
           {{":bm", code}, {":mc", "Goods " + code}, {":q", stock}});
}

} // namespace accountstest
