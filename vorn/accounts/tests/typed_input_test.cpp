/*
 * These tests check how typed text becomes values and how values become text. parseAmount turns a
 * typed number into a double or throws ConversionError with a fixed message. With a NumberKind it
 * also limits the decimals. numberText writes a double so that parseAmount reads back the same
 * value. parseTypedDate takes a few date layouts, and padOutboundNumber zero-pads numbers to ten
 * characters.
 */
#include "vorn/accounts/customer_side.h"
#include "vorn/shell/typed_input.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::accounts;

TEST(TypedInput, AmountsAreParsedOrRefused) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Blanks around the number are allowed, and so are a sign and leading zeros. Exponents, hex,
    // inf, nan and a comma as the decimal mark are refused, and so is any text whose digits the
    // double cannot hold exactly as typed.
    const std::vector<Case> cases = {
        {"12.50", true, 12.5},
        {" -3 ", true, -3},
        {"+7", true, 7},
        {".5", true, 0.5},
        {"0", true, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"abc", false, 0},
        {"1e3", false, 0},
        {"0x10", false, 0},
        {"inf", false, 0},
        {"1,5", false, 0},
        {"1.2.3", false, 0},
        {"-inf", false, 0},
        {"nan", false, 0},
        {"9999999999999999", false, 0},
        {"-10000000000000000", false, 0},
        {"1e308", false, 0},
        {"007.50", true, 7.5},
        {"-0", true, 0},
        // Only a number the double reads back as typed: every digit kept.
        {"123456789012345", true, 123456789012345},         // 15 significant digits
        {"1234567890123456", true, 1234567890123456},       // 16 that a double holds
        {"0.12345678901234568", true, 0.12345678901234568}, // 17 that it holds
        {"9.999999999999999", false, 0},                    // 16 that it does not
        {"100000000000000.01", false, 0},
        {"999999999999999.9999", false, 0},
    };
    for (const Case& c : cases) {
        if (c.ok) {
            EXPECT_DOUBLE_EQ(parseAmount(c.text), c.value) << c.text;
        } else {
            EXPECT_THROW(parseAmount(c.text), ConversionError) << c.text;
        }
    }
    // Each message quotes the text trimmed of its blanks and names the limit that was broken: the
    // range below 10^16, or at most 15 significant digits.
    const std::vector<std::pair<const char*, const char*>> messages = {
        {"abc", "'abc' 不是有效的浮点数值"},
        {" 99999999999999999 ", "'99999999999999999' 超出可保存的范围：数值须小于 10 的 16 次方"},
        {"100000000000000.01", "'100000000000000.01' 超出可保存的精度：数值最多保存 15 位有效数字"},
    };
    for (const auto& [text, message] : messages) {
        try {
            parseAmount(text);
            ADD_FAILURE() << text;
        } catch (const ConversionError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(message));
        }
    }
}

// Each kind of number takes the decimals it shows: money two, prices four; quantities any.
TEST(TypedInput, AmountsTakeTheDecimalsTheirKindShows) {
    // "2.670" passes as money because its trailing zero adds no real third decimal. "2.675" is
    // refused. FineMoney allows 4 decimals, and Quantity has no decimal limit.
    const struct {
        const char* text;
        NumberKind kind;
        const char* refusal; // empty: taken
    } cases[] = {
        {"2.67", NumberKind::Money, ""},
        {"2.670", NumberKind::Money, ""},
        {"2.675", NumberKind::Money, "'2.675' 超出可保存的精度：最多 2 位小数"},
        {"1.2346", NumberKind::Price, ""},
        {"1.23456", NumberKind::Price, "'1.23456' 超出可保存的精度：最多 4 位小数"},
        {"1.23456", NumberKind::Quantity, ""},
        {"8.64192", NumberKind::FineMoney, "'8.64192' 超出可保存的精度：最多 4 位小数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (!*c.refusal) {
            EXPECT_EQ(numberText(parseAmount(c.text, c.kind)), numberText(QString(c.text).toDouble()));
            continue;
        }
        try {
            parseAmount(c.text, c.kind);
            ADD_FAILURE();
        } catch (const ConversionError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.refusal));
        }
    }
}

TEST(TypedInput, NumbersAreWrittenShortestAndReadBackUnchanged) {
    // -0.0 must print as "0". 0.1 + 0.2 keeps all 17 digits because a shorter form would read back
    // as a different double.
    const std::vector<std::pair<double, const char*>> cases = {
        {12.50, "12.5"},
        {600, "600"},
        {-0.0, "0"},
        {1234567.89, "1234567.89"},
        {0.00005, "0.00005"},
        {123456789012.3456, "123456789012.3456"},
        {0.12345678901234568, "0.12345678901234568"},
        {1234567.123456789, "1234567.123456789"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1e15, "-1000000000000000"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(numberText(value), text) << text;
        // Feeding numberText's output back to parseAmount must return the exact value it started
        // from.
        EXPECT_EQ(parseAmount(numberText(value)), value) << text;
    }
}

TEST(TypedInput, DatesAreWholeDaysOrRefused) {
    EXPECT_EQ(parseTypedDate("20240305"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(parseTypedDate("2024-3-5"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(parseTypedDate("2024/3/5"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(parseTypedDate("2024.03.05"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(parseTypedDate("2024/03/05 10:07"), QDateTime(QDate(2024, 3, 5), QTime(10, 7)));
    EXPECT_EQ(parseTypedDate(" 2024-03-05 10:07:09 "), QDateTime(QDate(2024, 3, 5), QTime(10, 7, 9)));
    // The refused inputs are: an impossible day, seven or twelve digits, a month of 13, year 0,
    // mixed separators, an hour of 25, and a T between date and time.
    for (const char* bad : {"20240230", "2024035", "abcdefgh", "202403051200", "", "2024-13-01", "0000-01-01",
                            "2024-03/05", "2024-03-05 25:00", "2024-03-05T10:00"})
        EXPECT_THROW(parseTypedDate(bad), ConversionError) << bad;
}

TEST(TypedInput, OutboundNumbersArePaddedToTenCharacters) {
    // Text that is already ten characters or longer stays as it is, and empty text stays empty. "
    // 12" becomes 7 zeros followed by "12" (9 characters), because the blank is counted before it
    // is trimmed off.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"123", "0000000123"}, {"", ""}, {"ch00000001", "ch00000001"}, {"12345678901", "12345678901"},
        {" 12", "000000012"}, // the zeros count the blank, then go before the trimmed text
    };
    for (const auto& [typed, padded] : cases)
        EXPECT_EQ(padOutboundNumber(typed), padded) << typed;
}
