/*
 * Compares the QString and C entry points against one table of amounts and their upper-case money
 * texts. The table covers zero runs within and across groups, rounding to fen, negatives, and the
 * out-of-range amounts that give an empty text.
 */
#include "yuanscribe/yuanscribe.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(MoneyConvert, WritesAmountsAsUpperCaseMoneyText) {
    // 9.999 rounds up to a whole 10 yuan, and -0.004 rounds to zero, which gives 零元整 without 负.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {0, "零元整"},
        {16, "壹拾陆元整"},
        {10, "壹拾元整"},
        {10.5, "壹拾元伍角整"},
        {0.05, "伍分"},
        {0.5, "伍角整"},
        {0.55, "伍角伍分"},
        {1005.08, "壹仟零伍元零捌分"},
        {1680.32, "壹仟陆佰捌拾元叁角贰分"},
        {1050, "壹仟零伍拾元整"},
        {100100, "壹拾万零壹佰元整"},
        {20000001, "贰仟万零壹元整"},
        {10001000, "壹仟万壹仟元整"},
        {100010000, "壹亿零壹万元整"},
        {105000000, "壹亿零伍佰万元整"},
        {123456789.12, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分"},
        {1e12, "壹万亿元整"},
        {1.2e12 + 3, "壹万贰仟亿零叁元整"},
        {9999999999999998, "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾捌元整"},
        {-16, "负壹拾陆元整"},
        {-0.05, "负伍分"},
        {-1005.08, "负壹仟零伍元零捌分"},
        {1.005, "壹元零壹分"},
        {0.125, "壹角叁分"},
        {9.999, "壹拾元整"},
        {0.004, "零元整"},
        {-0.004, "零元整"},
        {1e16, ""},
        {-1e16, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yuanscribe::moneyText(c.amount).toStdString(), c.text) << c.amount;
        EXPECT_STREQ(MoneyConvert(c.amount), c.text) << c.amount;
    }
}
