#include "vorn/accounts/customer_side.h"
#include "vorn/accounts/typed_input.h"

#include <gtest/gtest.h>

using namespace vorn::accounts;

TEST(TypedInput, AmountsAreParsedOrRefused) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const std::vector<Case> cases = {
        {"12.50", true, 12.5}, {" -3 ", true, -3}, {"+7", true, 7},     {".5", true, 0.5}, {"0", true, 0},
        {"", false, 0},        {"  ", false, 0},   {"abc", false, 0},   {"1e3", false, 0}, {"0x10", false, 0},
        {"inf", false, 0},     {"1,5", false, 0},  {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_DOUBLE_EQ(parseAmount(c.text), c.value) << c.text;
        } else {
            EXPECT_THROW(parseAmount(c.text), ConversionError) << c.text;
        }
    }
    try {
        parseAmount("abc");
    } catch (const ConversionError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8("'abc' 不是有效的浮点数值"));
    }
}

TEST(TypedInput, NumbersAreWrittenShortest) {
    EXPECT_EQ(numberText(12.50), "12.5");
    EXPECT_EQ(numberText(600), "600");
    EXPECT_EQ(numberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(numberText(-0.0), "0");
    EXPECT_EQ(numberText(1234567.89), "1234567.89");
}

TEST(TypedInput, DatesAreWholeDaysOrRefused) {
    EXPECT_EQ(parseTypedDate("20240305"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(parseTypedDate("2024-3-5"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    for (const char* bad : {"20240230", "2024035", "abcdefgh", "202403051200", "", "2024/03/05 10:00"})
        EXPECT_THROW(parseTypedDate(bad), ConversionError) << bad;
}

TEST(TypedInput, OutboundNumbersArePaddedToTenCharacters) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"123", "0000000123"}, {"", ""}, {"ch00000001", "ch00000001"}, {"12345678901", "12345678901"},
        {" 12", "000000012"}, // the zeros count the blank, then go before the trimmed text
    };
    for (const auto& [typed, padded] : cases)
        EXPECT_EQ(padOutboundNumber(typed), padded) << typed;
}
