// A figure shown at two or four decimals is what the engine's ROUND makes of the same value, for the
// values a shop's books compute: products of quantity and price, and their sums.
#include "gridspill/gridspill.h"
#include "ledgero/dbutil.h"
#include "testdb.h"
#include "vorn/widgets/numberformat.h"

#include <QSqlQuery>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <random>

using ledgero::Sql;
using vorn::NumberKind;
using vorntest::TestDb;

namespace {

// A factor stored as the double a clerk's typed decimal reads as.
struct Factors {
    double quantity, price;
};

} // namespace

class ShownRounding : public ::testing::TestWithParam<std::string> {
protected:
    ShownRounding() : t(GetParam()) {
        t.exec(
            "CREATE TEMPORARY TABLE figures (k INTEGER, grp INTEGER, q DOUBLE PRECISION, p DOUBLE PRECISION, "
            "je DOUBLE PRECISION)");
    }

    void add(int k, int group, const Factors& f) {
        // The line's amount as the saves store it, kept to four decimals.
        t.exec("INSERT INTO figures (k, grp, q, p, je) VALUES (:k, :g, :q, :p, :je)",
               {{":k", k},
                {":g", group},
                {":q", f.quantity},
                {":p", f.price},
                {":je", ledgero::decimal4(f.quantity * f.price)}});
    }

    // Each value the engine computed from the figures, with its ROUND to 2 and to 4 decimals.
    struct Rounded {
        double value, two, four;
    };
    std::vector<Rounded> rounded(const QString& expression, const QString& tail) {
        const ledgero::Engine e = t.engine();
        QSqlQuery q = ledgero::run(
            t.db(), Sql("SELECT " + expression + ", " + ledgero::roundedSql(e, expression, 2) + ", " +
                            ledgero::roundedSql(e, expression, 4) + " FROM figures" + tail,
                        {}));
        std::vector<Rounded> out;
        while (q.next())
            out.push_back({q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble()});
        return out;
    }

    TestDb t;
};
VORN_ENGINE_SUITE(ShownRounding);

TEST_P(ShownRounding, AFigureShownIsTheEnginesRoundOfIt) {
    struct Case {
        const char* name;
        std::vector<Factors> terms; // summed
        const char* money;          // shown at two decimals
        const char* fine;           // at four
    };
    const std::vector<Case> cases = {
        {"1.5 × 0.15, held as 0.22499999999999998", {{1.5, 0.15}}, "0.23", "0.2250"},
        {"0.1225 + 0.1025", {{1, 0.1225}, {1, 0.1025}}, "0.23", "0.2250"},
        {"2.675", {{1, 2.675}}, "2.68", "2.6750"},
        {"1.005", {{1, 1.005}}, "1.01", "1.0050"},
        {"10.005", {{1, 10.005}}, "10.01", "10.0050"},
        {"-2.675", {{-1, 2.675}}, "-2.68", "-2.6750"},
        {"1e15 + 0.125, what 1000000000000000.1 is held as",
         {{1, 1e15 + 0.125}},
         "1000000000000000.10",
         "1000000000000000.1000"},
        // Cents beyond fifteen significant digits, as typed or summed.
        {"12345678901234.56", {{1, 12345678901234.56}}, "12345678901234.56", "12345678901234.5600"},
        {"-12345678901234.56", {{-1, 12345678901234.56}}, "-12345678901234.56", "-12345678901234.5600"},
        {"6172839450617.28 + 6172839450617.28",
         {{1, 6172839450617.28}, {1, 6172839450617.28}},
         "12345678901234.56",
         "12345678901234.5600"},
        {"2 × 6172839450617.28", {{2, 6172839450617.28}}, "12345678901234.56", "12345678901234.5600"},
        {"99999999999999.98", {{1, 99999999999999.98}}, "99999999999999.98", "99999999999999.9800"},
        {"9999999999999998, the largest whole number that fits",
         {{1, 9999999999999998.0}},
         "9999999999999998.00",
         "9999999999999998.0000"},
        {"3 × 0.00005", {{3, 0.00005}}, "0.00", "0.0002"},
        {"-0.001", {{-1, 0.001}}, "0.00", "-0.0010"},
        {"999.995", {{1, 999.995}}, "1000.00", "999.9950"},
    };
    for (size_t k = 0; k < cases.size(); ++k)
        for (const Factors& f : cases[k].terms)
            add(int(k), int(k), f);
    const std::vector<Rounded> engine = rounded("SUM(q * p)", " GROUP BY grp ORDER BY grp");
    ASSERT_EQ(engine.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        const Rounded& r = engine[k];
        EXPECT_EQ(vorn::numberDisplay(r.value, NumberKind::Money), cases[k].money);
        EXPECT_EQ(vorn::numberDisplay(r.value, NumberKind::FineMoney), cases[k].fine);
        EXPECT_EQ(QString(cases[k].money).toDouble(), r.two) << "the engine's ROUND to 2";
        EXPECT_EQ(QString(cases[k].fine).toDouble(), r.four) << "the engine's ROUND to 4";
    }
}

// Quantities of up to three decimals times prices of up to four (up to 10000 each), and the sums of
// the amounts stored for a few such lines, as the documents and the ledgers hold them.
TEST_P(ShownRounding, GeneratedProductsAndSumsShowAsTheEngineRoundsThem) {
    std::mt19937 random(20240301);
    // A decimal of at most `decimals` decimals up to `most`, as typed.
    const auto typed = [&random](int most, int decimals) {
        const int scale = int(std::pow(10, decimals));
        return QString::number(double(std::uniform_int_distribution<int>(1, most * scale)(random)) / scale,
                               'f', decimals)
            .toDouble();
    };
    constexpr int kLines = 6000;
    {
        ledgero::WriteTransaction transaction(t.db());
        for (int k = 0; k < kLines; ++k) {
            const int quantityDecimals = std::uniform_int_distribution<int>(0, 3)(random);
            const int priceDecimals = std::uniform_int_distribution<int>(0, 4)(random);
            const double sign = k % 7 == 0 ? -1 : 1; // returns
            add(k, k / 5, {sign * typed(10000, quantityDecimals), typed(10000, priceDecimals)});
        }
        transaction.commit();
    }
    int checked = 0;
    for (const auto& [expression, tail] :
         {std::pair<QString, QString>{"q * p", " ORDER BY k"}, {"SUM(je)", " GROUP BY grp ORDER BY grp"}}) {
        for (const Rounded& r : rounded(expression, tail)) {
            SCOPED_TRACE(vorn::numberText(r.value).toStdString());
            ASSERT_EQ(vorn::numberDisplay(r.value, NumberKind::Money).toDouble(), r.two);
            ASSERT_EQ(vorn::numberDisplay(r.value, NumberKind::FineMoney).toDouble(), r.four);
            ++checked;
        }
    }
    EXPECT_EQ(checked, kLines + kLines / 5);
}

// Every amount and price typed entry takes is shown with the digits it was typed with, however large:
// the shown text is the typed one at the kind's decimals.
TEST(ShownTyped, EveryAmountTypedEntryTakesShowsItsTypedCents) {
    const struct {
        const char* typed;
        NumberKind kind;
        const char* shown;
    } cases[] = {
        {"12345678901234.56", NumberKind::Money, "12345678901234.56"},
        {"-12345678901234.56", NumberKind::Money, "-12345678901234.56"},
        {"12345678901234.5", NumberKind::Money, "12345678901234.50"},
        {"99999999999999.98", NumberKind::Money, "99999999999999.98"},
        {"123456789012345.67", NumberKind::Money, "123456789012345.67"},
        {"1000000000000000.1", NumberKind::Money, "1000000000000000.10"},
        {"9999999999999998", NumberKind::Money, "9999999999999998.00"},
        {"-9999999999999998", NumberKind::Money, "-9999999999999998.00"},
        {"12345678901234.56", NumberKind::Price, "12345678901234.56"},
        {"1234567890123.4565", NumberKind::Price, "1234567890123.4565"},
        {"123456789012.3456", NumberKind::KeptMoney, "123456789012.3456"},
        {"12345678901234.56", NumberKind::FineMoney, "12345678901234.5600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::optional<double> typed = vorn::typedNumber(c.typed, c.kind);
        ASSERT_TRUE(typed) << "typed entry takes it";
        EXPECT_EQ(vorn::numberDisplay(*typed, c.kind), c.shown);
    }

    // Amounts at cents from 10^12 up to the largest stored: each one typed entry takes shows as typed.
    std::mt19937_64 random(20261215);
    int taken = 0;
    for (int k = 0; k < 20000; ++k) {
        const int digits = 13 + k % 4; // before the point
        const auto whole = std::uniform_int_distribution<qint64>(qint64(std::pow(10, digits - 1)),
                                                                 qint64(std::pow(10, digits)) - 1)(random);
        const int cents = std::uniform_int_distribution<int>(0, 99)(random);
        const QString typed = (k % 2 ? "-" : "") + QString::number(whole) + "." +
                              QString::number(cents).rightJustified(2, QLatin1Char('0'));
        const std::optional<double> held = vorn::typedNumber(typed, NumberKind::Money);
        if (!held)
            continue;
        ++taken;
        ASSERT_EQ(vorn::numberDisplay(*held, NumberKind::Money), typed);
        ASSERT_EQ(vorn::numberDisplay(*held, NumberKind::Price), typed);
    }
    EXPECT_GT(taken, 5000) << "typed entry takes a good share of them";
}
