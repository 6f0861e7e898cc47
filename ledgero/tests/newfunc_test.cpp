/*
 * Checks the numeric and text helpers and the input-method entry points. Rround, sameQuantity,
 * quantityExceeds and roundTo are driven by value tables, and GETDATETIME runs under a FixedClock.
 * The Ime tests install a FakeIme or a RecordingImeController through InstalledIme, whose
 * destructor passes nullptr to setImeController, so the default comes back after each test.
 */
#include "fixed_clock.h"
#include "ledgero/ime.h"
#include "ledgero/newfunc.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

using namespace ledgero;

// Rounds half up on the magnitude as the double actually holds it, so 1.005 gives 1.0. The loop
// also requires that negating the input negates the result exactly.
TEST(Rround, RoundsOnTheNextDigitAsTheDoubleHoldsIt) {
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.346, 2, 2.35},
        {2.344, 2, 2.34},
        {12.3449, 2, 12.34}, // only the third decimal counts
        {0.125, 2, 0.13},
        {0.999, 2, 1.0},
        {1.005, 2, 1.0},  // held as 1.00499…
        {0.015, 2, 0.01}, // extended precision: double arithmetic would give 0.02
        {1.45, 1, 1.4},
        {2.5, 0, 3.0}, // half up, not to even
        {1.5, 0, 2.0},
        {-2.5, 0, -3.0}, // a negative value rounds as its absolute value does
        {-0.125, 2, -0.13},
        {-7.899, 2, -7.9},
        {-2.346, 2, -2.35},
        {-42.01, 4, -42.01}, // held as -42.00999…: cut toward zero it would lose a cent
        {-42.01, 2, -42.01},
        {-3 * 45.2, 2, -135.6},
        {7.6, -1, 8.0}, // decimals below zero act as zero
        {12.34567, 4, 12.3457},
        {0.0, 2, 0.0},
        {123456789.125, 2, 123456789.13},
        {3.14159265358979, 12, 3.141592653590}, // beyond 32-bit powers of ten
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals);
        EXPECT_DOUBLE_EQ(Rround(c.value, static_cast<std::int8_t>(c.decimals)), c.expected);
        // EXPECT_EQ, not EXPECT_DOUBLE_EQ: the negative result must be the exact negation.
        EXPECT_EQ(Rround(-c.value, static_cast<std::int8_t>(c.decimals)),
                  -Rround(c.value, static_cast<std::int8_t>(c.decimals)));
    }
}

// Differences left by binary arithmetic, such as 10 - 3.3 - 3.3 against 3.4, count as the same
// quantity, while a difference in the third decimal does not. Each pair is checked in both orders.
TEST(SameQuantity, QuantitiesCompareAsEnteredNotAtCents) {
    const struct {
        double a, b, scale;
        bool same;
    } cases[] = {
        {3.4, 10 - 3.3 - 3.3, 0, true}, // the residue of binary arithmetic
        {0.1, 1000 - 999.9, 1000, true},
        {3.33, 3.334, 0, false}, // cents would call these equal
        {3.33, 3.326, 0, false},
        {3.33, 3.3301, 1e6, false},
        {0, 1e-9, 0, false},
        {0, 0, 0, true},
        {-2, -2.0000000000000004, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
        EXPECT_EQ(sameQuantity(c.a, c.b, c.scale), c.same);
        EXPECT_EQ(sameQuantity(c.b, c.a, c.scale), c.same);
    }
    // quantityExceeds holds only when the first value is larger by more than that residue: 3.334
    // exceeds 3.33, while neither 3.4 nor the computed 3.4 exceeds the other.
    EXPECT_TRUE(quantityExceeds(3.334, 3.33));
    EXPECT_FALSE(quantityExceeds(3.4, 10 - 3.3 - 3.3));
    EXPECT_FALSE(quantityExceeds(10 - 3.3 - 3.3 + 1e-15, 3.4)) << "within the residue";
    EXPECT_FALSE(quantityExceeds(3.326, 3.33));
}

TEST(RoundTo, RoundsHalfAwayFromZeroForComparisons) {
    // 0.1 + 0.2 - 0.3 leaves about 5.6e-17, which rounds to zero at two decimals.
    EXPECT_EQ(roundTo(0.1 + 0.2 - 0.3, 2), 0.0);
    // EXPECT_EQ holds whether the result is 0.0 or -0.0, since the two compare equal.
    EXPECT_EQ(roundTo(-0.004, 2), 0.0);
    EXPECT_DOUBLE_EQ(roundTo(-0.006, 2), -0.01);
    EXPECT_DOUBLE_EQ(roundTo(12.345, 2), 12.35);
}

TEST(GETDATETIME, WritesLocalTimeToTheMinute) {
    const struct {
        QDateTime at;
        const char* expected;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 59)), "202403050907"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 5)), "202512312305"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), "202601010000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // FixedClock makes GETDATETIME read the given moment; the seconds are dropped, so 09:07:59
        // becomes 0907.
        vorntest::FixedClock clock(c.at);
        EXPECT_EQ(GETDATETIME(), QString(c.expected));
    }
    // Once every FixedClock is gone, only the length can be checked against the live clock.
    EXPECT_EQ(GETDATETIME().size(), 12) << "the system clock is back";
}

// Any first character outside level one, including ASCII, full-width punctuation and an empty
// text, gives a blank.
TEST(GetPYIndexChar, GivesTheInitialOfLevelOneCharacters) {
    const struct {
        const char* text;
        char initial;
    } cases[] = {
        {"啊", 'A'},                 // B0A1, first of A
        {"学生", 'X'},               // D1A7
        {"压", 'Y'},                 // D1B9, first of Y
        {"座", 'Z'},                 // D7F9, last of Z
        {"亍", ' '},                 // D8A1, level 2
        {"a", ' '},    {"，", ' '},  // full-width comma
        {"", ' '},     {"a中", ' '}, // only the first character counts
        {"北京", 'B'}, {"上海", 'S'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetPYIndexChar(QString::fromUtf8(c.text)), QChar(c.initial));
    }
}

namespace {

// Records each activate and switchOff in calls and keeps active in step with them; the Ime tests
// read active through inputMethodActive.
class FakeIme : public ImeController {
public:
    QStringList installed{"Pinyin", QString::fromUtf8("五笔")};
    bool active = false;
    QStringList calls;

    QStringList installedInputMethods() override { return installed; }
    void activate(const QString& name) override {
        calls << "activate " + name;
        active = true;
    }
    bool inputMethodActive() override { return active; }
    void switchOff() override {
        calls << "off";
        active = false;
    }
};

// Installs a controller for one test and puts the default back afterwards.
template <class C> class InstalledIme {
public:
    // The raw pointer is taken before setImeController takes ownership, so the test can inspect
    // the controller it installed.
    InstalledIme() {
        auto owned = std::make_unique<C>();
        ime = owned.get();
        setImeController(std::move(owned));
    }
    ~InstalledIme() { setImeController(nullptr); }
    C* ime;
};

} // namespace

TEST(Ime, OpensInstalledInputMethodByNameInAnyCase) {
    InstalledIme<FakeIme> fake;
    OpenIme("");
    OpenIme("wubi");
    EXPECT_TRUE(fake.ime->calls.isEmpty()) << "empty and unknown names do nothing";
    // 'PINYIN' matches 'Pinyin' regardless of case, and activate receives the installed spelling.
    OpenIme("PINYIN");
    EXPECT_EQ(fake.ime->calls, QStringList{"activate Pinyin"});
    fake.ime->installed.clear();
    // With the installed list cleared, the same name finds nothing, so the call count stays at
    // one.
    OpenIme("Pinyin");
    EXPECT_EQ(fake.ime->calls.size(), 1) << "nothing installed, nothing to switch to";
}

TEST(Ime, ClosesOnlyAnActiveInputMethod) {
    InstalledIme<FakeIme> fake;
    // Nothing is active yet, so closeIme calls no switchOff.
    closeIme();
    EXPECT_TRUE(fake.ime->calls.isEmpty());
    fake.ime->active = true;
    closeIme();
    EXPECT_EQ(fake.ime->calls, QStringList{"off"});
}

TEST(Ime, WithoutFrameworkTheRequestIsOnlyRecorded) {
    // A connection that is named but never connected has no framework behind it, so
    // makeImeController falls back to RecordingImeController.
    const auto controller = makeImeController(QDBusConnection("not connected"));
    ASSERT_NE(dynamic_cast<RecordingImeController*>(controller.get()), nullptr);

    InstalledIme<RecordingImeController> recording;
    // The recording controller keeps the requested name exactly as given.
    OpenIme(QString::fromUtf8("微软拼音"));
    EXPECT_EQ(recording.ime->requested(), QString::fromUtf8("微软拼音"));
    EXPECT_NO_THROW(closeIme());
}

TEST(Resolution, ReportsTheScreenButNeverSwitches) {
    const QSize size = screenResolution();
    EXPECT_TRUE(size.isValid()) << "the test program runs a GUI application";
    EXPECT_FALSE(
        Resolution(static_cast<std::uint16_t>(size.width()), static_cast<std::uint16_t>(size.height())));
    // Resolution returns false for the current size and also for another size.
    EXPECT_FALSE(Resolution(800, 600));
}
