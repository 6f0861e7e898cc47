/*
 * Tests the ten-digit number ranges kept as options in a folder. Each case writes the option keys
 * into its own fresh temporary folder through Folder. It then reads them back through
 * OutboundNumberInRange and InboundNumberInRange, or changes them through a NumberRange, which
 * assigns a range, advances past a used number or moves past the highest one used. isRangeNumber
 * decides which texts count as range numbers.
 */
#include "vorn/shell/config.h"
#include "vorn/stock/number_range.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::stock;

namespace {

// Each Folder owns a new temporary directory, so no case sees keys left by another. path() ends in
// a separator because the option helpers take a folder path, and set() writes one key there.
struct Folder {
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/"; }
    void set(const char* key, const char* value) const { writeOption(path(), key, value); }
};

} // namespace

TEST(NumberRange, CurrentNumberCountsOnlyInsideItsRange) {
    struct Case {
        const char *first, *last, *current, *expected;
    };
    // The current number counts only when first ≤ current ≤ last. For example, 101 against the
    // range 1..100 is used up, 150 is below a first of 200, and 9 is below a first of 10; all of
    // these give an empty string.
    const Case cases[] = {
        {"0000000001", "0000000100", "0000000001", "0000000001"},
        {"0000000001", "0000000100", "0000000100", "0000000100"},
        {"0000000001", "0000000100", "0000000101", ""}, // used up
        {"0000000200", "0000000100", "0000000150", ""}, // first after last
        {"0000000010", "0000000100", "0000000009", ""},
        {nullptr, nullptr, nullptr, ""}, // no keys at all
    };
    for (const Case& c : cases) {
        Folder f;
        // The all-null row writes no keys at all, so the outbound read must give an empty string
        // rather than fail.
        if (c.first) {
            f.set("chuqsh", c.first);
            f.set("chujsh", c.last);
            f.set("chudq", c.current);
        }
        EXPECT_EQ(OutboundNumberInRange(f.path()), QString(c.expected)) << (c.current ? c.current : "none");
        // Only the outbound keys are written here, and the inbound range reads keys of its own, so
        // it stays empty in every case.
        EXPECT_EQ(InboundNumberInRange(f.path()), QString()) << "the inbound range has keys of its own";
    }
}

TEST(NumberRange, AssignStartsAtTheFirstAndAdvanceMovesPastTheUsedNumber) {
    Folder f;
    NumberRange inbound(f.path(), DocumentKind::Inbound);
    // assign stores the range and sets the current number to its first, which the free read
    // function then sees.
    ASSERT_TRUE(inbound.assign("0000000001", "0000000002"));
    EXPECT_EQ(InboundNumberInRange(f.path()), "0000000001");

    inbound.advancePast("0000000001");
    EXPECT_EQ(inbound.currentInRange(), "0000000002");
    // Advancing past the last number, 2, stores 3, one beyond the range. From then on
    // currentInRange reports the range as used up.
    inbound.advancePast("0000000002");
    EXPECT_EQ(inbound.currentInRange(), QString());
    EXPECT_EQ(readOption(f.path(), "rudq").value_or(""), "0000000003") << "stored past the last number";
    EXPECT_EQ(OutboundNumberInRange(f.path()), QString());

    // Another window's number, behind the current one, leaves it where it is.
    ASSERT_TRUE(inbound.assign("0000000001", "0000000009"));
    // After the reassignment the current number is 1; advancing past 1 makes it 2. A second
    // advance past 1 lies behind 2, so it returns false and leaves 2.
    inbound.advancePast("0000000001");
    EXPECT_FALSE(inbound.advancePast("0000000001"));
    EXPECT_EQ(inbound.currentInRange(), "0000000002");
}

// A range whose current number stands on a document moves past the highest number used in it, and
// never back.
TEST(NumberRange, MovesPastTheHighestUsedNumberAndNeverBack) {
    struct Case {
        const char *current, *highestUsed, *expected;
    };
    // The stored result is the larger of the current number and one past the highest used: 7 with
    // 42 gives 43, 43 with 42 stays 43, and 101 stays 101 even though it lies beyond the last
    // number, 100.
    const Case cases[] = {
        {"0000000007", "0000000007", "0000000008"},
        {"0000000007", "0000000042", "0000000043"},
        {"0000000043", "0000000042", "0000000043"}, // already past
        {"0000000101", "0000000100", "0000000101"}, // used up: the range stays so
    };
    for (const Case& c : cases) {
        Folder f;
        f.set("chuqsh", "0000000001");
        f.set("chujsh", "0000000100");
        f.set("chudq", c.current);
        // A temporary NumberRange writes straight to the options, so the result is read back from
        // "chudq" itself.
        NumberRange(f.path(), DocumentKind::Outbound).movePast(c.highestUsed);
        EXPECT_EQ(readOption(f.path(), "chudq").value_or(""), QString(c.expected)) << c.current;
    }
}

TEST(NumberRange, RangeNumbersAreTenDigits) {
    EXPECT_TRUE(isRangeNumber("0000000001"));
    // The refused texts are nine digits, eleven digits, a trailing letter, all letters, an inner
    // space and the empty text.
    for (const char* refused : {"000000001", "00000000012", "000000000A", "ABCDEFGHIJ", "00000 0001", ""})
        EXPECT_FALSE(isRangeNumber(QString::fromUtf8(refused))) << refused;
    // Full-width digits are refused even though Unicode counts them as decimal digits.
    EXPECT_FALSE(isRangeNumber(QString::fromUtf8("００００００００01"))) << "full-width digits";
}
